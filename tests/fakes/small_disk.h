// A small real file system for the tests of a full disk: a tmpfs mounted for one test and
// unmounted when done. Mounting needs root (CI runs as root); elsewhere `mounted` stays false and
// the test skips.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace calvento::test {

// A file's bytes, or none when it cannot be read.
inline QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SmallDisk {
    QString path;
    bool mounted = false;
    SmallDisk(const QString& where, int kilobytes) : path(where) {
        QDir().mkpath(path);
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted = geteuid() == 0 && ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0,
                                            options.constData()) == 0;
#else
        (void)kilobytes;
#endif
    }
    bool makeReadOnly() {
#ifdef Q_OS_LINUX
        return ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
#else
        return false;
#endif
    }
    // Fills the disk until nothing more fits.
    void fill() {
        QFile filler(path + "/filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    void makeRoom() { QFile::remove(path + "/filler"); }
    ~SmallDisk() {
#ifdef Q_OS_LINUX
        if (mounted) ::umount2(path.toLocal8Bit().constData(), MNT_DETACH);
#endif
    }
};

}  // namespace calvento::test
