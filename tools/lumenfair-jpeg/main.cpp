// lumenfair-jpeg [--accurate] IN.jpg OUT: decodes with the engine's JPEG decoder and writes a
// binary PPM (colour) or PGM (greyscale). Exit 1 on a decoding failure, 2 on usage or I/O.
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/jpeg_decoder.h"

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
    auto failed = [&]() {
        std::fprintf(stderr, "%s: error %d\n", inPath, decoder.ErrorCode());
        return 1;
    };
    if (decoder.ErrorCode() != 0 || decoder.Begin() != 0) return failed();
    int width = decoder.Width(), height = decoder.Height();
    bool grey = decoder.BytesPerPixel() == 1;
    int channels = grey ? 1 : 3;
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = nullptr;
        uint32_t length = 0;
        if (decoder.DecodeLine(&line, &length) != 0) return failed();
        uint8_t* out = pixels.data() + size_t(y) * width * channels;
        if (grey) {
            std::memcpy(out, line, width);
        } else {
            for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, line + x * 4, 3);
        }
    }
    std::FILE* file = std::fopen(outPath, "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write\n", outPath);
        return 2;
    }
    std::fprintf(file, "P%d\n%d %d\n255\n", grey ? 5 : 6, width, height);
    bool ok = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write\n", outPath);
        std::remove(outPath);
        return 2;
    }
    return 0;
}
