// The jobs as POSIX processes: copies of this program started with posix_spawn, each telling its
// frames and finished segments through one pipe and given its next segment through another; a
// stop asked of the capture (Ctrl+C, SIGTERM) stops every one of them.
#include "capture_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/frame_capture.h"
#include "capture_output.h"
#include "capture_progress.h"
#include "output_folder.h"
#include "platform/platform.h"
#include "stop_request.h"

extern char** environ;

namespace {

// One copy of the program at work: a job.
struct Child {
    pid_t pid = -1;
    int job = 0;       // its lane, from 0
    int segment = 0;   // the segment it renders; its video piece goes on while they follow
    int report = -1;   // read end of its report: frames written, segments done
    int queue = -1;    // write end of its next segments; -1 once it has been told there are none
    std::string said;  // the report's unfinished line
    int64_t done = 0;  // frames it has written
    std::string log;   // its standard error
};

std::string Decimal(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The descriptors a job reads its queue from and writes its report to.
constexpr int kReportFd = 3, kQueueFd = 4;

// Starts `argv` with its standard error into `log`, its standard output dropped, and with
// `report` and `queue` (when >= 0) as its descriptors kReportFd and kQueueFd; false with errno
// set.
bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& log, int report, int queue, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (report >= 0) posix_spawn_file_actions_adddup2(&actions, report, kReportFd);
    if (queue >= 0) posix_spawn_file_actions_adddup2(&actions, queue, kQueueFd);
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    const int error = posix_spawn(pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return error == 0;
}

// The environment for the copies: this one, with llvmpipe's threads set for `threads` cores
// unless the caller chose them.
std::vector<std::string> ChildEnvironment(int threads) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!std::getenv("LP_NUM_THREADS")) env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
    return env;
}

// The last thing a failed process said about itself.
std::string LastComplaint(const std::string& log) {
    std::ifstream in(std::filesystem::u8path(log));
    std::string line, last;
    const std::string prefix = "lumenfair-capture: ";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) last = line.substr(prefix.size());
    return last.empty() ? "it gave no reason" : last;
}

// Exit code of a finished process: its own, 128 + the signal that ended it.
int ExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Reads what a job reported so far: lines of frames written, and "done K" for each segment it
// finished; how many it finished.
int ReadReport(Child* child) {
    char text[256];
    int finished = 0;
    for (ssize_t n; (n = read(child->report, text, sizeof text)) > 0;) {
        child->said.append(text, static_cast<size_t>(n));
        for (size_t end; (end = child->said.find('\n')) != std::string::npos;) {
            if (child->said.compare(0, 5, "done ") == 0)
                ++finished;
            else
                child->done = std::strtoll(child->said.c_str(), nullptr, 10);
            child->said.erase(0, end + 1);
        }
    }
    return finished;
}

void CloseQueue(Child* child) {
    if (child->queue >= 0) close(child->queue);
    child->queue = -1;
}

void StopAll(std::vector<Child>* running) {
    for (Child& child : *running) {
        kill(child.pid, SIGTERM);
        CloseQueue(&child);
    }
    for (Child& child : *running) {
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ReadReport(&child);
        close(child.report);
    }
}

// Waits for a process that is not a segment (ffmpeg), passing a stop on to it.
int WaitFor(pid_t pid) {
    int status = 0;
    bool stopped = false;
    for (;;) {
        if (StopRequested() && !stopped) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        const pid_t got = waitpid(pid, &status, stopped ? 0 : WNOHANG);
        if (got == pid) return ExitCode(status);
        if (got < 0 && errno != EINTR) return 1;
        if (!stopped) poll(nullptr, 0, kStopLookMs);
    }
}

// Removes the segments' pieces of a plan from `folder`.
void RemovePieces(const std::string& folder, int segments) {
    namespace fs = std::filesystem;
    for (int k = 1; k <= segments; ++k) {
        const std::string suffix = SegmentPieceSuffix(k, segments);
        for (const std::string& name : {"audio" + suffix + ".wav", "video" + suffix + ".mp4"})
            platform::RemoveFile((fs::u8path(folder) / name).u8string().c_str());
    }
}

}  // namespace

int CoresToUse() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

int MostJobs() {
    return 1024;
}

int64_t AvailableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string name;
    int64_t kilobytes = 0;
    while (in >> name >> kilobytes) {
        if (name == "MemAvailable:") return kilobytes > 0 ? kilobytes * 1024 : 0;
        in.ignore(1 << 10, '\n');  // the unit
    }
    return 0;
}

