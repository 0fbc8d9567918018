// calvento-cli read, program and diff: the board's configuration read into a file, a file programmed
// into the board (backed up first, verified after), and two configurations compared.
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

// The board link as the window runs it: switched on (identify, and the reply awaited as a user
// would see it before pressing a button), the run, switched off.
//
// A termination signal (Ctrl+C, SIGTERM, a closed terminal) asks the run to stop: before the
// first byte of a write it stops at once, the board flushed and signed off, and nothing is
// written; once the write has begun, the write and its read-back are finished first, since a
// board left with part of its packets holds a broken configuration. Either way the tool then
// ends with the shell's status for the signal and says what the board holds.
struct BoardSession {
    SystemSerialPort port;
    ConsoleView view;
    BoardLink link{port, SystemClock(), view, [this] { return QString::number(number); }};
    SerialTrace trace{SystemClock()};
    QString portArg;
    int number = 1;
    QString name;
    int caught = 0;

    // With `tracePath`, every byte of the session is recorded there, the switch-on included.
    BoardSession(const QString& portArgument, bool statusToStderr, const QString& tracePath)
        : view(statusToStderr), portArg(portArgument) {
        HandleTerminationSignals([this](int signal) {
            if (!caught) caught = signal;
            link.requestStop();
        });
        if (!tracePath.isEmpty()) {
            QString error;
            if (!trace.open(tracePath, &error))
                throw Failure{"Cannot write " + tracePath + ": " + error};
            link.setTrace(&trace);
        }
        openPort(port, portArg, &number, &name);
        link.signOn(BoardLink::kIdentificationWaitMs);
    }
    ~BoardSession() {
        end();
        view.endLine();
    }
    // The board is signed off and the port closed, the sign-off still in the trace.
    void end() {
        if (!port.isOpen()) return;
        link.signOff();
        port.close();
    }
    // The failure of a run on standard error. A failure's text is printed once: it is already
    // there when the status lines go to standard error.
    void tellFailure(BoardLink::Outcome outcome) {
        view.endLine();
        if (outcome == BoardLink::Outcome::PortFailed)
            err(link.portFailure());
        else if (!view.toStderr())
            err(QString(link.info())
                    .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                    .trimmed());
    }
    // The exit status of a run that wrote nothing: 0 when it was done, 128 + the signal when one
    // stopped it, 1 after its failure was told.
    int finish(BoardLink::Outcome outcome) {
        view.endLine();
        if (outcome == BoardLink::Outcome::Stopped) return stopped();
        if (outcome != BoardLink::Outcome::Done) tellFailure(outcome);
        return traceStatus(outcome == BoardLink::Outcome::Done ? 0 : 1);
    }
    int stopped() {
        view.endLine();
        err(QStringLiteral("Stopped by signal %1 before anything was written: the board keeps "
                           "its configuration.")
                .arg(caught));
        return traceStatus(128 + caught);
    }
    // A trace that could not be written whole fails a run that otherwise succeeded.
    int traceStatus(int status) {
        end();
        trace.close();
        if (trace.error().isEmpty()) return status;
        err("The trace could not be written to " + trace.path() + ": " + trace.error());
        return status == 0 ? 1 : status;
    }
};

// Fails unless a file can be written at `path`: checked before the board is asked for
// anything, so that a read is not wasted on a folder that does not exist or cannot be written.
void checkWritable(const QString& path) {
    if (path.isEmpty() || path == QLatin1String("-")) return;
    const QFileInfo target(path);
    QTemporaryFile probe(target.absolutePath() + QStringLiteral("/.calvento-XXXXXX"));
    if (target.isDir() || (target.exists() && !target.isWritable()) || !probe.open())
        throw Failure{"Cannot write " + path + ": " +
                      (target.isDir() ? QStringLiteral("it is a folder") : probe.errorString())};
}

