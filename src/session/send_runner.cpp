// The send runner. See send_runner.h.
#include "session/send_runner.h"

#include "session/send_log.h"
#include "audio/audio_input.h"

namespace calvento {

namespace {

// The reply column: what was heard, "none", or why listening gave no answer.
QString ReplyColumn(const ListenResult& result) {
    switch (result.outcome) {
        case ListenOutcome::Failed:
            return QStringLiteral("listening failed: ") + QString::fromStdString(result.failure);
        case ListenOutcome::Stopped:
            return result.items.empty()
                       ? ListeningStoppedReply()
                       : ReplyText(result) + QStringLiteral(" (") + ListeningStoppedReply() +
                             QLatin1Char(')');
        default:
            return ReplyText(result);
    }
}

}  // namespace

SendRunner::SendRunner(Player& player, Clock& clock, PushToTalk* ptt, AudioInput* input,
                       QString logPath)
    : m_player(player), m_clock(clock), m_ptt(ptt), m_input(input), m_logPath(std::move(logPath)) {}

void SendRunner::setPhase(Phase phase) {
    const std::lock_guard lock(m_mutex);
    m_phase = phase;
    // A stop that came after the sound had ended belongs to this send, not to the next one.
    if (phase != Phase::Transmitting) m_player.cancelStopRequest();
}

void SendRunner::stop(bool byUser, int signal) {
    const std::lock_guard lock(m_mutex);
    if (m_phase == Phase::Idle) return;
    m_stopped = true;
    if (byUser)
        m_stopByUser = true;
    else if (m_signal == 0)
        m_signal = signal;
    if (m_phase == Phase::Transmitting) m_player.requestStop(QString());
}

SendResult SendRunner::run(const SendOrder& order, const SendHooks& hooks) {
    SendResult result;
    m_stopped = false;
    m_stopByUser = false;
    m_signal = 0;
    m_running = true;
    setPhase(Phase::Transmitting);
    struct Done {
        SendRunner& r;
        ~Done() {
            r.setPhase(Phase::Idle);
            r.m_running = false;
        }
    } done{*this};

    // The receiver is opened before anything goes out: once push-to-talk is down no time is lost
    // starting it, and a script that asked for a check learns before sending that none is
    // possible.
    std::optional<Listener> listener;
    if (order.listen) {
        if (!m_input) {
            result.listenProblem = QStringLiteral("this program has no sound input");
        } else {
            std::string why;
            listener.emplace(*m_input, m_clock);
            if (!listener->open(order.inputDeviceId, &why)) {
                result.listenProblem = QString::fromStdString(why);
                listener.reset();
            }
        }
        if (!listener && order.needsReply) {
            result.nothingSent = true;
            return result;
        }
    }

    KeyedSendOptions options;
    options.playWhenNotKeyed = order.playWhenNotKeyed;
    options.stillKeying = hooks.stillKeying;
    options.tailAfterStop = [this] { return m_stopByUser.load(); };
    const SendLog log(m_logPath.isEmpty() ? SendLog::DefaultPath() : m_logPath);
    const QString pttName = m_ptt ? m_ptt->name() : QString();
    SendLog::Pending pending;
    std::optional<SendLogEntry> unlogged;

    auto logFailed = [&](const QString& why) {
        if (hooks.logFailed) hooks.logFailed(why);
    };
    auto sendOnce = [&] {
        if (result.attempts++ > 0 && hooks.resending)
            hooks.resending(result.attempts - 1, order.check.retries);
        setPhase(Phase::Transmitting);
        SendReport report =
            RunSendJob(m_player, m_clock, m_ptt, order.keys, order.settings, options);
        const bool listens =
            report.outcome == SendOutcome::Completed && listener && listener->isOpen();
        setPhase(listens ? Phase::Listening : Phase::Idle);
        // The transmission is in the log the moment it ends; listening only adds the reply.
        if (order.log) {
            SendLogEntry entry = SendLogEntryOf(report, m_signal, m_stopByUser);
            entry.site = order.site;
            entry.source = order.source;
            entry.commandName = order.commandName;
            entry.sequence = QString::fromStdString(order.keys);
            entry.pttMethod = pttName;
            entry.soundDevice = order.soundDevice;
            QString why;
            if (listens && !log.begin(entry, &pending, &why)) {
                // No pending record (its folder cannot be written): the line goes into the log
                // when listening ends.
                unlogged = entry;
            } else if (!listens && !log.append(entry, &why)) {
                logFailed(why);
            }
        }
        if (hooks.transmitted) hooks.transmitted(report);
        if (listens && hooks.listening) hooks.listening();
        return report;
    };
    auto attemptEnded = [&](const SendReport& report, const ListenResult* reply) {
        result.report = report;
        const QString replied = reply ? ReplyColumn(*reply) : ListeningStoppedReply();
        QString why;
        if (pending.isOpen() && !log.finish(pending, replied, &why)) logFailed(why);
        if (unlogged) {
            unlogged->reply = replied;
            if (!log.append(*unlogged, &why)) logFailed(why);
            unlogged.reset();
        }
        if (hooks.attemptEnded) hooks.attemptEnded(report, reply);
    };
    ListenHooks listenHooks;
    listenHooks.heard = hooks.heard;
    listenHooks.stopRequested = [this] { return stopped(); };

    // A stop that came while the receiver was opened: nothing went out.
    if (!stopped())
        result.reply = RunConfirmedSend(listener ? &*listener : nullptr, order.check, sendOnce,
                                        attemptEnded, listenHooks);
    listener.reset();
    // Nothing went out: the result says so rather than the default "completed".
    if (result.attempts == 0) {
        result.report.outcome = SendOutcome::Stopped;
        result.report.sent.play.played = false;
    }
    result.stoppedByUser = m_stopByUser;
    result.signal = m_signal;
    return result;
}

}  // namespace calvento
