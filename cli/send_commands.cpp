// calvento-cli send and synth: a sequence (typed, or a site's stored command) played keyed through
// the send runner as the window plays it, or its exact samples written to a file.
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
#include "session/unsaved_marks.h"
#include "dsp/dtmf_decoder.h"
#include "radio/keyed_send.h"
#include "dsp/morse_decoder.h"
#include "audio/player.h"
#include "audio/system_audio_output.h"
#include "dsp/tone_synthesis.h"


namespace calvento::cli {

// The 44-byte header of a WAV file of `samples` 16-bit mono samples at 8000 Hz.
QByteArray wavHeader(int64_t samples) {
    const auto dataBytes = static_cast<quint32>(samples * 2);
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&h](quint16 v) {
        h += char(v & 0xFF);
        h += char(v >> 8);
    };
    h += "RIFF";
    u32(36 + dataBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    h += "data";
    u32(dataBytes);
    return h;
}

// A sequence as the window's send field would hold it: small a-d become capitals, a space is
// the pause between sequences, and anything else that is not a key is refused rather than
// played as silence.
std::string sequenceOf(const QString& argument) {
    if (argument.isEmpty()) throw Failure{QStringLiteral("The sequence is empty.")};
    std::string keys;
    for (QChar ch : argument) {
        const char16_t c = ch.unicode();
        const char key = c >= u'a' && c <= u'd' ? static_cast<char>(c - u'a' + 'A')
                                                : static_cast<char>(c < 128 ? c : 0);
        if (key != ' ' && KeyCode(key) < 0)
            throw Failure{
                QStringLiteral("The sequence holds \"%1\", which is not a DTMF key.").arg(ch)};
        keys += key;
    }
    return keys;
}

// What one send is asked to do: from the options, or from a site and one of its stored commands.
struct SendRequest {
    std::string keys;
    SendSettings settings;
    std::optional<RadioInterface> radio;  // none: no push-to-talk
    QString pttPort;                      // the port a serial-line method keys
    QString deviceId;                     // empty: the system's default
    QString site = DefaultSiteName();
    QString commandName;  // empty for a typed sequence
    // Listening for the reply: the input device and the site's listen settings.
    QString inputDeviceId;
    int listenSeconds = 8;
    int retries = 0;
    double boardWpm = 0;  // the board's Morse speed, when its configuration is known
};

// Stored command `command` of site `siteName`, with the site's durations and radio.
SendRequest siteCommandOrder(const QString& siteName, const QString& command) {
    QString why;
    const std::vector<Site> sites = LoadProgramSites(&why);
    if (!why.isEmpty()) err("The sites file cannot be read: " + why);
    const Site* site = FindSite(sites, siteName);
    if (!site) throw Failure{"There is no site " + siteName + " (calvento-cli sites lists them)."};
    const int index = CommandIndex(command);
    if (index < 0)
        throw UsageError{"--command takes a command number 0 to 17 or its name (\"Send Status\")"};
    // The tool sends what the site's file holds; an open window may show something else.
    if (UnsavedMarks().marked(site->name))
        err(QStringLiteral("Site %1: a window has unsaved changes to its configuration; this "
                           "uses what %2 holds.")
                .arg(site->name, site->configFile));
    const DecoderConfig config = loadConfig(site->configFile, nullptr);
    SendRequest order;
    order.keys = config.commands[static_cast<size_t>(index)];
    order.commandName = CommandLabel(index);
    if (order.keys.empty())
        throw Failure{
            QStringLiteral("Command %1 of site %2 is empty.").arg(order.commandName, site->name)};
    order.settings = site->settings;
    if (site->pttOn) order.radio = site->radio;
    order.pttPort = site->pttPort;
    order.deviceId = site->radio.deviceId;
    order.inputDeviceId = site->radio.inputDeviceId;
    if (site->radio.listenSeconds > 0) order.listenSeconds = site->radio.listenSeconds;
    order.retries = site->radio.replyRetries;
    order.boardWpm = std::atof(config.morseSpeed.c_str());
    order.site = site->name;
    return order;
}

void siteCommandToPlay(const QString& site, const QString& command, std::string* keys,
                       SendSettings* settings) {
    const SendRequest order = siteCommandOrder(site, command);
    *keys = order.keys;
    *settings = CorrectedSendSettings(order.settings);
}

// A stored command of a site, sent with the site's radio settings.
SendRequest siteOrder(const Args& a) {
    for (const char* option : {"--digit", "--gap", "--pause", "--txdelay", "--device", "--ptt",
                               "--ptt-line", "--rig", "--rig-port", "--ptt-type"})
        if (a.options.contains(option))
            throw UsageError{QStringLiteral("%1 does not go with --site: the site's settings "
                                            "are used")
                                 .arg(QLatin1String(option))};
    if (a.flags.contains("--ptt-invert"))
        throw UsageError{"--ptt-invert does not go with --site: the site's settings are used"};
    if (!a.positional.isEmpty() || !a.options.contains("--command"))
        throw UsageError{"send --site NAME takes --command N|NAME and no SEQUENCE"};
    return siteCommandOrder(a.options["--site"], a.options["--command"]);
}

// A typed sequence with the options' durations and radio.
SendRequest optionsOrder(const Args& a) {
    if (a.options.contains("--command")) throw UsageError{"--command goes with --site"};
    if (a.positional.size() != 1) throw UsageError{"send takes one SEQUENCE"};
    SendRequest order;
    order.radio = radioChoiceOf(a);
    order.pttPort = a.options.value("--ptt");
    order.deviceId = a.options.value("--device");
    order.keys = sequenceOf(a.positional[0]);
    order.settings.digitMs = a.milliseconds("--digit", 60);
    order.settings.gapMs = a.milliseconds("--gap", 40);
    order.settings.pauseMs = a.milliseconds("--pause", 300);
    order.settings.txDelayMs = a.milliseconds("--txdelay", 200);
    return order;
}

int synth(const QStringList& argv) {
    const Args a =
        Args::parse(argv, {"--digit", "--gap", "--pause", "--raw", "--wav", "--site", "--command"});
    const bool fromSite = a.options.contains("--site");
    if (fromSite && (a.options.contains("--digit") || a.options.contains("--gap") ||
                     a.options.contains("--pause") || !a.positional.isEmpty() ||
                     !a.options.contains("--command")))
        throw UsageError{
            "synth --site NAME takes --command N|NAME, and neither durations nor a SEQUENCE"};
    if (!fromSite && a.options.contains("--command"))
        throw UsageError{"--command goes with --site"};
    if (!fromSite && a.positional.size() != 1) throw UsageError{"synth takes one SEQUENCE"};
    if (a.options.contains("--raw") == a.options.contains("--wav"))
        throw UsageError{"synth writes either --raw FILE or --wav FILE"};
    std::string sequence;
    SendSettings settings;
    if (fromSite) {
        siteCommandToPlay(a.options["--site"], a.options["--command"], &sequence, &settings);
    } else {
        settings.digitMs = a.milliseconds("--digit", 60);
        settings.gapMs = a.milliseconds("--gap", 40);
        settings.pauseMs = a.milliseconds("--pause", 300);
        sequence = sequenceOf(a.positional[0]);
    }
    ToneTiming t;
    t.digitSeconds = settings.digitMs / 1000.0;
    t.gapSeconds = settings.gapMs / 1000.0;
    t.pauseSeconds = settings.pauseMs / 1000.0;
    ComputeSampleCounts(t);
    DtmfToneTable table;
    FillToneTable(table);
    const int64_t n = SequenceLength(sequence, t);
    if (n > 200'000'000)
        throw Failure{QStringLiteral("The sequence would be %1 samples long.").arg(n)};
    // Block by block straight into the file: memory stays a few blocks for any length.
    const bool wav = a.options.contains("--wav");
    OutputFile out(wav ? a.options["--wav"] : a.options["--raw"]);
    if (wav) {
        const QByteArray header = wavHeader(n);
        out.write(header.constData(), header.size());
    }
    constexpr int64_t kBlockSamples = 1 << 20;
    StreamSequence(sequence, t, table, kBlockSamples, [&out](std::span<const int16_t> block) {
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<qint64>(block.size() * sizeof(int16_t)));
        return true;
    });
    out.commit();
    err(QStringLiteral("%1 samples, %2 s").arg(n).arg(QString::number(n / 8000.0, 'f', 3)));
    return 0;
}

