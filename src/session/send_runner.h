// The send runner: every send of the program, from the window's Send button, the console or
// `calvento-cli send`, goes through here, so that a send is keyed, played, released, listened
// for, sent again and logged in one way whoever asked for it.
//
// A front end builds a SendOrder (what goes out, with which durations, whether the board's reply
// is listened for) and hands it to run(); it hears of each step through the hooks and shows them
// in its own words, and gets the outcome as a value. The runner owns the workflow: it holds the
// durations to the send rules, opens the receiver before anything goes out (so that no time is
// lost once push-to-talk is down), keys and plays each attempt, records each transmission in the
// send log the moment it ends (listening afterwards only adds the reply), listens and sends again
// while nothing was heard and retries are left. stop() is safe from any thread: it ends the sound
// when a sequence is playing and the listening when it listens, and never reaches the next send.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "session/listen_job.h"
#include "session/send_job.h"

namespace calvento {

class AudioInput;

struct SendOrder {
    QString site;         // the site it goes to, for the log
    QString source;       // "window", "console" or "tool"
    QString commandName;  // a stored command's label; empty for a typed sequence
    std::string keys;
    SendSettings settings;  // as asked; the runner holds them to the send rules
    QString soundDevice;    // the device's description, for the log; empty for the default
    // Listening for the board's reply (when `listen`): the receiver's device ("" for the default)
    // and how long and how often.
    bool listen = false;
    std::string inputDeviceId;
    ReplyCheck check;
    // Nothing goes out when the reply cannot be listened for (a script asked for a check);
    // otherwise the send goes out unchecked and the result says why.
    bool needsReply = false;
    // Play a sequence whose transmitter could not be keyed (the window, as it always did).
    bool playWhenNotKeyed = true;
    bool log = true;
};

struct SendResult {
    SendReport report;                  // the last transmission
    std::optional<ListenResult> reply;  // the last listening, when one took place
    QString listenProblem;              // why the reply was not listened for
    bool nothingSent = false;           // needsReply and the receiver could not be opened
    int attempts = 0;
    bool stoppedByUser = false;
    int signal = 0;  // the signal that stopped it, 0 when none did
};

struct SendHooks {
    std::function<void(int retry, int retries)> resending;  // before each retry
    std::function<void(const SendReport&)> transmitted;     // a transmission ended (logged)
    std::function<void()> listening;                        // listening for the reply begins
    std::function<void(const DecodedItem&)> heard;          // each key and word as decoded
    // Each attempt's end with what was heard (null when it did not listen), after its log line.
    std::function<void(const SendReport&, const ListenResult*)> attemptEnded;
    std::function<void(const QString& why)> logFailed;  // the log could not be written
    // The window's PTT box, cleared during the send, takes push-to-talk from it.
    std::function<bool()> stillKeying;
};

class SendRunner {
public:
    // `input` may be null (a program without sound input): then nothing is listened for. An
    // empty `logPath` is the program folder's log.
    SendRunner(Player& player, Clock& clock, PushToTalk* ptt, AudioInput* input,
               QString logPath);

    void setPushToTalk(PushToTalk* ptt) { m_ptt = ptt; }
    void setInput(AudioInput* input) { m_input = input; }

    SendResult run(const SendOrder& order, const SendHooks& hooks = {});

    // Ends the send under way: the user's Stop (push-to-talk keeps its tail, as at the end of a
    // sequence), a signal or the program's end (it lets go at once). Safe from any thread;
    // nothing when idle.
    void stop(bool byUser, int signal = 0);
    bool isRunning() const { return m_running; }

private:
    enum class Phase { Idle, Transmitting, Listening };
    void setPhase(Phase phase);
    bool stopped() const { return m_stopped; }

    Player& m_player;
    Clock& m_clock;
    PushToTalk* m_ptt;
    AudioInput* m_input;
    QString m_logPath;

    std::mutex m_mutex;  // the phase and a stop that arrives while it changes
    Phase m_phase = Phase::Idle;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_stopByUser{false};
    std::atomic<int> m_signal{0};
};

}  // namespace calvento
