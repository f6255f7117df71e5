// The capture spread over processes: --jobs, the same segments through GNU parallel over two
// hosts and --join, against the capture in one process; and a stop in the middle of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_support.h"

namespace {
namespace fs = std::filesystem;
using capturetest::Capture;
using capturetest::Outcome;

// 17 s of show at 5 frames per second: three segments of the plan, each after its own run-in.
const std::vector<std::string> kSpan = {"--from", "30", "--to", "47", "--fps", "5"};
constexpr int kSpanFrames = 85, kPlanSegments = 3;

class CaptureJobsTest : public capturetest::ScratchTest {
protected:
    CaptureJobsTest() : ScratchTest("capture-jobs-test") {}
    Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), kSpan.begin(), kSpan.end());
        return Capture(args);
    }
};

std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Processes whose command line names `needle`: what a stopped capture must not leave running.
int ProcessesNaming(const std::string& needle) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = capturetest::ReadText(entry.path() / "cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        count += line.find(needle) != std::string::npos;
    }
    return count;
}

TEST_F(CaptureJobsTest, JobsAndSegmentsThroughParallelGiveTheSameFilesAndStayNearOneProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "five captures of the span: the normal build runs them";
#endif
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/deps.sh test)";
    const fs::path jobs = scratch / "jobs", segments = scratch / "segments",
                   serial = scratch / "serial", video = scratch / "show.mp4";
    Outcome run =
        Run({"--jobs", "2", "--frames", "--out", jobs.string(), "--video", video.string()});
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_NE(run.errors.find(std::to_string(kPlanSegments) + " segments"), std::string::npos)
        << run.errors;

    // Two hosts as the recipe reaches them, through an ssh that lands on this machine: what
    // runs there has a login's bare environment (no display, no variables of this test) and
    // starts in another folder.
    const fs::path hosts = scratch / "hosts";
    fs::create_directories(hosts);
    const fs::path ssh = hosts / "ssh", reached = hosts / "reached";
    {
        std::ofstream script(ssh);
        script << R"(#!/bin/sh
while [ $# -gt 0 ]; do case $1 in -*) shift ;; *) break ;; esac; done
echo "$1" >>)" << Quoted(reached.string())
               << R"(
shift; [ "$1" = -- ] && shift
cd / && exec env -i HOME="$HOME" PATH="$PATH" SHELL=/bin/sh sh -c "$*"
)";
    }
    fs::permissions(ssh, fs::perms::owner_all);
    std::string command = "parallel --will-cite --halt now,fail=1 --ssh " + Quoted(ssh.string()) +
                          " --sshlogin 2/hostA,2/hostB xvfb-run -a " +
                          Quoted(capturetest::CaptureBinary());
    for (const std::string& arg : kSpan) command += " " + Quoted(arg);
    command += " --frames --out " + Quoted(segments.string()) + " --segment {}/" +
               std::to_string(kPlanSegments) + " ::: 1 2 3 2>" +
               Quoted((scratch / "parallel.log").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << capturetest::ReadText(scratch / "parallel.log");
    const std::string hostsReached = capturetest::ReadText(reached);
    EXPECT_NE(hostsReached.find("hostA"), std::string::npos) << hostsReached;
    EXPECT_NE(hostsReached.find("hostB"), std::string::npos) << hostsReached;
    run = Capture({"--join", segments.string()});
    ASSERT_EQ(run.code, 0) << run.errors;
    run = Run({"--jobs", "1", "--frames", "--out", serial.string()});
    ASSERT_EQ(run.code, 0) << run.errors;

    // The processes' way and the job runner's: the same files, byte for byte (the pieces of
    // the music stay beside the frames for a later --join with --video).
    std::vector<std::string> joined = Files(segments);
    joined.erase(std::remove_if(joined.begin(), joined.end(),
                                [](const std::string& n) { return n.rfind("audio-", 0) == 0; }),
                 joined.end());
    ASSERT_EQ(Files(jobs), joined);
    ASSERT_EQ(Files(jobs), Files(serial));
    ASSERT_EQ(Files(jobs).size(), kSpanFrames + 1u);
    for (const std::string& name : Files(jobs))
        EXPECT_EQ(capturetest::ReadText(jobs / name), capturetest::ReadText(segments / name))
            << name;
    // The serial capture: the same music, and every frame within 2 levels.
    EXPECT_EQ(capturetest::ReadText(jobs / "audio.wav"),
              capturetest::ReadText(serial / "audio.wav"));
    int largest = 0;
    for (const std::string& name : Files(jobs)) {
        if (name == "audio.wav") continue;
        const capturetest::Difference d = capturetest::Compare(capturetest::ReadPng(jobs / name),
                                                               capturetest::ReadPng(serial / name));
        largest = std::max(largest, d.largest);
    }
    EXPECT_LE(largest, 2);

    // The MP4 of the pieces: every frame of the span, the music as long.
    const std::string probe = capturetest::CommandOutput(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv " +
        Quoted(video.string()));
    EXPECT_NE(probe.find("video," + std::to_string(kSpanFrames)), std::string::npos) << probe;
    EXPECT_NE(probe.find("audio,"), std::string::npos) << probe;
    EXPECT_EQ(Files(scratch).size(), 6u)
        << "nothing but the outputs, the hosts and the runner's log";
}

