// The sends of the window: the "Send Sequence" frame's Send button and the console's commands,
// F-keys and "Send again", all through one send runner (session/send_runner.h), with the classic
// status texts and boxes; the console's radio line, its log page, what the receiver hears and
// the monitor. The main window builds it and hands it the control groups it needs; a send
// builds an order and shows what the runner tells.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "dsp/dtmf_decoder.h"
#include "session/send_job.h"
#include "session/send_runner.h"

namespace Ui {
class frmTone;
}

class QTimer;

namespace calvento {

class AudioInput;
class BoardRuns;
class Clock;
class ConfigFields;
class ConsoleTab;
class Player;
class RadioPorts;
class ReceiverMonitor;
class SiteSwitch;
class UiServices;

class SendDesk : public QObject {
    Q_OBJECT

public:
    SendDesk(Ui::frmTone& ui, Player& player, UiServices& dialogs, Clock& clock,
             ConfigFields& fields, BoardRuns& runs, RadioPorts& radio, SiteSwitch& sites,
             ConsoleTab& console, QObject* parent);
    ~SendDesk() override;

    // From a send's start to its end, the transmitter delay and the listening included.
    bool sending() const { return m_sending; }
    // Ends the send under way (its sound, or its listening); `byUser` keeps push-to-talk's tail.
    void stop(bool byUser);

    QTimer* Timer1() const { return m_timer1; }
    // Refreshes the sequence counter label and the send button from Text1.
    void Text1_Click();
    // A system without a sound output device is told so, and Send stays disabled.
    void checkSoundCard();
    void setSendStatus(const QString& text);  // lblInfoSend, read out by screen readers too
    // The sound input the receiver's audio comes in on (null: none).
    void setAudioInput(AudioInput* input);
    void refreshConsole();
    // The Send button, and Enter in Text1.
    void cmdTone_Click();

signals:
    // A send has ended and been told: a close that waited for it may go on.
    void sendEnded();

private:
    // --- "Send Sequence" frame -----------------------------------------------------------------
    // One send of `keys` with the durations of the fields, keyed when PTT is ticked, logged
    // with where it came from; the classic texts and boxes tell its outcome.
    // A console send (`listen`) then listens for the board's reply as the radio choice says,
    // and sends again while none was heard and retries are left.
    SendReport sendSequence(const QString& keys, const QString& commandName, const QString& source,
                            bool listen = false);
    void tellSendOutcome(const SendReport& report);
    void Timer1_Timer();

    // --- "Console" tab ---------------------------------------------------------------------------
    void connectConsole();
    void console_Send(const QString& commandName, const QString& sequence);
    void console_Stop();
    void showReadiness();
    void showSiteLog();
    // The console's monitor of the receiver, when it is wanted and the input is free.
    void startMonitor();
    void showHeard(const DecodedItem& item);

    Ui::frmTone& ui;
    Player& m_player;
    UiServices& m_ui;
    Clock& m_clock;
    ConfigFields* m_fields;
    BoardRuns* m_runs;
    RadioPorts* m_radio;
    SiteSwitch* m_sites;
    ConsoleTab* m_console;
    QTimer* m_timer1 = nullptr;
    bool m_sending = false;
    int m_stopBeforeRun = 0;  // a stop asked before the runner began: 1 by the user, 2 otherwise
    AudioInput* m_input = nullptr;
    ReceiverMonitor* m_monitor = nullptr;
    bool m_monitorWanted = false;
    std::unique_ptr<SendRunner> m_runner;  // every send of the window and the console
    SendResult m_lastSend;                 // what the last send did and heard back
};

}  // namespace calvento
