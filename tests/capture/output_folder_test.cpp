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
#include <sstream>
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

// The listing of a folder that holds the frames 0 to count - 1 and nothing else.
std::string FrameListing(size_t count) {
    std::string listing;
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06zu.png ", i);
        listing += name;
    }
    return listing;
}

// A capture started in the background, its stderr going to a file; `path` replaces PATH when
// given.
class Background {
public:
    Background(const std::vector<std::string>& args, const fs::path& log,
               const std::string& path = "")
        : log_(log) {
        const std::string binary = CaptureBinary();
        pid_ = fork();
        if (pid_ == 0) {
            if (!path.empty()) setenv("PATH", path.c_str(), 1);
            capturetest::ExecCapture(binary, args, log);
        }
    }
    ~Background() {
        if (Running()) kill(pid_, SIGKILL);
        Wait();
    }
    void Interrupt() const {
        if (!ended_) kill(pid_, SIGTERM);
    }
    pid_t Pid() const { return pid_; }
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
    Background first({"--from", "4", "--fps", "10", "--frames", "--out", dir.string()},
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
    const std::string expected = FrameListing(onDisk);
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

// --force over a finished capture takes its audio.wav with its frames: a new capture stopped
// part way leaves its own frames only, not a WAV of another span beside them.
TEST_F(CaptureOutputFolder, ForceRemovesTheEarlierSoundToo) {
    const fs::path dir = scratch / "frames";
    std::string errors;
    ASSERT_EQ(
        Capture({"--from", "4", "--to", "4.2", "--fps", "10", "--frames", "--out", dir.string()},
                &errors),
        0)
        << errors;
    ASSERT_EQ(Listing(dir), "audio.wav frame-000000.png frame-000001.png ");

    Background second({"--from", "20", "--fps", "10", "--frames", "--force", "--out", dir.string()},
                      scratch / "second");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "frame-000002.png"); }, second))
        << "the second capture wrote no frames:\n"
        << ReadText(scratch / "second");
    second.Interrupt();
    EXPECT_EQ(second.Wait(), 130) << second.errors;
    EXPECT_EQ(Listing(dir), FrameListing(FramesIn(dir))) << second.errors;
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

// Only the names the capture writes are an earlier capture's: the user's frame-holiday.png,
// frame-.png, a frame number of five digits and a link named like a frame are neither counted
// nor removed by --force, nor is the file a link points to.
TEST_F(CaptureOutputFolder, OnlyTheCapturesOwnNamesAreItsFrames) {
    const fs::path dir = scratch / "frames";
    fs::create_directories(dir);
    const fs::path outside = scratch / "holiday-original.png";
    std::ofstream(outside) << "the user's picture";
    for (const char* name :
         {"frame-holiday.png", "frame-.png", "frame-00012.png", "frame-0000x1.png"})
        std::ofstream(dir / name) << "the user's";
    fs::create_symlink(outside, dir / "frame-000009.png");
    // The capture's files among the user's, sorted.
    const std::string afterCapture =
        "audio.wav frame-.png frame-000000.png frame-000001.png frame-000009.png "
        "frame-0000x1.png frame-00012.png frame-holiday.png ";
    const std::vector<std::string> span = {"--from", "4",        "--to",  "4.2",       "--fps",
                                           "10",     "--frames", "--out", dir.string()};
    std::string errors;
    ASSERT_EQ(Capture(span, &errors), 0) << "the user's files taken for frames:\n" << errors;
    EXPECT_EQ(Listing(dir), afterCapture);

    EXPECT_EQ(Capture(span, &errors), 1) << errors;
    EXPECT_NE(errors.find("already holds 2 frames of another capture (frame-000000.png to "
                          "frame-000001.png)"),
              std::string::npos)
        << errors;
    std::vector<std::string> forced = span;
    forced.push_back("--force");
    ASSERT_EQ(Capture(forced, &errors), 0) << errors;
    EXPECT_EQ(Listing(dir), afterCapture);
    EXPECT_TRUE(fs::is_symlink(dir / "frame-000009.png"));
    EXPECT_EQ(ReadText(outside), "the user's picture");
}

