// The main window's behaviour. See frm_tone.h.
#include "app/frm_tone.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <cstdlib>

#include "app/board_runs.h"
#include "app/classic_layout.h"
#include "app/config_fields.h"
#include "app/console_tab.h"
#include "app/dialog.h"
#include "app/entry_fields.h"
#include "app/frm_istruzioni.h"
#include "app/radio_ports.h"
#include "app/replace_frame.h"
#include "app/send_desk.h"
#include "app/site_switch.h"
#include "config/config_file.h"
#include "config/field_text.h"
#include "link/board_link.h"
#include "link/port_names.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "platform/user_interface.h"
#include "session/receiver_monitor.h"
#include "session/send_log.h"
#include "audio/audio_output.h"
#include "audio/player.h"
#include "ui_frm_tone.h"

namespace calvento {

namespace {

const QString kVersion =
    QStringLiteral("%1.%2").arg(CALVENTO_VERSION_MAJOR).arg(CALVENTO_VERSION_MINOR);
// The titles of the window's boxes: its own ("Calvento v3"), and the warnings.
const QString kBoxTitle = QStringLiteral("Calvento v%1").arg(CALVENTO_VERSION_MAJOR);
const QString kWarning = QStringLiteral("Warning");

QString fileName(const QString& path) {
    return path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

}  // namespace

QString ProgramCaption() {
    return QStringLiteral("Calvento v%1 by Kolbex").arg(kVersion);
}

void InstallClassicFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Narrow"),
                              QStringLiteral("Liberation Sans Narrow"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
}

FrmTone::FrmTone(Player& player, SerialPort& port, UiServices& dialogs, Clock& clock,
                 SerialPort* pttPort, QWidget* parent)
    : QWidget(parent),
      m_form(std::make_unique<Ui::frmTone>()),
      ui(*m_form),
      m_player(player),
      MSComm1(port),
      m_ui(dialogs),
      m_clock(clock) {
    ui.setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_console = new ConsoleTab(ui.SSTab1);
    ui.SSTab1->addTab(m_console, QStringLiteral("Console"));
    ApplyClassicTabs(ui.SSTab1);
    ApplyClassicTabs(ui.SSTabCmd);
    FitCaptions(this);
    // The classic size is the smallest: the classic tabs keep their places, and the tab control
    // (with the console, which is laid out) grows with the window.
    setMinimumSize(size());
    m_tabMargin = QSize(width() - ui.SSTab1->width(), height() - ui.SSTab1->height());
    setWindowTitle(ProgramCaption());
    // The key filters first: a field's own reactions then see the filtered text.
    connectEntryFields();

    // "Direct Programming": the configuration, its file, and the runs with the board.
    m_fields = new ConfigFields(ui, m_ui, this);
    connect(m_fields, &ConfigFields::fileShown, this, [this](const QString& path) {
        setWindowTitle(path.isEmpty()
                           ? ProgramCaption()
                           : QStringLiteral("Calvento v%1 - %2").arg(kVersion, fileName(path)));
    });
    m_runs = new BoardRuns(ui, *this, MSComm1, m_ui, m_clock, *m_fields);
    connect(m_runs, &BoardRuns::runLocked, this, [this](bool locked) {
        m_console->setSiteLocked(locked);
        if (!locked) closeIfPending();
    });

    // The ports and the radio: the PTT and Enable boxes, the Radio interface dialog.
    m_radio = new RadioPorts(ui, *this, MSComm1, pttPort ? *pttPort : port, m_player, *m_runs, m_ui,
                             m_clock);
    auto* radio = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    radio->setContext(Qt::WindowShortcut);
    connect(radio, &QShortcut::activated, ui.cmdRadio, &QPushButton::click);

    // "Remote Modify / Send": the calculator's sequence is the one to send.
    m_replace = new ReplaceFrame(ui, *m_fields, m_ui, this);
    connect(m_replace, &ReplaceFrame::sequenceMade, this, [this](const QString& sequence) {
        ui.Text1->setText(sequence);
        Text1_Click();
    });

    // "Console", and the sites it chooses; every send of the window and the console.
    m_sites = new SiteSwitch(ui, *m_fields, *m_radio, *m_console, m_ui, this);
    m_desk = new SendDesk(ui, m_player, m_ui, m_clock, *m_fields, *m_runs, *m_radio, *m_sites,
                          *m_console, this);
    m_desk->setSendStatus(
        QStringLiteral("Calvento v%1 by Kolbex\r\nDTMF decoder companion").arg(kVersion));
    connect(m_desk, &SendDesk::sendEnded, this, &FrmTone::closeIfPending);
    connect(m_desk, &SendDesk::sendEnded, m_sites, &SiteSwitch::notBusyAnyMore);
    connect(m_runs, &BoardRuns::runEnded, m_sites, &SiteSwitch::notBusyAnyMore);
    m_radio->mayOpenDialog = [this] { return !m_desk->sending(); };
    m_sites->busy = [this] {
        return m_desk->sending() || m_player.isPlaying() || m_runs->underWay();
    };
    connect(m_radio, &RadioPorts::radioRemembered, m_sites, &SiteSwitch::rememberRadio);
    // A port or a duration of Default is kept at once, so that the tool sends with what the
    // window shows; a failure is told without holding the window (and again at the close).
    connect(m_sites, &SiteSwitch::classicValuesChanged, this, [this] {
        QString error;
        if (!writeSettings(&error))
            m_ui.notify(QStringLiteral("The settings could not be saved to %1\r\n%2")
                            .arg(settingsFilePath(), error),
                        kWarning, MessageIcon::Exclamation);
    });

    // F1 works wherever the focus is and whatever the shift state.
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::ShiftModifier | Qt::ControlModifier, Qt::ShiftModifier | Qt::AltModifier,
          Qt::ControlModifier | Qt::AltModifier,
          Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier}) {
        auto* f1 = new QShortcut(QKeySequence(mods | Qt::Key_F1), this);
        f1->setContext(Qt::WindowShortcut);
        connect(f1, &QShortcut::activated, this, [this] { Form_KeyDown(Qt::Key_F1); });
    }

