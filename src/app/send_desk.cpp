// The send frame and the console's sends. See send_desk.h.
#include "app/send_desk.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <cstdlib>

#include "app/board_runs.h"
#include "app/classic_layout.h"
#include "app/config_fields.h"
#include "app/console_tab.h"
#include "app/dialog.h"
#include "app/radio_ports.h"
#include "app/site_switch.h"
#include "config/field_text.h"
#include "platform/clock.h"
#include "platform/user_interface.h"
#include "session/receiver_monitor.h"
#include "session/send_log.h"
#include "audio/audio_input.h"
#include "audio/player.h"
#include "ui_frm_tone.h"

namespace calvento {

namespace {
const QString kWarning = QStringLiteral("Warning");
}  // namespace

SendDesk::SendDesk(Ui::frmTone& form, Player& player, UiServices& dialogs, Clock& clock,
                   ConfigFields& fields, BoardRuns& runs, RadioPorts& radio, SiteSwitch& sites,
                   ConsoleTab& console, QObject* parent)
    : QObject(parent),
      ui(form),
      m_player(player),
      m_ui(dialogs),
      m_clock(clock),
      m_fields(&fields),
      m_runs(&runs),
      m_radio(&radio),
      m_sites(&sites),
      m_console(&console),
      m_runner(std::make_unique<SendRunner>(player, clock, nullptr, nullptr, QString())) {
    // Timer1 shows the credit text for the first 20 seconds.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(20000);
    connect(m_timer1, &QTimer::timeout, this, &SendDesk::Timer1_Timer);
    m_timer1->start();

    connect(ui.cmdTone, &QPushButton::clicked, this, &SendDesk::cmdTone_Click);
    connect(m_radio, &RadioPorts::readinessChanged, this, &SendDesk::showReadiness);
    // The console's radio line names the PTT port as typed, not as it was when the dialog last
    // closed.
    connect(ui.txtPttCom, &QLineEdit::textChanged, this, &SendDesk::showReadiness);
    connectConsole();

    // The receiver: the console's monitor, and the Radio dialog's meter, which borrows the input
    // while it is open.
    m_monitor = new ReceiverMonitor(this);
    connect(m_monitor, &ReceiverMonitor::heard, this, &SendDesk::showHeard);
    connect(m_monitor, &ReceiverMonitor::failed, this, [this](const QString& why) {
        m_console->showStatus(QStringLiteral("The monitor stopped: ") + why);
    });
    connect(m_console, &ConsoleTab::monitorToggled, this, [this](bool on) {
        m_monitorWanted = on;
        if (on)
            startMonitor();
        else
            m_monitor->stop();
    });
    connect(m_radio, &RadioPorts::readinessChanged, this, [this] {
        if (m_monitor->isRunning()) startMonitor();  // the device of the site or choice now
    });
    m_radio->borrowInput = [this] {
        m_monitor->stop();
        return m_input;
    };
    m_radio->returnInput = [this] { startMonitor(); };
}

SendDesk::~SendDesk() = default;

void SendDesk::stop(bool byUser) {
    // Asked before the runner has begun (while the status was being shown): nothing goes out.
    if (m_sending && !m_runner->isRunning()) m_stopBeforeRun = byUser ? 1 : 2;
    m_runner->stop(byUser);
}

// ---- "Send Sequence" frame ----------------------------------------------------------------------

void SendDesk::Text1_Click() {
    ui.Label3->setText(QStringLiteral("Sequence to Send (%1 digits)").arg(ui.Text1->text().size()));
    ui.cmdTone->setEnabled(!ui.Text1->text().isEmpty());
}

void SendDesk::checkSoundCard() {
    if (m_player.SoundCardPresent()) return;
    m_ui.messageBox(NoSoundCardText(), NoSoundCardTitle(), MessageIcon::Critical);
    ui.cmdTone->setEnabled(false);
    showReadiness();
}

void SendDesk::cmdTone_Click() {
    // Enter in Text1 reaches here even while the button is disabled during playback. A second
    // send then would drop push-to-talk in the middle of the first transmission: ignore it.
    // A board run holds the programming port (which push-to-talk may share) and may be asking
    // a question: no send meanwhile.
    if (m_sending || m_player.isPlaying() || m_runs->underWay()) return;
    sendSequence(ui.Text1->text(), QString(), QStringLiteral("window"));
    emit sendEnded();
}

SendReport SendDesk::sendSequence(const QString& keys, const QString& commandName,
                                 const QString& source, bool listen) {
    // Values outside the send's limits are corrected in the fields, visibly, before the send
    // uses them; an emptied field reads as 0 and is corrected the same way.
    auto number = [](const QLineEdit* field) {
        return TolerantNumber(field->text().toStdString());
    };
    SendSettings asked;
    asked.digitMs = number(ui.Text2);
    asked.gapMs = number(ui.Text3);
    asked.pauseMs = number(ui.Text4);
    asked.txDelayMs = number(ui.txtTxd);
    const SendSettings settings = CorrectedSendSettings(asked);
    auto show = [](QLineEdit* field, double asked, double used) {
        if (used != asked) field->setText(QString::number(used));
    };
    show(ui.Text2, asked.digitMs, settings.digitMs);
    show(ui.Text3, asked.gapMs, settings.gapMs);
    show(ui.Text4, asked.pauseMs, settings.pauseMs);
    show(ui.txtTxd, asked.txDelayMs, settings.txDelayMs);

    m_sending = true;
    m_stopBeforeRun = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setSendStatus(QStringLiteral("Sending Sequence....."));
    ui.cmdTone->setEnabled(false);
    m_clock.processEvents();

    // A console send listens for the board's reply once push-to-talk is down: the runner opens
    // the input first (the monitor lets go of it meanwhile).
    const RadioInterface& radio = m_radio->radio();
    const bool monitoring = m_monitor->isRunning();
    m_monitor->stop();
    SendOrder order;
    order.site = m_sites->current().name;
    order.source = source;
    order.commandName = commandName;
    order.keys = keys.toLatin1().toStdString();
    order.settings = settings;
    order.soundDevice = radio.deviceDescription;
    order.listen = listen && radio.listenSeconds > 0;
    order.inputDeviceId = radio.inputDeviceId.toStdString();
    order.check.request.seconds = radio.listenSeconds;
    order.check.retries = radio.replyRetries;
    const DecoderConfig board = m_fields->config();
    if (board.cwEnabled) order.check.request.expectCall = board.cwCall;
    order.check.request.wpm = std::atof(board.morseSpeed.c_str());

    // Push-to-talk comes down 40 ms after the last sample, also while a box of another handler
    // holds the window, and before any failure is told; a guard drops it when the sound system
    // stalls. The PTT box, cleared meanwhile, takes push-to-talk from the send.
    SendHooks hooks;
    hooks.stillKeying = [this] { return ui.chkPtt->isChecked(); };
    hooks.resending = [this](int retry, int retries) {
        m_console->showStatus(
            QStringLiteral("No reply heard: sending again (%1 of %2)...").arg(retry).arg(retries));
        ui.cmdRadio->setEnabled(false);
    };
    hooks.listening = [this] {
        ui.cmdRadio->setEnabled(true);
        m_console->showStatus(QStringLiteral("Listening for the reply..."));
    };
    hooks.transmitted = [this](const SendReport&) { ui.cmdRadio->setEnabled(true); };
    hooks.heard = [this](const DecodedItem& item) { showHeard(item); };
    hooks.logFailed = [this](const QString& why) {
        m_console->showStatus(QStringLiteral("The send log could not be written."));
        m_ui.notify(QStringLiteral("The send log could not be written:\r\n") + why, kWarning,
                    MessageIcon::Exclamation);
    };
    ui.cmdRadio->setEnabled(false);
    m_runner->setPushToTalk(m_radio->pushToTalk());
    m_runner->setInput(m_input);
    SendResult result;
    if (m_stopBeforeRun) {
        result.report.outcome = SendOutcome::Stopped;
        result.report.sent.play.played = false;
        result.stoppedByUser = m_stopBeforeRun == 1;
    } else {
        result = m_runner->run(order, hooks);
    }
    ui.cmdRadio->setEnabled(true);
    m_lastSend = result;
    const SendReport& report = result.report;
    if (!report.sent.play.failure.isEmpty())
        m_ui.messageBox(report.sent.play.failure, QStringLiteral(" SuonaSequenza"),
                        MessageIcon::Critical);

    QApplication::restoreOverrideCursor();
    ui.cmdTone->setEnabled(true);
    if (!m_timer1->isActive()) m_timer1->start();
    m_sending = false;
    // The monitor takes the receiver back once the send is over.
    if (monitoring) startMonitor();
    tellSendOutcome(report);
    return report;
}

// A send that failed, or whose transmitter was not keyed, did not go over the air as asked: the
// status says so instead of "Sequence completed.", and a message tells why. A failed send shows
// no effective time, which would be that of an earlier one.
void SendDesk::tellSendOutcome(const SendReport& report) {
    const KeyedSendResult& sent = report.sent;
    if (!sent.play.played) {
        setSendStatus(QStringLiteral("Sequence NOT completed!"));
    } else {
        // A remembered device that has gone: the tones went to the default one instead.
        const QString first =
            report.outcome == SendOutcome::NotReleased    ? QStringLiteral("PTT NOT released!")
            : report.outcome == SendOutcome::KeyingFailed ? QStringLiteral("PTT NOT keyed!")
            : report.onDefaultDevice                      ? QStringLiteral("On the default device!")
                                                          : QStringLiteral("Sequence completed.");
        setSendStatus(first + QStringLiteral("\r\nEffective time = ") +
                      EffectiveTimeText(sent.play.effectiveTimeMs));
    }
    if (!sent.keyed) {
        // Named as the chosen method keys: a line of PTT Comm, or Hamlib.
        const RadioInterface& radio = m_radio->radio();
        const QString how =
            !radio.usesSerialLine()
                ? QStringLiteral("Hamlib could not key the rig.")
                : QStringLiteral("the %1 line of PTT Comm %2 could not be %3.")
                      .arg(ModemLineName(radio.line()), ui.txtPttCom->text(),
                           radio.inverted() ? QStringLiteral("dropped") : QStringLiteral("raised"));
        m_radio->setProblem(sent.keyingError);
        m_ui.messageBox(
            QStringLiteral("The transmitter was not keyed: %1\r\n%2").arg(how, sent.keyingError),
            kWarning, MessageIcon::Exclamation);
    }
    if (!sent.released) {
        m_radio->setProblem(QStringLiteral("the transmitter may still be keyed: ") +
                            sent.releaseError);
        m_ui.messageBox(QStringLiteral("The transmitter may still be keyed: ") + sent.releaseError,
                        kWarning, MessageIcon::Critical);
    }
}

void SendDesk::setSendStatus(const QString& text) {
    SetStatusText(ui.lblInfoSend, text, QStringLiteral("Send status"));
}

void SendDesk::Timer1_Timer() {
    m_timer1->stop();
    setSendStatus(QString());
}

// ---- "Console" tab ------------------------------------------------------------------------------

void SendDesk::connectConsole() {
    connect(m_console, &ConsoleTab::sendRequested, this, &SendDesk::console_Send);
    connect(m_console, &ConsoleTab::stopRequested, this, &SendDesk::console_Stop);
    connect(m_console, &ConsoleTab::siteChosen, this, [this](int i) { m_sites->switchTo(i); });
    connect(m_console, &ConsoleTab::newSiteRequested, m_sites, &SiteSwitch::newSite);
    connect(m_console, &ConsoleTab::removeSiteRequested, m_sites, &SiteSwitch::removeSite);
    connect(m_sites, &SiteSwitch::siteChanged, this, &SendDesk::refreshConsole);
    // The console's PTT box is the send frame's: one transmitter, one switch.
    connect(m_console, &ConsoleTab::pttToggled, ui.chkPtt, &QCheckBox::setChecked);
    connect(ui.chkPtt, &QCheckBox::toggled, m_console, &ConsoleTab::showPtt);
    connect(m_console, &ConsoleTab::confirmToggled, m_sites, &SiteSwitch::setConfirm);
    connect(m_console, &ConsoleTab::userSequencesEdited, this,
            [this] { m_sites->setUserSequences(m_console->userSequences()); });
    // The buttons follow the configuration as the Programming tab holds it when the console is
    // shown, and after a file was loaded or saved.
    connect(ui.SSTab1, &QTabWidget::currentChanged, this, [this] {
        if (ui.SSTab1->currentWidget() == m_console) m_console->showCommands(m_fields->config());
    });
    connect(m_fields, &ConfigFields::fileShown, this,
            [this] { m_console->showCommands(m_fields->config()); });
}

// A command, a user sequence or a line of the log to send: asked first when the site wants it
// (Enter sends, Escape cancels), never while another send or a board run is under way.
void SendDesk::console_Send(const QString& commandName, const QString& sequence) {
    if (m_sending || m_player.isPlaying() || m_runs->underWay()) return;
    const std::string keys = sequence.toLatin1().toStdString();
    if (keys.empty() || keys.find_first_not_of("0123456789*#ABCD") != std::string::npos) {
        m_console->showStatus(
            QStringLiteral("Not sent: \"%1\" is not a DTMF sequence.").arg(sequence));
        return;
    }
    const Site& site = m_sites->current();
    const QString what =
        commandName.isEmpty() ? sequence : QStringLiteral("%1 (%2)").arg(commandName, sequence);
    if (site.confirm && !m_ui.confirm(QStringLiteral("Send %1 to site %2?").arg(what, site.name),
                                      QStringLiteral("Send"))) {
        m_console->showStatus(QStringLiteral("Not sent: %1").arg(what));
        return;
    }
    m_console->setSending(true);
    m_console->showStatus(QStringLiteral("Sending %1...").arg(what));
    const SendReport r = sendSequence(sequence, commandName, QStringLiteral("console"), true);
    m_console->setSending(false);
    const QString outcome = SendOutcomeText(r, 0, m_lastSend.stoppedByUser);
    QString status = r.outcome == SendOutcome::Completed
                         ? QStringLiteral("%1: completed in %2")
                               .arg(what, EffectiveTimeText(r.sent.play.effectiveTimeMs))
                         : QStringLiteral("%1: %2").arg(what, outcome);
    // What the board answered (or why it could not be heard).
    const QString stop =
        status.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
    if (m_lastSend.reply)
        status += stop + ListenOutcomeText(*m_lastSend.reply);
    else if (!m_lastSend.listenProblem.isEmpty())
        status += stop + QStringLiteral("Not listening for the reply: ") + m_lastSend.listenProblem;
    m_console->showStatus(status);
    showSiteLog();
    emit sendEnded();
}

// What the receiver heard, with the local time it was told.
void SendDesk::showHeard(const DecodedItem& item) {
    m_console->showHeard(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), item);
}

