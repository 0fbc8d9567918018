// calvento-cli: every job of the program from a script, with the window's own libraries, so
// that a script gets the same samples, image bytes, checks, messages and board exchange as a
// user at the window. This file picks the command; each command family has a file of its own.
//
// Exit status: 0 success; 1 refused input or a failed exchange (the reason on standard error,
// in the window's words); 2 wrong usage (with the command's usage); 3 a send whose expected reply
// was not heard; 128 + N stopped by signal N. Every write to standard output is checked: output
// that did not all go out fails the command.
#include <QCoreApplication>
#include <algorithm>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "platform/process_setup.h"
#include "audio/system_audio_output.h"

using namespace calvento;
using namespace calvento::cli;

namespace {

// Usage, read line by line by commandUsage: a line holding "calvento-cli" begins a command's
// entry, and a line indented by at least twelve spaces continues it. A leading H keeps a line only
// where Hamlib is built in. A command may have several entries, as send and synth do, and each is
// shown.
const char kUsage[] =
    "usage: calvento-cli synth  [--digit MS] [--gap MS] [--pause MS] (--raw FILE | --wav FILE) "
    "SEQUENCE\n"
    "       calvento-cli send   [--digit MS] [--gap MS] [--pause MS] [--txdelay MS] [--device ID]\n"
    "                           [--no-log] [--ptt PORT [--ptt-line rts|dtr] [--ptt-invert]\n"
    "H                            | --rig MODEL --rig-port PORT [--ptt-type rig|dtr|rts|cm108]]\n"
    "                           SEQUENCE\n"
    "       calvento-cli devices [--input]\n"
    "       calvento-cli replace --modifier SEQ --checksum KEY ORIGINAL NEW\n"
    "       calvento-cli image encode CONFIG.prg [-o IMAGE.bin]\n"
    "       calvento-cli image decode IMAGE.bin [-o CONFIG.prg]\n"
    "       calvento-cli read    --port PORT [--trace FILE] [-o CONFIG.prg]\n"
    "       calvento-cli program --port PORT [--backup-dir DIR | --no-backup] [--trace FILE] "
    "CONFIG.prg\n"
    "       calvento-cli diff A.prg B.prg\n"
    "       calvento-cli log [--site NAME] [--since YYYY-MM-DD]\n"
    "       calvento-cli sites [add NAME [KEY=VALUE...] | set NAME KEY=VALUE... | remove NAME]\n"
    "       calvento-cli send --site NAME --command N|NAME [--no-log]\n"
    "       calvento-cli send ... --expect CALL [--input-device ID] [--listen SECONDS] "
    "[--retries N]\n"
    "       calvento-cli listen [--device ID] [--seconds N] [--cw] [--dtmf]\n"
    "       calvento-cli synth --site NAME --command N|NAME (--raw FILE | --wav FILE)\n"
    "       calvento-cli decode [--rate HZ] [--dtmf] [--cw] FILE\n"
    "       calvento-cli ports\n"
    "       calvento-cli doctor\n"
    "       calvento-cli ptt off --port PORT [--ptt-line rts|dtr] [--ptt-invert]\n"
    "H       calvento-cli ptt off --rig MODEL --rig-port PORT [--ptt-type rig|dtr|rts|cm108]\n"
    "       calvento-cli --help | --version\n";

// Help, read line by line by commandHelp: a paragraph opens on a line indented exactly two spaces
// whose first word is the command, and runs on through lines indented three or more. Any other
// line, blank ones and headings included, closes it. L, W and H mark lines kept only on Linux,
// only on Windows or only with Hamlib.
const char kHelp[] =
    "calvento-cli: DTMF tones and decoder board programming from scripts.\n"
    "\n"
    "Commands\n"
    "  synth    Write the exact samples of a sequence (8000 Hz, 16-bit, mono), as headerless\n"
    "           little-endian samples (--raw) or a WAV file (--wav); FILE may be - for standard\n"
    "           output. Durations in whole milliseconds, used as given (0 allowed); defaults\n"
    "           --digit 60, --gap 40, --pause 300 (the pause a space stands for).\n"
    "             calvento-cli synth --digit 80 --wav tones.wav \"159#D*0\"\n"
    "           --site NAME --command N|NAME writes the samples a send of that stored command\n"
    "           plays (the site's durations after the send's corrections), as the console's.\n"
    "  send     Play a sequence on the default sound device as the window's Send button does\n"
    "           (too-short durations corrected, push-to-talk on RTS of --ptt for --txdelay ms\n"
    "           (20 to 2000: a shorter delay is raised to 20, a longer one held at 2000),\n"
    "           the sequence and 40 ms).\n"
    "             calvento-cli send --ptt 1 --txdelay 300 \"1234#\"\n"
    "           --device plays on another output device (an id from calvento-cli devices);\n"
    "           --ptt-line dtr keys DTR instead of RTS, --ptt-invert keys the line low;\n"
    "H           --rig keys through Hamlib: the rig's CAT command (--ptt-type rig, the\n"
    "HL           default), its serial lines, or a CM108 sound card's GPIO (--rig-port\n"
    "HL           /dev/hidrawN); model 2 with --rig-port HOST:PORT reaches a running rigctld.\n"
    "HW           default) or its serial lines; model 2 with --rig-port HOST:PORT reaches a\n"
    "HW           running rigctld.\n"
    "H             calvento-cli send --rig 2 --rig-port 127.0.0.1:4532 \"1234#\"\n"
    "           Every send is recorded in logs/sends.csv in the program folder (--no-log:\n"
    "           not this one); a log that cannot be written is told and stops nothing.\n"
    "           --site NAME --command N|NAME sends a stored command of that site's\n"
    "           configuration (its number 0-17 or its name, \"Send Status\") with the site's\n"
    "           durations, push-to-talk and sound device.\n"
    "             calvento-cli send --site Repeater --command \"Send Status\"\n"
    "           --expect CALL listens for the board's reply once push-to-talk is down: for\n"
    "           --listen seconds (the site's setting, else 8) on --input-device (an id from\n"
    "           calvento-cli devices --input; the site's, else the default), and prints\n"
    "           \"Heard CALL after 1.8 s\" (status 0) or \"No reply heard\" (status 3). With\n"
    "           --retries N (0-3) a command that got no reply is sent again, up to N more\n"
    "           times, each send in the log with what was heard. An input device that\n"
    "           cannot be opened stops the send before anything goes out (status 1).\n"
    "             calvento-cli send --site Repeater --command 8 --expect IK2ABC --retries 1\n"
    "  devices  List the sound output devices (--input: the input devices): id, a tab,\n"
    "           description; the default first.\n"
    "  listen   Print the DTMF keys and Morse words an input device hears, one a line as\n"
    "           they are decoded, as decode prints them; for --seconds N, or until Ctrl+C.\n"
    "  sites    List the sites (Default from the window's settings, the others from\n"
    "           sites.json in the program folder): name, configuration, programming port,\n"
    "           push-to-talk, sound device.\n"    "           add NAME starts a site from Default's radio and durations, set NAME KEY=VALUE\n"
    "           changes its values with sites.json's keys (programmingPort=3, pttPort=2,\n"
    "           configFile=board.prg, txDelayMs=300, ptt=rts|dtr|rts-inverted|dtr-inverted|\n"
    "           hamlib, pttOn=true, listenSeconds=8, replyRetries=1, ...), remove NAME drops it;\n"
    "           an open window shows each change within a second.\n"
    "             calvento-cli sites set \"Repeater B\" programmingPort=3 txDelayMs=300\n"
    "  replace  Print the sequence that makes a board replace command ORIGINAL by NEW.\n"
    "             calvento-cli replace --modifier \"*0*\" --checksum \"#\" 101 ABC\n"
    "  image    Encode a configuration file into the board's 208-byte image (with the checks\n"
    "           made before programming), or decode an image into a configuration file.\n"
    "             calvento-cli image encode Default31.prg -o board.bin\n"
    "             calvento-cli image decode board.bin -o copy.prg\n"
    "  read     Read the board's configuration into a configuration file (standard output\n"
    "           without -o).\n"
    "             calvento-cli read --port 1 -o board.prg\n"
    "  program  Program the board from a configuration file and verify the read-back. The\n"
    "           board's configuration is read first and kept as board-YYYYMMDD-HHMMSS.prg in\n"
    "           --backup-dir (default: backups/ in the program folder; the newest 50 are kept);\n"
    "           when it cannot be read nothing is written, unless --no-backup is given.\n"
    "L             calvento-cli program --port /dev/ttyUSB0 board.prg\n"
    "W             calvento-cli program --port COM5 board.prg\n"
    "  diff     Print the fields that differ between two configuration files, one a line\n"
    "           (FIELD: OLD -> NEW). Exit status 0 when equal, 1 when they differ, 2 when a\n"
    "           file cannot be read.\n"
    "             calvento-cli diff backups/board-20261210-093000.prg board.prg\n"
    "  decode   Print the DTMF keys and Morse words heard in a recording, one a line: the time\n"
    "           in seconds, a tab, dtmf or cw, a tab, the text (--dtmf or --cw: that kind only).\n"
    "           FILE is a 16-bit PCM WAV file, or headerless 16-bit little-endian mono samples\n"
    "           at --rate HZ (8000 unless told), - for standard input.\n"
    "  ports    List the serial ports with what identifies each adapter, a header first, then\n"
    "           one port a line, tab-separated: port, by-id link, description, manufacturer,\n"
    "           serial number, USB vendor:product.\n"
    "  doctor   Check what keeps the program from its ports, sound and files: each check\n"
    "           OK, or FAIL with what is wrong and the command that fixes it (status 1).\n"
    "  ptt off  Put push-to-talk in its unkeyed state and end: the line of --port (RTS unless\n"
    "           --ptt-line dtr; --ptt-invert for a line that keys when low)\n"
    "H          or the rig of --rig (Hamlib model) on --rig-port\n"
    "           - for a transmitter left keyed by a program that was killed.\n"
    "             calvento-cli ptt off --port 2\n"
    "  log      Print the send log (logs/sends.csv in the program folder), the header\n"
    "           first; --site keeps one site's sends, --since those from a local date on.\n"
    "             calvento-cli log --since 2026-12-01\n"
    "  --trace FILE (read, program) writes every byte sent (>) and received (<) with its time,\n"
    "           and the waits that ended without a reply (!).\n"
    "\n"
    "PORT is a port number 1 to 16 (CALVENTO_COM<n>, then ports.conf in the program folder,\n"
    "Lthen /dev/ttyS<n-1>) or a device path.\n"
    "Wthen COM<n>) or a port's name (COM17).\n"
    "WThe program folder is %APPDATA%\\calvento for an installed Calvento, the programs' own\n"
    "Wfolder for the portable zip (it carries portable.txt). A line COM3=COM23 in its ports.conf\n"
    "Wgives number 3 to COM23; Notepad saves a new file as ports.conf.txt unless the name is\n"
    "Wtyped in quotes with \"All files\" chosen.\n"
    "LThe program folder is ~/.config/calvento for an installed Calvento (CALVENTO_HOME\n"
    "Lelsewhere); a line COM1=/dev/ttyUSB0 in its ports.conf gives number 1 to that adapter.\n"
    "Exit status:\n"
    "  0    success (send --expect: the call was heard)\n"
    "  1    refused input, a failed exchange or send, a file or standard output that could not\n"
    "       be written, or a transmitter that may still be keyed (the reason on standard error)\n"
    "  2    wrong usage (diff: a file that cannot be read)\n"
    "  3    send --expect: the sequence went out whole but no reply was heard\n"
    "  128+N  stopped by signal N: 130 Ctrl+C, 143 SIGTERM, 129 a closed terminal. A program\n"
    "       run stopped before its write wrote nothing; one stopped after its write began\n"
    "       finished the write and the read-back first and says what the board holds.\n"
    "       SIGPIPE (a reader that went away) stops nothing: the failed output is reported.\n";

// The status once standard output has been flushed: a command whose output did not all go out
// (a full disk, a reader that went away) failed, whatever else it did.
int withOutputChecked(int status) {
    // Flushing makes a failure of still-buffered output show now, and ferror catches one from
    // earlier writes; an earlier reason recorded by print is kept rather than overwritten.
    if (g_outputFailure.isEmpty() && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        g_outputFailure = QStringLiteral("the output failed");
    if (g_outputFailure.isEmpty()) return status;
    err("Cannot write to standard output: " + g_outputFailure);
    // A failing status is kept as it is (diff's 1, send --expect's 3); only a success becomes 1,
    // because the output did not all go out.
    return status == 0 ? 1 : status;
}

// The usage lines of one command ("usage:" first), empty for a name that is no command.
QString commandUsage(const QString& command) {
    // For "ptt" the prefix is "calvento-cli ptt", which matches "calvento-cli ptt off ..." through
    // the space rule below but would not match a longer name that merely starts with it.
    const QString prefix = QStringLiteral("calvento-cli ") + command;
    QStringList lines;
    bool in = false;  // the lines since the last "calvento-cli" line are this command's
    // Lines are filtered for this build first, so a Hamlib-only entry never appears where Hamlib
    // is missing.
    for (const QString& line : forThisBuild(kUsage).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("calvento-cli"))) {
            // Cutting at "calvento-cli" puts the first line ("usage: calvento-cli ...") and the
            // others ("       calvento-cli ...") on the same footing before they are compared.
            const QString text = line.mid(line.indexOf(QStringLiteral("calvento-cli")));
            in = text == prefix || text.startsWith(prefix + QLatin1Char(' '));
            // Each entry kept is re-indented with seven spaces, the width of "usage: ", so all of
            // a command's entries line up.
            if (in) lines << QStringLiteral("       ") + text;
        } else if (in && line.startsWith(QStringLiteral("            "))) {
            // Continuation lines are kept as they stand, only while the entry above belongs to
            // this command.
            lines << line;  // the continuation of the command's line
        }
    }
    // An empty result means the name is no command, and runCommand then falls back to the whole
    // usage.
    if (lines.isEmpty()) return QString();
    // Only the first kept line gets the "usage: " label; it replaces that line's seven spaces
    // exactly.
    lines[0].replace(0, 7, QStringLiteral("usage: "));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The command's paragraph of the help: its own line and the indented ones that follow.
QString commandHelp(const QString& command) {
    QStringList lines;
    bool in = false;
    for (const QString& line : forThisBuild(kHelp).split(QLatin1Char('\n'))) {
        // A line indented exactly two spaces starts a paragraph, which is this command's only when
        // the name is followed by a space: "ptt" matches "  ptt off  Put ...", while "devices"
        // does not match "  devices" alone. Deeper lines keep the current state, and any other
        // line ends it.
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            in = line.mid(2).startsWith(command + QLatin1Char(' '));
        else if (!line.startsWith(QStringLiteral("   ")))
            in = false;
        if (in) lines << line;
    }
    // For a name with no paragraph this is a single newline, not an empty string.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The command under way, for the usage a mistake in it shows.
QString current;

// Answers the command's status. A UsageError prints a usage text and gives 2, a Failure prints its
// reason and gives 1; output checking happens afterwards, in main.
int runCommand(int argc, char* argv[]) {
    // The application object comes before anything else, because app.arguments() is read from it;
    // the name set next is the one Qt's settings and standard locations are derived from.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("calvento"));
    QStringList args = app.arguments().mid(1);
    try {
        // No command at all: current is still empty, so the handler prints the whole usage.
        if (args.isEmpty()) throw UsageError{"no command given"};
        const QString command = args.takeFirst();
        // "calvento-cli listen --help" asks for help too, not for a listen.
        const auto asksForHelp = [](const QString& s) {
            return s == QLatin1String("--help") || s == QLatin1String("-h");
        };
        // A bare --help or -h prints the whole usage and then the whole help, and exits with 0.
        if (asksForHelp(command)) {
            out(forThisBuild(kUsage) + '\n' + forThisBuild(kHelp));
            return 0;
        }
        // "calvento-cli listen --help": that command's usage and help, and nothing is done.
        if (std::any_of(args.begin(), args.end(), asksForHelp)) {
            out(commandUsage(command) + '\n' + commandHelp(command));
            return 0;
        }
        // current is set only after the help checks, so that a UsageError thrown by the command
        // shows that command's usage.
        current = command;
        if (command == QLatin1String("--version")) {
            // The version numbers are macros of the build, not values read at run time.
            out(QStringLiteral("calvento-cli %1.%2\n")
                    .arg(CALVENTO_VERSION_MAJOR)
                    .arg(CALVENTO_VERSION_MINOR));
            return 0;
        }
        // Each command returns its own status; UsageError and Failure leave it early and are
        // turned into a status below.
        if (command == QLatin1String("synth")) return synth(args);
        if (command == QLatin1String("send")) return send(args);
        if (command == QLatin1String("devices")) return devices(args);
        if (command == QLatin1String("replace")) return replace(args);
        if (command == QLatin1String("image")) return image(args);
        if (command == QLatin1String("read")) return readBoard(args);
        if (command == QLatin1String("program")) return programBoard(args);
        if (command == QLatin1String("diff")) return diffConfigs(args);
        if (command == QLatin1String("log")) return printLog(args);
        if (command == QLatin1String("sites")) return sites(args);
        if (command == QLatin1String("ports")) return listPorts(args);
        if (command == QLatin1String("decode")) return decode(args);
        if (command == QLatin1String("listen")) return listen(args);
        if (command == QLatin1String("doctor")) return doctor(args);
        if (command == QLatin1String("ptt")) return pttCommand(args);
        // The unknown name is already in current, but commandUsage finds nothing for it, so the
        // whole usage follows the message.
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        // A mistake in a command shows that command's usage; one in the command's name all.
        err("calvento-cli: " + e.message);
        // The whole usage is shown when no command was named, or when the name is no command.
        const QString usage = current.isEmpty() ? QString() : commandUsage(current);
        print(stderr, usage.isEmpty() ? forThisBuild(kUsage) : usage);
        return 2;
    } catch (const Failure& f) {
        // A Failure with an empty message still gives status 1, only silently.
        if (!f.message.isEmpty()) err(f.message);
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // With a broken pipe ignored, a reader that goes away makes writes fail instead of killing the
    // process, and the failure is then reported by withOutputChecked.
    calvento::IgnoreBrokenPipe();
    // Done before any command writes, since synth, image and read can put file bytes on standard
    // output, and decode can read a file from standard input.
    calvento::UseBinaryStandardStreams();
    // After a send, Qt's connection to the sound server is still up: end without the
    // libraries' static teardown (see ExitAfterAudio).
    calvento::ExitAfterAudio(withOutputChecked(runCommand(argc, argv)));
}
