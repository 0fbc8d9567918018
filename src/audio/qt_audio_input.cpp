// Qt Multimedia backend of the audio input seam. See qt_audio_input.h.
#include "audio/qt_audio_input.h"
#include "audio/qt_audio_devices.h"
#include "audio/system_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <mutex>

namespace calvento {

namespace {

// Period of the recorder's timer, which drains whatever the source has delivered into the shared
// queue; each drain also checks whether the source has failed or fallen silent.
constexpr int kEmptyIntervalMs = 20;
// A source from which nothing arrives for this long has stopped: it delivers every few tens of
// milliseconds while it records.
constexpr qint64 kSilentSourceMs = 1500;
// What is kept for a caller that does not take: at most this many seconds, the oldest dropped.
constexpr qint64 kKeptSeconds = 10;

}  // namespace

// Lives on m_thread, where the source and its timer run. Only take() is called from the caller's
// thread, so the queue, the failure code and its reason are shared under m_mutex.
class QtAudioInput::Recorder final : public QObject {
public:
    Recorder() {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kEmptyIntervalMs);
        connect(&m_tick, &QTimer::timeout, this, &Recorder::empty);
    }

    // A second open while a source exists answers Allocated. m_keptBytes is ten seconds of this
    // format: at 8000 Hz, mono, 16-bit, one second is 16000 bytes, so 160000 bytes are kept.
    int open(const QAudioDevice& device, const QAudioFormat& format) {
        if (m_source) return AudioResult::Allocated;
        m_source = std::make_unique<QAudioSource>(device, format);
        m_keptBytes = kKeptSeconds * format.bytesForDuration(1000000);
        return AudioResult::Ok;
    }

    // The queue and any earlier failure are cleared before the timer starts, so the previous
    // recording's leftovers or error never reach this one. The silence clock also starts here.
    int start() {
        if (!m_source) return AudioResult::InvalidHandle;
        m_io = m_source->start();
        if (!m_io) return AudioResult::Allocated;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_failure = AudioResult::Ok;
            m_reason.clear();
        }
        m_sinceData.start();
        m_tick.start();
        return AudioResult::Ok;
    }

    // Hands over whole samples only, appended after what the vector already holds. An odd trailing
    // byte stays queued for the next call. The failure code is returned on every call until the
    // next start() clears it.
    int take(std::vector<int16_t>& samples, std::string* reason) {
        const std::lock_guard lock(m_mutex);
        const size_t n = static_cast<size_t>(m_queue.size()) / sizeof(int16_t);
        const size_t at = samples.size();
        samples.resize(at + n);
        std::copy_n(m_queue.constData(), n * sizeof(int16_t),
                    reinterpret_cast<char*>(samples.data() + at));
        m_queue.remove(0, static_cast<qsizetype>(n * sizeof(int16_t)));
        if (reason) *reason = m_reason;
        return m_failure;
    }

    // The timer stops first, so empty() cannot read the device that the source deletes when it
    // stops.
    int stop() {
        if (!m_source) return AudioResult::InvalidHandle;
        m_tick.stop();
        m_source->stop();  // the source deletes the device it handed out
        m_io = nullptr;
        return AudioResult::Ok;
    }

    int close() {
        if (!m_source) return AudioResult::InvalidHandle;
        stop();
        m_source.reset();
        return AudioResult::Ok;
    }

