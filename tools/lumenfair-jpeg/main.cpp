// lumenfair-jpeg [--accurate] IN.jpg OUT: decodes with the engine's JPEG decoder and writes a
// binary PPM (colour) or PGM (greyscale), each line as soon as it is decoded. Exit 1 on a
// decoding failure (the reason follows the code; OUT is left as it was), 2 on usage or I/O.
// Data that ends before the picture does is no failure: the whole picture is written, exit 0,
// and a warning on stderr says that its lower part was made up from missing data.
// OUT is written under a temporary name beside it and renamed into place once complete, so a
// failure leaves an existing OUT as it was; OUT naming the input file itself is refused.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image/jpeg_decoder.h"

namespace {

constexpr size_t kOutputBuffer = 1 << 20;

int DecodingFailed(const char* inPath, int code) {
    std::fprintf(stderr, "%s: error %d: %s\n", inPath, code, JpegFailureReason(code));
    return 1;
}

int CannotWrite(const char* outPath, const std::string& reason) {
    std::fprintf(stderr, "%s: cannot write: %s\n", outPath, reason.c_str());
    return 2;
}

// Where the picture goes: a regular file (or a name not yet taken) is written under `part`
// beside it and renamed over `target`; a device or pipe given as OUT is written directly, as
// it cannot be replaced.
struct Destination {
    std::string target;  // OUT, through its symbolic links
    std::string part;    // empty when OUT is written directly
};

Destination ChooseDestination(const char* outPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(outPath, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return {outPath, ""};
    // A link to a file keeps pointing at it: the file it names is the one replaced.
    fs::path target = outPath;
    if (fs::exists(status)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    const std::string name = target.string();
    return {name, name + "." + std::to_string(getpid()) + ".part"};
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
    // Lines go out as they are decoded, so writing over the input would read back the picture
    // being written; the same file under another name (a link, another path) counts as well.
    std::error_code sameError;
    if (std::filesystem::equivalent(inPath, outPath, sameError)) {
        std::fprintf(stderr, "%s: is the input file %s; give another OUT\n", outPath, inPath);
        return 2;
    }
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

    const Destination destination = ChooseDestination(outPath);
    const std::string& writePath = destination.part.empty() ? destination.target : destination.part;
    std::FILE* file = std::fopen(writePath.c_str(), "wb");
    if (!file) return CannotWrite(outPath, std::strerror(errno));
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
    std::string writeError = written ? "" : std::strerror(errno);
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = std::strerror(errno);
    }
    if (!failure && written && !destination.part.empty()) {
        // std::rename would not replace an existing OUT on Windows.
        std::error_code ec;
        std::filesystem::rename(destination.part, destination.target, ec);
        if (ec) {
            written = false;
            writeError = ec.message();
        }
    }
    if (failure || !written) {
        // Half a picture goes; OUT keeps what it held before.
        if (!destination.part.empty()) std::remove(destination.part.c_str());
        if (failure) return DecodingFailed(inPath, failure);
        return CannotWrite(outPath, writeError);
    }
    if (decoder.DataEndedEarly())
        std::fprintf(stderr,
                     "%s: warning: the data ended early; the rest of the picture is filler\n",
                     inPath);
    return 0;
}
