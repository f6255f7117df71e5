// Decoding speed of the engine's JPEG decoder against libjpeg-turbo (fast DCT, no fancy
// upsampling) and stb_image, on a 4000 x 3000 photo-like picture encoded here as baseline 4:2:0
// and as progressive 4:2:0. Prints milliseconds, megapixels per second and time ratios.
// Usage: bench_jpeg_decode [RUNS [DIR]]; with DIR the two encoded files are written there.
#include <cstddef>
#include <cstdio>

// jpeglib.h expects size_t and FILE to be declared already.
#include <jpeglib.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/libjpeg_encoder.h"

namespace {

// The output buffer and the row arithmetic in the decode functions are sized from these two
// constants, so a picture of another size means changing them here, not passing other dimensions
// along.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Hands the encoded bytes to JpegDecoder piece by piece. It keeps a reference to the vector
// instead of a copy, so the vector must outlive the source and stay unchanged while decoding runs.
class MemorySource : public JpegSource {
public:
    MemorySource(const std::vector<uint8_t>& bytes) : data(bytes) {}
    // Copies the smaller of the room offered and the bytes left. The end flag is raised by the
    // same call that delivers the last byte, not by a later empty one: 10,000 bytes read 4,096 at
    // a time come as 4,096, 4,096 and 1,808, the third with the flag set.
    int32_t Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) override {
        size_t count = std::min(size_t(maxBytes), data.size() - offset);
        std::memcpy(buffer, data.data() + offset, count);
        offset += count;
        if (offset == data.size()) endFlag = true;
        return int32_t(count);
    }
    void NotifyStart() override {}
    void NotifyStop() override {}

private:
    const std::vector<uint8_t>& data;
    size_t offset = 0;
};

// Smooth colour fields, hard edges and grain, roughly what a camera picture costs to code.
std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The unsigned product wraps modulo 2^32, and the seed is fixed, so each run encodes
            // and decodes the same picture.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, shifted here to a grain of -16 to 15.
            int grain = int(seed >> 27) - 16;
            double fx = x / double(kWidth), fy = y / double(kHeight);
            double r = 120 + 90 * std::sin(fx * 7.1 + fy * 2.3) + 30 * std::sin(fx * 53 + fy * 31);
            // The integer divisions cut the picture into tiles of 211 x 173 pixels, and every
            // other tile is 40 brighter: x = 210, y = 0 adds 0, x = 211 adds 40. These are the
            // hard edges.
            double g = 110 + 80 * std::cos(fx * 3.7 - fy * 5.9) + ((x / 211 + y / 173) % 2) * 40;
            double b = 100 + 100 * std::sin(fx * fy * 19.0) + 20 * std::cos(fx * 97 - fy * 41);
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // The clamp matters at the dark end: red can fall to 120 - 90 - 30 - 16 = -16, which
            // would wrap to a bright 240 in a byte.
            p[0] = uint8_t(std::clamp(int(r) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(g) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(b) + grain / 2, 0, 255));
        }
    }
    return rgb;
}

// Both variants use the same pixels and the same quality, so the progressive flag is the one
// setting that differs between the two rounds of figures.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, bool progressive) {
    jpegtest::EncodeOptions options;  // 4:2:0
    options.progressive = progressive;
    options.quality = 88;
    return jpegtest::EncodeWithLibjpeg(rgb.data(), kWidth, kHeight, 3, options);
}

// Shared by the three decoders and allocated before any timing starts. It has room for four bytes
// a pixel, 48,000,000 in all; the RGB output of the two reference decoders fills the first
// 36,000,000.
std::vector<uint8_t> output(size_t(kWidth) * kHeight * 4);

// Decodes line by line and packs the lines by the length the decoder reports. Any non-zero code
// aborts the benchmark, so a failed decode cannot pass for a fast one.
void DecodeOurs(const std::vector<uint8_t>& jpeg) {
    MemorySource source(jpeg);
    JpegDecoder decoder(&source, true);
    if (decoder.ErrorCode() || decoder.Begin() != 0) std::abort();
    uint8_t* line;
    uint32_t length;
    uint8_t* out = output.data();
    for (int y = 0; y < kHeight; ++y) {
        if (decoder.DecodeLine(&line, &length) != 0) std::abort();
        std::memcpy(out, line, length);
        out += length;
    }
}

// Rows go straight into the shared buffer, without the extra copy the other two decoders make. The
// colour space has to be chosen before jpeg_start_decompress, which fixes the output format.
void DecodeTurbo(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    jpegtest::OpenLibjpegDecode(&cinfo, &jerr, jpeg, true);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline itself; that both ends the loop and moves the
    // row pointer on.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = output.data() + size_t(cinfo.output_scanline) * kWidth * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// stb_image returns a buffer of its own, so the allocation, the copy and the release are all part
// of its time. The final 3 asks for RGB whatever the file holds.
void DecodeStb(const std::vector<uint8_t>& jpeg) {
    int w, h, n;
    stbi_uc* pixels = stbi_load_from_memory(jpeg.data(), int(jpeg.size()), &w, &h, &n, 3);
    if (!pixels) std::abort();
    std::memcpy(output.data(), pixels, size_t(w) * h * 3);
    stbi_image_free(pixels);
}

// Best of several runs, in milliseconds.
double Time(const std::function<void()>& decode, int runs) {
    // Larger than any real run, so the first measurement replaces it. The minimum is kept because
    // interference from other processes only ever adds time.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        decode();
        std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one run is forced, since atoi gives 0 for text that is not a number and Time would
    // then return its starting value.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<uint8_t> picture = MakePicture();
    // 12 megapixels; divided by milliseconds and multiplied by 1000 this gives the rate, so 60 ms
    // prints as 200 MP/s.
    const double megapixels = kWidth * double(kHeight) / 1e6;
    for (bool progressive : {false, true}) {
        std::vector<uint8_t> jpeg = Encode(picture, progressive);
        if (argc > 2) {  // keeps the encoded files for profiling the decoders one by one
            std::string path =
                std::string(argv[2]) + (progressive ? "/progressive.jpg" : "/baseline.jpg");
            if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(jpeg.data(), 1, jpeg.size(), file);
                std::fclose(file);
            }
        }
        double ours = Time([&] { DecodeOurs(jpeg); }, runs);
        double turbo = Time([&] { DecodeTurbo(jpeg); }, runs);
        double stb = Time([&] { DecodeStb(jpeg); }, runs);
        std::printf("%s 4:2:0 %dx%d, %zu bytes, best of %d\n",
                    progressive ? "progressive" : "baseline", kWidth, kHeight, jpeg.size(), runs);
        std::printf("  lumenfair     %8.1f ms  %7.1f MP/s\n", ours, megapixels / ours * 1000);
        std::printf("  libjpeg-turbo %8.1f ms  %7.1f MP/s  (ours / turbo = %.2f)\n", turbo,
                    megapixels / turbo * 1000, ours / turbo);
        std::printf("  stb_image     %8.1f ms  %7.1f MP/s  (ours / stb = %.2f)\n", stb,
                    megapixels / stb * 1000, ours / stb);
    }
    return 0;
}
