// What the jobs share on every platform: the pieces' names and the WAV of the pieces.
#include "capture_jobs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "capture_output.h"
#include "platform/platform.h"

namespace {

constexpr size_t kWavHeaderBytes = 44;  // as WavWriter writes it: RIFF, fmt, data

// Bytes 24 00 00 00 (hex) give 36. The top byte is widened to unsigned before the shift, since a
// value of 128 or more shifted by 24 would run into the sign bit of an int.
uint32_t GetLe32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Folder "out", kind "audio", segment 2 of 8 and ".wav" give out/audio-2-of-8.wav. The folder goes
// in and the path comes out as UTF-8, so names outside ASCII survive on Windows too.
std::string PiecePath(const std::string& folder, const char* kind, int segment, int segments,
                      const char* extension) {
    return (std::filesystem::u8path(folder) /
            (kind + SegmentPieceSuffix(segment, segments) + extension))
        .u8string();
}

// Closes on every way out.
struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

std::string SegmentPieceSuffix(int segment, int segments) {
    return "-" + std::to_string(segment) + "-of-" + std::to_string(segments);
}

bool JoinWavPieces(const std::string& folder, int segments, const std::string& wav,
                   std::string* why) {
    const std::string part = wav + ".part";
    File out;
    out.f = platform::OpenFile(part.c_str(), "wb");
    if (!out.f) {
        *why = "cannot write " + wav + ": " + std::strerror(errno);
        return false;
    }
    uint8_t first[kWavHeaderBytes] = {};
    uint64_t dataBytes = 0;
    std::vector<uint8_t> chunk(1 << 16);
    // Holds the place of the header with 44 zero bytes: the total size is known only after the
    // last piece has been copied.
    bool ok = std::fwrite(first, sizeof first, 1, out.f) == 1;  // patched at the end
    for (int k = 1; ok && k <= segments; ++k) {
        const std::string piece = PiecePath(folder, "audio", k, segments, ".wav");
        File in;
        in.f = platform::OpenFile(piece.c_str(), "rb");
        if (!in.f) {
            *why = "segment " + std::to_string(k) + " of " + std::to_string(segments) +
                   " is missing: cannot read " + piece + ": " + std::strerror(errno);
            platform::RemoveFile(part.c_str());
            return false;
        }
        uint8_t header[kWavHeaderBytes];
        // The pieces are this program's own: the same layout, and a data size that matches
        // the file's, or the piece was cut short.
        const bool read = std::fread(header, sizeof header, 1, in.f) == 1;
        std::error_code ec;
        // With the error code this does not throw. The comparison below uses the size only after
        // the header was read in full and no error was reported, so the subtraction cannot wrap. A
        // piece of 1044 bytes must state 1000 bytes of data.
        const uint64_t size = std::filesystem::file_size(std::filesystem::u8path(piece), ec);
        const bool layout = read && std::memcmp(header, "RIFF", 4) == 0 &&
                            std::memcmp(header + 8, "WAVEfmt ", 8) == 0 &&
                            std::memcmp(header + 36, "data", 4) == 0 && !ec &&
                            GetLe32(header + 40) == size - kWavHeaderBytes;
        // Bytes 12 to 35 are the whole fmt chunk (channels, rate, sample width). Samples of
        // another format would play at the wrong speed or as noise once they sit under the first
        // piece's header. Piece 1 has nothing to be compared with yet.
        const bool sameFormat = k == 1 || std::memcmp(header + 12, first + 12, 24) == 0;
        if (!layout || !sameFormat) {
            *why = "cannot join " + piece + ": not a whole music piece of this capture";
            platform::RemoveFile(part.c_str());
            return false;
        }
        // The first piece's header serves for the joined file; only its two size fields are
        // replaced after the loop.
        if (k == 1) std::memcpy(first, header, sizeof header);
        for (size_t n; ok && (n = std::fread(chunk.data(), 1, chunk.size(), in.f)) > 0;) {
            ok = std::fwrite(chunk.data(), 1, n, out.f) == n;
            dataBytes += n;
        }
        // fread returns 0 both at the end of the file and on a read error, and only ferror tells
        // the two apart.
        ok = ok && !std::ferror(in.f);
    }
    // The RIFF size field has 32 bits and counts everything after its first 8 bytes: 36 bytes of
    // header plus the data. A longer sum cannot be stated in a WAV, so the join fails instead of
    // writing a wrapped size.
    ok = ok && dataBytes + 36 <= UINT32_MAX;
    PutLe32(first + 4, static_cast<uint32_t>(dataBytes + 36));
    PutLe32(first + 40, static_cast<uint32_t>(dataBytes));
    ok = ok && std::fseek(out.f, 0, SEEK_SET) == 0 &&
         std::fwrite(first, sizeof first, 1, out.f) == 1 && std::fflush(out.f) == 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    // fclose stands first so that it runs even when ok is already false. Its result counts,
    // because buffered data can still fail to reach the disk here.
    ok = std::fclose(out.f) == 0 && ok;
    // Keeps the destructor of File from closing the same stream again.
    out.f = nullptr;
    // The rename waits until the file is closed, as Windows refuses to rename one that is open for
    // writing.
    if (ok) ok = platform::RenameFile(part.c_str(), wav.c_str());
    if (!ok) {
        *why = "cannot write " + wav + ": " + std::strerror(error ? error : errno);
        platform::RemoveFile(part.c_str());
    }
    return ok;
}

int JoinSegments(const CaptureOptions& options) {
    namespace fs = std::filesystem;
    const std::string folder = options.join;
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "lumenfair-capture: %s\n", why.c_str());
        return 1;
    };
    // The plan is read off the pieces' names: audio-K-of-N.wav, one N for all of them.
    std::map<int, int> plans;  // N -> pieces found
    std::error_code ec;
    // Both the constructor and increment report through ec instead of throwing; an error ends the
    // loop and is told after it.
    for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        int k = 0, n = 0, used = 0;
        const std::string name = it->path().filename().u8string();
        // sscanf returns 2 even when ".wav" does not match, but then %n is not reached and used
        // stays 0. For "audio-1-of-4.wav" used is 16, the full length; "audio-1-of-4.wav.part"
        // also gives 16 but is 21 long, so it is passed over.
        if (std::sscanf(name.c_str(), "audio-%d-of-%d.wav%n", &k, &n, &used) == 2 &&
            used == static_cast<int>(name.size()) && k >= 1 && k <= n)
            ++plans[n];
    }
    if (ec) return fail("cannot read " + folder + ": " + ec.message());
    if (plans.empty())
        return fail("no segments in " + folder + " (render them with --segment K/N --out " +
                    folder + ")");
    if (plans.size() > 1)
        return fail(folder + " holds segments of plans with different N; join one plan at a time");
    const int segments = plans.begin()->first;
    std::string why;
    const std::string wav = (fs::u8path(folder) / "audio.wav").u8string();
    // Gaps show up here, not in the scan: with pieces 1, 2 and 4 of 4 the join stops at segment 3.
    // It comes before the video because the joined WAV is the sound of the MP4.
    if (!JoinWavPieces(folder, segments, wav, &why)) return fail(why);
    std::fprintf(stderr, "lumenfair-capture: %d segments joined into %s\n", segments, wav.c_str());
    if (options.video.empty()) return 0;
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty())
        return fail(
            "--video needs ffmpeg, and there is none on PATH (Debian: apt-get install "
            "ffmpeg)");
    const std::string video = fs::absolute(fs::u8path(options.video), ec).u8string();
    if (!JoinVideoPieces(ffmpeg, folder, segments, {}, wav, video, &why)) return fail(why);
    std::fprintf(stderr, "lumenfair-capture: video in %s\n", video.c_str());
    return 0;
}