    Form_Load();
}

FrmTone::~FrmTone() {
    // The fields lose their focus as they are destroyed, after the objects a site's save asks
    // about: the sites stop following them first.
    if (m_sites) m_sites->stopFollowingFields();
}

QString FrmTone::settingsFilePath() const {
    return ProgramFile(SettingsFileName());
}

QString FrmTone::configFilePath() const {
    return m_fields->filePath();
}

DecoderConfig FrmTone::config() const {
    return m_fields->config();
}

void FrmTone::setConfig(const DecoderConfig& config) {
    m_fields->setConfig(config);
}

bool FrmTone::EncodeConfig() {
    return m_fields->encode(&m_transmitImage);
}

void FrmTone::DecodeConfig(const DecoderImage& image) {
    m_fields->setConfig(calvento::DecodeConfig(image));
}

void FrmTone::LoadConfigFile(const QString& path) {
    m_fields->LoadConfigFile(path);
}

QTimer* FrmTone::Timer1() const {
    return m_desk->Timer1();
}

void FrmTone::Text1_Click() {
    m_desk->Text1_Click();
}

void FrmTone::checkSoundCard() {
    m_desk->checkSoundCard();
}

void FrmTone::setAudioInput(AudioInput* input) {
    m_desk->setAudioInput(input);
}

bool FrmTone::boardRunUnderWay() const {
    return m_runs->underWay();
}

Dialog& FrmTone::statusWindow() {
    return m_runs->statusWindow();
}

bool FrmTone::hasStatusWindow() const {
    return m_runs->hasStatusWindow();
}

RadioInterfaceDialog* FrmTone::radioInterfaceDialog() const {
    return m_radio->dialog();
}

const std::vector<Site>& FrmTone::sites() const {
    return m_sites->sites();
}

int FrmTone::currentSite() const {
    return m_sites->index();
}

// ---- start-up and close -------------------------------------------------------------------------

