// Unsaved changes, known to every program. See unsaved_marks.h.
#include "session/unsaved_marks.h"

#include <QCryptographicHash>
#include <QDir>

#include "platform/program_folder.h"

namespace calvento {

UnsavedMarks::UnsavedMarks(QString folder)
    : m_folder(folder.isEmpty() ? ProgramFile(QStringLiteral("unsaved")) : std::move(folder)) {}

UnsavedMarks::~UnsavedMarks() = default;

// A site's name may hold any character: the file is named by its digest.
QString UnsavedMarks::pathOf(const QString& site) const {
    const QByteArray digest =
        QCryptographicHash::hash(site.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".lock"));
}

void UnsavedMarks::set(const QString& site, bool unsaved) {
    if (!unsaved) {
        m_held.erase(site);  // the lock file goes with its lock
        return;
    }
    if (m_held.count(site)) return;
    if (!QDir().mkpath(m_folder)) return;  // a mark that cannot be made only costs the note
    auto lock = std::make_unique<QLockFile>(pathOf(site));
    lock->setStaleLockTime(0);  // stale only when its program has gone
    if (lock->tryLock(0)) m_held[site] = std::move(lock);
}

bool UnsavedMarks::marked(const QString& site) const {
    if (m_held.count(site)) return true;
    QLockFile probe(pathOf(site));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

}  // namespace calvento
