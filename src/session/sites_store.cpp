// The sites' one owner. See sites_store.h.
#include "session/sites_store.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QTimer>
#include <optional>

#include "config/field_text.h"
#include "platform/program_folder.h"

namespace calvento {

namespace {

// A writer holds the lock for a few milliseconds; one older than this belongs to a program
// that froze or died with it.
constexpr int kSitesStaleLockMs = 10000;
// change() waits this long for another program's lock, then fails with a message naming the lock
// file.
constexpr int kSitesLockWaitMs = 3000;

// Returns the first entry with exactly that name, or -1. A non-object entry has no name and never
// matches.
int indexOf(const QJsonArray& entries, const QString& name) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].toObject().value(QStringLiteral("name")).toString() == name) return i;
    return -1;
}

// Bounds are inclusive: with 1 to 16, "16" passes and "17" fails. *value is only written on
// success.
bool isNumberIn(const QString& text, double lowest, double highest, double* value) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < lowest || v > highest) return false;
    *value = v;
    return true;
}

// Only these six exact spellings count, and case matters, so "True" is refused and *value stays as
// it was.
bool isSwitch(const QString& text, bool* value) {
    if (text == QLatin1String("true") || text == QLatin1String("on") || text == QLatin1String("1"))
        *value = true;
    else if (text == QLatin1String("false") || text == QLatin1String("off") ||
             text == QLatin1String("0"))
        *value = false;
    else
        return false;
    return true;
}

}  // namespace

// Nothing is watched until watch() is called, and nothing is loaded until load() is called.
SitesStore::SitesStore(QString sitesFile, QObject* parent)
    : QObject(parent), m_path(std::move(sitesFile)) {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SitesStore::reread);
    // A file replaced by a rename leaves the watch: the folder tells when it comes back.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SitesStore::reread);
}

bool SitesStore::load(const AppSettings& classic, const RadioInterface& classicRadio,
                      QString* error) {
    // The classic values are kept because follow() rebuilds Default from them on every reread. On
    // failure, m_sites holds Default alone.
    m_classic = classic;
    m_classicRadio = classicRadio;
    QString why;
    m_sites = LoadSites(classic, classicRadio, m_path, &why);
    if (error) *error = why;
    return why.isEmpty();
}

void SitesStore::watch() {
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folder is watched too, because a file replaced by a rename drops out of the file watch.
    // The file is added only if it exists, since a missing path cannot be watched. Repeat calls
    // add nothing twice.
    if (!m_watcher.directories().contains(folder)) m_watcher.addPath(folder);
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}

void SitesStore::reread() {
    // Re-adds the file watch after a rename, or after the file is first created, which only the
    // folder notice reveals.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path)) m_watcher.addPath(m_path);
    follow();
}

// The sites as the file holds them now become ours, Default's classic values excepted (they are
// this program's own until it closes); changed() when they differ. Half a file seen during
// another program's write, or one broken by hand, leaves what we have.
void SitesStore::follow() {
    QString why;
    std::vector<Site> now = LoadSites(m_classic, m_classicRadio, m_path, &why);
    // A half-written or broken file leaves m_sites as it is and emits nothing.
    if (!why.isEmpty()) return;
    Site& d = now.front();
    const Site& mine = m_sites.front();
    // put() records Default's classic values only in memory. Copying them from m_sites.front()
    // keeps them, since the rebuilt Default holds those given to load().
    d.configFile = mine.configFile;
    d.programmingPort = mine.programmingPort;
    d.pttPort = mine.pttPort;
    d.radio = mine.radio;
    d.settings = mine.settings;
    // The comparison covers every field. After our own write, change() calls follow once and emits
    // changed(); the watcher's later notice then finds nothing new.
    if (now == m_sites) return;
    m_sites = std::move(now);
    emit changed();
}

bool SitesStore::change(const std::function<bool(QJsonArray&, QString*)>& edit, QString* error) {
    // The lock is taken, the file read fresh, edited, written whole and read back. If any step
    // fails, the function returns false with the reason and the file stays as it was. The lock is
    // released when the QLockFile goes out of scope.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kSitesStaleLockMs);
    if (!lock.tryLock(kSitesLockWaitMs)) {
        if (error)
            *error = QStringLiteral("%1 is being changed by another program (%2.lock)")
                         .arg(m_path, m_path);
        return false;
    }
    QJsonObject root;
    // A file that exists but does not parse fails here, so it is never overwritten. A missing file
    // gives an empty root, and the write creates it.
    if (!ReadSitesFile(m_path, &root, error)) return false;
    QJsonArray entries = root.value(QStringLiteral("sites")).toArray();
    if (!edit(entries, error)) return false;
    // root comes from the file, so its other top-level keys are written back unchanged.
    root[QStringLiteral("sites")] = entries;
    if (!WriteWholeFile(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), error))
        return false;
    // Our own view follows at once, the watcher's notice then finds nothing new.
    follow();
    return true;
}