bool FrameReport::Tell(int64_t framesWritten) {
    if (fd_ < 0) return false;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(framesWritten));
    // A runner that is gone must not stop the frames: the write's result is not looked at.
    if (write(fd_, line, static_cast<size_t>(n)) < 0) errno = 0;
    return true;
}

void FrameReport::TellSegmentDone(int segment) {
    if (fd_ < 0) return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "done %d\n", segment);
    if (write(fd_, line, static_cast<size_t>(n)) < 0) errno = 0;  // a runner gone ends the queue
}

int SegmentQueue::Next() {
    if (fd_ < 0) return 0;
    // One line; the runner writes nothing more before this job asks again.
    char line[16];
    size_t length = 0;
    while (length < sizeof line - 1) {
        pollfd ready = {fd_, POLLIN, 0};
        if (StopRequested()) return 0;
        if (poll(&ready, 1, kStopLookMs) <= 0) continue;
        const ssize_t n = read(fd_, line + length, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // the runner has no more, or is gone
        if (line[length] == '\n') break;
        ++length;
    }
    line[length] = '\0';
    char* end = nullptr;
    const long segment = std::strtol(line, &end, 10);
    return end != line && *end == '\0' && segment > 0 && segment <= 10000
               ? static_cast<int>(segment)
               : 0;
}

bool JoinVideoPieces(const std::string& ffmpeg, const std::string& folder, int segments,
                     const std::vector<int>& pieceStarts, const std::string& wav,
                     const std::string& video, std::string* why) {
    namespace fs = std::filesystem;
    std::vector<int> starts = pieceStarts;
    for (int k = 1; starts.empty() && k <= segments; ++k) starts.push_back(k);
    // ffmpeg's concat list: one piece a line, quoted as its parser wants.
    const std::string list = video + ".concat-part.txt";
    {
        std::ofstream out(fs::u8path(list));
        for (int k : starts) {
            const std::string piece =
                (fs::u8path(folder) / ("video" + SegmentPieceSuffix(k, segments) + ".mp4"))
                    .u8string();
            std::error_code ec;
            if (!fs::is_regular_file(fs::u8path(piece), ec)) {
                *why = "segment " + std::to_string(k) + " of " + std::to_string(segments) +
                       " has no video piece " + piece + " (render it with --video-piece)";
                out.close();
                platform::RemoveFile(list.c_str());
                return false;
            }
            std::string quoted;
            for (char c : piece) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            out << "file '" << quoted << "'\n";
        }
        if (!out) {
            *why = "cannot write " + list + ": " + std::strerror(errno);
            return false;
        }
    }
    const std::string muxed = VideoEncoder::MuxName(video), log = VideoEncoder::LogName(video);
    // The pieces' H.264 as it is, one after the other; the music once, over the whole span.
    const std::vector<std::string> argv = {
        ffmpeg,   "-hide_banner", "-loglevel", "error",     "-nostdin",   "-y",   "-f",
        "concat", "-safe",        "0",         "-i",        list,         "-i",   wav,
        "-map",   "0:v:0",        "-map",      "1:a:0",     "-c:v",       "copy", "-c:a",
        "aac",    "-b:a",         "192k",      "-movflags", "+faststart", "-f",   "mp4",
        muxed};
    pid_t pid = -1;
    int code = 1;
    if (Spawn(argv, ChildEnvironment(1), log, -1, -1, &pid)) code = WaitFor(pid);
    platform::RemoveFile(list.c_str());
    if (code == 0 && platform::RenameFile(muxed.c_str(), video.c_str())) {
        platform::RemoveFile(log.c_str());
        return true;
    }
    std::ifstream in(fs::u8path(log));
    std::string said((std::istreambuf_iterator<char>(in)), {});
    for (char& c : said)
        if (c == '\n' || c == '\r') c = ';';
    *why = "cannot write " + video + (said.empty() ? "" : ": ffmpeg: " + said);
    platform::RemoveFile(muxed.c_str());
    platform::RemoveFile(log.c_str());
    return false;
}

namespace {

// Each segment's run-in when a job begins there, from segment 1.
std::vector<int64_t> RunIns(const FrameCapture& span, int segments) {
    std::vector<int64_t> runIns;
    for (int k = 1; k <= segments; ++k)
        runIns.push_back(SegmentRunIn(span, SegmentOfPlan(span.expected, segments, k).first));
    return runIns;
}

// One capture with jobs, from the first segment started to the joined files.
struct JobsRun {
    const CaptureOptions& options;
    int jobs, segments;
    std::string outDir, video;
    FrameCapture span;
    std::string scratch;              // the jobs' logs, and pieces when no frames are kept
    std::string pieces;               // where the jobs write their pieces
    std::vector<std::string> common;  // every job's arguments but its first segment
    std::vector<std::string> environment;
    SegmentLanes lanes;
    std::vector<int> pieceStarts;  // the segments a job began a video piece with
    std::vector<Child> running;
    int64_t finishedFrames = 0;  // frames of the jobs that have ended
    std::string failure;         // the first segment's failure, told as it ends the run

    JobsRun(const CaptureOptions& o, int j, int n, const std::string& out, const std::string& v,
            const FrameCapture& whole)
        : options(o),
          jobs(j),
          segments(n),
          outDir(out),
          video(v),
          span(whole),
          lanes(whole.expected, n, j, RunIns(whole, n)) {}

    static void Say(const std::string& line) {
        std::fprintf(stderr, "lumenfair-capture: %s\n", line.c_str());
    }
    void CleanUp() {
        RemovePieces(pieces, segments);
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(scratch), ec);
    }
    // The scratch folder and the segments' command line; false with the reason told.
    bool Prepare(const std::string& assets);
    void StartJobs();                  // one for each lane
    void Answer(Child* child);         // its next segment, or that there is none
    void Collect(Progress* progress);  // reports read and answered, ended jobs taken out
    int Interrupted();
    std::vector<int> SortedPieceStarts() const {
        std::vector<int> starts = pieceStarts;
        std::sort(starts.begin(), starts.end());
        return starts;
    }
    int Join(double seconds);  // the pieces into the capture's files; the exit code
};

bool JobsRun::Prepare(const std::string& assets) {
    namespace fs = std::filesystem;
    std::string name = (fs::temp_directory_path() / "lumenfair-capture-XXXXXX").u8string();
    if (!mkdtemp(&name[0])) {
        Say("cannot make a scratch folder in " + fs::temp_directory_path().u8string() + ": " +
            std::strerror(errno));
        return false;
    }
    scratch = name;
    pieces = options.frames ? outDir : scratch;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        Say(std::string("cannot find this program to start its segments: ") + std::strerror(errno));
        CleanUp();
        return false;
    }
    self[length] = '\0';
    const FrameRate rate = options.fps;
    common = {self,
              "--from",
              Decimal(options.from),
              "--fps",
              std::to_string(rate.num) + "/" + std::to_string(rate.den),
              "--size",
              std::to_string(options.width) + "x" + std::to_string(options.height),
              "--assets",
              assets,
              "--out",
              pieces,
              "--report-fd",
              std::to_string(kReportFd),
              "--queue-fd",
              std::to_string(kQueueFd)};
    if (options.to >= 0) common.insert(common.end(), {"--to", Decimal(options.to)});
    if (options.frames)
        common.insert(common.end(), {"--frames", "--every", std::to_string(options.every)});
    if (!video.empty()) common.push_back("--video-piece");
    if (options.upscale) common.push_back("--upscale");
    // The cores left over when there are fewer jobs than cores go to llvmpipe's threads.
    environment = ChildEnvironment(std::max(1, CoresToUse() / jobs));
    return true;
}

