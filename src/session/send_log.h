// The send log: one line for every send, from the window, the console or the tool, so that the
// operator knows what went out, when, to which site, and how it ended.
//
// The log is logs/sends.csv in the program folder: a header row, then one record a line in the
// comma-separated form of RFC 4180 (fields quoted when they hold a comma, a quote or a line
// break, quotes doubled; CR LF line ends), UTF-8. A line's time is when the tones went out.
//
// Writing: one writer, under a lock file beside the log, appends each line whole with one write.
// A write that did not go out whole (a full disk) is cut back out, and a file whose last line has
// no line end (a program that died while writing it) gets one first, so that the next line never
// sticks to a torn one. A send that goes on to listen for the board's reply is recorded the moment
// its transmission ends, in a pending record of its own (logs/pending/) whose reply says
// "listening stopped"; when listening ends the line goes into the log with what was heard and the
// pending record goes. A pending record whose program has gone (killed, the machine switched off)
// is moved into the log by the next program that writes or reads it, so that a transmission is
// never lost from the log. The file is started afresh each year and past 10 MB, the old one kept
// beside it as sends-YEAR.csv (sends-YEAR-2.csv, ...). A log that cannot be written never stops a
// send: the caller says that the log failed.
//
// Reading: the rotated files too, oldest first; a torn record (of an older program, or cut short
// by a crash) is skipped without taking the lines after it.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "session/send_job.h"

class QLockFile;

namespace calvento {

struct SendLogEntry {
    QDateTime when;       // when the tones went out
    QString site;         // "Default" for the classic settings; kept exactly, line breaks too
    QString source;       // "window", "console" or "tool"
    QString commandName;  // empty for a typed sequence
    QString sequence;
    SendSettings settings;     // as used, after the send rules
    QString pttMethod;         // "RTS of /dev/ttyUSB0", "Hamlib rig 2 on ..."; empty: none
    QString soundDevice;       // empty for the system's default
    QString outcome;           // SendOutcomeText()
    int effectiveTimeMs = -1;  // -1 when the sequence did not play whole
    QString reply;             // what was heard back; empty when nothing listened
};

// How a send ended, for the log: "completed", "failed: <reason>", "keying failed: <reason>",
// "transmitter may still be keyed: <reason>", "stopped by the keyed-time guard", "stopped".
// A send stopped by a signal is "stopped by signal N", one the user stopped (the console's Stop)
// "stopped by the user". A send that completed stays "completed" whatever stops the listening
// after it.
QString SendOutcomeText(const SendReport& report, int signal = 0, bool byUser = false);

// The entry of a send that has just ended: when its tones went out, the settings it used, its
// outcome (`signal` when one stopped it) and its effective time. The caller adds where it came
// from and what it sent.
SendLogEntry SendLogEntryOf(const SendReport& report, int signal = 0, bool byUser = false);

// The reply column of a send whose listening never ended (the program was stopped or killed).
QString ListeningStoppedReply();

class SendLog {
public:
    static constexpr qint64 kRotateBytes = 10 * 1024 * 1024;

    explicit SendLog(QString path) : m_path(std::move(path)) {}
    // logs/sends.csv in the program folder.
    static QString DefaultPath();
    QString path() const { return m_path; }

    // Appends the entry as one line (the folder and the header made when missing); false with
    // the system's reason, and then the log holds nothing of it.
    bool append(const SendLogEntry& entry, QString* error) const;

    // The record of a send that is being listened for: held as a pending record until finish()
    // puts its line in the log with the reply, or until another program finds its owner gone.
    class Pending {
    public:
        Pending();
        ~Pending();
        Pending(Pending&&) noexcept;
        Pending& operator=(Pending&&) noexcept;
        bool isOpen() const;

    private:
        friend class SendLog;
        QString m_file;
        std::unique_ptr<QLockFile> m_lock;
        SendLogEntry m_entry;
    };
    // Records the transmission now, as a pending record; false with the reason (nothing written).
    bool begin(const SendLogEntry& entry, Pending* pending, QString* error) const;
    // The line with `reply` goes into the log and the pending record goes; false with the reason
    // (the pending record then stays, and a later program puts it in the log as it was).
    bool finish(Pending& pending, const QString& reply, QString* error) const;

    // Pending records whose program has gone, moved into the log; how many.
    int recoverOrphans() const;

    // The header's column names, in order.
    static QStringList columns();
    // The records of one log file, header excluded, each as its fields; false with the reason
    // when it cannot be read. Torn records are skipped.
    static bool read(const QString& path, std::vector<QStringList>* records, QString* error);
    // The records of the log and its rotated files, oldest file first, after moving in the
    // records of sends whose program has gone. Files that hold nothing since `since` (when
    // valid) are not read. `read` names the files read.
    bool readAll(std::vector<QStringList>* records, QStringList* read, QString* error,
                 const QDate& since = {}) const;
    // The rotated files beside the log, oldest first, then the log itself when it exists.
    QStringList files() const;

    // One record as a line of the file, CR LF included.
    static QByteArray formatLine(const QStringList& fields);

private:
    QString pendingFolder() const;
    QByteArray lineOf(const SendLogEntry& entry) const;
    bool appendLine(const QByteArray& line, QString* error) const;
    bool rotateIfDue(const QDateTime& now, QString* error) const;
    QString m_path;
};

// A text for one cell of a tab-separated table: tabs, line breaks and backslashes escaped as
// \t, \n, \r and \\, so that a row stays one line and its cells stay apart.
QString TableCell(const QString& text);

}  // namespace calvento
