// The music output in a web page: OpenAL on WebAudio, fed from a timer of the page. Until the
// browser lets the page's audio run (it waits for a click or a key), the mix is produced and
// dropped at the pace of the real clock, so the music position and the show go on in silence
// and the sound joins in where the track is when it is allowed. While the page is hidden the
// music pauses, as the show's frames do, and its clock leaves that stretch out.
#include "audio/music_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>

#include "platform/web/page_visibility.h"

namespace {

constexpr int kBufferFrames = 1024;  // frames per queued buffer (about 23 ms)
constexpr int kLeastQueued = 6;      // buffers kept ahead of the speakers (about 140 ms)...
constexpr int kQueuedBuffers = 48;   // ...or, when the page's timer comes late (slow frames hold
                                     // it up), twice its delay, up to about 1.1 s
constexpr int kPumpMs = 10;          // the timer's period

// The stream and its clock; every time here is the page's clock less its hidden stretches.
struct WebOutput {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kQueuedBuffers] = {};
    ALuint idle[kQueuedBuffers] = {};  // buffers not queued, ready for the next mix
    int idleCount = 0;
    MusicMixFunction mix = nullptr;
    int rate = 44100;
    long timer = 0;
    double lastPumpMs = 0;         // page clock at the previous silent step
    double dueFrames = 0;          // frames the silent clock owes the mix
    double lastRunningPumpMs = 0;  // page clock at the previous pump with the audio running
    double queuedUntilMs = 0;      // page clock at which the queued sound runs out
    float scratch[2 * kBufferFrames];
    int16_t samples[2 * kBufferFrames];
};

WebOutput out;

bool AudioRuns() {
    return EM_ASM_INT({
               var ctx = (typeof AL != 'undefined') && AL.currentCtx;
               return ctx && ctx.audioCtx && ctx.audioCtx.state == 'running' ? 1 : 0;
           }) != 0;
}

void QueueOne() {
    out.mix(out.scratch, kBufferFrames);
    for (int i = 0; i < 2 * kBufferFrames; ++i) {
        const float v = std::clamp(out.scratch[i], -1.0f, 1.0f);
        out.samples[i] = static_cast<int16_t>(v * 32767.0f);
    }
    const ALuint buffer = out.idle[--out.idleCount];
    out.queuedUntilMs = std::max(out.queuedUntilMs, platform::VisiblePageMilliseconds()) +
                        1000.0 * kBufferFrames / out.rate;
    alBufferData(buffer, AL_FORMAT_STEREO16, out.samples, sizeof out.samples, out.rate);
    alSourceQueueBuffers(out.source, 1, &buffer);
}

// Mixes the whole frames of `frames` that nobody hears, so that the music position moves on by
// them; returns the fraction of a frame left over.
double MixAndDrop(double frames) {
    while (frames >= 1.0) {
        const int n = static_cast<int>(std::min<double>(frames, kBufferFrames));
        out.mix(out.scratch, n);
        frames -= n;
    }
    return frames;
}

// Hidden: what is queued waits in the paused source and plays on when the page is back.
void PauseWhileHidden() {
    ALint state = 0;
    alGetSourcei(out.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(out.source);
}

void OnPageVisibility(bool hidden) {
    if (hidden) PauseWhileHidden();
}

void Pump(void*) {
    if (platform::PageHidden()) {
        PauseWhileHidden();
        return;
    }
    const double now = platform::VisiblePageMilliseconds();
    if (!AudioRuns()) {
        // Silent: the position follows the page clock.
        out.lastRunningPumpMs = 0;
        out.queuedUntilMs = 0;
        out.dueFrames += (now - out.lastPumpMs) / 1000.0 * out.rate;
        out.lastPumpMs = now;
        out.dueFrames = MixAndDrop(out.dueFrames);
        return;
    }
    out.lastPumpMs = now;
    out.dueFrames = 0;
    const double delayMs = out.lastRunningPumpMs > 0 ? now - out.lastRunningPumpMs : 0;
    out.lastRunningPumpMs = now;
    const double bufferMs = 1000.0 * kBufferFrames / out.rate;
    const int wanted =
        std::clamp(static_cast<int>(2.0 * delayMs / bufferMs) + 1, kLeastQueued, kQueuedBuffers);
    ALint processed = 0;
    alGetSourcei(out.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && out.idleCount < kQueuedBuffers) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(out.source, 1, &buffer);
        out.idle[out.idleCount++] = buffer;
    }
    // Frames so slow that the queue ran dry: the stretch nobody heard is mixed and dropped, so
    // the music position keeps to the real clock as it does in silence. That stretch is then
    // paid: the next pump counts only from here, even when no buffer could be queued now.
    if (out.queuedUntilMs > 0 && out.queuedUntilMs < now) {
        MixAndDrop((now - out.queuedUntilMs) / 1000.0 * out.rate);
        out.queuedUntilMs = now;
    }
    while (out.idleCount > 0 && kQueuedBuffers - out.idleCount < wanted) QueueOne();
    ALint state = 0;
    alGetSourcei(out.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(out.source);  // first start, or after running dry
}

}  // namespace

bool OpenMusicOutput(int mixRate, MusicMixFunction mix) {
    if (out.mix || !mix || mixRate <= 0) return false;
    out.device = alcOpenDevice(nullptr);
    if (!out.device) return false;
    const ALCint attributes[] = {ALC_FREQUENCY, mixRate, 0};
    out.context = alcCreateContext(out.device, attributes);
    if (!out.context || !alcMakeContextCurrent(out.context)) {
        if (out.context) alcDestroyContext(out.context);
        alcCloseDevice(out.device);
        out.context = nullptr, out.device = nullptr;
        return false;
    }
    alGenSources(1, &out.source);
    alGenBuffers(kQueuedBuffers, out.buffers);
    for (int i = 0; i < kQueuedBuffers; ++i) out.idle[i] = out.buffers[i];
    out.idleCount = kQueuedBuffers;
    out.mix = mix;
    out.rate = mixRate;
    out.lastPumpMs = platform::VisiblePageMilliseconds();
    out.dueFrames = 0;
    platform::SetPageVisibilityHandler(OnPageVisibility);
    out.timer = emscripten_set_interval(Pump, kPumpMs, nullptr);
    return true;
}

void CloseMusicOutput() {
    if (!out.mix) return;
    emscripten_clear_interval(out.timer);  // one thread: no mix runs while this does
    platform::SetPageVisibilityHandler(nullptr);
    alSourceStop(out.source);
    alSourcei(out.source, AL_BUFFER, 0);
    alDeleteSources(1, &out.source);
    alDeleteBuffers(kQueuedBuffers, out.buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(out.context);
    alcCloseDevice(out.device);
    out = WebOutput{};
}
