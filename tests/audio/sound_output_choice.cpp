/*
 * Each call overwrites SDL's driver choice for the whole process.
 */
#include <cstdlib>

#include "sound_output_choice.h"

void UseAnySoundOutput() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}
bool UseSoundDevice() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}
bool UseNoSoundDevice() {
    // Matches no SDL driver, so audio initialisation fails.
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    return true;
}