TEST_F(CaptureJobsTest, AStopEndsEveryProcessAndLeavesOnlyWholeFrames) {
    const fs::path dir = scratch / "stopped";
    const fs::path log = scratch / "capture.log";
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> args = kSpan;
        args.insert(args.end(), {"--jobs", "3", "--frames", "--out", dir.string()});
        capturetest::ExecCapture(capturetest::CaptureBinary(), args, log);
    }
    // Stopped once the segments have written frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto framesOnDisk = [&] {
        int count = 0;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            count += it->path().extension() == ".png";
        return count;
    };
    while (framesOnDisk() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string said = capturetest::ReadText(log);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 130) << said;
    EXPECT_EQ(ProcessesNaming(dir.string()), 0) << "a segment outlived the capture";
    int whole = 0;
    for (const std::string& name : Files(dir)) {
        EXPECT_EQ(name.rfind("frame-", 0), 0u) << name << " left behind";
        EXPECT_EQ(fs::path(name).extension(), ".png") << name << " left behind";
        whole += capturetest::ReadPng(dir / name).width == 800;
    }
    EXPECT_GE(whole, 6);
    EXPECT_NE(said.find("interrupted; " + std::to_string(whole) + " frames written"),
              std::string::npos)
        << said;
}

// A job as --jobs runs it, driven by hand: its segments come through a pipe in an order the lanes
// may hand them out in, the last one (in the end fade) first. Its files are those of each segment
// rendered by a process of its own.
TEST_F(CaptureJobsTest, AJobGivenEarlierSegmentsAfterTheEndDrawsThemAsFreshProcessesDo) {
    const std::vector<std::string> span = {"--from", "112", "--fps", "10", "--frames"};
    const fs::path job = scratch / "job", fresh = scratch / "fresh", log = scratch / "job.log";
    // Close-on-exec and clear of 3 and 4: the job holds no end but the two it is given, and
    // sees the end of its queue.
    int report[2], queue[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(queue), 0);
    for (int* end : {&report[0], &report[1], &queue[0], &queue[1]}) {
        const int moved = fcntl(*end, F_DUPFD_CLOEXEC, 10);
        close(*end);
        *end = moved;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(report[1], 3);
        dup2(queue[0], 4);
        std::vector<std::string> args = span;
        args.insert(args.end(), {"--out", job.string(), "--segment", "3/3", "--report-fd", "3",
                                 "--queue-fd", "4"});
        capturetest::ExecCapture(capturetest::CaptureBinary(), args, log);
    }
    close(report[1]);
    close(queue[0]);
    // After 3, segment 1 (a run-in before it, since it lies elsewhere), then 2 (going on).
    const std::vector<std::string> answers = {"1\n", "2\n"};
    std::vector<std::string> done;
    std::string said;
    char text[256];
    for (ssize_t n; (n = read(report[0], text, sizeof text)) > 0;) {
        said.append(text, static_cast<size_t>(n));
        for (size_t end; (end = said.find('\n')) != std::string::npos; said.erase(0, end + 1)) {
            if (said.compare(0, 5, "done ") != 0) continue;
            done.push_back(said.substr(5, end - 5));
            if (done.size() <= answers.size()) {
                const std::string& next = answers[done.size() - 1];
                ASSERT_EQ(write(queue[1], next.data(), next.size()),
                          static_cast<ssize_t>(next.size()));
            } else {
                close(queue[1]);  // no more: the job ends
            }
        }
    }
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string errors = capturetest::ReadText(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    EXPECT_EQ(done, (std::vector<std::string>{"3", "1", "2"})) << errors;
    EXPECT_NE(errors.find("after 0 run-in frames"), std::string::npos)
        << "segment 2 goes on from 1 without a run-in: " << errors;

    for (const char* segment : {"1/3", "2/3", "3/3"}) {
        std::vector<std::string> args = span;
        args.insert(args.end(), {"--out", fresh.string(), "--segment", segment});
        const Outcome run = Capture(args);
        ASSERT_EQ(run.code, 0) << run.errors;
    }
    ASSERT_EQ(Files(job), Files(fresh));
    for (const std::string& name : Files(job))
        EXPECT_TRUE(capturetest::ReadText(job / name) == capturetest::ReadText(fresh / name))
            << name << " differs from the one its own process wrote";
}

TEST_F(CaptureJobsTest, MistakesAreToldWithTheirReason) {
    const fs::path empty = scratch / "empty", partial = scratch / "partial";
    fs::create_directories(empty);
    fs::create_directories(partial);
    const Outcome piece =
        Run({"--segment", "2/3", "--out", partial.string()});  // only one of the three
    ASSERT_EQ(piece.code, 0) << piece.errors;
    const struct {
        std::vector<std::string> args;
        int code;
        const char* said;
    } cases[] = {
        {{"--segment", "4/3"}, 2, "bad value for --segment"},
        {{"--segment", "0/3"}, 2, "bad value for --segment"},
        {{"--segment", "1/2", "--jobs", "2"}, 2, "--jobs cannot go with it"},
        {{"--segment", "1/2", "--video", "x.mp4"}, 2, "--join makes the MP4"},
        {{"--video-piece"}, 2, "--video-piece goes with --segment"},
        {{"--from", "116.8", "--segment", "9/9"}, 2, "frames, fewer than the segments"},
        {{"--jobs", "0"}, 2, "bad value for --jobs"},
        {{"--queue-fd", "4"}, 2, "--queue-fd is for the jobs of --jobs"},
        {{"--join", empty.string()}, 1, "no segments in"},
        {{"--join", partial.string()}, 1, "segment 1 of 3 is missing"},
        {{"--join", partial.string(), "--video", (scratch / "x.mp4").string()},
         1,
         "segment 1 of 3 is missing"},
    };
    for (const auto& c : cases) {
        const Outcome run = Capture(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[1] << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(fs::exists(partial / "audio.wav"));
    EXPECT_FALSE(fs::exists(scratch / "x.mp4"));
}

}  // namespace