private:
    // The first failure wins; later ones are dropped until start() clears it.
    void fail(int code, const char* reason) {
        const std::lock_guard lock(m_mutex);
        if (m_failure) return;
        m_failure = code;
        m_reason = reason;
    }

    void empty() {
        if (!m_source) return;
        // A stream that broke (a server killed or gone) stops the source, which deletes the device
        // it handed out: the device is read only while the source still records.
        if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState ||
            !m_io) {
            fail(AudioResult::Stopped, "the sound server ended the recording");
            return;
        }
        const QByteArray got = m_io->readAll();
        if (!got.isEmpty()) {
            m_sinceData.restart();
            const std::lock_guard lock(m_mutex);
            m_queue.append(got);
            if (m_queue.size() > m_keptBytes)
                m_queue.remove(0, (m_queue.size() - m_keptBytes) & ~qsizetype(1));
        }
        // This runs even when nothing arrived in this tick, so a source that delivers nothing for
        // 1.5 s fails even though it still reports that it records.
        if (m_sinceData.elapsed() > kSilentSourceMs)
            fail(AudioResult::Stopped,
                 "no sound arrives from the input device any more (the sound server hangs, or "
                 "the device was unplugged or suspended)");
    }

    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;  // the source's, gone when the source stops
    QElapsedTimer m_sinceData;
    qint64 m_keptBytes = 0;
    std::mutex m_mutex;
    QByteArray m_queue;
    int m_failure = AudioResult::Ok;
    std::string m_reason;
    QTimer m_tick{this};
};

// The recorder is created without a parent so that it can be moved to m_thread. Every call to it
// then runs there.
QtAudioInput::QtAudioInput() : m_recorder(new Recorder) {
    m_thread.setObjectName(QStringLiteral("calvento input"));
    m_recorder->moveToThread(&m_thread);
    m_thread.start(QThread::HighPriority);
}

// The source is closed on its own thread before that thread quits. The recorder is deleted only
// after wait() returns, when none of its code can still run.
QtAudioInput::~QtAudioInput() {
    onRecorder([](Recorder& r) {
        r.close();
        return AudioResult::Ok;
    });
    m_thread.quit();
    m_thread.wait();
    delete m_recorder;
}

// Runs the step on the recorder's thread and waits for its result. If the step never runs, the
// answer is Error. This must not be called from m_thread itself, since a blocking queued call to
// the thread that makes it deadlocks.
template <typename Step>
int QtAudioInput::onRecorder(Step step) {
    int result = AudioResult::Error;
    QMetaObject::invokeMethod(
        m_recorder, [&] { result = step(*m_recorder); }, Qt::BlockingQueuedConnection);
    return result;
}

int SystemAudioInputCount() {
    return static_cast<int>(QMediaDevices::audioInputs().size());
}

std::vector<AudioDeviceInfo> QtAudioInput::inputDevices() {
    return QtDeviceList(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput());
}

int QtAudioInput::open(const PcmFormat& format) {
    // An empty choice means the default input. A chosen id that is no longer listed yields a null
    // device, and so BadDeviceId.
    const QAudioDevice device = m_chosenDevice.empty()
                                    ? QMediaDevices::defaultAudioInput()
                                    : QtDeviceOfId(QMediaDevices::audioInputs(), m_chosenDevice);
    if (device.isNull()) return AudioResult::BadDeviceId;
    QAudioFormat qtFormat;
    qtFormat.setSampleRate(format.samplesPerSecond);
    qtFormat.setChannelCount(format.channels);
    qtFormat.setSampleFormat(format.bitsPerSample == 16 ? QAudioFormat::Int16
                                                        : QAudioFormat::Unknown);
    if (format.formatTag != 1 || format.channels != 1 || !qtFormat.isValid())
        return AudioResult::BadFormat;
    return onRecorder([&](Recorder& r) { return r.open(device, qtFormat); });
}

int QtAudioInput::start() {
    return onRecorder([](Recorder& r) { return r.start(); });
}

// Called directly rather than through onRecorder: the mutex alone guards the queue, so a take
// never waits on the recorder's thread.
int QtAudioInput::take(std::vector<int16_t>& samples, std::string* reason) {
    return m_recorder->take(samples, reason);
}

int QtAudioInput::stop() {
    return onRecorder([](Recorder& r) { return r.stop(); });
}

int QtAudioInput::close() {
    return onRecorder([](Recorder& r) { return r.close(); });
}

}  // namespace calvento
