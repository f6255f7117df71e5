// Texture loading: a JPEG file decoded into packed RGB (bottom row first) and uploaded as one
// OpenGL texture into an engine slot. A file that cannot be read ends the program with a box.
#include "image/texture_loading.h"

#include <GL/gl.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "render/engine_state.h"

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {

enum class LoadResult { Decoded, CannotOpen, NotDecodable };

// The file's pixels as RGB rows, bottom row first; grey pictures are spread to R = G = B.
LoadResult DecodeFile(const char* fileName, std::vector<uint8_t>* rgb, int* width, int* height) {
    JpegFileSource source;
    if (!source.Open(fileName)) return LoadResult::CannotOpen;
    JpegDecoder decoder(&source, true);
    if (decoder.ErrorCode() != 0) return LoadResult::NotDecodable;
    *width = decoder.Width();
    *height = decoder.Height();
    if (decoder.Begin() != 0) return LoadResult::NotDecodable;
    const size_t rowBytes = size_t(*width) * 3;
    try {
        rgb->assign(rowBytes * *height, 0);
    } catch (const std::bad_alloc&) {
        return LoadResult::NotDecodable;
    }
    const bool grey = decoder.BytesPerPixel() == 1;
    for (int i = 0; i < *height; ++i) {
        uint8_t* line = nullptr;
        uint32_t length = 0;
        if (decoder.DecodeLine(&line, &length) != 0) return LoadResult::NotDecodable;
        uint8_t* row = rgb->data() + rowBytes * (*height - 1 - i);
        for (int x = 0; x < *width; ++x) {
            const uint8_t* pixel = grey ? line + x : line + 4 * x;
            row[3 * x] = pixel[0];
            row[3 * x + 1] = pixel[grey ? 0 : 1];
            row[3 * x + 2] = pixel[grey ? 0 : 2];
        }
    }
    return LoadResult::Decoded;
}

[[noreturn]] void EndWithMessage(const char* fileName, const char* caption) {
    // When no folder held the media, the box also says where they were looked for.
    const std::string text = fileName + MediaNotFoundNote();
    platform::ShowMessageBox(text.c_str(), caption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Information);
    platform::ExitProcess(1);
}

}  // namespace

void LoadTextureFile(EngineState* engine, const char* fileName, int32_t slot) {
    if (engine->textureLoadHook) engine->textureLoadHook(0.1);
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    switch (DecodeFile(fileName, &rgb, &width, &height)) {
        case LoadResult::CannotOpen:
            EndWithMessage(fileName, "Jpg");
        case LoadResult::NotDecodable:
            EndWithMessage(fileName, "Jpg !");
        case LoadResult::Decoded:
            break;
    }

    engine->textureSlotBase = 0;
    uint32_t& name = engine->ResolveSlot(slot);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (engine->mipmapTextures) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    // Rows are packed without padding, whatever the width.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
}

void LoadFilmScratchTexture(EngineState* engine) {
    LoadTextureFile(engine, "textures/superfilm3.jpg", kFilmScratchSlot);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9729.0f);  // GL_LINEAR
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.0f);
}
