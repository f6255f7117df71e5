// Music start-up: the track, its player and the spectrum, with the start-up failures.
#pragma once

constexpr const char* kMusicFile = "music/Lumenfair05.ogg";

void StartMusic();  // initialises output, loads and plays the track; ends the process on failure
