// Push-to-talk on a serial line. See push_to_talk.h.
#include "radio/push_to_talk.h"

namespace calvento {

// The text follows the header's pattern, line name then port device, with " (inverted)" after the
// line name when it idles high.
QString SerialLinePushToTalk::name() const {
    return ModemLineName(m_line) + (m_inverted ? QStringLiteral(" (inverted)") : QString()) +
           QStringLiteral(" of ") + m_port.device();
}

// Releasing is how the line is claimed: an inverted line goes high here. With the port open, a
// refusal becomes a sentence naming port and line around the low-level reason; a closed port keeps
// setKeyed's "not open" text.
bool SerialLinePushToTalk::prepare(QString* error) {
    if (setKeyed(false, error)) return true;
    if (error && m_port.isOpen())
        *error = QStringLiteral(
                     "%1 has no %2 line that can be set (%3): the transmitter cannot "
                     "be keyed through it.")
                     .arg(m_port.device(), ModemLineName(m_line), *error);
    return false;
}

bool SerialLinePushToTalk::setKeyed(bool keyed, QString* error) {
    if (!m_port.isOpen()) {
        if (error) *error = QStringLiteral("The PTT port is not open.");
        return false;
    }
    // The level is keyed XOR inverted: keying a plain line sets it true, keying an inverted one
    // sets it false.
    const bool level = keyed != m_inverted;
    QString reason;
    const bool ok =
        m_line == ModemLine::Rts ? m_port.setRts(level, &reason) : m_port.setDtr(level, &reason);
    if (!ok && error) *error = m_port.device() + QStringLiteral(": ") + reason;
    return ok;
}

// m_inverted is the unkeyed level, the same level setKeyed(false) writes, set through the port's
// call meant for other threads.
void SerialLinePushToTalk::releaseFromAnyThread() {
    m_port.setLineFromAnyThread(m_line, m_inverted);
}

bool SerialLinePushToTalk::readBack(bool* keyed, QString* error) {
    bool level = false;
    QString reason;
    if (!m_port.lineState(m_line, &level, &reason)) {
        if (error) *error = m_port.device() + QStringLiteral(": ") + reason;
        return false;
    }
    *keyed = level != m_inverted;
    return true;
}

}  // namespace calvento