void FrmTone::Form_Load() {
    FillToneTable(m_player.toneTable());

    if (!QFileInfo::exists(settingsFilePath())) CopyShippedDefaultConfiguration();
    const AppSettings s = LoadAppSettingsFile(settingsFilePath(), ProgramFolder());

    moveToSavedPosition(s.left, s.top);
    if (s.tab >= 0 && s.tab < ui.SSTab1->count()) ui.SSTab1->setCurrentIndex(s.tab);

    ui.Text1->setText(s.sequence);
    ui.Text2->setText(s.digitMs);
    ui.Text3->setText(s.gapMs);
    ui.Text4->setText(s.pauseMs);
    ui.txtPttCom->setText(s.pttCom);
    ui.txtPrgComm->setText(s.prgComm);
    ui.txtTxd->setText(s.txDelayMs);

    Text1_Click();
    ui.SSTabCmd->setCurrentIndex(0);

    m_radio->applyRadioInterface(LoadRadioInterface(ProgramFile(OptionsFileName())), false);

    if (!s.configFilePath.isEmpty()) LoadConfigFile(s.configFilePath);
    m_sites->load(s);
}

void FrmTone::moveToSavedPosition(int leftTwips, int topTwips) {
    const QPoint pos(leftTwips / kTwipsPerPixel, topTwips / kTwipsPerPixel);
    // A position that would leave the window's title bar off every screen (a monitor since
    // unplugged, a window closed while minimized) puts it at 0, 0, where the user can reach it.
    constexpr int kTitleBarHeight = 24;
    const QRect titleBar(pos, QSize(frameGeometry().width(), kTitleBarHeight));
    bool reachable = false;
    for (const QScreen* screen : QGuiApplication::screens())
        reachable = reachable || screen->availableGeometry().intersects(titleBar);
    move(reachable ? pos : QPoint(0, 0));
}

void FrmTone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ui.SSTab1->resize(size() - m_tabMargin);
}

void FrmTone::closeEvent(QCloseEvent* event) {
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
    emit closed();
}

bool FrmTone::Form_QueryUnload() {
    // A board left with part of its packets holds a broken configuration: a run always ends
    // first. The box does not wait for its OK, so the run keeps its pace.
    if (m_runs->underWay()) {
        m_ui.notify(QStringLiteral("Please wait end of data transfer before closing application."),
                    kBoxTitle, MessageIcon::Information);
        return false;
    }
    if (m_player.isPlaying()) {
        m_ui.messageBox(QStringLiteral("Please wait end of sound before closing application."),
                        kBoxTitle, MessageIcon::Information);
        return false;
    }
    // What was read from the board (or restored, or edited) is not lost without a question; a
    // shutdown cannot wait for an answer.
    if (!m_endingFromOutside && !m_closePending && !m_fields->keepOrDropUnsaved()) return false;
    if (m_desk->sending()) {
        // Listening for a reply (or between the attempts of a send): it stops, and the window
        // closes once the send has logged what it did.
        m_closePending = true;
        m_desk->stop(true);
        return false;
    }
    return true;
}

void FrmTone::closeFromOutside() {
    // No box may hold the end: each is closed as if the user had said OK, No or Cancel, so that
    // a question never writes anything. The handler that showed it then goes on to its end.
    if (m_radio->dialog()) m_radio->dialog()->reject();
    m_endingFromOutside = true;
    m_ui.dismissOpen();
    if (m_runs->underWay() || m_desk->sending()) {
        // A board exchange runs to its end; a send stops now (its sound, or its listening),
        // which releases push-to-talk. closeIfPending() closes when the action is over.
        m_closePending = true;
        m_desk->stop(false);
        return;
    }
    close();
}

void FrmTone::closeIfPending() {
    if (m_closePending) QTimer::singleShot(0, this, &QWidget::close);
}

// Calvento31.ini keeps the Default site, whichever site the window works now; the window's own
// place, tab and typed sequence go with it. False with the reason.
bool FrmTone::writeSettings(QString* error) const {
    AppSettings s = m_sites->classicSettings();
    s.left = pos().x() * kTwipsPerPixel;
    s.top = pos().y() * kTwipsPerPixel;
    s.tab = ui.SSTab1->currentIndex();
    s.sequence = ui.Text1->text();
    return SaveAppSettingsFile(settingsFilePath(), s, error);
}

void FrmTone::Form_Unload() {
    QString error;
    if (!writeSettings(&error)) {
        // Ending from outside (a shutdown), nothing may wait for an OK.
        const QString text = QStringLiteral("The settings could not be saved to %1\r\n%2")
                                 .arg(settingsFilePath(), error);
        if (m_endingFromOutside)
            m_ui.notify(text, kWarning, MessageIcon::Exclamation);
        else
            m_ui.messageBox(text, kWarning, MessageIcon::Exclamation);
    }
    m_sites->keepFields();
    m_radio->releaseAll();
}

