// What every command of calvento-cli shares: its two kinds of failure, the checked output, the
// parsing of options, files read with a limit and written whole, the usage texts for this build,
// and the configuration files the commands read and write.
#pragma once

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>

#include "config/decoder_config.h"

namespace calvento::cli {

// A mistake in the command line: status 2 and the command's usage.
struct UsageError {
    QString message;
};
// Refused input or a failed job: status 1 and the reason.
struct Failure {
    QString message;
};

// The first failure to write standard output, with the system's reason: reported once, at the
// end, so that a reader that went away never stops a board run half-way.
extern QString g_outputFailure;

// Writes `text` (UTF-8) to `stream` at once; a failure on standard output is kept for the end.
void print(FILE* stream, const QString& text);
void out(const QString& text);
// A line on standard error (CR LF as LF).
void err(const QString& text);

// Options and positional arguments of one command.
struct Args {
    QStringList positional;
    QHash<QString, QString> options;
    QStringList flags;

    static Args parse(const QStringList& in, const QStringList& withValue,
                      const QStringList& flagNames = {});
    int milliseconds(const QString& name, int fallback) const;
};

// A whole number option within limits, or `fallback` when it is not given.
int wholeNumber(const Args& a, const char* name, int fallback, int lowest, int highest);

// The file (or standard input for "-"), refused when it holds more than `maxBytes`.
QByteArray readFile(const QString& path, qint64 maxBytes);

// A file written as it is made: through a temporary file renamed over the target at the end, so
// that a failure never costs an old file; or standard output for "-".
class OutputFile {
public:
    explicit OutputFile(const QString& path);
    void write(const char* data, qint64 size);
    void commit();

private:
    bool toStdout() const { return m_path.isEmpty() || m_path == QLatin1String("-"); }
    [[noreturn]] void fail();
    QString m_path;
    QSaveFile m_save;
    QFile m_out;
};
void writeFile(const QString& path, const QByteArray& bytes);

// A usage or help text for this build: a line marked H only where Hamlib is built in, L only on
// Linux, W only on Windows.
QString forThisBuild(const char* text);

// A configuration file as the window loads it (`port`: its programming port, when wanted).
DecoderConfig loadConfig(const QString& path, std::string* port);
// A configuration as a configuration file's text.
std::string configFileText(const DecoderConfig& config, const std::string& port);
// The board's image of a configuration, with the checks made before programming.
DecoderImage encode(const DecoderConfig& config);

}  // namespace calvento::cli
