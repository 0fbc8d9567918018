// calvento-cli image and replace: the board's 208-byte image of a configuration file and back, and
// the over-the-air sequence that replaces one stored command.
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

// The two positionals are ORIGINAL then NEW, and both options must be given; every argument goes
// to the calculator as Latin-1 bytes, and its sequence comes back the same way. Parsing is given
// no flag names.
int replace(const QStringList& argv) {
    const Args a = Args::parse(argv, {"--modifier", "--checksum"});
    if (a.positional.size() != 2 || !a.options.contains("--modifier") ||
        !a.options.contains("--checksum"))
        throw UsageError{"replace takes --modifier SEQ --checksum KEY ORIGINAL NEW"};
    const ReplaceResult r = CalculateReplaceSequence(
        a.positional[0].toLatin1().toStdString(), a.positional[1].toLatin1().toStdString(),
        a.options["--modifier"].toLatin1().toStdString(),
        a.options["--checksum"].toLatin1().toStdString());
    // Any outcome other than None ends the command with status 1 and the calculator's own message,
    // and nothing is printed on standard output.
    if (r.failure != ReplaceResult::Failure::None)
        throw Failure{QString::fromLatin1(r.message.c_str())};
    // The sequence alone on one line, so a script can take it straight from standard output;
    // whether it went out is checked at exit.
    out(QString::fromLatin1(r.sequence.c_str()) + '\n');
    return 0;
}


// The first argument picks encode or decode, and only the rest is parsed, so "-o" may come before
// or after the file. Without -o the path handed to writeFile is empty.
int image(const QStringList& argv) {
    // Checked before argv[0] is read, so a bare "image" is a usage mistake rather than a read past
    // the list.
    if (argv.isEmpty()) throw UsageError{"image takes encode or decode"};
    const Args a = Args::parse(argv.mid(1), {"-o"});
    // The subcommand is named in this message before it is checked: "image foo a b" is told it
    // takes one file, and only "image foo a" reaches the unknown-subcommand error at the end.
    if (a.positional.size() != 1) throw UsageError{"image " + argv[0] + " takes one file"};
    if (argv[0] == QLatin1String("encode")) {
        // No programming port is asked for; encode makes the checks that programming makes, so a
        // configuration it refuses yields no image.
        const DecoderImage img = encode(loadConfig(a.positional[0], nullptr));
        writeFile(a.options.value("-o"),
                  QByteArray(reinterpret_cast<const char*>(img.data()), kImageSize));
        return 0;
    }
    if (argv[0] == QLatin1String("decode")) {
        // The read limit is the configuration file's, and the size must then be exactly
        // kImageSize: a 207-byte file ends with "holds 207 bytes, not 208".
        const QByteArray bytes = readFile(a.positional[0], kMaxConfigFileBytes);
        if (bytes.size() != kImageSize)
            throw Failure{QStringLiteral("%1 is not a board image: it holds %2 bytes, not %3.")
                              .arg(a.positional[0])
                              .arg(bytes.size())
                              .arg(kImageSize)};
        DecoderImage img;
        // The copy comes only after the size check above has passed.
        std::memcpy(img.data(), bytes.constData(), img.size());
        // An image carries no port of its own here, so the decoded file is always written with
        // programming port "1".
        const std::string file = configFileText(DecodeConfig(img), "1");
        writeFile(a.options.value("-o"), QByteArray::fromStdString(file));
        return 0;
    }
    throw UsageError{"image takes encode or decode, not " + argv[0]};
}

}  // namespace calvento::cli
