// The send log. See send_log.h.
#include "session/send_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>
#include <algorithm>

#include "platform/program_folder.h"

namespace calvento {

namespace {

// How long a writer waits for another one to finish its line; a writer holds the lock for a few
// milliseconds, so a lock older than kLockStaleMs was left by a program that froze or died (on
// this machine or another that shares the folder).
constexpr int kLockWaitMs = 2000;
constexpr int kLockStaleMs = 10000;
// A pending record's lock is held while its send listens (ten minutes at most an attempt); one
// older than this was left by a program on another machine that shares the folder.
constexpr int kPendingStaleMs = 20 * 60 * 1000;

QString field(QString text) {
    // The outcome's reasons stay on one line of the file: their line breaks become spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString number(double ms) {
    return QString::number(ms, 'g', 10);
}

// A record is one of ours when it has the log's columns (the reply column came later) and starts
// with a time: anything else is what is left of a torn line.
bool wholeRecord(const QStringList& fields) {
    const qsizetype columns = SendLog::columns().size();
    if (fields.size() < columns - 1 || fields.size() > columns) return false;
    return QDateTime::fromString(fields[0], Qt::ISODate).isValid();
}

// The records of a file's bytes as RFC 4180 reads them (a quoted field may hold commas, doubled
// quotes and line breaks). A record that is not whole is dropped and reading starts again at the
// next line, so that an open quote in a torn line cannot take the records after it.
std::vector<QStringList> parseRecords(const QByteArray& bytes) {
    std::vector<QStringList> records;
    const qsizetype n = bytes.size();
    qsizetype pos = 0;
    bool first = true;
    while (pos < n) {
        const qsizetype start = pos;
        QStringList fields;
        QByteArray current;
        bool quoted = false, ended = false;
        while (pos < n && !ended) {
            const char c = bytes[pos];
            if (quoted) {
                if (c == '"' && pos + 1 < n && bytes[pos + 1] == '"') {
                    current += '"';
                    pos += 2;
                    continue;
                }
                if (c == '"')
                    quoted = false;
                else
                    current += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields << QString::fromUtf8(current);
                current.clear();
            } else if (c == '\n') {
                ended = true;
            } else if (c != '\r') {
                current += c;
            }
            ++pos;
        }
        fields << QString::fromUtf8(current);
        const bool blank = fields.size() == 1 && fields[0].isEmpty() && !quoted;
        if (first && !blank && fields.value(0) == QLatin1String("utc_time")) {
            first = false;
            continue;
        }
        if (!blank) first = false;
        if (blank) continue;
        if (!quoted && wholeRecord(fields)) {
            records.push_back(fields);
            continue;
        }
        // Torn: start again on the line after the one this record began on.
        const qsizetype nextLine = bytes.indexOf('\n', start);
        pos = nextLine < 0 ? n : nextLine + 1;
    }
    return records;
}

// Year and number of a rotated file's name (sends-2026.csv, sends-2026-3.csv), for their order.
std::pair<int, int> rotatedOrder(const QString& name) {
    const QStringList parts = name.chopped(4).split(QLatin1Char('-'));
    return {parts.value(1).toInt(), parts.size() > 2 ? parts[2].toInt() : 1};
}

class LogLock {
public:
    explicit LogLock(const QString& logPath) : m_lock(logPath + QStringLiteral(".lock")) {
        m_lock.setStaleLockTime(kLockStaleMs);
        m_locked = m_lock.tryLock(kLockWaitMs);
    }
    bool locked() const { return m_locked; }
    // Locked, or false with the reason.
    bool held(const QString& logPath, QString* error) const {
        if (!m_locked && error)
            *error = QStringLiteral("%1 is being written by another program").arg(logPath);
        return m_locked;
    }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

}  // namespace

QString SendOutcomeText(const SendReport& report, int signal, bool byUser) {
    const KeyedSendResult& sent = report.sent;
    if (signal && report.outcome != SendOutcome::NotReleased &&
        report.outcome != SendOutcome::Completed)
        return QStringLiteral("stopped by signal %1").arg(signal);
    switch (report.outcome) {
        case SendOutcome::Completed:
            return QStringLiteral("completed");
        case SendOutcome::KeyingFailed:
            return QStringLiteral("keying failed: ") + sent.keyingError;
        case SendOutcome::NotReleased:
            return QStringLiteral("transmitter may still be keyed: ") + sent.releaseError;
        case SendOutcome::Failed:
            return QStringLiteral("failed: ") + sent.play.failure;
        case SendOutcome::StoppedByGuard:
            return QStringLiteral("stopped by the keyed-time guard");
        case SendOutcome::Stopped:
            return byUser ? QStringLiteral("stopped by the user") : QStringLiteral("stopped");
    }
    return QString();
}

SendLogEntry SendLogEntryOf(const SendReport& report, int signal, bool byUser) {
    SendLogEntry e;
    e.when = report.tonesOut.isValid() ? report.tonesOut : QDateTime::currentDateTime();
    e.settings = report.used;
    e.outcome = SendOutcomeText(report, signal, byUser);
    e.effectiveTimeMs = report.sent.play.played ? report.sent.play.effectiveTimeMs : -1;
    return e;
}

QString ListeningStoppedReply() {
    return QStringLiteral("listening stopped");
}

QString TableCell(const QString& text) {
    QString cell;
    cell.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            cell += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            cell += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            cell += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            cell += QStringLiteral("\\r");
        else
            cell += c;
    }
    return cell;
}

QString SendLog::DefaultPath() {
    return QDir::toNativeSeparators(ProgramFile(QStringLiteral("logs")) + QDir::separator() +
                                    QStringLiteral("sends.csv"));
}

QStringList SendLog::columns() {
    return {QStringLiteral("utc_time"), QStringLiteral("local_time"),
            QStringLiteral("site"),     QStringLiteral("source"),
            QStringLiteral("command"),  QStringLiteral("sequence"),
            QStringLiteral("digit_ms"), QStringLiteral("gap_ms"),
            QStringLiteral("pause_ms"), QStringLiteral("tx_delay_ms"),
            QStringLiteral("ptt"),      QStringLiteral("sound_device"),
            QStringLiteral("outcome"),  QStringLiteral("effective_time_ms"),
            QStringLiteral("reply")};
}

QByteArray SendLog::formatLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields) {
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
            f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('\n')))
            quoted << QLatin1Char('"') +
                          QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
        else
            quoted << f;
    }
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray SendLog::lineOf(const SendLogEntry& e) const {
    const QDateTime utc = e.when.toUTC();
    return formatLine(
        {utc.toString(Qt::ISODate), e.when.toLocalTime().toString(Qt::ISODate), e.site,
         field(e.source), field(e.commandName), field(e.sequence), number(e.settings.digitMs),
         number(e.settings.gapMs), number(e.settings.pauseMs), number(e.settings.txDelayMs),
         e.pttMethod.isEmpty() ? QStringLiteral("none") : field(e.pttMethod), field(e.soundDevice),
         field(e.outcome), e.effectiveTimeMs < 0 ? QString() : QString::number(e.effectiveTimeMs),
         field(e.reply)});
}

