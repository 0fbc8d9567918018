// What every command shares. See cli_common.h.
#include "cli/cli_common.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/config_file.h"
#include "session/radio_choice.h"

namespace calvento::cli {

// The usage and help texts for this build: a line marked H only where Hamlib is built in, L only
// on Linux, W only on Windows (the marks go, the rest of the line stays).
QString forThisBuild(const char* text) {
#ifdef _WIN32
    const QChar platform = QLatin1Char('W');
#else
    const QChar platform = QLatin1Char('L');
#endif
    QString result;
    for (QString line : QString::fromLatin1(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('H'))) {
            if (!HamlibAvailable()) continue;
            line.remove(0, 1);
        }
        if (line.startsWith(QLatin1Char('L')) || line.startsWith(QLatin1Char('W'))) {
            if (line.front() != platform) continue;
            line.remove(0, 1);
        }
        result += line + QLatin1Char('\n');
    }
    result.chop(1);
    return result;
}


QString g_outputFailure;

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool ok = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream) ==
                        static_cast<size_t>(bytes.size()) &&
                    std::fflush(stream) == 0;
    if (!ok && stream == stdout && g_outputFailure.isEmpty())
        g_outputFailure = errno ? QString::fromLocal8Bit(std::strerror(errno))
                                : QStringLiteral("the output failed");
}

void out(const QString& text) {
    print(stdout, text);
}

void err(const QString& text) {
    print(stderr, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + '\n');
}


Args Args::parse(const QStringList& in, const QStringList& withValue,
                 const QStringList& flagNames) {
    Args a;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QString& s = in[i];
        if (flagNames.contains(s)) {
            a.flags << s;
        } else if (s.startsWith(QLatin1Char('-')) && s != QLatin1String("-")) {
            if (!withValue.contains(s)) throw UsageError{"unknown option " + s};
            if (i + 1 >= in.size()) throw UsageError{"missing value after " + s};
            a.options.insert(s, in[++i]);
        } else {
            a.positional << s;
        }
    }
    return a;
}

int Args::milliseconds(const QString& name, int fallback) const {
    if (!options.contains(name)) return fallback;
    bool ok = false;
    const int v = options.value(name).toInt(&ok);
    if (!ok || v < 0) throw UsageError{name + " takes a whole number of milliseconds"};
    return v;
}

// A whole number option within limits, or `fallback` when it is not given.
int wholeNumber(const Args& a, const char* name, int fallback, int lowest, int highest) {
    if (!a.options.contains(name)) return fallback;
    bool ok = false;
    const int v = a.options.value(name).toInt(&ok);
    if (!ok || v < lowest || v > highest)
        throw UsageError{QStringLiteral("%1 takes a whole number from %2 to %3")
                             .arg(QLatin1String(name))
                             .arg(lowest)
                             .arg(highest)};
    return v;
}

// The file (or standard input for "-"), refused when it holds more than `maxBytes`: what is
// read stops there, so that a device or an endless stream cannot exhaust memory.
QByteArray readFile(const QString& path, qint64 maxBytes) {
    QFile f(path);
    const QString title = "Unable to load data file " + path + ": ";
    if (path == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly)
                                   : !f.open(QIODevice::ReadOnly))
        throw Failure{title + (f.exists() || path == QLatin1String("-")
                                   ? f.errorString()
                                   : QStringLiteral("File not found"))};
    // Read to the end in pieces: a pipe hands over what its writer has written so far, and a
    // single read could stop there (a slow writer, a large recording).
    QByteArray bytes;
    while (bytes.size() <= maxBytes) {
        const QByteArray piece = f.read(std::min<qint64>(maxBytes + 1 - bytes.size(), 1 << 20));
        if (piece.isEmpty()) break;
        bytes += piece;
    }
    if (f.error() != QFileDevice::NoError) throw Failure{title + f.errorString()};
    if (bytes.size() > maxBytes)
        throw Failure{
            title +
            QStringLiteral("it is larger than any such file (over %1 bytes).").arg(maxBytes)};
    return bytes;
}

OutputFile::OutputFile(const QString& path) : m_path(path), m_save(path) {
    const bool ok = toStdout() ? m_out.open(stdout, QIODevice::WriteOnly)
                               : m_save.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!ok) fail();
}

void OutputFile::write(const char* data, qint64 size) {
    QIODevice& d = toStdout() ? static_cast<QIODevice&>(m_out) : m_save;
    if (d.write(data, size) != size) fail();
}

void OutputFile::commit() {
    if (toStdout() ? !m_out.flush() : !m_save.commit()) fail();
}

void OutputFile::fail() {
    // Told once, with the other failures of standard output, at the end.
    if (toStdout()) {
        if (g_outputFailure.isEmpty()) g_outputFailure = m_out.errorString();
        throw Failure{QString()};
    }
    throw Failure{"Cannot write " + m_path + ": " + m_save.errorString()};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    OutputFile out(path);
    out.write(bytes.constData(), bytes.size());
    out.commit();
}

DecoderConfig loadConfig(const QString& path, std::string* port) {
    const QByteArray bytes = readFile(path, kMaxConfigFileBytes);
    const ConfigFileRead read =
        ReadConfigFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!read.error.empty())
        throw Failure{"Unable to load data file " + path + ": " +
                      QString::fromLatin1(read.error.c_str())};
    if (port) *port = read.values.back();
    return ConfigFromFileValues(read.values);
}

// The file text of a configuration, refused when the format cannot carry one of its values.
std::string configFileText(const DecoderConfig& config, const std::string& port) {
    const std::string refusal = ConfigFileRefusal(config, port);
    if (!refusal.empty()) throw Failure{QString::fromLatin1(refusal.c_str())};
    return FormatConfigFile(config, port);
}

DecoderImage encode(const DecoderConfig& config) {
    const EncodeResult r = EncodeConfig(config);
    if (!r.ok) throw Failure{QString::fromLatin1(r.message.c_str())};
    return r.image;
}

}  // namespace calvento::cli