void JobsRun::StartJobs() {
    for (int job = 0; job < lanes.Jobs() && failure.empty(); ++job) {
        Child child;
        child.job = job;
        child.segment = lanes.Next(job);
        pieceStarts.push_back(child.segment);
        child.log = scratch + "/job-" + std::to_string(job + 1) + ".log";
        // Close-on-exec, so that no other job holds them: a job sees the end of its queue when
        // this process closes it.
        int report[2], queue[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            failure = std::string("cannot start a job: ") + std::strerror(errno);
            return;
        }
        if (pipe2(queue, O_CLOEXEC) != 0) {
            failure = std::string("cannot start a job: ") + std::strerror(errno);
            close(report[0]);
            close(report[1]);
            return;
        }
        std::vector<std::string> argv = common;
        argv.insert(argv.end(),
                    {"--segment", std::to_string(child.segment) + "/" + std::to_string(segments)});
        const bool started = Spawn(argv, environment, child.log, report[1], queue[0], &child.pid);
        const int why = errno;
        close(report[1]);
        close(queue[0]);
        if (!started) {
            close(report[0]);
            close(queue[1]);
            failure = std::string("cannot start a job: ") + std::strerror(why);
            return;
        }
        fcntl(report[0], F_SETFL, O_NONBLOCK);
        child.report = report[0];
        child.queue = queue[1];
        running.push_back(child);
    }
}