// A log of another year, or one grown past kRotateBytes, moves aside under the year it was
// last written in.
bool SendLog::rotateIfDue(const QDateTime& now, QString* error) const {
    const QFileInfo info(m_path);
    if (!info.exists()) return true;
    const int year = info.lastModified().date().year();
    if (info.size() < kRotateBytes && year == now.date().year()) return true;
    const QString stem = info.dir().filePath(QStringLiteral("sends-%1").arg(year));
    QString target = stem + QStringLiteral(".csv");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral("-%1.csv").arg(n);
    if (QFile::rename(m_path, target)) return true;
    if (error) *error = QStringLiteral("%1 could not be moved to %2").arg(m_path, target);
    return false;
}

// Appends one line whole, the caller holding the lock when it could be had.
bool SendLog::appendLine(const QByteArray& line, QString* error) const {
    QString why;
    if (!MakeFolder(QFileInfo(m_path).absolutePath(), &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(QFileInfo(m_path).absolutePath(), why);
        return false;
    }
    // Rotation follows the clock, not the line's time (a record moved in late is an old one);
    // a log that cannot be moved aside takes the line all the same.
    rotateIfDue(QDateTime::currentDateTime(), nullptr);
    QFile file(m_path);
    // Append mode and one write a line: the system puts each line whole at the end, whoever
    // else appends at the same time.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error) *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    const qint64 before = file.size();
    QByteArray bytes;
    if (before == 0) {
        bytes = formatLine(columns());
    } else {
        // A last line without its end was torn: end it, so that this line stands alone.
        file.seek(before - 1);
        char last = 0;
        if (file.read(&last, 1) == 1 && last != '\n') bytes = "\r\n";
        file.seek(before);
    }
    bytes += line;
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        // What went out of a line that did not go out whole is cut back out.
        if (written > 0 || file.size() > before) file.resize(before);
        if (error) *error = QStringLiteral("%1: %2").arg(m_path, reason);
        return false;
    }
    return true;
}

bool SendLog::append(const SendLogEntry& e, QString* error) const {
    if (!MakeFolder(QFileInfo(m_path).absolutePath(), error)) {
        if (error) *error = QStringLiteral("%1: %2").arg(QFileInfo(m_path).absolutePath(), *error);
        return false;
    }
    recoverOrphans();
    const LogLock lock(m_path);
    return lock.held(m_path, error) && appendLine(lineOf(e), error);
}

QString SendLog::pendingFolder() const {
    return QFileInfo(m_path).absoluteDir().filePath(QStringLiteral("pending"));
}

