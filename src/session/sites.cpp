// Sites. See sites.h.
#include "session/sites.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "config/decoder_config.h"
#include "config/field_text.h"
#include "platform/program_folder.h"

namespace calvento {

// Builds one sites.json entry from a site. The name, the confirmation switch, the PTT-on switch
// and all eleven user sequences are always written. With extrasOnly, which is how the Default site
// is saved, the ports, radio and durations are left out because the classic files hold them.
QJsonObject SiteToJson(const Site& s, bool extrasOnly) {
    QJsonObject o;
    o[QStringLiteral("name")] = s.name;
    o[QStringLiteral("confirm")] = s.confirm;
    o[QStringLiteral("pttOn")] = s.pttOn;
    QJsonArray user;
    // Sequences are written in slot order, so an item's array position is the slot SiteFromJson
    // restores it into.
    for (const UserSequence& u : s.userSequences)
        user.append(QJsonObject{{QStringLiteral("name"), u.name},
                                {QStringLiteral("sequence"), u.sequence}});
    o[QStringLiteral("userSequences")] = user;
    if (extrasOnly) return o;
    o[QStringLiteral("configFile")] = s.configFile;
    o[QStringLiteral("programmingPort")] = s.programmingPort;
    o[QStringLiteral("pttPort")] = s.pttPort;
    // The PTT method is stored as text from PttMethodName, and SiteFromJson turns it back with
    // PttMethodOf.
    o[QStringLiteral("ptt")] = PttMethodName(s.radio.ptt);
    o[QStringLiteral("rigModel")] = s.radio.rigModel;
    o[QStringLiteral("rigPort")] = s.radio.rigPort;
    o[QStringLiteral("keyedBy")] = s.radio.pttType;
    o[QStringLiteral("soundDeviceId")] = s.radio.deviceId;
    o[QStringLiteral("soundDevice")] = s.radio.deviceDescription;
    o[QStringLiteral("inputDeviceId")] = s.radio.inputDeviceId;
    o[QStringLiteral("inputDevice")] = s.radio.inputDeviceDescription;
    o[QStringLiteral("listenSeconds")] = s.radio.listenSeconds;
    o[QStringLiteral("replyRetries")] = s.radio.replyRetries;
    o[QStringLiteral("digitMs")] = s.settings.digitMs;
    o[QStringLiteral("gapMs")] = s.settings.gapMs;
    o[QStringLiteral("pauseMs")] = s.settings.pauseMs;
    o[QStringLiteral("txDelayMs")] = s.settings.txDelayMs;
    return o;
}

// Updates s in place rather than building a new site. Each conversion gets the site's current
// value as its fallback, so a key that is missing or has the wrong JSON type leaves that field as
// it was. The name is never read, so callers set it themselves.
void SiteFromJson(const QJsonObject& o, Site& s, bool extrasOnly) {
    s.confirm = o.value(QStringLiteral("confirm")).toBool(s.confirm);
    s.pttOn = o.value(QStringLiteral("pttOn")).toBool(s.pttOn);
    const QJsonArray user = o.value(QStringLiteral("userSequences")).toArray();
    // Fills slots from the front, at most kUserSequences of them. An array of three sets slots 0
    // to 2 and leaves the rest untouched; items past the eleventh are ignored.
    for (int i = 0; i < Site::kUserSequences && i < user.size(); ++i) {
        const QJsonObject u = user[i].toObject();
        s.userSequences[static_cast<size_t>(i)] = {u.value(QStringLiteral("name")).toString(),
                                                   u.value(QStringLiteral("sequence")).toString()};
    }
    // Default's entry stops here, so any classic keys it holds are ignored on load.
    if (extrasOnly) return;
    auto text = [&o](const char* key, const QString& fallback) {
        return o.value(QLatin1String(key)).toString(fallback);
    };
    auto ms = [&o](const char* key, double fallback) {
        return o.value(QLatin1String(key)).toDouble(fallback);
    };
    s.configFile = text("configFile", s.configFile);
    s.programmingPort = text("programmingPort", s.programmingPort);
    s.pttPort = text("pttPort", s.pttPort);
    // A missing ptt key passes the current method's name back through PttMethodOf.
    s.radio.ptt = PttMethodOf(text("ptt", PttMethodName(s.radio.ptt)));
    s.radio.rigModel = o.value(QStringLiteral("rigModel")).toInt(s.radio.rigModel);
    s.radio.rigPort = text("rigPort", s.radio.rigPort);
    s.radio.pttType = text("keyedBy", s.radio.pttType);
    s.radio.deviceId = text("soundDeviceId", s.radio.deviceId);
    s.radio.deviceDescription = text("soundDevice", s.radio.deviceDescription);
    s.radio.inputDeviceId = text("inputDeviceId", s.radio.inputDeviceId);
    s.radio.inputDeviceDescription = text("inputDevice", s.radio.inputDeviceDescription);
    // Out-of-range counts are clamped, not rejected: a stored 90 becomes 60 and -5 becomes 0.
    // replyRetries is held to 0 to 3 the same way.
    s.radio.listenSeconds =
        std::clamp(o.value(QStringLiteral("listenSeconds")).toInt(s.radio.listenSeconds), 0, 60);
    s.radio.replyRetries =
        std::clamp(o.value(QStringLiteral("replyRetries")).toInt(s.radio.replyRetries), 0, 3);
    // Durations are taken as any double here; only SetSiteValue checks a range.
    s.settings.digitMs = ms("digitMs", s.settings.digitMs);
    s.settings.gapMs = ms("gapMs", s.settings.gapMs);
    s.settings.pauseMs = ms("pauseMs", s.settings.pauseMs);
    s.settings.txDelayMs = ms("txDelayMs", s.settings.txDelayMs);
}

namespace {

// The classic settings as the Default site: their fields as the window reads them.
Site classicSite(const AppSettings& a, const RadioInterface& radio) {
    Site s;
    s.name = DefaultSiteName();
    s.configFile = a.configFilePath;
    s.programmingPort = a.prgComm;
    s.pttPort = a.pttCom;
    s.radio = radio;
    // The classic durations are held as text, so each one goes through TolerantNumber. The
    // switches and user sequences keep Site's defaults until sites.json's Default entry replaces
    // them.
    auto number = [](const QString& text) { return TolerantNumber(text.toStdString()); };
    s.settings.digitMs = number(a.digitMs);
    s.settings.gapMs = number(a.gapMs);
    s.settings.pauseMs = number(a.pauseMs);
    s.settings.txDelayMs = number(a.txDelayMs);
    return s;
}

}  // namespace

QString DefaultSiteName() {
    return QStringLiteral("Default");
}

QString SitesFilePath() {
    return ProgramFile(QStringLiteral("sites.json"));
}

bool ReadSitesFile(const QString& path, QJsonObject* root, QString* error) {
    QFile file(path);
    // A missing file gives an empty root and success, so a first run reads as no extra sites.
    if (!file.exists()) {
        *root = QJsonObject();
        return true;
    }
    QJsonParseError parse{};
    // At most 4 MiB is read. A file that cannot be opened gives a null document, which takes the
    // error path below.
    const QJsonDocument doc = file.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(file.read(4 * 1024 * 1024), &parse)
                                  : QJsonDocument();
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.error() != QFileDevice::NoError
                                                            ? file.errorString()
                                                            : parse.errorString());
        return false;
    }
    *root = doc.object();
    return true;
}

