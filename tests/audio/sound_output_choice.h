// Which sound output the music player tests get. SDL picks its driver from the environment, so
// on Linux a test can ask for a device (SDL's dummy driver) or for none; on Windows waveOut takes
// the machine's device, and the test script says in LF_TEST_SOUND ("device" or "none") what the
// machine has.
#pragma once

void UseAnySoundOutput();  // before each test: a device where one can be had
bool UseSoundDevice();     // false when this machine cannot give the player a device
bool UseNoSoundDevice();   // false when this machine cannot take the device away
