// Which sites a window holds unsaved configuration changes for, known to every program: the tool
// sends what a site's file holds, and says so when an open window shows something else.
//
// A window marks a site while its configuration fields differ from the site's file (read from
// the board, restored, edited) with a lock file of its own in unsaved/ of the program folder; the
// mark goes when the fields are saved or dropped, and with the window (a window that dies lets
// go of its locks, and the next look finds them stale).
#pragma once

#include <QLockFile>
#include <QString>
#include <map>
#include <memory>

namespace calvento {

class UnsavedMarks {
public:
    // unsaved/ in the program folder, unless told.
    explicit UnsavedMarks(QString folder = QString());
    ~UnsavedMarks();

    // This program holds unsaved changes for `site` (true), or no longer (false).
    void set(const QString& site, bool unsaved);
    // Some program, this one included, holds unsaved changes for `site`.
    bool marked(const QString& site) const;

private:
    QString pathOf(const QString& site) const;
    QString m_folder;
    std::map<QString, std::unique_ptr<QLockFile>> m_held;
};

}  // namespace calvento
