// The receiver's level and what it decodes while idle. See receiver_monitor.h.
#include "session/receiver_monitor.h"

#include <vector>

#include "session/listen_job.h"
#include "dsp/receive_decoder.h"

namespace calvento {

ReceiverMonitor::ReceiverMonitor(QObject* parent) : QObject(parent) {
    // Polls every 50 ms once started. The timer stays stopped until `start`.
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &ReceiverMonitor::poll);
}

ReceiverMonitor::~ReceiverMonitor() {
    stop();
}

bool ReceiverMonitor::start(AudioInput& input, const QString& deviceId, bool decode,
                            QString* failure) {
    // Any earlier watch is ended first. A decoder is made only when decoding is asked for.
    stop();
    std::string why;
    if (!OpenReceiver(input, deviceId.toStdString(), &why)) {
        if (failure) *failure = QString::fromStdString(why);
        return false;
    }
    m_input = &input;
    if (decode) m_decoder = std::make_unique<ReceiveDecoder>(Listener::kSampleRate);
    m_timer.start();
    return true;
}

// Can be called again at any time. The decoder is dropped, so the next start decodes afresh.
void ReceiverMonitor::stop() {
    m_timer.stop();
    m_decoder.reset();
    if (!m_input) return;
    m_input->stop();
    m_input->close();
    m_input = nullptr;
}

void ReceiverMonitor::poll() {
    if (!m_input) return;
    std::vector<int16_t> samples;
    std::string reason;
    const int code = m_input->take(samples, &reason);
    // The monitor stops before `failed` is emitted. With the timer stopped and `m_input` cleared,
    // the failure is told only once.
    if (code != AudioResult::Ok) {
        stop();
        emit failed(QStringLiteral("%1 (error %2)").arg(QString::fromStdString(reason)).arg(code));
        return;
    }
    // The level is sent only for takes that brought samples, while the decoder is fed every take.
    if (!samples.empty()) emit level(PeakLevelDb(samples));
    if (!m_decoder) return;
    std::vector<DecodedItem> items;
    m_decoder->feed(samples, items);
    for (const DecodedItem& item : items) emit heard(item);
}

}  // namespace calvento
