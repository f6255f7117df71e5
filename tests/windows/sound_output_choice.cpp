/*
 * Answers whether a sound device may be used, or must be absent, from one environment variable, so
 * exactly one holds.
 */
#include <cstdlib>
#include <cstring>

#include "audio/sound_output_choice.h"

namespace {
bool MachineHasSoundDevice() {
    const char* sound = std::getenv("LF_TEST_SOUND");
    return sound && std::strcmp(sound, "device") == 0;
}
}  // namespace

void UseAnySoundOutput() {}
bool UseSoundDevice() {
    return MachineHasSoundDevice();
}
bool UseNoSoundDevice() {
    return !MachineHasSoundDevice();
}
