// calvento-cli ports, doctor and ptt: the serial adapters, what keeps the program from its ports,
// sound and files, and a transmitter left keyed put back to rest.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/cli_common.h"
#include "cli/cli_radio.h"
#include "cli/commands.h"
#include "config/config_file.h"
#include "config/decoder_config.h"
#include "link/board_backup.h"
#include "link/board_link.h"
#include "link/port_names.h"
#include "link/serial_trace.h"
#include "link/system_ports.h"
#include "link/system_serial_port.h"
#include "platform/clock.h"
#include "platform/process_setup.h"
#include "platform/termination_signals.h"
#include "remote/replace_calculator.h"
#include "session/doctor.h"
#include "session/listen_job.h"
#include "session/program_job.h"
#include "session/radio_choice.h"
#include "session/read_job.h"
#include "session/send_job.h"
#include "session/send_log.h"
#include "session/send_runner.h"
#include "session/sites.h"
#include "dsp/dtmf_decoder.h"
#include "radio/keyed_send.h"
#include "dsp/morse_decoder.h"
#include "audio/player.h"
#include "audio/system_audio_output.h"
#include "dsp/tone_synthesis.h"


namespace calvento::cli {

// The serial ports this machine has now, with what identifies each adapter.
int listPorts(const QStringList& argv) {
    if (!argv.isEmpty()) throw UsageError{"ports takes nothing"};
    out(QString::fromStdString(PortListText(SystemSerialPorts())));
    return 0;
}

// The set-up doctor's report; status 1 when a check failed.
int doctor(const QStringList& argv) {
    if (!argv.isEmpty()) throw UsageError{"doctor takes nothing"};
    const std::vector<DoctorCheck> checks = RunDoctor(ThisSystem());
    out(DoctorReport(checks));
    return std::all_of(checks.begin(), checks.end(), [](const DoctorCheck& c) { return c.ok; }) ? 0
                                                                                                : 1;
}

// Unkeys a transmitter left keyed: the line of a port to its idle level, or the rig told to stop.
int pttCommand(const QStringList& argv) {
    const QString usage = QStringLiteral(
        "ptt takes off --port PORT [--ptt-line rts|dtr] [--ptt-invert], or off --rig MODEL "
        "--rig-port PORT [--ptt-type rig|dtr|rts|cm108]");
    if (argv.isEmpty() || argv[0] != QLatin1String("off")) throw UsageError{usage};
    Args a = Args::parse(argv.mid(1), {"--port", "--ptt-line", "--rig", "--rig-port", "--ptt-type"},
                         {"--ptt-invert"});
    if (!a.positional.isEmpty() || a.options.contains("--port") == a.options.contains("--rig"))
        throw UsageError{usage};
    const QString portArg = a.options.take("--port");
    if (!portArg.isEmpty()) a.options.insert("--ptt", portArg);
    const RadioInterface choice = *radioChoiceOf(a);
    SystemSerialPort port;
    QString name = choice.rigPort;
    if (choice.usesSerialLine()) {
        int number = 0;
        openPort(port, portArg, &number, &name);
        name = port.device();
    }
    QString state, why;
    const bool released = UnkeyTransmitter(choice, port, &state, &why);
    port.close();
    if (!released) throw Failure{"The transmitter on " + name + " may still be keyed: " + why};
    out("Push-to-talk is off on " + name + ": " + state + ".\n");
    return 0;
}

}  // namespace calvento::cli
