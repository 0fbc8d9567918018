// The waveform-audio backend of the audio input seam. See winmm_audio_input.h.
#include "audio/winmm_audio_input.h"

#include "audio/winmm_devices.h"

#include <chrono>

#include "audio/system_audio_output.h"

namespace calvento {

namespace {

constexpr int kBuffers = 40;
constexpr int kBufferMs = 50;
// Forty buffers of 50 ms hold two seconds, so this silence limit of a second and a half is reached
// while buffers are still queued and free for the device to fill.
constexpr auto kSilentDevice = std::chrono::milliseconds(1500);

// The position of a device in this list is its waveIn device number; open relies on that when it
// turns a chosen id back into the number for waveInOpen.
std::vector<AudioDeviceInfo> inputDevicesInSystemOrder() {
    return WinmmDevicesInSystemOrder(
        waveInGetNumDevs(),
        [](UINT i) {
            WAVEINCAPSW caps{};
            return waveInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR
                       ? Utf8OfWide(caps.szPname)
                       : std::string();
        },
        "Input device ");
}

}  // namespace

struct WinmmAudioInput::Device {
    HWAVEIN handle = nullptr;
    std::vector<int16_t> memory;
    WAVEHDR headers[kBuffers]{};
    // Headers are always prepared in order from index 0, so releaseAll unprepares exactly
    // headers[0] to headers[prepared - 1].
    int prepared = 0;  // headers prepared, from the first
    int next = 0;      // the header the device fills next
    bool started = false;
    // Set by start and by every buffer take hands over; take measures the silence limit from it.
    std::chrono::steady_clock::time_point lastFilled{};

    // The engine sets WHDR_DONE from its own thread, so the flag is read through a volatile
    // reference on every call.
    bool filled(int i) const {
        return (static_cast<const volatile DWORD&>(headers[i].dwFlags) & WHDR_DONE) != 0;
    }
    // Gives every buffer back: the device stops, returns what it holds (marked done) and lets
    // go of the headers. The audio engine fills buffers from a thread of its own, so the memory
    // may go only once each header is done and unprepared; a header still held after a second
    // keeps the memory (the device is then left open rather than written into freed memory).
    bool releaseAll() {
        waveInStop(handle);
        waveInReset(handle);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool released = true;
        for (int i = 0; i < prepared; ++i) {
            while (true) {
                const MMRESULT r = waveInUnprepareHeader(handle, &headers[i], sizeof headers[i]);
                if (r == MMSYSERR_NOERROR) break;
                if (r != WAVERR_STILLPLAYING || std::chrono::steady_clock::now() > until) {
                    released = false;
                    break;
                }
                Sleep(5);
            }
        }
        // The count is cleared only when every header has let go, so a failed release can be tried
        // again over the same headers.
        if (released) prepared = 0;
        return released;
    }
};

int SystemAudioInputCount() {
    return static_cast<int>(waveInGetNumDevs());
}

WinmmAudioInput::WinmmAudioInput() = default;

WinmmAudioInput::~WinmmAudioInput() {
    if (m_device) close();
}

std::vector<AudioDeviceInfo> WinmmAudioInput::inputDevices() {
    std::vector<AudioDeviceInfo> devices = inputDevicesInSystemOrder();
    WinmmDefaultFirst(devices, [](UINT message, DWORD_PTR a, DWORD_PTR b) {
        return waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(WAVE_MAPPER)), message,
                             a, b);
    });
    return devices;
}

int WinmmAudioInput::open(const PcmFormat& format) {
    if (m_device) return MMSYSERR_ALLOCATED;
    UINT deviceId = WAVE_MAPPER;
    if (!m_chosenDevice.empty()) {
        const std::vector<AudioDeviceInfo> devices = inputDevicesInSystemOrder();
        // A marker for "not found" that differs from WAVE_MAPPER. A chosen id missing from the
        // list fails with MMSYSERR_BADDEVICEID and never falls back to the default.
        deviceId = static_cast<UINT>(-2);
        for (UINT i = 0; i < devices.size(); ++i)
            if (devices[i].id == m_chosenDevice) deviceId = i;
        if (deviceId == static_cast<UINT>(-2)) return MMSYSERR_BADDEVICEID;
    }
    WAVEFORMATEX wave{};
    wave.wFormatTag = static_cast<WORD>(format.formatTag);
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.samplesPerSecond);
    wave.nAvgBytesPerSec = static_cast<DWORD>(format.averageBytesPerSecond);
    wave.nBlockAlign = static_cast<WORD>(format.blockAlign);
    wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    wave.cbSize = static_cast<WORD>(format.extraSize);
    auto device = std::make_unique<Device>();
    // With CALLBACK_NULL the device sends no notifications; take polls each header's done flag
    // instead.
    const MMRESULT result = waveInOpen(&device->handle, deviceId, &wave, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) return static_cast<int>(result);
    // For example, 8000 Hz mono gives 8000 * 1 * 50 / 1000 = 400 samples (800 bytes) per buffer,
    // and 16000 samples for the whole ring.
    const size_t perBuffer =
        static_cast<size_t>(format.samplesPerSecond) * format.channels * kBufferMs / 1000;
    device->memory.assign(perBuffer * kBuffers, 0);
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = device->headers[i];
        h.lpData = reinterpret_cast<LPSTR>(device->memory.data() + perBuffer * i);
        h.dwBufferLength = static_cast<DWORD>(perBuffer * sizeof(int16_t));
        const MMRESULT prepared = waveInPrepareHeader(device->handle, &h, sizeof h);
        // The device is closed only when every header already prepared has been unprepared, and
        // the Device object is let go without being freed in both cases.
        if (prepared != MMSYSERR_NOERROR) {
            if (device->releaseAll()) waveInClose(device->handle);
            device.release();  // its memory stays with a device that would not let go
            return static_cast<int>(prepared);
        }
        ++device->prepared;
    }
    m_device = std::move(device);
    return AudioResult::Ok;
}

