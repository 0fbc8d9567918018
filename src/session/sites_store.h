// The one owner of the sites that every front end shares: the window, the console and
// `calvento-cli sites` change a site through here, and hear of other programs' changes.
//
// Each change is written at once and touches one site: under a lock file beside sites.json the
// file is read again, that site's entry replaced (added, removed), every other entry kept as the
// file holds it (keys this version does not know included), and the whole file written through a
// temporary file. So two programs never undo each other's changes, and a site another program
// added is never dropped. A file that cannot be parsed is never replaced: the change fails with
// the reason. A watcher on the file brings other programs' changes in within about a second, as
// the signal changed(). The Default site's classic values (ports, durations, configuration file,
// radio) stay in the classic settings files; sites.json keeps only what those have no place for.
#pragma once

#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "session/sites.h"

namespace calvento {

class SitesStore : public QObject {
    Q_OBJECT

public:
    explicit SitesStore(QString sitesFile = SitesFilePath(), QObject* parent = nullptr);

    // Reads the sites: Default from the classic values given, then sites.json's. False with the
    // reason when the file cannot be read (then it is never replaced).
    bool load(const AppSettings& classic, const RadioInterface& classicRadio, QString* error);
    const std::vector<Site>& sites() const { return m_sites; }
    const Site* find(const QString& name) const { return FindSite(m_sites, name); }
    QString path() const { return m_path; }

    // Writes `site` (added at the end when new), leaving every other entry as the file holds it.
    bool put(const Site& site, QString* error);
    // Changes one site in place: `change` is applied to the site as the file holds it now.
    bool update(const QString& name, const std::function<void(Site&)>& change, QString* error);
    bool remove(const QString& name, QString* error);

    // Watches sites.json for other programs' changes (changed() follows each one).
    void watch();

signals:
    // The sites are not what they were: another program changed them, or this one did.
    void changed();

private:
    bool change(const std::function<bool(QJsonArray&, QString*)>& edit, QString* error);
    void reread();
    void follow();

    QString m_path;
    AppSettings m_classic;
    RadioInterface m_classicRadio;
    std::vector<Site> m_sites;
    QFileSystemWatcher m_watcher;
};

// One key of a site as sites.json spells it ("programmingPort", "txDelayMs", ...) set from text,
// as `calvento-cli sites set` takes it; false with the reason for an unknown key or a bad value.
bool SetSiteValue(Site& site, const QString& key, const QString& value, QString* error);
// The keys SetSiteValue takes.
QStringList SiteKeys();

}  // namespace calvento
