// calvento-cli devices, listen and decode: the sound devices, and the DTMF keys and Morse words a
// receiver or a recording holds.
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

// One decoded item as the tool prints it: the time, a tab, dtmf or cw, a tab, the text.
QString itemLine(const DecodedItem& item) {
    return QString::number(item.seconds, 'f', 3) +
           (item.kind == DecodedItem::Kind::Dtmf ? QStringLiteral("\tdtmf\t")
                                                 : QStringLiteral("\tcw\t")) +
           QString::fromStdString(item.text) + '\n';
}

// The system's output devices (--input: input devices), one a line: the id that --device (or
// --input-device) takes, a tab, the description.
int devices(const QStringList& argv) {
    const Args a = Args::parse(argv, {}, {"--input"});
    if (!a.positional.isEmpty()) throw UsageError{"devices takes nothing but --input"};
    std::vector<AudioDeviceInfo> all;
    if (a.flags.contains("--input")) {
        all = SystemAudioInput().inputDevices();
        if (all.empty()) throw Failure{QStringLiteral("This machine has no sound input device.")};
    } else {
        all = SystemAudioOutput().outputDevices();
        if (all.empty()) throw Failure{QStringLiteral("This machine has no sound output device.")};
    }
    for (const AudioDeviceInfo& d : all)
        out(QString::fromStdString(d.id) + '\t' + QString::fromStdString(d.description) + '\n');
    return 0;
}

// What an input device hears, one item a line as it is decoded, for --seconds or until a signal.
int listen(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--device", "--seconds"}, {"--dtmf", "--cw"});
    if (!a.positional.isEmpty())
        throw UsageError{"listen takes [--device ID] [--seconds N] [--cw] [--dtmf]"};
    const bool both = a.flags.contains("--dtmf") == a.flags.contains("--cw");
    ListenRequest request;
    request.dtmf = both || a.flags.contains("--dtmf");
    request.cw = both || a.flags.contains("--cw");
    request.seconds = wholeNumber(a, "--seconds", -1, 1, 24 * 3600);
    request.stopWhenHeard = false;
    SystemAudioInput input;
    Listener listener(input, SystemClock());
    std::string why;
    if (!listener.open(a.options.value("--device").toStdString(), &why))
        throw Failure{"Nothing can be heard: " + QString::fromStdString(why) + '.'};
    int caught = 0;
    HandleTerminationSignals([&caught](int signal) {
        if (!caught) caught = signal;
    });
    ListenHooks hooks;
    hooks.heard = [](const DecodedItem& item) { out(itemLine(item)); };
    // A reader that went away (a closed pipe) ends the listening: its failure is reported.
    hooks.stopRequested = [&caught] { return caught != 0 || !g_outputFailure.isEmpty(); };
    const ListenResult result = listener.listen(request, hooks);
    listener.close();
    if (caught) return 128 + caught;
    if (result.outcome == ListenOutcome::Failed) throw Failure{ListenOutcomeText(result)};
    return 0;
}

// The samples of a WAV file (16-bit PCM; of several channels the first) or of headerless 16-bit
// little-endian mono samples at `rawRate`, and their rate.
std::vector<int16_t> soundSamples(const QByteArray& bytes, int rawRate, int* rate) {
    auto u16 = [&bytes](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    auto u32 = [&bytes](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    qsizetype data = 0, length = bytes.size();
    int channels = 1;
    *rate = rawRate;
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") {
        data = -1;
        for (qsizetype at = 12; at + 8 <= bytes.size();) {
            const QByteArray id = bytes.mid(at, 4);
            const qsizetype size = u32(at + 4);
            if (id == "fmt " && size >= 16 && at + 24 <= bytes.size()) {
                if (u16(at + 8) != 1 || u16(at + 22) != 16)
                    throw Failure{QStringLiteral("Only 16-bit PCM WAV files can be decoded.")};
                channels = std::max(1, int(u16(at + 10)));
                *rate = int(u32(at + 12));
            } else if (id == "data") {
                data = at + 8;
                length = std::min(size, bytes.size() - data);
                break;
            }
            at += 8 + size + (size & 1);
        }
        if (data < 0) throw Failure{QStringLiteral("The WAV file has no data.")};
    }
    if (*rate < 8000 || *rate > 48000)
        throw Failure{
            QStringLiteral("A sample rate of %1 Hz cannot be decoded (8000 to 48000).").arg(*rate)};
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(length / 2 / channels));
    for (qsizetype at = data; at + 2 * channels <= data + length; at += 2 * channels)
        samples.push_back(static_cast<int16_t>(u16(at)));
    return samples;
}

// What a recording holds, one item a line: the time in seconds, a tab, "dtmf" or "cw", a tab,
// the key or the Morse word. Both kinds unless --dtmf or --cw says one.
int decode(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--rate"}, {"--dtmf", "--cw"});
    if (a.positional.size() != 1) throw UsageError{"decode takes [--rate HZ] [--dtmf] [--cw] FILE"};
    const bool both = a.flags.contains("--dtmf") == a.flags.contains("--cw");
    int rate = 0;
    const std::vector<int16_t> samples =
        soundSamples(readFile(a.positional[0], 1024LL * 1024 * 1024),
                     a.options.contains("--rate") ? a.options["--rate"].toInt() : 8000, &rate);
    const std::vector<DecodedItem> keys =
        both || a.flags.contains("--dtmf") ? DecodeDtmf(samples, rate) : std::vector<DecodedItem>{};
    const std::vector<DecodedItem> words = both || a.flags.contains("--cw")
                                               ? MorseWords(DecodeMorse(samples, rate).characters)
                                               : std::vector<DecodedItem>{};
    const std::vector<DecodedItem> items = MergeDecoded(keys, words);
    for (const DecodedItem& item : items) out(itemLine(item));
    return 0;
}

}  // namespace calvento::cli
