// Music player: plays the one music track through the platform's sound output and reports what
// the show needs (play position, playback rate, spectrum of the output, volume, seek). Mixing
// runs on the output's thread; everything here is called from the frame thread and is safe
// against it.
#pragma once
#include <cstdint>

constexpr int kMusicRate = 44100;  // mixing and playback rate in Hz

// --- lifetime
bool MusicInit(int mixRate);       // opens output at mixRate; falls back to a silent clock-driven
                                   // output; false only when even that fails
bool MusicLoad(const char* path);  // opens the Ogg Vorbis track, whose decoding goes on in the
                                   // background or in pieces; false if unreadable
void MusicPlay();                  // starts the track from its current position
void MusicClose();                 // stops output and releases the track
const char* MusicLoadFailure();    // why the last MusicLoad failed, in a few words
// Seconds into the track where the data of a file cut short stop (its last pages are missing or
// broken, and the decoder ends it there); -1 for a track that is whole.
double MusicCutShortAt();

// --- per frame
uint32_t MusicPosition();  // play position in samples (frames): the one being heard, the output's
                           // queue and latency taken off; counts on in silence past the end
int MusicFrequency();      // playback rate in Hz of the playing track
const float* MusicSpectrum();  // 512 magnitudes of the last 1024 output samples, after volume
// Spectrum: mono mix, Hann window, FFT magnitudes x 4/1024 (a full-scale sine on a bin reads 1).

// --- occasionally
void MusicSetVolume(int volume);         // 0 (silent) to 255 (full)
void MusicSetPosition(uint32_t sample);  // seek to a sample position
bool MusicIsSilentOutput();  // true when no audio device could be opened (or driven manually)

// --- manual drive (capture): no device; position and spectrum follow the caller's clock
// Called before MusicInit, or after it to close the output opened; the position then moves only
// by MusicSetPosition.
void MusicDriveManually(bool manual);
uint32_t MusicTrackLength();  // samples in the track (waits for the decoder to finish)
// Writes `count` stereo frames from `start` as interleaved floats with the current volume applied;
// frames past the end of the track are silence.
void MusicRenderPcm(uint32_t start, uint32_t count, float* interleaved);

// --- decoding
// In pieces: no decoder thread; the track is decoded a step ahead of the play position each
// frame (MusicDecodeAhead), and up to any later position as soon as something reads there (the
// mix, a seek, the manual drive, the track's length). What is heard and seen is the same either
// way. A build without threads always decodes in pieces; elsewhere call before MusicLoad.
void MusicDecodeInPieces(bool pieces);
void MusicDecodeAhead();  // once a frame; decoding with a thread, nothing
struct MusicDecoding {
    uint32_t decodedFrames = 0;  // frames of the track decoded so far
    bool finished = false;       // the whole track is decoded
    // Decoding in pieces: the longest it held a reader's thread (steps less than a millisecond
    // apart taken together), the time all of it took, in milliseconds, and in how many steps.
    double longestStretchMs = 0;
    double totalMs = 0;
    uint32_t steps = 0;
};
MusicDecoding MusicDecodingSoFar();  // of the track loaded
