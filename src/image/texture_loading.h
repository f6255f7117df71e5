// Texture loading: JPEG files become OpenGL textures in engine texture slots.
#pragma once
#include <cstdint>

struct EngineState;

// Decodes the file and uploads it into the slot's texture (bound on return); on failure shows
// the loader's message and ends the program.
void LoadTextureFile(EngineState* engine, const char* fileName, int32_t slot);
// The film-scratch image into slot 90000, linearly filtered.
void LoadFilmScratchTexture(EngineState* engine);
constexpr const char* kFilmScratchFile = "textures/superfilm3.jpg";

// --- decoding ahead (while the show waits for a person, before it has a window)
// Starts decoding the files on a worker thread, which never touches GL; LoadTextureFile then
// takes a file's pixels from there (waiting for them if need be) instead of decoding it again.
// A file that fails is told by LoadTextureFile, as without decoding ahead. Call once, before
// the first LoadTextureFile.
void DecodeTexturesAhead(const char* const* fileNames, int count);
void ForgetTexturesDecodedAhead();  // waits for the worker and frees the pixels
