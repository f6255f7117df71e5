// The music output on SDL audio: SDL's callback pulls the mix.
#include <SDL.h>
#include <dlfcn.h>

#include "audio/music_output.h"

namespace {
constexpr int kDeviceBuffer = 512;  // frames per device callback (about 12 ms)

SDL_AudioDeviceID device = 0;
MusicMixFunction deviceMix = nullptr;

void DeviceCallback(void*, Uint8* stream, int bytes) {
    deviceMix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

extern "C" void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own errors (eight lines when there is no sound card) while SDL probes it. SDL
// loads the library at run time; the same copy, loaded here first, takes a handler that drops
// them. The handle is kept open for the process, so the handler stays with the library.
void SilenceAlsaErrors() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // no ALSA: nothing to silence
    using SetHandler = int (*)(decltype(&DropAlsaError));
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(DropAlsaError);
}
}  // namespace

bool OpenMusicOutput(int mixRate, MusicMixFunction mix) {
    if (device != 0 || !mix) return false;
    SilenceAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    deviceMix = mix;
    SDL_AudioSpec want{};
    want.freq = mixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceBuffer;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if the card differs
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void CloseMusicOutput() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);  // waits for a running callback
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL says nothing of the device's latency, and its callback takes one buffer (about 12 ms) at a
// time as the device plays: measured from the recorded output, what the mix has reached is what
// is heard to within that buffer, so nothing is taken off.
int MusicOutputUnheardFrames() {
    return 0;
}
