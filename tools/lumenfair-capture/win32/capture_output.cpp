// Capture output on Windows: PNGs through stb_image_write, and ffmpeg.exe found on the PATH,
// started with a pipe on its standard input.
#include "capture_output.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_names.h"
#include "stop_request.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8  // names in UTF-8, opened by their wide form
#include "stb_image_write.h"

bool WritePng(const char* path, const uint8_t* rgb, int width, int height) {
    // Fast compression: a whole show is thousands of frames, and the pictures stay lossless.
    stbi_write_png_compression_level = 2;
    return stbi_write_png(path, width, height, 3, rgb, width * 3) != 0;
}

const char* FfmpegHint() {
    return "put the folder holding ffmpeg.exe on the PATH";
}

std::string FindProgram(const char* name) {
    // PATH in its wide form: a folder on it may have any name.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return "";
    std::wstring wide(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"PATH", &wide[0], size);
    if (length == 0 || length >= size) return "";
    const std::string dirs = platform::Utf8FromWide(wide.data(), length);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        for (const char* suffix : {".exe", ""}) {
            const std::string candidate = dir + "\\" + name + suffix;
            const DWORD attributes = GetFileAttributesW(platform::WideFromUtf8(candidate).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return candidate;
        }
        start = end + 1;
    }
    return "";
}

namespace {
// One argument on a Windows command line: quoted, with quotes and the backslashes before them
// escaped the way the C runtime reads them back.
void AppendArgument(std::string* line, const char* argument) {
    if (!line->empty()) *line += ' ';
    *line += '"';
    int backslashes = 0;
    for (const char* p = argument; *p; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        if (*p == '"') backslashes = 2 * backslashes + 1;
        line->append(static_cast<size_t>(backslashes), '\\');
        backslashes = 0;
        *line += *p;
    }
    line->append(static_cast<size_t>(2 * backslashes), '\\');
    *line += '"';
}
}  // namespace

bool VideoEncoder::Run(std::initializer_list<const char*> arguments, bool feedStdin) {
    const std::vector<const char*> argv = CommandLine(arguments);
    std::string commandLine;
    for (const char* argument : argv)
        if (argument) AppendArgument(&commandLine, argument);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (feedStdin) {
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) return false;
        SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // only the read end goes over
    }
    // ffmpeg's complaints go to the log, to be told with the output's name.
    HANDLE log = CreateFileW(platform::WideFromUtf8(log_).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = feedStdin ? readEnd : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = log != INVALID_HANDLE_VALUE ? log : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // Wide, so that ffmpeg's folder and the output's keep every character of their names.
    const std::wstring program = platform::WideFromUtf8(argv[0]);
    std::wstring wideCommandLine = platform::WideFromUtf8(commandLine);
    const BOOL started =
        CreateProcessW(program.c_str(), &wideCommandLine[0], nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    if (readEnd) CloseHandle(readEnd);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (!started) {
        if (writeEnd) CloseHandle(writeEnd);
        return false;
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    if (feedStdin) pipe_ = writeEnd;
    return true;
}

bool VideoEncoder::Wait() {
    if (!process_) return false;
    // An ffmpeg.exe that never ends would hold the capture for ever: a stop asked for ends it.
    while (WaitForSingleObject(process_, kStopLookMs) == WAIT_TIMEOUT)
        if (StopRequested()) TerminateProcess(process_, 1);
    DWORD code = 1;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return code == 0;
}

bool VideoEncoder::WriteFrame(const uint8_t* picture, size_t bytes) {
    while (bytes > 0) {
        const DWORD chunk = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(pipe_, picture, chunk, &written, nullptr) || written == 0) return false;
        picture += written;
        bytes -= written;
    }
    return true;
}

void VideoEncoder::ClosePipe() {
    if (pipe_) CloseHandle(pipe_);
    pipe_ = nullptr;
}

void VideoEncoder::Abandon() {
    // What ffmpeg said is the reason for the failure being abandoned; its log goes below.
    if (why_.empty() && !log_.empty()) why_ = Why();
    ClosePipe();
    if (process_) {
        TerminateProcess(process_, 1);
        Wait();
    }
    RemoveScratch();
    if (!log_.empty()) platform::RemoveFile(log_.c_str());
}

VideoEncoder::~VideoEncoder() {
    if (pipe_ || process_) Abandon();
}
