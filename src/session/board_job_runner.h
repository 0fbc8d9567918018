// Board runs off the window's thread: a read or a programming run waits on the board for seconds
// (its pauses are the board's own pace), so it runs on a worker thread of its own with blocking
// waits, and the window's thread stays free to draw, answer screen readers and take clicks.
//
// For the run, the serial port and the board link move to the worker (a Qt object belongs to one
// thread; its notifications are handled where it lives) and come back to the caller's thread
// before `ended` is emitted there, so that between runs the window owns them as before. What the
// run shows goes through the link's view, which hands it to the window's thread (see
// ThreadedLinkView); a question the run must ask is answered on the window's thread through
// AskOnThreadOf while the run waits for the answer. The command-line tool runs the same jobs on
// its own thread, blocking.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

#include "link/board_link.h"

namespace calvento {

class SerialPort;

class BoardJobRunner : public QObject {
    Q_OBJECT

public:
    explicit BoardJobRunner(QObject* parent = nullptr);
    // Waits for a run under way to end.
    ~BoardJobRunner() override;

    bool busy() const { return m_busy; }
    // Runs `job` on the worker thread with `port` and `link` (both without a parent) living
    // there meanwhile; `ended` follows on this object's thread once they are back.
    void start(SerialPort& port, BoardLink& link, std::function<void()> job);

signals:
    void ended();

private:
    QThread m_thread;
    QObject* m_worker = nullptr;  // lives on the worker thread
    std::atomic<bool> m_busy{false};
};

// Runs `f` on the thread of `context` and answers what it answered: at once when called there,
// else waiting for that thread to run it (a question a run asks the window).
template <class F>
auto AskOnThreadOf(QObject* context, F f) {
    if (QThread::currentThread() == context->thread()) return f();
    decltype(f()) answer{};
    QMetaObject::invokeMethod(
        context, [&answer, &f] { answer = f(); }, Qt::BlockingQueuedConnection);
    return answer;
}

// A view that shows a run's progress on the thread of `context` (the window's), whichever thread
// the run is on; in order, and at once when called there.
class ThreadedLinkView final : public LinkView {
public:
    ThreadedLinkView(QObject* context, LinkView& view) : m_context(context), m_view(view) {}
    void setInfo(const QString& text) override {
        post([this, text] { m_view.setInfo(text); });
    }
    void setInfoRed(bool red) override {
        post([this, red] { m_view.setInfoRed(red); });
    }
    void setOkVisible(bool visible) override {
        post([this, visible] { m_view.setOkVisible(visible); });
    }
    void showStatus() override {
        post([this] { m_view.showStatus(); });
    }
    void decode(const DecoderImage& image) override {
        post([this, image] { m_view.decode(image); });
    }

private:
    void post(std::function<void()> show) {
        if (QThread::currentThread() == m_context->thread())
            show();
        else
            QMetaObject::invokeMethod(m_context, std::move(show), Qt::QueuedConnection);
    }
    QObject* m_context;
    LinkView& m_view;
};

}  // namespace calvento