int WinmmAudioInput::start() {
    if (!m_device) return MMSYSERR_INVALHANDLE;
    Device& d = *m_device;
    for (int i = 0; i < kBuffers; ++i) {
        // Clearing the done flag and byte count before queueing keeps a flag left over from an
        // earlier run from being read as a filled buffer.
        d.headers[i].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        d.headers[i].dwBytesRecorded = 0;
        const MMRESULT added = waveInAddBuffer(d.handle, &d.headers[i], sizeof d.headers[i]);
        if (added != MMSYSERR_NOERROR) return static_cast<int>(added);
    }
    // The device fills buffers in the order they were added, so reading starts again at header 0.
    d.next = 0;
    const MMRESULT result = waveInStart(d.handle);
    if (result != MMSYSERR_NOERROR) return static_cast<int>(result);
    d.started = true;
    d.lastFilled = std::chrono::steady_clock::now();
    return AudioResult::Ok;
}

int WinmmAudioInput::take(std::vector<int16_t>& samples, std::string* reason) {
    if (!m_device || !m_device->started) return MMSYSERR_INVALHANDLE;
    Device& d = *m_device;
    const auto now = std::chrono::steady_clock::now();
    int handed = 0;
    // Buffers are handed over in ring order and the loop stops at the first one not yet filled.
    // The cap of kBuffers allows at most one pass round the ring per call.
    while (handed < kBuffers && d.filled(d.next)) {
        WAVEHDR& h = d.headers[d.next];
        const auto* data = reinterpret_cast<const int16_t*>(h.lpData);
        // dwBytesRecorded can be shorter than the buffer, so only the recorded samples are
        // appended.
        samples.insert(samples.end(), data, data + h.dwBytesRecorded / sizeof(int16_t));
        h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        h.dwBytesRecorded = 0;
        const MMRESULT added = waveInAddBuffer(d.handle, &h, sizeof h);
        if (added != MMSYSERR_NOERROR) {
            if (reason) *reason = "the input device took no further buffer";
            return static_cast<int>(added);
        }
        d.next = (d.next + 1) % kBuffers;
        // Every buffer in one call gets the same timestamp, taken when the call began.
        d.lastFilled = now;
        ++handed;
    }
    if (now - d.lastFilled > kSilentDevice) {
        if (reason)
            *reason =
                "no sound arrives from the input device any more (it was unplugged, or "
                "the audio service stopped)";
        return AudioResult::Stopped;
    }
    return AudioResult::Ok;
}

int WinmmAudioInput::stop() {
    if (!m_device) return MMSYSERR_INVALHANDLE;
    // Clearing started makes take refuse until start runs again. waveInReset hands back the queued
    // buffers marked done, and start clears those flags before re-adding them. Only waveInReset's
    // result is returned.
    m_device->started = false;
    waveInStop(m_device->handle);
    return static_cast<int>(waveInReset(m_device->handle));
}

int WinmmAudioInput::close() {
    if (!m_device) return MMSYSERR_INVALHANDLE;
    m_device->started = false;
    if (!m_device->releaseAll()) {
        m_device.release();  // still held by the engine: its memory must stay
        return WAVERR_STILLPLAYING;
    }
    MMRESULT result = waveInClose(m_device->handle);
    // waveInClose is retried every 10 ms, up to 100 times (about a second), while it still answers
    // WAVERR_STILLPLAYING.
    for (int i = 0; i < 100 && result == WAVERR_STILLPLAYING; ++i) {
        Sleep(10);
        result = waveInClose(m_device->handle);
    }
    if (result != MMSYSERR_NOERROR) {
        // Any other failure keeps the buffer memory alive for a device that has not closed.
        m_device.release();
        return static_cast<int>(result);
    }
    m_device.reset();
    return AudioResult::Ok;
}

}  // namespace calvento