SendLog::Pending::Pending() = default;
SendLog::Pending::~Pending() {
    // Left unfinished (the program stops while it listens): the record stays for the next
    // program to move into the log, and the lock goes with us.
}
SendLog::Pending::Pending(Pending&&) noexcept = default;
SendLog::Pending& SendLog::Pending::operator=(Pending&&) noexcept = default;
bool SendLog::Pending::isOpen() const {
    return m_lock != nullptr;
}

bool SendLog::begin(const SendLogEntry& entry, Pending* pending, QString* error) const {
    QString why;
    const QString folder = pendingFolder();
    if (!MakeFolder(folder, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(folder, why);
        return false;
    }
    // Named by the time, so that records found later go into the log in the order they were sent.
    const QString stem =
        QDir(folder).filePath(entry.when.toUTC().toString(QStringLiteral("yyyyMMddTHHmmsszzz")) +
                              QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128));
    auto lock = std::make_unique<QLockFile>(stem + QStringLiteral(".lock"));
    lock->setStaleLockTime(kPendingStaleMs);
    if (!lock->tryLock(0)) {
        if (error) *error = QStringLiteral("%1: the lock cannot be made").arg(stem);
        return false;
    }
    SendLogEntry stopped = entry;
    stopped.reply = ListeningStoppedReply();
    const QString file = stem + QStringLiteral(".csv");
    if (!WriteWholeFile(file, lineOf(stopped), &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(file, why);
        return false;
    }
    pending->m_file = file;
    pending->m_lock = std::move(lock);
    pending->m_entry = entry;
    return true;
}

bool SendLog::finish(Pending& pending, const QString& reply, QString* error) const {
    if (!pending.isOpen()) return true;
    SendLogEntry entry = pending.m_entry;
    entry.reply = reply;
    bool ok;
    {
        const LogLock lock(m_path);
        ok = lock.held(m_path, error) && appendLine(lineOf(entry), error);
        if (ok) QFile::remove(pending.m_file);
    }
    // When the line could not be written the record stays; our lock goes, so that the next
    // program that writes the log moves it in.
    pending.m_lock.reset();
    pending.m_file.clear();
    return ok;
}

int SendLog::recoverOrphans() const {
    const QDir folder(pendingFolder());
    if (!folder.exists()) return 0;
    const QStringList records =
        folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (records.isEmpty()) return 0;
    LogLock logLock(m_path);
    if (!logLock.locked()) return 0;
    int moved = 0;
    for (const QString& name : records) {
        const QString file = folder.filePath(name);
        QLockFile owner(file.chopped(4) + QStringLiteral(".lock"));
        owner.setStaleLockTime(kPendingStaleMs);
        if (!owner.tryLock(0)) continue;  // its program is still listening
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = f.readAll();
        f.close();
        if (line.isEmpty() || !line.endsWith('\n')) {
            QFile::remove(file);  // torn as it was made: nothing went out after it was begun
            continue;
        }
        // A program killed between writing the line and removing its record has its line in
        // the log already (with the reply): not twice.
        const QByteArray prefix = line.left(line.lastIndexOf(',') + 1);
        QFile log(m_path);
        bool there = false;
        if (log.open(QIODevice::ReadOnly)) {
            const qint64 tail = std::min<qint64>(log.size(), 256 * 1024);
            log.seek(log.size() - tail);
            const QByteArray end = log.read(tail);
            there = end.startsWith(prefix) || end.contains("\n" + prefix);
        }
        if (there || appendLine(line, nullptr)) {
            QFile::remove(file);
            ++moved;
        }
    }
    return moved;
}

QStringList SendLog::files() const {
    const QFileInfo info(m_path);
    QStringList rotated = info.dir().entryList({QStringLiteral("sends-*.csv")}, QDir::Files);
    std::sort(rotated.begin(), rotated.end(), [](const QString& a, const QString& b) {
        return rotatedOrder(a) < rotatedOrder(b);
    });
    QStringList paths;
    for (const QString& name : rotated) paths << QDir::toNativeSeparators(info.dir().filePath(name));
    if (info.exists()) paths << m_path;
    return paths;
}

bool SendLog::read(const QString& path, std::vector<QStringList>* records, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    std::vector<QStringList> found = parseRecords(file.readAll());
    records->insert(records->end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
    return true;
}

bool SendLog::readAll(std::vector<QStringList>* records, QStringList* readFiles, QString* error,
                      const QDate& since) const {
    recoverOrphans();
    for (const QString& path : files()) {
        // A rotated file holds nothing after the year in its name.
        if (since.isValid() && path != m_path &&
            rotatedOrder(QFileInfo(path).fileName()).first < since.year())
            continue;
        if (!read(path, records, error)) return false;
        if (readFiles) *readFiles << path;
    }
    return true;
}

}  // namespace calvento
