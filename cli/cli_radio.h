// What the commands that reach the hardware share: the board link's status as printed lines,
// a port named by number or path, the sound output chosen by id, and push-to-talk from the
// options (a serial line or a rig through Hamlib).
#pragma once

#include <QString>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/cli_common.h"
#include "link/board_link.h"
#include "link/system_serial_port.h"
#include "platform/serial_port.h"
#include "session/radio_choice.h"
#include "radio/push_to_talk.h"
#include "audio/system_audio_output.h"

namespace calvento::cli {

// The status window as printed lines: a text that continues the previous one (the progress
// dots) is printed as its continuation. They go to standard output, or to standard error when
// standard output carries the configuration file.
class ConsoleView final : public LinkView {
public:
    explicit ConsoleView(bool toStderr) : m_stream(toStderr ? stderr : stdout) {}
    void setInfo(const QString& text) override {
        const QString shown =
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed();
        if (!m_line.isEmpty() && shown.startsWith(m_line))
            print(m_stream, shown.mid(m_line.size()));
        else
            print(m_stream, (m_line.isEmpty() ? QString() : QStringLiteral("\n")) + shown);
        m_line = shown;
    }
    void setInfoRed(bool) override {}
    void setOkVisible(bool) override {}
    void showStatus() override {}
    void decode(const DecoderImage&) override {}  // the read job answers with the configuration
    void endLine() {
        if (!m_line.isEmpty()) print(m_stream, QStringLiteral("\n"));
        m_line.clear();
    }
    bool toStderr() const { return m_stream == stderr; }

private:
    FILE* m_stream;
    QString m_line;
};

// PORT: a number 1 to 16 mapped as the window maps it, or a device path. `name` is what the
// status texts call it: COM<n> for a number, the path itself otherwise.
QString deviceOf(const QString& port, int* number, QString* name);
// A number opens on its remembered adapter wherever it is now (port_names.h).
void openPort(SerialPort& port, const QString& portArg, int* number, QString* name);

// The output device of that id (an id from calvento-cli devices), or the system's default for
// none.
void chooseDevice(SystemAudioOutput& audio, const QString& deviceId);
// Usage mistakes in the push-to-talk options, found before anything is opened.
void checkPushToTalkOptions(const Args& a);
// The radio choice the options name: a line of a serial port (--ptt), or a rig through Hamlib
// (--rig); none without either.
std::optional<RadioInterface> radioChoiceOf(const Args& a);
// The transmitter of a radio choice, made as the window makes it (the serial port `portArg`
// opened first for a line); null without a choice. A method that cannot be set up ends the
// command with its reason.
std::unique_ptr<PushToTalk> openPushToTalk(const std::optional<RadioInterface>& choice,
                                           const QString& portArg, SystemSerialPort& port);

}  // namespace calvento::cli