void JobsRun::Answer(Child* child) {
    const int next = failure.empty() ? lanes.Next(child->job) : 0;
    if (next == 0) return CloseQueue(child);
    if (next != child->segment + 1) pieceStarts.push_back(next);
    child->segment = next;
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%d\n", next);
    // A job that is gone has its end seen by waitpid; its failure is told from its log.
    if (write(child->queue, line, static_cast<size_t>(n)) != n) CloseQueue(child);
}

void JobsRun::Collect(Progress* progress) {
    std::vector<pollfd> watched;
    for (const Child& child : running) watched.push_back({child.report, POLLIN, 0});
    poll(watched.data(), watched.size(), 250);
    int64_t done = finishedFrames;
    for (size_t i = 0; i < running.size();) {
        Child& child = running[i];
        const int finished = ReadReport(&child);
        lanes.SetFramesWritten(child.job, child.done);
        for (int k = 0; k < finished; ++k) Answer(&child);
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) != child.pid) {
            done += child.done;
            ++i;
            continue;
        }
        ReadReport(&child);
        close(child.report);
        CloseQueue(&child);
        if (ExitCode(status) != 0 && !StopRequested() && failure.empty()) {
            const SegmentFrames frames = SegmentOfPlan(span.expected, segments, child.segment);
            // The pieces of a video lie in a scratch folder the user never named: the line
            // names the MP4 they were for.
            failure = (video.empty() ? "" : "cannot write " + video + ": ") + "segment " +
                      std::to_string(child.segment) + " of " + std::to_string(segments) +
                      " (frames from " + std::to_string(frames.first) +
                      ") failed: " + LastComplaint(child.log);
        }
        finishedFrames += child.done;
        done += child.done;
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
    progress->Update(done, false);
}

int JobsRun::Interrupted() {
    CleanUp();
    if (options.frames)
        Say("interrupted; " + std::to_string(EarlierFrames(outDir).size()) + " frames written to " +
            outDir);
    else
        Say("interrupted after " + std::to_string(finishedFrames) + " frames; nothing written");
    return 130;
}

int JobsRun::Join(double seconds) {
    std::string why;
    const std::string wav = (options.frames ? outDir : scratch) + "/audio.wav";
    bool ok = true;
    if (options.frames || !video.empty()) ok = JoinWavPieces(pieces, segments, wav, &why);
    if (ok && !video.empty())
        ok = JoinVideoPieces(FindProgram("ffmpeg"), pieces, segments, SortedPieceStarts(), wav,
                             video, &why);
    if (!ok && StopRequested()) return Interrupted();
    CleanUp();
    if (!ok) {
        Say(why);
        return 1;
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "%lld frames at %lld/%lld fps in %.1f s: %.1f frames/s, %d processes over %d "
                  "segments",
                  static_cast<long long>(finishedFrames), static_cast<long long>(options.fps.num),
                  static_cast<long long>(options.fps.den), seconds,
                  seconds > 0 ? finishedFrames / seconds : 0.0, jobs, segments);
    Say(line);
    if (options.frames) Say("frames and audio.wav in " + outDir);
    if (!video.empty()) Say("video in " + video);
    return 0;
}

}  // namespace

int RunCaptureJobs(const CaptureOptions& options, const FrameCapture& span, int jobs, int segments,
                   const std::string& outDir, const std::string& video, const std::string& assets) {
    JobsRun run(options, jobs, segments, outDir, video, span);
    if (!run.Prepare(assets)) return 1;

    // The plan as the user sees it: its count (for --segment K/N) and the lengths it runs through.
    const FrameRate rate = options.fps;
    auto seconds = [&](int k) {
        const SegmentFrames frames = SegmentOfPlan(span.expected, segments, k);
        const int64_t end = k == segments ? span.expected : frames.end;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s",
                      static_cast<double>(end - frames.first) * rate.den / rate.num);
        return std::string(text);
    };
    JobsRun::Say(std::to_string(segments) + " segments" +
                 (segments > 1 ? " of " + seconds(1) + " down to " + seconds(segments) : "") +
                 ", " + std::to_string(run.lanes.Jobs()) + " jobs");
    Progress progress(run.span.expected);
    signal(SIGPIPE, SIG_IGN);  // a job gone is seen by waitpid, not by the end of this process
    run.StartJobs();
    while (!StopRequested() && run.failure.empty() && !run.running.empty()) run.Collect(&progress);
    StopAll(&run.running);
    for (const Child& child : run.running) run.finishedFrames += child.done;
    progress.Update(run.finishedFrames, true);

    int code = 0;
    if (StopRequested()) {
        code = run.Interrupted();
    } else if (!run.failure.empty()) {
        run.CleanUp();
        JobsRun::Say(run.failure);
        code = 1;
    } else {
        code = run.Join(progress.Elapsed());
    }
    return code;
}