// The keys of `after` that differ from `before` go into its entry as the file holds it now, so
// that a key another program changed meanwhile is not put back; a new site (no `before`) is added
// whole. A site that another program removed stays removed.
static void mergeInto(QJsonArray& entries, const Site& after, const Site* before) {
    // Example: before has digitMs 50, after has 60, and the file holds 55 with gapMs changed by
    // another program. The merged entry gets digitMs 60 and keeps the file's gapMs. Default is
    // compared on its extras alone.
    const bool isDefault = after.name == DefaultSiteName();
    const QJsonObject now = SiteToJson(after, isDefault);
    const QJsonObject was = before ? SiteToJson(*before, isDefault) : QJsonObject();
    const int at = indexOf(entries, after.name);
    if (at < 0) {
        // An ordinary known site that is missing from the file was removed elsewhere and is not
        // added back. Default is appended, because it has no entry until it has extras.
        if (!before || isDefault) entries.append(now);
        return;
    }
    // Keys this version does not know stay as they were.
    QJsonObject merged = entries[at].toObject();
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!before || was.value(it.key()) != it.value()) merged[it.key()] = it.value();
    entries[at] = merged;
}

bool SitesStore::put(const Site& site, QString* error) {
    const bool isDefault = site.name == DefaultSiteName();
    const Site* known = find(site.name);
    // before is a copy taken from the store's view, which is the baseline mergeInto compares
    // against.
    const std::optional<Site> before = known ? std::optional<Site>(*known) : std::nullopt;
    if (isDefault) {
        // Default's classic values are the classic files'; a classic user, with nothing those
        // cannot hold, gets no sites file.
        m_sites.front().configFile = site.configFile;
        m_sites.front().programmingPort = site.programmingPort;
        m_sites.front().pttPort = site.pttPort;
        m_sites.front().radio = site.radio;
        m_sites.front().settings = site.settings;
        Site plain = site;
        // Resets the extras to Site's defaults. If the site is still equal, it carries only
        // classic values, and no sites file is created when none exists yet.
        plain.userSequences = {};
        plain.pttOn = false;
        plain.confirm = true;
        if (plain == site && !QFileInfo::exists(m_path)) return true;
    }
    return change(
        [&](QJsonArray& entries, QString*) {
            mergeInto(entries, site, before ? &*before : nullptr);
            return true;
        },
        error);
}

bool SitesStore::update(const QString& name, const std::function<void(Site&)>& edit,
                        QString* error) {
    // Read, changed and written under one lock: two programs changing one site at once each
    // keep their change.
    return change(
        [&](QJsonArray& entries, QString* why) {
            // Default may have no entry yet and is allowed through when the store knows it. Any
            // other missing name fails, and nothing is written.
            const int at = indexOf(entries, name);
            const Site* known = find(name);
            if (at < 0 && !(name == DefaultSiteName() && known)) {
                if (why) *why = QStringLiteral("There is no site %1.").arg(name);
                return false;
            }
            Site before;
            // For Default, the start is the in-memory classic values with the file's extras over
            // them. Any other site starts from a default Site with the file's whole entry applied.
            // Either way, edit sees the file as it is now, not the store's possibly older view.
            if (name == DefaultSiteName()) before = m_sites.front();
            before.name = name;
            if (at >= 0)
                SiteFromJson(entries[at].toObject(), before, name == DefaultSiteName());
            Site after = before;
            edit(after);
            // Only keys that edit changed reach the file. Default is serialised with extras only,
            // so only its extras can reach the file.
            mergeInto(entries, after, &before);
            return true;
        },
        error);
}

bool SitesStore::remove(const QString& name, QString* error) {
    // Default is refused before the lock is taken.
    if (name == DefaultSiteName()) {
        if (error) *error = QStringLiteral("The site Default cannot be removed.");
        return false;
    }
    return change(
        [&](QJsonArray& entries, QString* why) {
            const int at = indexOf(entries, name);
            if (at < 0) {
                if (why) *why = QStringLiteral("There is no site %1.").arg(name);
                return false;
            }
            // Only the first entry with that name is removed.
            entries.removeAt(at);
            return true;
        },
        error);
}

