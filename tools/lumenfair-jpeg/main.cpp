// lumenfair-jpeg [--accurate] IN.jpg OUT: decodes with the engine's JPEG decoder and writes a
// binary PPM (colour) or PGM (greyscale), each line as soon as it is decoded. Exit 1 on a
// decoding failure (the reason follows the code; OUT is left as it was), 2 on usage or I/O.
// Data that ends before the picture does is no failure: the whole picture is written, exit 0,
// and a warning on stderr says that its lower part was made up from missing data.
// OUT is written under a temporary name beside it and renamed into place once complete, so a
// failure leaves an existing OUT as it was; OUT naming the input file itself is refused. The
// replacement keeps the existing OUT's permissions, a link given as OUT is written through (the
// file it names is replaced, the link stays), and Ctrl+C or SIGTERM removes the temporary file.
// Names are UTF-8 on every system.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image/jpeg_decoder.h"
#include "platform/platform.h"

namespace {
namespace fs = std::filesystem;

constexpr size_t kOutputBuffer = 1 << 20;

// The temporary file being written, for the signal handler; null when there is none.
const char* volatile partBeingWritten = nullptr;

// Removes the temporary file and ends by the signal, as the caller expects of an interrupt.
void StopOnSignal(int signal) {
    if (const char* part = partBeingWritten) platform::RemoveFile(part);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The data ended inside the header or the picture before the failure: the failure's code
// then says what the filler looked like, which is not what is wrong with the file.
int DecodingFailed(const char* inPath, int code, bool dataEnded) {
    std::fprintf(stderr, "%s: error %d: %s\n", inPath, code, JpegFailureReason(code));
    if (dataEnded)
        std::fprintf(stderr, "%s: the data ended early; the file is cut short\n", inPath);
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
    std::error_code ec;
    const fs::file_status status = fs::status(fs::u8path(outPath), ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return {outPath, ""};
    // A link keeps pointing where it did: the file it names is the one written, and made when
    // the link points at nothing yet. Links are followed one at a time so that one naming a
    // file still to be made is followed too; a loop stops being followed after 40 steps.
    fs::path target = fs::u8path(outPath);
    for (int step = 0; step < 40 && fs::is_symlink(target, ec); ++step) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const std::string name = target.u8string();
    return {name, name + "." + std::to_string(getpid()) + ".part"};
}

// The input's failures that are the caller's: OUT naming the input, a folder, a file that
// does not open. 0 when the input is open in `source`, else the exit code after its message.
int OpenInput(const char* inPath, const char* outPath, JpegFileSource* source) {
    // Lines go out as they are decoded, so writing over the input would read back the picture
    // being written; the same file under another name (a link, another path) counts as well.
    std::error_code sameError;
    if (fs::equivalent(fs::u8path(inPath), fs::u8path(outPath), sameError)) {
        std::fprintf(stderr, "%s: is the input file %s; give another OUT\n", outPath, inPath);
        return 2;
    }
    // A folder opens for reading on some systems and then fails at the first read.
    std::error_code folderError;
    if (fs::is_directory(fs::u8path(inPath), folderError)) {
        std::fprintf(stderr, "%s: cannot open: %s\n", inPath, std::strerror(EISDIR));
        return 2;
    }
    if (!source->Open(inPath)) {
        std::fprintf(stderr, "%s: cannot open: %s\n", inPath, std::strerror(errno));
        return 2;
    }
    return 0;
}

// How writing the picture ended: the decoder's failure code (0 for none), or the system's
// reason when a write failed.
struct WriteOutcome {
    int failure = 0;
    bool written = true;
    std::string writeError;
};

// The header and every line as it is decoded, into `file`, which is closed here.
WriteOutcome WritePicture(JpegDecoder* decoder, std::FILE* file) {
    const int width = decoder->Width(), height = decoder->Height();
    const bool grey = decoder->BytesPerPixel() == 1;
    const size_t rowBytes = size_t(width) * (grey ? 1 : 3);
    std::vector<char> fileBuffer(kOutputBuffer);
    std::setvbuf(file, fileBuffer.data(), _IOFBF, fileBuffer.size());
    std::vector<uint8_t> row(rowBytes);
    WriteOutcome outcome;
    outcome.written = std::fprintf(file, "P%d\n%d %d\n255\n", grey ? 5 : 6, width, height) > 0;
    for (int y = 0; y < height && outcome.written; ++y) {
        uint8_t* line = nullptr;
        uint32_t length = 0;
        if (decoder->DecodeLine(&line, &length) != 0) {
            outcome.failure = decoder->ErrorCode();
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
        outcome.written = std::fwrite(out, 1, rowBytes, file) == rowBytes;
    }
    if (!outcome.written) outcome.writeError = std::strerror(errno);
    if (std::fclose(file) != 0 && outcome.written) {
        outcome.written = false;
        outcome.writeError = std::strerror(errno);
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    bool accurate = false;
    size_t arg = 1;
    if (arg < arguments.size() && arguments[arg] == "--accurate") {
        accurate = true;
        ++arg;
    }
    if (arguments.size() - arg != 2) {
        std::fprintf(stderr, "usage: lumenfair-jpeg [--accurate] IN.jpg OUT\n");
        return 2;
    }
    const char* inPath = arguments[arg].c_str();
    const char* outPath = arguments[arg + 1].c_str();
    JpegFileSource source;
    if (const int refused = OpenInput(inPath, outPath, &source)) return refused;
    JpegDecoder decoder(&source, !accurate);
    // The output is only created once the frame and its first scan have been read, so a file
    // that is no JPEG at all leaves an existing OUT alone.
    if (decoder.ErrorCode() != 0 || decoder.Begin() != 0)
        return DecodingFailed(inPath, decoder.ErrorCode(), decoder.DataEndedEarly());

    const Destination destination = ChooseDestination(outPath);
    const std::string& writePath = destination.part.empty() ? destination.target : destination.part;
    if (!destination.part.empty()) {
        partBeingWritten = destination.part.c_str();
        std::signal(SIGINT, StopOnSignal);
        std::signal(SIGTERM, StopOnSignal);
    }
    std::FILE* file = platform::OpenFile(writePath.c_str(), "wb");
    if (!file) return CannotWrite(outPath, std::strerror(errno));
    // The picture takes the place of the existing OUT with its permissions (a private file
    // stays private), set before any of the picture is written.
    std::error_code modeError;
    const fs::file_status existing = fs::status(fs::u8path(destination.target), modeError);
    if (!destination.part.empty() && fs::is_regular_file(existing))
        fs::permissions(fs::u8path(destination.part), existing.permissions(), modeError);
    WriteOutcome outcome = WritePicture(&decoder, file);
    if (!outcome.failure && outcome.written && !destination.part.empty()) {
        // std::rename would not replace an existing OUT on Windows.
        std::error_code ec;
        fs::rename(fs::u8path(destination.part), fs::u8path(destination.target), ec);
        partBeingWritten = nullptr;
        if (ec) {
            outcome.written = false;
            outcome.writeError = ec.message();
        }
    }
    if (outcome.failure || !outcome.written) {
        // Half a picture goes; OUT keeps what it held before.
        if (!destination.part.empty()) platform::RemoveFile(destination.part.c_str());
        partBeingWritten = nullptr;
        if (outcome.failure)
            return DecodingFailed(inPath, outcome.failure, decoder.DataEndedEarly());
        return CannotWrite(outPath, outcome.writeError);
    }
    if (decoder.DataEndedEarly())
        std::fprintf(stderr,
                     "%s: warning: the data ended early; the rest of the picture is filler\n",
                     inPath);
    return 0;
}
