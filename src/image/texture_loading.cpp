// Texture loading: a JPEG file decoded into packed RGB (bottom row first) and uploaded as one
// OpenGL texture into an engine slot. A file that cannot be read ends the program with a box.
#include "image/texture_loading.h"

#include <GL/gl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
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

// "error -225: only greyscale and ...": the decoder's failure as the person is told it. When
// the data ended before it, the code tells what the filler looked like, so a line says so.
std::string DecoderFailure(const JpegDecoder& decoder) {
    const int code = decoder.ErrorCode();
    return "error " + std::to_string(code) + ": " + JpegFailureReason(code) +
           (decoder.DataEndedEarly() ? "\nthe data ended early; the file is cut short" : "");
}

// The file's pixels as RGB rows, bottom row first; grey pictures are spread to R = G = B.
// A failure says why in *why.
LoadResult DecodeFile(const char* fileName, std::vector<uint8_t>* rgb, int* width, int* height,
                      std::string* why) {
    JpegFileSource source;
    if (!source.Open(fileName)) {
        *why = std::strerror(errno);
        return LoadResult::CannotOpen;
    }
    JpegDecoder decoder(&source, true);
    if (decoder.ErrorCode() != 0) {
        *why = DecoderFailure(decoder);
        return LoadResult::NotDecodable;
    }
    *width = decoder.Width();
    *height = decoder.Height();
    if (decoder.Begin() != 0) {
        *why = DecoderFailure(decoder);
        return LoadResult::NotDecodable;
    }
    const size_t rowBytes = size_t(*width) * 3;
    try {
        rgb->assign(rowBytes * *height, 0);
    } catch (const std::bad_alloc&) {
        *why = "not enough memory for a picture of " + std::to_string(*width) + " x " +
               std::to_string(*height) + " pixels";
        return LoadResult::NotDecodable;
    }
    const bool grey = decoder.BytesPerPixel() == 1;
    for (int i = 0; i < *height; ++i) {
        uint8_t* line = nullptr;
        uint32_t length = 0;
        if (decoder.DecodeLine(&line, &length) != 0) {
            *why = DecoderFailure(decoder);
            return LoadResult::NotDecodable;
        }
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

// A file decoded ahead: what DecodeFile gave, kept until the textures are made.
struct DecodedFile {
    std::string name;
    LoadResult result = LoadResult::NotDecodable;
    std::string why;           // the reason, when it was not decoded
    std::vector<uint8_t> rgb;  // bottom row first
    int width = 0, height = 0;
    bool done = false;  // written by the worker under `lock`, then read-only
};

// The files being decoded ahead and the worker decoding them, in the order given.
struct DecodingAhead {
    std::vector<DecodedFile> files;
    std::thread worker;
    std::mutex lock;
    std::condition_variable fileDone;
    void Wait() {
        if (worker.joinable()) worker.join();
    }
    // The program may end while the worker runs (a box answered "exit"): it finishes first.
    ~DecodingAhead() { Wait(); }
} ahead;

void DecodeAhead() {
    for (DecodedFile& file : ahead.files) {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        std::string why;
        const LoadResult result = DecodeFile(file.name.c_str(), &rgb, &width, &height, &why);
        std::lock_guard<std::mutex> hold(ahead.lock);
        file.result = result;
        file.why.swap(why);
        file.rgb.swap(rgb);
        file.width = width;
        file.height = height;
        file.done = true;
        ahead.fileDone.notify_all();
    }
}

// The file's decoding ahead, waited for; null when it was not decoded ahead.
const DecodedFile* DecodedAhead(const char* fileName) {
    for (DecodedFile& file : ahead.files) {
        if (file.name != fileName) continue;
        std::unique_lock<std::mutex> hold(ahead.lock);
        ahead.fileDone.wait(hold, [&file] { return file.done; });
        return &file;
    }
    return nullptr;
}

[[noreturn]] void EndWithMessage(const char* fileName, const char* caption,
                                 const std::string& why) {
    // The file's name, then why it could not be used; when no folder held the media, also where
    // they were looked for.
    const std::string text = fileName + ("\n" + why) + MediaNotFoundNote();
    platform::ShowMessageBox(text.c_str(), caption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Information);
    platform::ExitProcess(1);
}

}  // namespace

void LoadTextureFile(EngineState* engine, const char* fileName, int32_t slot) {
    if (engine->textureLoadHook) engine->textureLoadHook(0.1);
    std::vector<uint8_t> decodedHere;
    const uint8_t* rgb = nullptr;
    int width = 0, height = 0;
    LoadResult result = LoadResult::NotDecodable;
    std::string why;
    if (const DecodedFile* file = DecodedAhead(fileName)) {
        result = file->result;
        why = file->why;
        rgb = file->rgb.data();
        width = file->width;
        height = file->height;
    } else {
        result = DecodeFile(fileName, &decodedHere, &width, &height, &why);
        rgb = decodedHere.data();
    }
    switch (result) {
        case LoadResult::CannotOpen:
            EndWithMessage(fileName, "Jpg", why);
        case LoadResult::NotDecodable:
            EndWithMessage(fileName, "Jpg !", why);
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
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPopClientAttrib();
}

void LoadFilmScratchTexture(EngineState* engine) {
    LoadTextureFile(engine, kFilmScratchFile, kFilmScratchSlot);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9729.0f);  // GL_LINEAR
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.0f);
}

void DecodeTexturesAhead(const char* const* fileNames, int count) {
    if (ahead.worker.joinable() || count <= 0) return;
    ahead.files.clear();
    ahead.files.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ahead.files[static_cast<size_t>(i)].name = fileNames[i];
    try {
        ahead.worker = std::thread(DecodeAhead);
    } catch (const std::system_error&) {
        // No thread to spare (or none at all): each file is decoded when its texture is made.
        ahead.files.clear();
    }
}

void ForgetTexturesDecodedAhead() {
    ahead.Wait();
    ahead.files.clear();
    ahead.files.shrink_to_fit();
}
