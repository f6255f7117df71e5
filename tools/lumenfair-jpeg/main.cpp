// lumenfair-jpeg [--accurate] IN.jpg OUT: decodes with the engine's JPEG decoder and writes a
// binary PPM (colour) or PGM (greyscale), each line as soon as it is decoded. Exit 1 on a
// decoding failure (the reason follows the code; no output file is left), 2 on usage or I/O.
// Data that ends before the picture does is no failure: the whole picture is written, exit 0,
// and a warning on stderr says that its lower part was made up from missing data.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "image/jpeg_decoder.h"

namespace {

constexpr size_t kOutputBuffer = 1 << 20;

int DecodingFailed(const char* inPath, int code) {
    std::fprintf(stderr, "%s: error %d: %s\n", inPath, code, JpegFailureReason(code));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool accurate = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--accurate") == 0) {
        accurate = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: lumenfair-jpeg [--accurate] IN.jpg OUT\n");
        return 2;
    }
    const char* inPath = argv[arg];
    const char* outPath = argv[arg + 1];
    JpegFileSource source;
    if (!source.Open(inPath)) {
        std::fprintf(stderr, "%s: cannot open\n", inPath);
        return 2;
    }
    JpegDecoder decoder(&source, !accurate);
    // The output is only created once the frame and its first scan have been read, so a file
    // that is no JPEG at all leaves an existing OUT alone.
    if (decoder.ErrorCode() != 0 || decoder.Begin() != 0)
        return DecodingFailed(inPath, decoder.ErrorCode());
    const int width = decoder.Width(), height = decoder.Height();
    const bool grey = decoder.BytesPerPixel() == 1;
    const size_t rowBytes = size_t(width) * (grey ? 1 : 3);

    std::FILE* file = std::fopen(outPath, "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write\n", outPath);
        return 2;
    }
    std::vector<char> fileBuffer(kOutputBuffer);
    std::setvbuf(file, fileBuffer.data(), _IOFBF, fileBuffer.size());
    std::vector<uint8_t> row(rowBytes);
    bool written = std::fprintf(file, "P%d\n%d %d\n255\n", grey ? 5 : 6, width, height) > 0;
    int failure = 0;
    for (int y = 0; y < height && written; ++y) {
        uint8_t* line = nullptr;
        uint32_t length = 0;
        if (decoder.DecodeLine(&line, &length) != 0) {
            failure = decoder.ErrorCode();
            break;
        }
        const uint8_t* out = line;
        if (!grey) {  // R, G, B, 0 to R, G, B
            uint8_t* rgb = row.data();
            for (int x = 0; x < width; ++x, rgb += 3, line += 4) {
                rgb[0] = line[0];
                rgb[1] = line[1];
                rgb[2] = line[2];
            }
            out = row.data();
        }
        written = std::fwrite(out, 1, rowBytes, file) == rowBytes;
    }
    written = std::fclose(file) == 0 && written;
    if (failure || !written) {
        // Half a picture is removed; a device or pipe given as OUT is left alone.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(outPath, ignored)) std::remove(outPath);
        if (failure) return DecodingFailed(inPath, failure);
        std::fprintf(stderr, "%s: cannot write\n", outPath);
        return 2;
    }
    if (decoder.DataEndedEarly())
        std::fprintf(stderr,
                     "%s: warning: the data ended early; the rest of the picture is filler\n",
                     inPath);
    return 0;
}
