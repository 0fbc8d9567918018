// Listening for the board's reply. See listen_job.h.
#include "session/listen_job.h"

#include <algorithm>
#include <cctype>

#include "dsp/receive_decoder.h"

namespace calvento {

namespace {

// The wait between two takes of the buffered audio. Device errors, stop requests and the time
// limit are therefore checked about fifty times a second, plus the time each take and decode
// needs.
constexpr int kTakeEveryMs = 20;

// Upper-cases a copy. Each char goes through `unsigned char` because `std::toupper` on a negative
// char value is undefined.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Where the call begins in the Morse words (joined without their gaps: a slow or uneven fist may
// split a call in two), as the time of that word; negative when it is not there.
double callTime(const std::vector<DecodedItem>& words, const std::string& call) {
    // `times` gets one entry for each character of `joined`, so a position found in `joined` maps
    // straight to the time of the word it came from. Example: "IK2" at 1.2 s and "ABC" at 1.9 s
    // give "IK2ABC" with times {1.2, 1.2, 1.2, 1.9, 1.9, 1.9}; the call found at position 0 gives
    // 1.2.
    std::string joined;
    std::vector<double> times;
    for (const DecodedItem& w : words) {
        // DTMF keys are left out, so keys heard between two halves of a call do not break it.
        if (w.kind != DecodedItem::Kind::Cw) continue;
        joined += w.text;
        times.insert(times.end(), w.text.size(), w.seconds);
    }
    if (joined.empty()) return -1;
    // With no expected call, the first Morse word counts, so its time is returned.
    if (call.empty()) return times.front();
    const size_t at = joined.find(call);
    return at == std::string::npos ? -1 : times[at];
}

}  // namespace

// The device is chosen before the format is opened. The byte rate is two bytes for each sample, so
// 8000 × 2 = 16000. A device that opens but will not start is closed again, so a false answer
// always leaves `input` closed.
bool OpenReceiver(AudioInput& input, const std::string& deviceId, std::string* failure) {
    input.chooseDevice(deviceId);
    PcmFormat format;
    format.samplesPerSecond = Listener::kSampleRate;
    format.averageBytesPerSecond = Listener::kSampleRate * 2;
    int code = input.open(format);
    if (code == AudioResult::Ok) {
        code = input.start();
        if (code != AudioResult::Ok) input.close();
    }
    if (code == AudioResult::Ok) return true;
    // The reason is written only when the caller passes somewhere to put it. A missing device gets
    // its own wording; any other code is reported with its number.
    if (failure) {
        const std::string device =
            deviceId.empty() ? "the default input device" : "the input device " + deviceId;
        *failure = code == AudioResult::BadDeviceId
                       ? device + " is not there (error 2)"
                       : device + " could not be opened (error " + std::to_string(code) + ")";
    }
    return false;
}

// Any earlier open is closed first, so opening on another device never leaves the old one running.
// `m_open` follows the result of `OpenReceiver` exactly.
bool Listener::open(const std::string& deviceId, std::string* failure) {
    close();
    m_open = OpenReceiver(m_input, deviceId, failure);
    return m_open;
}

// Takes everything buffered so far and throws it away without decoding it. Does nothing while the
// device is not open.
void Listener::discard() {
    if (!m_open) return;
    std::vector<int16_t> dropped;
    m_input.take(dropped, nullptr);
}

// Does nothing when already closed, so the destructor and `open` can call it at any time.
void Listener::close() {
    if (!m_open) return;
    m_input.stop();
    m_input.close();
    m_open = false;
}

ListenResult Listener::listen(const ListenRequest& request, const ListenHooks& hooks) {
    ListenResult result;
    // Without an open device, nothing is listened to and `items` stays empty.
    if (!m_open) {
        result.outcome = ListenOutcome::Failed;
        result.failure = "the input device is not open";
        return result;
    }
    const std::string call = upper(request.expectCall);
    // Morse is always decoded when a call is expected; it is reported only when asked.
    ReceiveDecoder decoder(kSampleRate, request.dtmf, request.cw || !call.empty(), request.wpm);
    std::vector<int16_t> samples;
    std::vector<DecodedItem> fresh;
    // Every decoded item is kept in the result, including Morse decoded only to find the call. The
    // `heard` hook gets DTMF keys always, but Morse only when `request.cw` is set. `fresh` is
    // emptied afterwards so no item is handed on twice.
    auto take = [&]() {
        for (const DecodedItem& item : fresh) {
            result.items.push_back(item);
            if (hooks.heard && (item.kind == DecodedItem::Kind::Dtmf || request.cw))
                hooks.heard(item);
        }
        fresh.clear();
    };
    // Searches all items gathered so far, from the start, on each call.
    auto heardTime = [&] { return callTime(result.items, call); };
    const uint32_t started = m_clock.tickCount();
    // Example: 8 s gives 8000 ms, and 0 s ends after the first take. A negative value is clamped
    // here, but the limit check below is skipped entirely for it.
    const auto limitMs = static_cast<uint32_t>(std::max(0.0, request.seconds) * 1000);
    for (;;) {
        // Lets pending events run during the listen, between takes.
        m_clock.processEvents();
        if (hooks.stopRequested && hooks.stopRequested()) {
            result.outcome = ListenOutcome::Stopped;
            break;
        }
        samples.clear();
        std::string reason;
        // The samples are decoded and passed on before the code is checked, so whatever came with
        // a failing take is still kept.
        const int code = m_input.take(samples, &reason);
        decoder.feed(samples, fresh);
        take();
        if (code != AudioResult::Ok) {
            result.outcome = ListenOutcome::Failed;
            result.failure = reason + " (error " + std::to_string(code) + ")";
            break;
        }
        // Ends on the first take in which the whole call appears in the joined words. The decoder
        // is not finished on this path, so anything it still holds back is not reported.
        if (request.stopWhenHeard && heardTime() >= 0) {
            result.outcome = ListenOutcome::Heard;
            break;
        }
        if (request.seconds >= 0 && m_clock.tickCount() - started >= limitMs) {
            // Before deciding, the decoder gives up what it still holds back, so a call that ends
            // right at the limit can still count as heard.
            decoder.finish(fresh);
            take();
            result.outcome = heardTime() >= 0 ? ListenOutcome::Heard : ListenOutcome::NotHeard;
            break;
        }
        m_clock.sleepMs(kTakeEveryMs);
    }
    // A stop or a failure also flushes the decoder, so the result shows everything decoded up to
    // then.
    if (result.outcome == ListenOutcome::Stopped || result.outcome == ListenOutcome::Failed) {
        decoder.finish(fresh);
        take();
    }
    const double at = heardTime();
    if (result.outcome == ListenOutcome::Heard) {
        result.heardAfter = at;
        // With no expected call, the first Morse word is reported as the call. `heardAfter` is
        // that same word's time, because `callTime` also picks the first word.
        if (call.empty()) {
            for (const DecodedItem& w : result.items)
                if (w.kind == DecodedItem::Kind::Cw) {
                    result.call = w.text;
                    break;
                }
        } else {
            // Reports the expected call in upper case, not the decoded text around it.
            result.call = call;
        }
    }
    return result;
}

QString ListenOutcomeText(const ListenResult& result) {
    switch (result.outcome) {
        case ListenOutcome::Heard:
            return QStringLiteral("Heard %1 after %2 s")
                .arg(QString::fromStdString(result.call))
                .arg(result.heardAfter, 0, 'f', 1);
        case ListenOutcome::NotHeard:
            return QStringLiteral("No reply heard");
        case ListenOutcome::Failed:
            return QStringLiteral("Listening failed: ") + QString::fromStdString(result.failure);
        // Falls through to the common return below.
        case ListenOutcome::Stopped:
            break;
    }
    return QStringLiteral("Listening stopped");
}

QString ReplyText(const ListenResult& result) {
    QStringList words;
    bool inKeys = false;
    for (const DecodedItem& item : result.items) {
        const QString text = QString::fromStdString(item.text);
        // `inKeys` records whether the previous item was a key. A run of keys builds one word, and
        // each Morse word stands alone. Example: 2, 0, 8, # and "IK2ABC" give "208# IK2ABC".
        if (item.kind == DecodedItem::Kind::Dtmf && inKeys)
            words.back() += text;
        else
            words << text;
        inKeys = item.kind == DecodedItem::Kind::Dtmf;
    }
    return words.isEmpty() ? QStringLiteral("none") : words.join(QLatin1Char(' '));
}

std::optional<ListenResult> RunConfirmedSend(
    Listener* listener, const ReplyCheck& check, const std::function<SendReport()>& sendOnce,
    const std::function<void(const SendReport&, const ListenResult*)>& attemptEnded,
    const ListenHooks& hooks) {
    std::optional<ListenResult> last;
    // Retries are clamped to 0 through 3, giving 1 to 4 attempts. For example, 5 retries give 4
    // attempts and −1 gives 1.
    const int attempts = 1 + std::clamp(check.retries, 0, ReplyCheck::kMostRetries);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // A stop between two attempts ends the check: nothing more goes out.
        if (attempt > 0 && hooks.stopRequested && hooks.stopRequested()) break;
        // Drops audio that arrived before this send, such as the tail of an earlier attempt.
        if (listener) listener->discard();
        const SendReport report = sendOnce();
        // A send that did not complete, or no open listener, is reported with no listen and ends
        // the loop. `last` keeps the previous attempt's listen, or stays empty on the first
        // attempt.
        if (report.outcome != SendOutcome::Completed || !listener || !listener->isOpen()) {
            attemptEnded(report, nullptr);
            break;
        }
        // Our own transmission is not the board's reply.
        listener->discard();
        last = listener->listen(check.request, hooks);
        attemptEnded(report, &*last);
        // Only `NotHeard` sends again. Heard, failed and stopped listens end the check.
        if (last->outcome != ListenOutcome::NotHeard) break;
    }
    return last;
}

}  // namespace calvento