std::vector<Site> LoadSites(const AppSettings& classic, const RadioInterface& classicRadio,
                            const QString& sitesFile, QString* error) {
    // Default is always first, so the result is never empty and front() is Default even when the
    // file fails. SitesStore::follow relies on this.
    std::vector<Site> sites{classicSite(classic, classicRadio)};
    QJsonObject root;
    if (!ReadSitesFile(sitesFile, &root, error)) return sites;
    for (const QJsonValue& v : root.value(QStringLiteral("sites")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        // Non-object values become empty objects, so they are dropped here along with nameless
        // entries.
        if (name.isEmpty()) continue;
        if (name == DefaultSiteName()) {
            // Only the extras of the file's Default entry are applied; the classic values stay.
            SiteFromJson(o, sites.front(), true);
            continue;
        }
        // FindSite searches the sites gathered so far and is case-sensitive. A later entry with
        // the same name is skipped, while "default" is a separate site from "Default".
        if (FindSite(sites, name)) continue;  // the first of a name counts
        Site s;
        s.name = name;
        SiteFromJson(o, s, false);
        sites.push_back(s);
    }
    return sites;
}

AppSettings ProgramClassicSettings() {
    AppSettings classic = DefaultAppSettings(ProgramFolder());
    QFile settings(ProgramFile(SettingsFileName()));
    // If the settings file cannot be opened, the program folder's defaults stand. At most 64 KiB
    // is read.
    if (settings.open(QIODevice::ReadOnly)) classic = ParseAppSettings(settings.read(65536)).values;
    return classic;
}

std::vector<Site> LoadProgramSites(QString* error) {
    return LoadSites(ProgramClassicSettings(), LoadRadioInterface(ProgramFile(OptionsFileName())),
                     SitesFilePath(), error);
}

bool SaveSites(const QString& sitesFile, const std::vector<Site>& sites, QString* error) {
    QJsonArray all;
    // Sites are written in vector order, and LoadSites keeps that order.
    for (const Site& s : sites) all.append(SiteToJson(s, s.name == DefaultSiteName()));
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("sites"), all}}).toJson(QJsonDocument::Indented);
    return WriteWholeFile(sitesFile, bytes, error);
}

int CommandIndex(const QString& name) {
    bool isNumber = false;
    const int n = name.toInt(&isNumber);
    // Text that parses as a number is taken only as an index. "40" with fewer commands gives -1
    // and is never compared with the labels.
    if (isNumber) return n >= 0 && n < kCommandCount ? n : -1;
    for (int i = 0; i < kCommandCount; ++i) {
        const QString label = CommandLabel(i);
        // Each label is compared whole and by its part after the first ": ", ignoring case. For
        // example, "send status" matches "8: Send Status" through "Send Status".
        if (label.compare(name, Qt::CaseInsensitive) == 0 ||
            label.section(QStringLiteral(": "), 1).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString CommandLabel(int index) {
    return QString::fromStdString(WindowLabel(CommandField(index)));
}

// The search is linear and case-sensitive. The pointer points into the vector, so replacing the
// vector, as SitesStore::follow does, leaves it dangling.
const Site* FindSite(const std::vector<Site>& sites, const QString& name) {
    for (const Site& s : sites)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace calvento
