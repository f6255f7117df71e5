// The capture's output folder and its command line's mistakes: one capture at a time writes into
// a folder, an earlier capture's frames are refused or (with --force) removed, an interrupted
// capture counts the frames that reached the folder, and a value that is another option is
// refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_support.h"

namespace {
namespace fs = std::filesystem;

using capturetest::CaptureBinary;
using capturetest::ReadText;

// Names in a folder, hidden ones too, sorted and joined.
std::string Listing(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

size_t FramesIn(const fs::path& dir) {
    size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        count += name.rfind("frame-", 0) == 0 && name.size() > 4 &&
                 name.compare(name.size() - 4, 4, ".png") == 0;
    }
    return count;
}

// A capture started in the background, its stderr going to a file.
class Background {
public:
    Background(const std::vector<std::string>& args, const fs::path& log) : log_(log) {
        const std::string binary = CaptureBinary();
        pid_ = fork();
        if (pid_ == 0) capturetest::ExecCapture(binary, args, log);
    }
    ~Background() {
        if (Running()) kill(pid_, SIGKILL);
        Wait();
    }
    void Interrupt() const {
        if (!ended_) kill(pid_, SIGTERM);
    }
    // The exit code (-1 for a signal); stderr in errors.
    int Wait() {
        while (pid_ > 0 && !ended_) {
            if (waitpid(pid_, &status_, 0) == pid_ || errno != EINTR) ended_ = true;
        }
        errors = ReadText(log_);
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    bool Running() {
        if (pid_ > 0 && !ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return pid_ > 0 && !ended_;
    }
    std::string errors;

private:
    fs::path log_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

class CaptureOutputFolder : public capturetest::ScratchTest {
protected:
    CaptureOutputFolder() : ScratchTest("capture-folder-test") {}
    // Runs a capture to its end.
    int Capture(const std::vector<std::string>& args, std::string* errors) {
        Background run(args, scratch / ("log-" + std::to_string(++runs)));
        const int code = run.Wait();
        *errors = run.errors;
        return code;
    }
    int runs = 0;
};

// Waits until `done` holds or `running` has ended; generous, as the first frames of a capture
// on a busy machine's software renderer can take long.
template <typename Condition>
bool WaitFor(Condition done, Background& running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (!running.Running() || std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A second capture into a folder in use is refused before it renders; the first one, when
// interrupted, tells how many frames reached the folder (the pictures still on their way are
// dropped) and leaves only those; a later capture there is refused until --force clears the
// earlier frames and WAV, so no stale frame is left among the new ones.
TEST_F(CaptureOutputFolder, OneCaptureAtATimeAndNoStaleFrames) {
    const fs::path dir = scratch / "frames";
    const std::vector<std::string> shortSpan = {"--from", "4",        "--to",  "4.2",       "--fps",
                                                "10",     "--frames", "--out", dir.string()};
    // In one process, so that the frames on disk are the first ones.
    Background first(
        {"--jobs", "1", "--from", "4", "--fps", "10", "--frames", "--out", dir.string()},
        scratch / "first");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "frame-000002.png"); }, first))
        << "the first capture wrote no frames:\n"
        << ReadText(scratch / "first");

    std::string errors;
    EXPECT_EQ(Capture(shortSpan, &errors), 1) << errors;
    EXPECT_NE(errors.find("another capture is writing into " + dir.string()), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("frames/s"), std::string::npos) << "it rendered first:\n" << errors;
    ASSERT_TRUE(first.Running()) << "the first capture ended before the second one was tried";

    first.Interrupt();
    EXPECT_EQ(first.Wait(), 130) << first.errors;
    std::smatch told;
    ASSERT_TRUE(std::regex_search(first.errors, told, std::regex("interrupted[^0-9]*([0-9]+) fr")))
        << first.errors;
    const size_t onDisk = FramesIn(dir);
    EXPECT_EQ(std::stoul(told[1]), onDisk) << first.errors;
    std::string expected;
    for (size_t i = 0; i < onDisk; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06zu.png ", i);
        expected += name;
    }
    EXPECT_EQ(Listing(dir), expected) << "not just the frames written";

    // Neither the lock file nor anything else is taken for an earlier capture's frames.
    std::ofstream(dir / "notes.txt") << "the user's own";
    EXPECT_EQ(Capture(shortSpan, &errors), 1) << errors;
    EXPECT_NE(errors.find(dir.string() + " already holds " + std::to_string(onDisk) +
                          " frames of another capture"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("--force"), std::string::npos) << errors;
    EXPECT_EQ(Listing(dir), expected + "notes.txt ") << "the refused capture changed the folder";

    std::vector<std::string> forced = shortSpan;
    forced.push_back("--force");
    ASSERT_EQ(Capture(forced, &errors), 0) << errors;
    EXPECT_EQ(Listing(dir), "audio.wav frame-000000.png frame-000001.png notes.txt ");
}

// Mistakes on the command line and in the folder are told before anything is rendered.
TEST_F(CaptureOutputFolder, MistakesAreToldBeforeRendering) {
    const fs::path file = scratch / "a-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        // A value forgotten: the next option is not taken for it.
        {{"--frames", "--out", "--to", "0.05"},
         2,
         "--out needs a value, and \"--to\" is an option"},
        {{"--assets", "--frames", "--to", "0.05"},
         2,
         "--assets needs a value, and \"--frames\" is an option"},
        {{"--from", "--to", "1"}, 2, "--from needs a value, and \"--to\" is an option"},
        {{"--frames", "--out", (file / "sub").string(), "--to", "0.05"},
         1,
         "cannot create the folder " + (file / "sub").string() + ": Not a directory"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        std::string errors;
        const int code = Capture(c.args, &errors);
        EXPECT_EQ(code, c.code) << shown << "\n" << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << shown << "\n" << errors;
        EXPECT_EQ(errors.find("frames/s"), std::string::npos) << shown << ": it rendered first";
    }
    EXPECT_EQ(Listing(scratch), "a-file log-1 log-2 log-3 log-4 ");
}

}  // namespace