QStringList SiteKeys() {
    // Lists the keys in the order of SetSiteValue's branches. The name and the user sequences
    // cannot be set through SetSiteValue.
    return {QStringLiteral("configFile"),    QStringLiteral("programmingPort"),
            QStringLiteral("pttPort"),       QStringLiteral("pttOn"),
            QStringLiteral("ptt"),           QStringLiteral("rigModel"),
            QStringLiteral("rigPort"),       QStringLiteral("keyedBy"),
            QStringLiteral("soundDeviceId"), QStringLiteral("soundDevice"),
            QStringLiteral("inputDeviceId"), QStringLiteral("inputDevice"),
            QStringLiteral("listenSeconds"), QStringLiteral("replyRetries"),
            QStringLiteral("digitMs"),       QStringLiteral("gapMs"),
            QStringLiteral("pauseMs"),       QStringLiteral("txDelayMs"),
            QStringLiteral("confirm")};
}

bool SetSiteValue(Site& s, const QString& key, const QString& value, QString* error) {
    // Each branch checks the value before assigning, so a refused value leaves s untouched.
    auto bad = [&](const QString& takes) {
        if (error) *error = QStringLiteral("%1 takes %2").arg(key, takes);
        return false;
    };
    double n = 0;
    bool on = false;
    if (key == QLatin1String("configFile")) {
        s.configFile = value;
    } else if (key == QLatin1String("programmingPort") || key == QLatin1String("pttPort")) {
        // The value must be a whole number: "2.5" is refused. "3.0" passes and is stored as "3".
        if (!isNumberIn(value, 1, 16, &n) || n != static_cast<int>(n))
            return bad(QStringLiteral("a port number from 1 to 16"));
        (key == QLatin1String("pttPort") ? s.pttPort : s.programmingPort) =
            QString::number(static_cast<int>(n));
    } else if (key == QLatin1String("pttOn") || key == QLatin1String("confirm")) {
        if (!isSwitch(value, &on)) return bad(QStringLiteral("true or false"));
        (key == QLatin1String("pttOn") ? s.pttOn : s.confirm) = on;
    } else if (key == QLatin1String("ptt")) {
        // The names are compared exactly, so "RTS" is refused.
        const QStringList methods{"rts", "dtr", "rts-inverted", "dtr-inverted", "hamlib"};
        if (!methods.contains(value)) return bad(methods.join(QStringLiteral(", ")));
        s.radio.ptt = PttMethodOf(value);
    } else if (key == QLatin1String("rigModel")) {
        // 1e9 still fits in an int, so the cast cannot overflow.
        if (!isNumberIn(value, 1, 1e9, &n) || n != static_cast<int>(n))
            return bad(QStringLiteral("a Hamlib rig model number"));
        s.radio.rigModel = static_cast<int>(n);
    } else if (key == QLatin1String("rigPort")) {
        s.radio.rigPort = value;
    } else if (key == QLatin1String("keyedBy")) {
        s.radio.pttType = value;
    } else if (key == QLatin1String("soundDeviceId")) {
        s.radio.deviceId = value;
    } else if (key == QLatin1String("soundDevice")) {
        s.radio.deviceDescription = value;
    } else if (key == QLatin1String("inputDeviceId")) {
        s.radio.inputDeviceId = value;
    } else if (key == QLatin1String("inputDevice")) {
        s.radio.inputDeviceDescription = value;
    } else if (key == QLatin1String("listenSeconds")) {
        if (!isNumberIn(value, 0, 60, &n) || n != static_cast<int>(n))
            return bad(QStringLiteral("whole seconds from 0 to 60"));
        s.radio.listenSeconds = static_cast<int>(n);
    } else if (key == QLatin1String("replyRetries")) {
        if (!isNumberIn(value, 0, 3, &n) || n != static_cast<int>(n))
            return bad(QStringLiteral("0 to 3"));
        s.radio.replyRetries = static_cast<int>(n);
    } else if (key == QLatin1String("digitMs") || key == QLatin1String("gapMs") ||
               key == QLatin1String("pauseMs") || key == QLatin1String("txDelayMs")) {
        // Durations may be fractional: "12.5" is stored as 12.5.
        if (!isNumberIn(value, 0, 1e6, &n)) return bad(QStringLiteral("milliseconds"));
        double& field = key == QLatin1String("digitMs")   ? s.settings.digitMs
                        : key == QLatin1String("gapMs")   ? s.settings.gapMs
                        : key == QLatin1String("pauseMs") ? s.settings.pauseMs
                                                          : s.settings.txDelayMs;
        field = n;
    } else {
        // The reason lists every key that SiteKeys gives.
        if (error)
            *error = QStringLiteral("%1 is not a key of a site (%2)")
                         .arg(key, SiteKeys().join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

}  // namespace calvento