// An MP4 named as one of the files the capture writes beside its frames would be renamed over
// or removed at the end; it is refused before anything is rendered or removed, --force or not.
TEST_F(CaptureOutputFolder, AVideoNamedAsTheFramesOwnFilesIsRefused) {
    const fs::path dir = scratch / "frames";
    fs::create_directories(dir);
    for (const std::string name : {"audio.wav", "audio.wav.part", "frame-000010.png",
                                   "frame-000001.png.part", ".lumenfair-capture.lock"}) {
        for (const fs::path& video : {dir / name, dir / "." / name}) {
            std::ofstream(dir / name) << "kept";
            std::string errors;
            EXPECT_EQ(Capture({"--to", "0.2", "--fps", "10", "--frames", "--force", "--out",
                               dir.string(), "--video", video.string()},
                              &errors),
                      1)
                << video << "\n"
                << errors;
            EXPECT_NE(errors.find("is one of the files the capture writes into"), std::string::npos)
                << video << "\n"
                << errors;
            EXPECT_EQ(errors.find("frames/s"), std::string::npos) << video << ": it rendered";
            EXPECT_EQ(ReadText(dir / name), "kept") << video;
            fs::remove(dir / name);
            EXPECT_EQ(Listing(dir), "") << video;
        }
    }
    // A frames folder still to be made, given through a link to its parent.
    fs::create_directory_symlink(scratch, scratch / "link");
    std::string errors;
    EXPECT_EQ(Capture({"--to", "0.2", "--frames", "--out", (scratch / "new").string(), "--video",
                       (scratch / "link" / "new" / "audio.wav").string()},
                      &errors),
              1)
        << errors;
    EXPECT_NE(errors.find("is one of the files the capture writes into"), std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(scratch / "new"));
}

// A stand-in for ffmpeg in `bin`, running the shell `script`.
std::string FakeFfmpeg(const fs::path& bin, const std::string& script) {
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    return bin.string() + ":" + (path ? path : "/usr/bin:/bin");
}

// The CPU time the process has used so far, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Two captures of one MP4: the second is refused at once instead of rendering everything and
// failing at the end, and the first still ends cleanly, leaving nothing beside the MP4.
TEST_F(CaptureOutputFolder, OneCaptureAtATimeWritesAVideo) {
    const std::string path = FakeFfmpeg(scratch / "bin", "exec cat >/dev/null");
    const fs::path videoDir = scratch / "video";
    fs::create_directories(videoDir);
    const fs::path video = videoDir / "show.mp4";
    Background first({"--from", "4", "--fps", "10", "--video", video.string()}, scratch / "first",
                     path);
    ASSERT_TRUE(
        WaitFor([&] { return fs::exists(video.string() + ".lumenfair-capture.lock"); }, first))
        << ReadText(scratch / "first");
    Background second({"--from", "4", "--to", "4.2", "--fps", "10", "--video", video.string()},
                      scratch / "second", path);
    EXPECT_EQ(second.Wait(), 1) << second.errors;
    EXPECT_NE(second.errors.find("another capture is writing " + video.string() +
                                 "; wait for it to end or give another --video"),
              std::string::npos)
        << second.errors;
    EXPECT_EQ(second.errors.find("frames/s"), std::string::npos) << "it rendered first";
    ASSERT_TRUE(first.Running()) << first.errors;
    first.Interrupt();
    EXPECT_EQ(first.Wait(), 130) << first.errors;
    EXPECT_EQ(Listing(videoDir), "") << "left behind";
}

// An ffmpeg that stops reading fills the pipe and the capture waits on it; Ctrl+C and SIGTERM
// still end the capture, which stops ffmpeg and removes its temporary files.
TEST_F(CaptureOutputFolder, ASignalEndsACaptureWaitingOnAStuckFfmpeg) {
    const fs::path started = scratch / "ffmpeg-started";
    const std::string path =
        FakeFfmpeg(scratch / "bin", "touch '" + started.string() + "'\nexec sleep 120");
    const fs::path videoDir = scratch / "video";
    fs::create_directories(videoDir);
    const fs::path video = videoDir / "show.mp4";
    for (int signal : {SIGTERM, SIGINT}) {
        fs::remove(started);
        Background run({"--from", "4", "--to", "10", "--fps", "30", "--video", video.string()},
                       scratch / "run", path);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(started); }, run)) << run.errors;
        // Stuck: the frames have filled the pipe and the buffers, and the capture has stopped
        // using the processor.
        long before = -1, now = CpuTicks(run.Pid());
        ASSERT_TRUE(WaitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                before = now;
                now = CpuTicks(run.Pid());
                return now >= 0 && now == before;
            },
            run))
            << ReadText(scratch / "run");
        kill(run.Pid(), signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (run.Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(run.Running()) << "signal " << signal << " was not honoured";
        EXPECT_EQ(run.Wait(), 130) << run.errors;
        EXPECT_EQ(Listing(videoDir), "") << "left behind after signal " << signal;
    }
}

}  // namespace
