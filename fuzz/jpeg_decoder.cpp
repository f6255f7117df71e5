// Feeds arbitrary bytes to the JPEG decoder through an in-memory source and reads every line.
// The input's length picks the transform, so both get exercised.
#include "image/jpeg_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class FuzzSource : public JpegSource {
public:
    FuzzSource(const uint8_t* bytes, size_t size) : data(bytes), left(size) {}
    int32_t Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) override {
        size_t count = std::min(left, size_t(maxBytes));
        if (count) std::memcpy(buffer, data, count);
        data += count;
        left -= count;
        if (left == 0) endFlag = true;
        return int32_t(count);
    }
    void NotifyStart() override {}
    void NotifyStop() override {}

private:
    const uint8_t* data;
    size_t left;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSource source(data, size);
    JpegDecoder decoder(&source, size % 2 == 0);
    if (decoder.ErrorCode() != 0) return 0;
    // Large frames are correct but slow under the sanitizers; they add no new paths.
    if (int64_t(decoder.Width()) * decoder.Height() > 512 * 512) return 0;
    if (decoder.Begin() != 0) return 0;
    uint8_t* line;
    uint32_t length;
    uint32_t sum = 0;
    while (decoder.DecodeLine(&line, &length) == 0) {
        for (uint32_t i = 0; i < length; ++i) sum += line[i];
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