// Text1's releases and clicks, and the command fields' double clicks, come here.
bool FrmTone::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
            if (watched == ui.Text1) Text1_Click();  // Text1_KeyUp, Text1_Click
            break;
        case QEvent::MouseButtonDblClick:
            for (int i = 0; i < kCommandCount; ++i)
                if (watched == m_fields->txtMem(i)) txtMem_DblClick(i);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

FrmIstruzioni* FrmTone::instructionsWindow() const {
    return m_instructions.data();
}

void FrmTone::Form_KeyDown(int keyCode) {
    if (keyCode != Qt::Key_F1) return;
    // A window of its own (owned by the main window only so that it goes when the program
    // ends); it is deleted when closed, and the next F1 makes a new one.
    if (!m_instructions) m_instructions = new FrmIstruzioni(m_ui, this);
    m_instructions->Apri(ManualPath(), QStringLiteral("Calvento v%1").arg(kVersion));
}

// The filters of config/field_text.h on the window's fields; Enter in Text1 sends.
void FrmTone::connectEntryFields() {
    m_entryFields = new EntryFields(this);
    for (QLineEdit* f : {ui.Text2, ui.Text3, ui.Text4, ui.txtTxd, ui.txtPttCom, ui.txtPrgComm,
                         ui.txtMorseSpeed, ui.txtTmr1, ui.txtTmr2})
        m_entryFields->filter(f, &FilterDigitKey);
    m_entryFields->filter(ui.txtBlo, &FilterDecimalKey);
    m_entryFields->filter(ui.txtBhi, &FilterDecimalKey);
    m_entryFields->filter(ui.txtCallID, &FilterCallKey);
    m_entryFields->filter(ui.Text1, &FilterSequenceKey, [this] { m_desk->cmdTone_Click(); });
    auto copyAllowed = [](int& k) { FilterKeyField(k, true, 0); };
    QLineEdit* const commands[kCommandCount] = {
        ui.txtMem_0,  ui.txtMem_1,  ui.txtMem_2,  ui.txtMem_3,  ui.txtMem_4,  ui.txtMem_5,
        ui.txtMem_6,  ui.txtMem_7,  ui.txtMem_8,  ui.txtMem_9,  ui.txtMem_10, ui.txtMem_11,
        ui.txtMem_12, ui.txtMem_13, ui.txtMem_14, ui.txtMem_15, ui.txtMem_16, ui.txtMem_17};
    for (QLineEdit* f : commands) {
        m_entryFields->filter(f, copyAllowed);
        f->installEventFilter(this);  // double click
    }
    m_entryFields->filter(ui.txtSeqCmd, copyAllowed);
    m_entryFields->filter(ui.txtSeqOri, copyAllowed);
    m_entryFields->filter(ui.txtCrcTag, [](int& k) { FilterKeyField(k, false, 0); });
    m_entryFields->filter(ui.txtSeqNew, [this](int& k) {
        const QString checksum = ui.txtCrcTag->text();
        FilterKeyField(k, true, checksum.isEmpty() ? 0 : checksum.at(0).unicode());
    });
    // txtTmr1 selects on click like its twin txtTmr2 and every other numeric field.
    for (QLineEdit* f :
         {ui.Text2, ui.Text3, ui.Text4, ui.txtTxd, ui.txtPttCom, ui.txtPrgComm, ui.txtCallID,
          ui.txtMorseSpeed, ui.txtTmr1, ui.txtTmr2, ui.txtBlo, ui.txtBhi})
        m_entryFields->selectOnClick(f);
    ui.Text1->installEventFilter(this);  // the counter follows releases and clicks
}

void FrmTone::txtMem_DblClick(int index) {
    const QString command = m_fields->txtMem(index)->text();
    if (command.isEmpty()) return;
    ui.Text1->setText(command);
    Text1_Click();
    ui.SSTab1->setCurrentIndex(1);
    ui.Text1->setFocus();
    ui.Text1->selectAll();
}

}  // namespace calvento
