// Helpers for the JPEG tests: an in-memory source, a writer for hand-made streams, libjpeg-turbo
// as the encoder and reference decoder, and a whole-image decode through our decoder.
#pragma once
#include <cstddef>
#include <cstdio>

// jpeglib.h expects size_t and FILE to be declared already.
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "libjpeg_encoder.h"

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

// Where scratch files go: LF_BUILD_DIR, or else the folder of the test executable.
inline std::string BuildDir() {
    if (const char* build = std::getenv("LF_BUILD_DIR")) return build;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    std::string exe(path, size_t(length));
    return exe.substr(0, exe.rfind('/'));
}

// Serves a byte vector, optionally in small pieces or failing after some bytes.
class MemorySource : public JpegSource {
public:
    explicit MemorySource(Bytes bytes, int32_t pieceSize = 1 << 30, long failAfter = -1)
        : data(std::move(bytes)), piece(pieceSize), failAt(failAfter) {}
    int32_t Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) override {
        if (failAt >= 0 && long(offset) >= failAt) return -1;
        size_t count = std::min({size_t(maxBytes), size_t(piece), data.size() - offset});
        if (count) std::memcpy(buffer, data.data() + offset, count);
        offset += count;
        if (offset == data.size()) endFlag = true;
        return int32_t(count);
    }
    void NotifyStart() override { ++starts; }
    void NotifyStop() override { ++stops; }
    int starts = 0, stops = 0;

private:
    Bytes data;
    size_t offset = 0;
    int32_t piece;
    long failAt;
};

// Builds marker segments by hand.
struct StreamWriter {
    Bytes bytes;
    StreamWriter& Raw(std::initializer_list<int> values) {
        for (int v : values) bytes.push_back(uint8_t(v));
        return *this;
    }
    StreamWriter& Word(int v) { return Raw({v >> 8, v & 0xFF}); }
    StreamWriter& Soi() { return Raw({0xFF, 0xD8}); }
    StreamWriter& Eoi() { return Raw({0xFF, 0xD9}); }
    // Eight-bit table `number` with every entry `value`.
    StreamWriter& Dqt(int number, int value) {
        Raw({0xFF, 0xDB}).Word(67).Raw({number});
        for (int i = 0; i < 64; ++i) Raw({value});
        return *this;
    }
    // One table: tableClass 0 DC / 1 AC, codes given as counts per length 1..16 and symbols.
    StreamWriter& Dht(int tableClass, int number, std::vector<int> counts,
                      std::vector<int> symbols) {
        counts.resize(16, 0);
        Raw({0xFF, 0xC4}).Word(2 + 17 + int(symbols.size())).Raw({tableClass * 16 + number});
        for (int c : counts) Raw({c});
        for (int s : symbols) Raw({s});
        return *this;
    }
    // Frame header; each component is {id, sampling byte, quant table}.
    StreamWriter& Sof(int marker, int width, int height, std::vector<std::vector<int>> components,
                      int precision = 8) {
        Raw({0xFF, marker}).Word(8 + 3 * int(components.size())).Raw({precision});
        Word(height).Word(width).Raw({int(components.size())});
        for (auto& c : components) Raw({c[0], c[1], c[2]});
        return *this;
    }
    // Scan header; each component is {id, table byte}.
    StreamWriter& Sos(std::vector<std::vector<int>> components, int ss = 0, int se = 63,
                      int approximation = 0) {
        Raw({0xFF, 0xDA}).Word(6 + 2 * int(components.size())).Raw({int(components.size())});
        for (auto& c : components) Raw({c[0], c[1]});
        return Raw({ss, se, approximation});
    }
};

struct Image {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;  // packed, top row first
};

// A picture with smooth fields, hard edges and grain: every coefficient band gets used.
inline Image MakeTestImage(int width, int height, int channels, uint32_t seed = 7) {
    Image image{width, height, channels, Bytes(size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                int v = (x * (3 + c * 2) + y * (5 - c)) % 256;
                if (((x / 7) + (y / 5) + c) % 3 == 0) v = 255 - v;
                v += int(seed >> 28) - 8;
                image.pixels[(size_t(y) * width + x) * channels + c] = uint8_t(v < 0     ? 0
                                                                               : v > 255 ? 255
                                                                                         : v);
            }
    return image;
}

// Encodes with libjpeg-turbo (colour images become YCbCr).
inline Bytes Encode(const Image& image, const EncodeOptions& options) {
    return EncodeWithLibjpeg(image.pixels.data(), image.width, image.height, image.channels,
                             options);
}

// libjpeg-turbo's decode with replicated chroma, RGB or grey.
inline Image ReferenceDecode(const Bytes& jpeg, bool fast) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    OpenLibjpegDecode(&cinfo, &jerr, jpeg, fast);
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Image image{int(cinfo.output_width), int(cinfo.output_height), cinfo.output_components, {}};
    image.pixels.resize(size_t(image.width) * image.height * image.channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image.pixels[size_t(cinfo.output_scanline) * image.width * image.channels];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

struct Decoded {
    int constructCode = 0;  // ErrorCode() after construction
    int beginResult = 0;
    int lineResult = 0;  // first non-zero DecodeLine result, or 1 after the last line
    int errorCode = 0;   // ErrorCode() at the end
    int width = 0, height = 0, bytesPerPixel = 0;
    bool endedEarly = false;  // DataEndedEarly() at the end
    Bytes pixels;             // lines as delivered, width x bytesPerPixel each
};

// Runs the decoder the way the texture loader does.
inline Decoded DecodeOurs(const Bytes& jpeg, bool fast = true, int32_t pieceSize = 1 << 30) {
    MemorySource source(jpeg, pieceSize);
    JpegDecoder decoder(&source, fast);
    Decoded result;
    result.constructCode = decoder.ErrorCode();
    result.errorCode = decoder.ErrorCode();
    if (result.constructCode != 0) return result;
    result.width = decoder.Width();
    result.height = decoder.Height();
    result.beginResult = decoder.Begin();
    result.bytesPerPixel = decoder.BytesPerPixel();
    if (result.beginResult == 0) {
        for (;;) {
            uint8_t* line = nullptr;
            uint32_t length = 0;
            int r = decoder.DecodeLine(&line, &length);
            if (r != 0) {
                result.lineResult = r;
                break;
            }
            result.pixels.insert(result.pixels.end(), line, line + length);
        }
    }
    result.errorCode = decoder.ErrorCode();
    result.endedEarly = decoder.DataEndedEarly();
    return result;
}

}  // namespace jpegtest
