// Texture loading: JPEG files become OpenGL textures in engine texture slots.
#pragma once
#include <cstdint>

struct EngineState;

// Decodes the file and uploads it into the slot's texture (bound on return); on failure shows
// the loader's message and ends the program.
void LoadTextureFile(EngineState* engine, const char* fileName, int32_t slot);
// The film-scratch image into slot 90000, linearly filtered.
void LoadFilmScratchTexture(EngineState* engine);
