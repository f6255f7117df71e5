// What the capture tests share: the capture program, a scratch folder of each test's own, and
// reading files and what a command prints.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/built_program.h"

namespace capturetest {

// The capture program built next to this test (the sanitizer build tests its own).
inline std::string CaptureBinary() {
    return testsupport::BuiltProgram("lumenfair-capture");
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG's pixels as packed RGB rows, top first; empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    double Mean() const {
        double sum = 0;
        for (uint8_t v : rgb) sum += v;
        return rgb.empty() ? 0 : sum / rgb.size();
    }
};

inline Picture ReadPng(const std::filesystem::path& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        picture.rgb.clear();
    return picture;
}

// A fresh folder per test, under the build folder (LF_BUILD_DIR) or the system's temporary one,
// named after the process and the test so that parallel runs never share one; removed when the
// test passed, kept to look at when it failed. Captures need a display: without one, the test
// is skipped.
class ScratchTest : public ::testing::Test {
protected:
    explicit ScratchTest(const char* kind) : kind_(kind) {}
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        const char* build = std::getenv("LF_BUILD_DIR");
        const std::filesystem::path base =
            build ? std::filesystem::path(build) : std::filesystem::temp_directory_path();
        scratch = base / (std::string(kind_) + "-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        if (!scratch.empty() && !HasFailure()) std::filesystem::remove_all(scratch);
    }
    std::filesystem::path scratch;

private:
    const char* kind_;
};

// In a forked child: runs the capture program with `args`, its stderr into `log`, its stdout
// dropped and SDL's sound on the dummy driver. Never returns.
[[noreturn]] inline void ExecCapture(const std::string& binary,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& log) {
    if (std::FILE* err = std::fopen(log.c_str(), "w")) dup2(fileno(err), 2);
    if (std::FILE* out = std::fopen("/dev/null", "w")) dup2(fileno(out), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

struct Outcome {
    int code = -1;
    std::string errors;  // what the program wrote on stderr
};

// Runs the program with `args`; `path` replaces PATH when given; `inChild` changes the
// program's surroundings (environment, limits) just before it starts.
inline Outcome Capture(const std::vector<std::string>& args, const char* path = nullptr,
                       const std::function<void()>& inChild = nullptr) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("lf-capture-" + std::to_string(getpid()));
    const std::string binary = CaptureBinary();
    Outcome run;
    const pid_t pid = fork();
    if (pid == 0) {
        if (path) setenv("PATH", path, 1);
        if (inChild) inChild();
        capturetest::ExecCapture(binary, args, log);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = ReadText(log);
    std::filesystem::remove(log);
    return run;
}

// Everything `command` writes on its standard output (ffprobe's report, say).
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) output += line;
    pclose(pipe);
    return output;
}

}  // namespace capturetest