int readBoard(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--port", "-o", "--trace"});
    if (!a.positional.isEmpty() || !a.options.contains("--port"))
        throw UsageError{"read takes --port PORT [--trace FILE] [-o CONFIG.prg]"};
    const QString output = a.options.value("-o");
    checkWritable(output);
    BoardSession s(a.options["--port"], output.isEmpty() || output == QLatin1String("-"),
              a.options.value("--trace"));
    const ReadResult r = RunReadJob(s.link);
    const int status = s.finish(r.outcome);
    if (status != 0) return status;
    if (!r.config) throw Failure{QStringLiteral("The board's data reply was not decoded.")};
    writeFile(output,
              QByteArray::fromStdString(configFileText(*r.config, std::to_string(s.number))));
    return 0;
}

int programBoard(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--port", "--backup-dir", "--trace"}, {"--no-backup"});
    const bool backup = !a.flags.contains("--no-backup");
    if (a.positional.size() != 1 || !a.options.contains("--port") ||
        (!backup && a.options.contains("--backup-dir")))
        throw UsageError{
            "program takes --port PORT [--backup-dir DIR | --no-backup] [--trace FILE] "
            "CONFIG.prg"};
    const DecoderImage img = encode(loadConfig(a.positional[0], nullptr));
    BoardSession s(a.options["--port"], false, a.options.value("--trace"));
    using Outcome = BoardLink::Outcome;
    // The board's present configuration first: when it cannot be read or kept, nothing is
    // written (--no-backup programs without one).
    const BoardBackups backups(a.options.value("--backup-dir", DefaultBackupFolder()));
    ProgramHooks hooks;
    hooks.backupKept = [](const QString& path) {
        out("Backup of the board's configuration: " + path + '\n');
    };
    const ProgramResult r = RunProgramJob(s.link, img, s.name, backup ? &backups : nullptr,
                                          QString::number(s.number), hooks);
    if (r.outcome == Outcome::Stopped) return s.stopped();
    if (r.end == ProgramResult::End::NoBackup) {
        s.tellFailure(r.outcome);
        err(
            QStringLiteral("No backup of the board's configuration could be read: nothing "
                           "was written (--no-backup programs without one)."));
        return s.traceStatus(1);
    }
    if (r.end == ProgramResult::End::BackupNotSaved)
        throw Failure{
            "The backup of the board's configuration could not be saved: " + r.backupError +
            "\r\nNothing was written (--no-backup programs without one)."};
    if (r.outcome != Outcome::Done) {
        s.tellFailure(r.outcome);
        const QString state = r.boardState(
            QStringLiteral("calvento-cli program --port %1 %2").arg(s.portArg, r.backupPath),
            QStringLiteral("calvento-cli read --port %1").arg(s.portArg));
        if (!state.isEmpty()) err(state);
    }
    s.view.endLine();
    if (s.caught) {
        err(r.written()
                ? QStringLiteral("Stopped by signal %1 after the write had begun: the write and "
                                 "the read-back were finished first, and the board holds the "
                                 "new configuration, verified.")
                      .arg(s.caught)
                : QStringLiteral("Stopped by signal %1 after the write had begun: the write and "
                                 "the read-back were finished first.")
                      .arg(s.caught));
        return s.traceStatus(128 + s.caught);
    }
    return s.traceStatus(r.written() ? 0 : 1);
}

// Like diff: 0 equal, 1 different, 2 when a file cannot be read.
int diffConfigs(const QStringList& argv) {
    const Args a = Args::parse(argv, {});
    if (a.positional.size() != 2) throw UsageError{"diff takes two configuration files"};
    DecoderConfig before, after;
    try {
        before = loadConfig(a.positional[0], nullptr);
        after = loadConfig(a.positional[1], nullptr);
    } catch (const Failure& f) {
        err(f.message);
        return 2;
    }
    const std::vector<FieldChange> changes = ConfigChanges(before, after);
    for (const FieldChange& c : changes) out(QString::fromLatin1(ChangeLine(c).c_str()) + '\n');
    return changes.empty() ? 0 : 1;
}

}  // namespace calvento::cli
