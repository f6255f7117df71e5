// The music output on waveOut (winmm), present on every Windows and in Wine: a feeder thread
// keeps a ring of 16-bit buffers queued on the device and refills each one with the mix as the
// device hands it back.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>

#include "audio/music_output.h"

namespace {

constexpr int kBuffers = 4;          // queued on the device at once
constexpr int kBufferFrames = 512;   // frames per buffer (about 12 ms; 46 ms queued in all)
constexpr DWORD kWakeEveryMs = 100;  // the feeder looks at its buffers at least this often

struct WaveOutput {
    HWAVEOUT device = nullptr;
    HANDLE bufferDone = nullptr;  // set by the device whenever it hands a buffer back
    WAVEHDR headers[kBuffers] = {};
    int16_t samples[kBuffers][2 * kBufferFrames] = {};
    float mixed[2 * kBufferFrames] = {};
    MusicMixFunction mix = nullptr;
    std::thread feeder;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> mixedFrames{0};  // handed to the device since it opened
};

WaveOutput output;

// Mixes the next stretch into one buffer and queues it.
void Queue(int index) {
    output.mix(output.mixed, kBufferFrames);
    output.mixedFrames.fetch_add(kBufferFrames);
    int16_t* samples = output.samples[index];
    for (int i = 0; i < 2 * kBufferFrames; ++i) {
        const float v = std::clamp(output.mixed[i], -1.0f, 1.0f);
        samples[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    WAVEHDR* header = &output.headers[index];
    header->dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    waveOutWrite(output.device, header, sizeof(WAVEHDR));
}

void FeedLoop() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    while (!output.stop.load()) {
        WaitForSingleObject(output.bufferDone, kWakeEveryMs);
        if (output.stop.load()) break;
        for (int i = 0; i < kBuffers; ++i)
            if (output.headers[i].dwFlags & WHDR_DONE) Queue(i);
    }
}

void Release() {
    for (WAVEHDR& header : output.headers)
        if (header.dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(output.device, &header, sizeof(WAVEHDR));
    waveOutClose(output.device);
    CloseHandle(output.bufferDone);
    output.device = nullptr;
    output.bufferDone = nullptr;
    output.mix = nullptr;
}

}  // namespace

bool OpenMusicOutput(int mixRate, MusicMixFunction mix) {
    if (output.device || !mix || mixRate <= 0) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(mixRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    output.bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!output.bufferDone) return false;
    if (waveOutOpen(&output.device, WAVE_MAPPER, &format,
                    reinterpret_cast<DWORD_PTR>(output.bufferDone), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(output.bufferDone);
        output.bufferDone = nullptr;
        output.device = nullptr;
        return false;  // no sound card, or none that takes 16-bit stereo at this rate
    }
    output.mix = mix;
    output.mixedFrames.store(0);
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& header = output.headers[i];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(output.samples[i]);
        header.dwBufferLength = sizeof output.samples[i];
        if (waveOutPrepareHeader(output.device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            Release();
            return false;
        }
    }
    for (int i = 0; i < kBuffers; ++i) Queue(i);
    output.stop.store(false);
    try {
        output.feeder = std::thread(FeedLoop);
    } catch (const std::system_error&) {
        waveOutReset(output.device);
        Release();
        return false;
    }
    return true;
}

// The device counts the frames it has played (32 bits of them: a wrap is taken from the mixed
// count's low bits).
int MusicOutputUnheardFrames() {
    if (!output.device) return 0;
    MMTIME played{};
    played.wType = TIME_SAMPLES;
    if (waveOutGetPosition(output.device, &played, sizeof played) != MMSYSERR_NOERROR ||
        played.wType != TIME_SAMPLES)
        return 0;
    const uint64_t mixed = output.mixedFrames.load();
    const uint32_t unheard = static_cast<uint32_t>(mixed) - played.u.sample;
    return unheard <= kBuffers * kBufferFrames ? static_cast<int>(unheard) : 0;
}

void CloseMusicOutput() {
    if (!output.device) return;
    output.stop.store(true);
    SetEvent(output.bufferDone);
    if (output.feeder.joinable()) output.feeder.join();
    waveOutReset(output.device);  // hands every queued buffer back
    Release();
}