int send(const QStringList& argv) {
    const Args a = Args::parse(argv,
                               {"--digit", "--gap", "--pause", "--ptt", "--txdelay", "--device",
                                "--ptt-line", "--rig", "--rig-port", "--ptt-type", "--site",
                                "--command", "--expect", "--input-device", "--listen", "--retries"},
                               {"--ptt-invert", "--no-log"});
    // The same limits as the window's send (corrected in the send job).
    SendRequest order = a.options.contains("--site") ? siteOrder(a) : optionsOrder(a);
    const std::string& sequence = order.keys;
    const SendSettings& settings = order.settings;

    // Listening for the reply, when a call is expected: the input is opened before anything is
    // sent, so that a receiver that cannot be heard stops the send rather than its check.
    const bool expect = a.options.contains("--expect");
    for (const char* option : {"--input-device", "--listen", "--retries"})
        if (a.options.contains(option) && !expect)
            throw UsageError{
                QStringLiteral("%1 goes with --expect CALL").arg(QLatin1String(option))};
    ReplyCheck check;
    if (expect) {
        check.request.expectCall = a.options["--expect"].trimmed().toUpper().toStdString();
        if (check.request.expectCall.empty())
            throw UsageError{"--expect takes the board's CW call"};
        check.request.seconds = wholeNumber(a, "--listen", order.listenSeconds, 1, 600);
        check.request.wpm = order.boardWpm;
        check.retries = wholeNumber(a, "--retries", order.retries, 0, ReplyCheck::kMostRetries);
        order.inputDeviceId = a.options.value("--input-device", order.inputDeviceId);
    }

    SystemAudioOutput audio;
    Player player(audio, SystemClock());
    if (!player.SoundCardPresent()) throw Failure{NoSoundCardText()};
    chooseDevice(audio, order.deviceId);
    FillToneTable(player.toneTable());

    SystemAudioInput input;
    SystemSerialPort port;
    std::unique_ptr<PushToTalk> ptt = openPushToTalk(order.radio, order.pttPort, port);
    SendRunner runner(player, SystemClock(), ptt.get(), &input, SendLog::DefaultPath());
    // Ctrl+C or a termination signal stops the sequence (or the listening) and releases
    // push-to-talk before the tool ends, with the shell's status for that signal (130, 143).
    HandleTerminationSignals([&](int signal) { runner.stop(false, signal); });

    SendOrder run;
    run.site = order.site;
    run.source = QStringLiteral("tool");
    run.commandName = order.commandName;
    run.keys = sequence;
    run.settings = settings;
    run.soundDevice = order.deviceId;
    run.listen = expect;
    run.needsReply = true;
    run.inputDeviceId = order.inputDeviceId.toStdString();
    run.check = check;
    run.playWhenNotKeyed = false;
    run.log = !a.flags.contains("--no-log");

    // A send followed by listening is told the moment its transmission ends; its line in the
    // log is written before that, so that a script that has read the outcome finds the line,
    // even if the tool is killed at once. A log that cannot be written is told, and the send's
    // own status stands.
    SendHooks hooks;
    hooks.resending = [](int retry, int retries) {
        out(QStringLiteral("Sending again (%1 of %2).\n").arg(retry).arg(retries));
    };
    hooks.transmitted = [](const SendReport& sent) {
        if (sent.outcome == SendOutcome::Completed)
            out("Sequence completed.\nEffective time = " +
                EffectiveTimeText(sent.sent.play.effectiveTimeMs) + '\n');
    };
    hooks.attemptEnded = [](const SendReport&, const ListenResult* reply) {
        if (reply) out(ListenOutcomeText(*reply) + '\n');
    };
    hooks.logFailed = [](const QString& why) { err("The send log could not be written: " + why); };
    const SendResult result = runner.run(run, hooks);
    if (result.nothingSent)
        throw Failure{"Nothing was sent: the reply cannot be listened for: " +
                      result.listenProblem + '.'};
    ptt.reset();
    port.close();

    const SendReport& report = result.report;
    const std::optional<ListenResult>& reply = result.reply;
    const int caught = result.signal;
    if (caught && result.attempts == 0) {
        err(QStringLiteral("Nothing was sent: stopped by signal %1.").arg(caught));
        return 128 + caught;
    }
    const KeyedSendResult& sent = report.sent;
    const QString inDoubt = "The transmitter may still be keyed: " + sent.releaseError;
    if (caught) {
        err(QStringLiteral("%1: stopped by signal %2.")
                .arg(report.outcome == SendOutcome::Completed
                         ? QStringLiteral("Listening")
                         : QStringLiteral("Sequence not completed"))
                .arg(caught));
        if (report.outcome == SendOutcome::NotReleased) err(inDoubt);
        return 128 + caught;
    }
    switch (report.outcome) {
        case SendOutcome::Completed:
            if (!reply) return 0;
            if (reply->outcome == ListenOutcome::Failed) throw Failure{ListenOutcomeText(*reply)};
            return reply->outcome == ListenOutcome::Heard ? 0 : 3;
        case SendOutcome::KeyingFailed:
            throw Failure{"The transmitter was not keyed, nothing was sent: " + sent.keyingError};
        case SendOutcome::NotReleased:
            // The transmitter in doubt is told last, where a script's reader looks first.
            if (!sent.play.played) err(sent.play.failure);
            throw Failure{inDoubt};
        default:
            throw Failure{sent.play.failure};
    }
}

}  // namespace calvento::cli