void SendDesk::setAudioInput(AudioInput* input) {
    m_input = input;
}

void SendDesk::startMonitor() {
    m_monitor->stop();
    if (!m_monitorWanted || m_sending) return;
    QString why;
    if (!m_input)
        why = QStringLiteral("this program has no sound input");
    else if (!m_monitor->start(*m_input, m_radio->radio().inputDeviceId, true, &why))
        why = QStringLiteral("the monitor cannot start: ") + why;
    if (!why.isEmpty()) {
        m_console->showStatus(QStringLiteral("Not monitoring: ") + why);
        m_console->showMonitor(false);
        m_monitorWanted = false;
    }
}

// Stop (and Escape) end a console send at once: the sound stops and push-to-talk drops after the
// tail, as at the end of a sequence.
void SendDesk::console_Stop() {
    // Only this send: a stop while it listens ends the listening and reaches no later send.
    stop(true);
}

void SendDesk::refreshConsole() {
    QStringList names;
    for (const Site& s : m_sites->sites()) names << s.name;
    const Site& site = m_sites->current();
    m_console->showSites(names, m_sites->index());
    m_console->showCommands(m_fields->config());
    m_console->showUserSequences(site.userSequences);
    m_console->showConfirm(site.confirm);
    m_console->showPtt(ui.chkPtt->isChecked());
    showReadiness();
    showSiteLog();
}

// The site's radio interface as it stands: how push-to-talk keys, on which port or rig, and the
// sound device; "not ready" with the reason when the transmitter cannot be keyed or nothing
// can sound.
void SendDesk::showReadiness() {
    if (!m_console) return;
    QString text = m_radio->description();
    bool ready = true;
    if (!m_radio->problem().isEmpty()) {
        text += QStringLiteral("\nPTT: ") + m_radio->problem();
        ready = false;
    }
    if (!m_player.SoundCardPresent()) {
        text += QStringLiteral("\n") + NoSoundCardText();
        ready = false;
    }
    m_console->showRadio(text, ready);
}

void SendDesk::showSiteLog() {
    std::vector<QStringList> records, mine;
    QString why;
    if (QFileInfo::exists(SendLog::DefaultPath()) &&
        !SendLog::read(SendLog::DefaultPath(), &records, &why))
        m_console->showStatus(QStringLiteral("The send log cannot be read: ") + why);
    const QString site = m_sites->current().name;
    for (QStringList& r : records)
        if (r.value(2) == site) mine.push_back(std::move(r));
    m_console->showLog(mine);
}

}  // namespace calvento
