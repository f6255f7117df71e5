// The WAV file of the capture: 16-bit stereo PCM.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "capture_output.h"
#include "platform/platform.h"

namespace {
// Least significant byte first, whatever the machine's order: 44100 in 4 bytes becomes 44 AC 00
// 00.
void PutLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

// Writes a 44-byte header whose two sizes, at 4 and 40, stay zero until Finish knows how many
// frames came.
bool WavWriter::Open(const std::string& path, int rate) {
    file_ = platform::OpenFile(path.c_str(), "wb");
    if (!file_) return false;
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);  // integer PCM
    PutLe(header + 22, 2, 2);
    PutLe(header + 24, static_cast<uint32_t>(rate), 4);
    // Bytes per second: 4 per stereo frame, so 44100 gives 176400.
    PutLe(header + 28, static_cast<uint32_t>(rate) * 4, 4);
    PutLe(header + 32, 4, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    frames_ = 0;
    return std::fwrite(header, sizeof header, 1, file_) == 1;
}

bool WavWriter::Write(const float* interleaved, uint32_t frames) {
    if (!file_) return false;
    while (frames > 0) {
        const uint32_t n = std::min<uint32_t>(frames, 4096);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            // Clamped first, as a louder sample would not fit 16 bits; -1 becomes -32767, so both
            // signs scale alike.
            const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
            buffer_[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
        }
        if (std::fwrite(buffer_, sizeof(int16_t), 2 * n, file_) != 2 * n) return false;
        frames_ += n;
        frames -= n;
        interleaved += 2 * n;
    }
    return true;
}

bool WavWriter::Finish() {
    if (!file_) return false;
    const uint64_t dataBytes = frames_ * 4;
    // The RIFF size counts the 36 header bytes after itself plus the data and has 32 bits, so more
    // than 1073741814 frames fail; the file is still closed below.
    bool ok = dataBytes + 36 <= UINT32_MAX;
    uint8_t size[4];
    PutLe(size, static_cast<uint32_t>(dataBytes + 36), 4);
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 4, 1, file_) == 1;
    PutLe(size, static_cast<uint32_t>(dataBytes), 4);
    ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 4, 1, file_) == 1;
    ok = ok && std::fflush(file_) == 0;
    const int why = errno;
    ok = (std::fclose(file_) == 0) && ok;
    if (!ok && why != 0) errno = why;
    file_ = nullptr;
    return ok;
}

// Leaves the sizes unfilled; does nothing after Finish, which has cleared file_.
void WavWriter::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

WavWriter::~WavWriter() {
    Abandon();
}
