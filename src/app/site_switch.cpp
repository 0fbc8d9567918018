// The sites as the window works them. See site_switch.h.
#include "app/site_switch.h"

#include <QFileInfo>
#include <QSettings>

#include "app/config_fields.h"
#include "app/console_tab.h"
#include "app/radio_ports.h"
#include "config/field_text.h"
#include "platform/program_folder.h"
#include "platform/user_interface.h"
#include "ui_frm_tone.h"

namespace calvento {

namespace {
const QString kWarning = QStringLiteral("Warning");
// The options file's key for the site the window worked last.
const QString kSiteKey = QStringLiteral("site");

void rememberSiteWorked(const QString& name) {
    QSettings(ProgramFile(OptionsFileName()), QSettings::IniFormat).setValue(kSiteKey, name);
}
}  // namespace

SiteSwitch::SiteSwitch(Ui::frmTone& form, ConfigFields& fields, RadioPorts& radio,
                       ConsoleTab& console, UiServices& dialogs, QObject* parent)
    : QObject(parent),
      ui(form),
      m_fields(fields),
      m_radio(radio),
      m_console(console),
      m_ui(dialogs) {
    connect(&m_store, &SitesStore::changed, this, &SiteSwitch::storeChanged);
    connect(&m_fields, &ConfigFields::edited, this, &SiteSwitch::markUnsaved);
    // A value typed into a field of the site is kept as soon as the field is left.
    for (QLineEdit* f : {ui.Text2, ui.Text3, ui.Text4, ui.txtTxd, ui.txtPrgComm, ui.txtPttCom})
        m_fieldConnections.push_back(connect(f, &QLineEdit::editingFinished, this, [this] {
            if (busy && busy()) return;
            const Site fields = siteFromFields();
            if (fields == current()) return;
            m_sites[static_cast<size_t>(m_site)] = fields;
            save();
            // Default's ports and durations live in the classic settings file.
            if (m_site == 0) emit classicValuesChanged();
        }));
}

void SiteSwitch::notBusyAnyMore() {
    if (m_storeChangedLater) storeChanged();
}

void SiteSwitch::markUnsaved() {
    const bool unsaved = !m_fields.heldByItsFile();
    for (const Site& s : m_sites) m_unsaved.set(s.name, unsaved && s.name == current().name);
}

void SiteSwitch::stopFollowingFields() {
    for (const QMetaObject::Connection& c : m_fieldConnections) disconnect(c);
    m_fieldConnections.clear();
}

void SiteSwitch::load(const AppSettings& classic) {
    m_classic = classic;
    QString why;
    m_store.load(classic, m_radio.radio(), &why);
    m_sites = m_store.sites();
    m_store.watch();
    if (!why.isEmpty()) {
        m_saveable = false;
        m_ui.notify(QStringLiteral("The sites cannot be read, and will not be changed:\r\n") + why,
                    kWarning, MessageIcon::Exclamation);
    }
    m_site = 0;
    emit siteChanged();
    const QString last =
        QSettings(ProgramFile(OptionsFileName()), QSettings::IniFormat).value(kSiteKey).toString();
    for (size_t i = 1; i < m_sites.size(); ++i)
        if (m_sites[i].name == last) switchTo(static_cast<int>(i), false);
    if (m_site == 0 && current().pttOn) ui.chkPtt->setChecked(true);
}

AppSettings SiteSwitch::classicSettings() const {
    return m_site == 0 ? classicFromFields() : m_classic;
}

void SiteSwitch::keepFields() {
    m_sites[static_cast<size_t>(m_site)] = siteFromFields();
    save();
}

// The Default site's choice lives in the options file, as it always did; another site's in the
// sites file.
void SiteSwitch::rememberRadio(const RadioInterface& choice) {
    if (m_site == 0) {
        SaveRadioInterface(ProgramFile(OptionsFileName()), choice);
        return;
    }
    m_sites[static_cast<size_t>(m_site)].radio = choice;
    save();
}

void SiteSwitch::setConfirm(bool on) {
    m_sites[static_cast<size_t>(m_site)].confirm = on;
    save();
}

void SiteSwitch::setUserSequences(const std::array<UserSequence, Site::kUserSequences>& s) {
    m_sites[static_cast<size_t>(m_site)].userSequences = s;
    save();
}

// The window works site `index` from now on. A send or a board run keeps the site; fields
// that differ from their file are left only when the user says so.
void SiteSwitch::switchTo(int index, bool askFirst) {
    if (index == m_site || index < 0 || index >= static_cast<int>(m_sites.size())) return;
    if ((busy && busy()) || (askFirst && !m_fields.keepOrDropUnsaved())) {
        emit siteChanged();  // the chooser shows the site still worked
        return;
    }
    // Leaving saves the site left, and the list may change with it: the target is found again
    // by its name.
    const QString target = m_sites[static_cast<size_t>(index)].name;
    leaveCurrent();
    const Site* found = FindSite(m_sites, target);
    if (!found) {
        emit siteChanged();
        return;
    }
    m_site = static_cast<int>(found - m_sites.data());
    applySite(current());
    rememberSiteWorked(current().name);
}

// The site left keeps the fields, and lets go of its ports: the programming link signs off.
void SiteSwitch::leaveCurrent() {
    if (m_site == 0) m_classic = classicFromFields();
    m_sites[static_cast<size_t>(m_site)] = siteFromFields();
    save();
    if (ui.chkPrg->isChecked()) ui.chkPrg->setChecked(false);
    if (ui.chkPtt->isChecked()) ui.chkPtt->setChecked(false);
}

void SiteSwitch::applySite(const Site& s) {
    ui.Text2->setText(QString::number(s.settings.digitMs));
    ui.Text3->setText(QString::number(s.settings.gapMs));
    ui.Text4->setText(QString::number(s.settings.pauseMs));
    ui.txtTxd->setText(QString::number(s.settings.txDelayMs));
    // The configuration file carries a programming port of its own: the site's comes after it.
    if (s.configFile.isEmpty() || !m_fields.LoadConfigFile(s.configFile)) m_fields.clearFilePath();
    ui.txtPrgComm->setText(s.programmingPort);
    ui.txtPttCom->setText(s.pttPort);
    m_radio.applyRadioInterface(s.radio, false);
    m_radio.setProblem(QString());
    emit siteChanged();
    if (s.pttOn) ui.chkPtt->setChecked(true);
}

// A new site starts as a copy of the one worked now, under its own name; the user then sets its
// ports, radio and file in the window as usual.
void SiteSwitch::newSite() {
    if (busy && busy()) return;
    const QString name = m_ui.askText(QStringLiteral("Name of the new site:"),
                                      QStringLiteral("New site"), QString());
    if (name.isEmpty()) return;
    if (FindSite(m_sites, name)) {
        m_ui.messageBox(QStringLiteral("There is a site %1 already.").arg(name), kWarning,
                        MessageIcon::Exclamation);
        return;
    }
    leaveCurrent();
    Site site = m_sites[static_cast<size_t>(m_site)];
    site.name = name;
    site.pttOn = false;
    m_sites.push_back(site);
    m_site = static_cast<int>(m_sites.size()) - 1;
    save();
    rememberSiteWorked(name);
    emit siteChanged();
}

// The site goes from the list (its configuration file stays); the window goes back to Default.
void SiteSwitch::removeSite() {
    if (m_site == 0 || (busy && busy())) return;
    if (!m_ui.question(QStringLiteral("Remove the site %1? Its configuration file stays where it "
                                      "is.")
                           .arg(current().name),
                       QStringLiteral("Site")))
        return;
    const QString name = current().name;
    switchTo(0, false);
    if (m_site != 0) return;
    if (const Site* gone = FindSite(m_sites, name)) m_sites.erase(m_sites.begin() + (gone - m_sites.data()));
    QString why;
    if (m_saveable && !m_store.remove(name, &why))
        m_ui.notify(QStringLiteral("The sites could not be saved:\r\n") + why, kWarning,
                    MessageIcon::Exclamation);
    emit siteChanged();
}

Site SiteSwitch::siteFromFields() const {
    Site s = current();
    s.configFile = m_fields.filePath();
    s.programmingPort = ui.txtPrgComm->text();
    s.pttPort = ui.txtPttCom->text();
    s.pttOn = ui.chkPtt->isChecked();
    s.radio = m_radio.radio();
    auto number = [](const QLineEdit* f) { return TolerantNumber(f->text().toStdString()); };
    s.settings.digitMs = number(ui.Text2);
    s.settings.gapMs = number(ui.Text3);
    s.settings.pauseMs = number(ui.Text4);
    s.settings.txDelayMs = number(ui.txtTxd);
    s.userSequences = m_console.userSequences();
    return s;
}

// The classic settings as the fields hold them while Default is the site worked.
AppSettings SiteSwitch::classicFromFields() const {
    AppSettings s = m_classic;
    s.configFilePath = m_fields.filePath();
    s.digitMs = ui.Text2->text();
    s.gapMs = ui.Text3->text();
    s.pauseMs = ui.Text4->text();
    s.pttCom = ui.txtPttCom->text();
    s.prgComm = ui.txtPrgComm->text();
    s.txDelayMs = ui.txtTxd->text();
    return s;
}

// Only the current site is written, into sites.json as it stands now; a file that could not be
// read at the start is never replaced, and a classic user, with nothing the classic files cannot
// hold, gets none.
void SiteSwitch::save() {
    if (!m_saveable) return;
    QString why;
    if (!m_store.put(current(), &why))
        m_ui.notify(QStringLiteral("The sites could not be saved:\r\n") + why, kWarning,
                    MessageIcon::Exclamation);
}

void SiteSwitch::storeChanged() {
    // A send or a board run under way keeps the site and its fields: the change is taken up
    // when it has ended.
    if (busy && busy()) {
        m_storeChangedLater = true;
        return;
    }
    m_storeChangedLater = false;
    const QString name = current().name;
    const Site before = current();
    std::vector<Site> now = m_store.sites();
    // Default's classic values are the fields' while it is worked.
    if (m_site == 0) now.front() = [&] {
        Site d = now.front();
        d.configFile = before.configFile;
        d.programmingPort = before.programmingPort;
        d.pttPort = before.pttPort;
        d.radio = before.radio;
        d.settings = before.settings;
        return d;
    }();
    const Site* stored = FindSite(now, name);
    if (!stored) {
        // The site worked was removed by another program: the window goes back to Default.
        m_site = 0;
        m_sites = std::move(now);
        applySite(current());
        rememberSiteWorked(current().name);
        return;
    }
    const Site site = *stored;
    m_sites = std::move(now);
    m_site = static_cast<int>(FindSite(m_sites, name) - m_sites.data());
    if (m_site != 0 && !(site == before)) {
        // Its stored values changed elsewhere: the fields show them (the configuration on
        // screen is left alone unless the site now names another file).
        ui.Text2->setText(QString::number(site.settings.digitMs));
        ui.Text3->setText(QString::number(site.settings.gapMs));
        ui.Text4->setText(QString::number(site.settings.pauseMs));
        ui.txtTxd->setText(QString::number(site.settings.txDelayMs));
        ui.txtPrgComm->setText(site.programmingPort);
        ui.txtPttCom->setText(site.pttPort);
        if (!(site.radio == before.radio)) m_radio.applyRadioInterface(site.radio, false);
        if (site.configFile != before.configFile && !site.configFile.isEmpty() &&
            m_fields.heldByItsFile())
            m_fields.LoadConfigFile(site.configFile);
    }
    emit siteChanged();
}

}  // namespace calvento
