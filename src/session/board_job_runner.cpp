// Board runs off the window's thread. See board_job_runner.h.
#include "session/board_job_runner.h"

#include "platform/serial_port.h"

namespace calvento {

BoardJobRunner::BoardJobRunner(QObject* parent) : QObject(parent) {
    m_thread.setObjectName(QStringLiteral("board runs"));
    // A parentless QObject moved to the thread, so that lambdas queued to it run there;
    // deleteLater on finished deletes it as the loop ends.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

BoardJobRunner::~BoardJobRunner() {
    // quit ends the loop only after the job in progress returns, so destruction during a run
    // blocks until it is done.
    m_thread.quit();
    m_thread.wait();
}

void BoardJobRunner::start(SerialPort& port, BoardLink& link, std::function<void()> job) {
    m_busy = true;
    QThread* const home = QThread::currentThread();
    // Qt only pushes an object from the thread it lives on, so port and link must be on the
    // calling thread; captured by reference, they must outlive the run.
    port.moveToThread(&m_thread);
    link.moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_worker,
        [this, &port, &link, job = std::move(job), home] {
            job();
            // Back to the window before it hears of the end.
            port.moveToThread(home);
            link.moveToThread(home);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_busy = false;
                    emit ended();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

}  // namespace calvento
