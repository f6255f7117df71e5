// Music output: the sound device the music player mixes into, one implementation per platform
// layer in its own folder: sdl/ (SDL audio), win32/ (waveOut), web/ (WebAudio).
#pragma once

// Fills `frames` interleaved stereo float frames; the output calls it on its own thread.
using MusicMixFunction = void (*)(float* interleaved, int frames);

// --- lifetime
bool OpenMusicOutput(int mixRate, MusicMixFunction mix);  // false when no device opens
void CloseMusicOutput();  // returns once `mix` is no longer running and will not be called again

// --- per frame
// Frames taken from the mix and not yet heard (queued ahead, or in the device's latency): the
// player's position is what has been mixed less these, the position being heard.
int MusicOutputUnheardFrames();
