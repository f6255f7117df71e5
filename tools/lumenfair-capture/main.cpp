// lumenfair-capture: the show rendered frame-exactly into PNG frames, a WAV and an MP4, in a
// hidden window with the show clock driven by the frame counter.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/frame_capture.h"
#include "audio/music_player.h"
#include "capture_jobs.h"
#include "capture_options.h"
#include "capture_output.h"
#include "capture_progress.h"
#include "frame_writer.h"
#include "output_folder.h"
#include "picture_read_back.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/picture_size.h"
#include "runtime/end_fade.h"
#include "runtime/music.h"
#include "runtime/show_clock.h"
#include "stop_request.h"

namespace {

// Pictures on their way to the PNG and video workers: enough that a slow PNG or a busy ffmpeg
// does not stop the drawing at once, few enough to stay small.
constexpr int kPicturesInFlight = 4;
// Boxes become one line on stderr: a capture may run where nobody can press OK.
bool PrintBox(const char* text, const char* title, platform::MessageButtons, platform::MessageIcon,
              platform::MessageAnswer*) {
    std::string line = "lumenfair-capture: ";
    std::string name = title ? title : "";
    name.erase(0, name.find_first_not_of(' '));
    if (!name.empty()) line += name + ": ";
    for (const char* p = text ? text : ""; *p; ++p) line += (*p == '\n') ? ' ' : *p;
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

// What a failed capture must not leave behind: ffmpeg, and files under temporary names.
struct Leftovers {
    FrameWriter* writer = nullptr;  // stopped first: its workers write into the encoder
    VideoEncoder* encoder = nullptr;
    WavWriter* wav = nullptr;
    std::vector<std::string> files;
} leftovers;

// Held until the process ends, however it ends: the frames folder's, and the MP4's.
FolderLock frameFolderLock, videoLock;

void RemoveLeftovers() {
    if (leftovers.writer) leftovers.writer->Stop();
    if (leftovers.encoder) leftovers.encoder->Abandon();
    if (leftovers.wav) leftovers.wav->Abandon();
    for (const std::string& file : leftovers.files) platform::RemoveFile(file.c_str());
    leftovers = Leftovers();
}

[[noreturn]] void Fail(const std::string& message) {
    RemoveLeftovers();
    std::fprintf(stderr, "lumenfair-capture: %s\n", message.c_str());
    std::exit(1);
}

// "cannot write NAME: reason" with the reason errno holds now.
std::string CannotWrite(const std::string& name) {
    return "cannot write " + name + ": " + std::strerror(errno);
}

// The MP4 must be writable before two minutes of rendering go into it: its folder must exist
// (it is not made) and take a file under the name the finished MP4 is renamed from.
void CheckVideoDestination(const std::filesystem::path& video) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(video, ec))
        Fail("--video " + video.u8string() + " is a folder; give the name of the MP4 to write");
    const fs::path folder = video.parent_path();
    if (!fs::exists(folder, ec))
        Fail("cannot write " + video.u8string() + ": the folder " + folder.u8string() +
             " does not exist");
    if (!fs::is_directory(folder, ec))
        Fail("cannot write " + video.u8string() + ": " + folder.u8string() + " is not a folder");
    const std::string probe = VideoEncoder::MuxName(video.u8string());
    std::FILE* file = platform::OpenFile(probe.c_str(), "wb");
    if (!file) Fail(CannotWrite(video.u8string()));
    std::fclose(file);
    leftovers.files.push_back(probe);
    // Its folder takes files; two captures writing one MP4 would each rename theirs over the
    // other's.
    switch (videoLock.TakeFile(VideoEncoder::LockName(video.u8string()))) {
        case FolderLock::Result::kTaken:
            break;
        case FolderLock::Result::kBusy:
            Fail("another capture is writing " + video.u8string() +
                 "; wait for it to end or give another --video");
        case FolderLock::Result::kFailed:
            Fail(videoLock.Why());
    }
}

// The folder given, else the intro's own lookup (which enters the folder it finds).
std::string ChooseAssets(const CaptureOptions& options) {
    if (!options.assets.empty()) return options.assets;
    const std::string found = EnterMediaFolder();
    return found.empty() ? "." : found;
}

// The music's volume after this frame, as the end fade set it.
int CurrentVolume() {
    if (endFade.fadeStart < 0) return 255;
    return FadeVolume(ComputeFade(showClock.demoTime, endFade.fadeStart, endFade.fadeRate).fade);
}

// The command line converted and parsed: -1 when the capture goes on, else the exit code.
int ReadCommandLine(int argc, char** argv, CaptureOptions* options) {
    // Names on the command line are carried in UTF-8, as every path inside the program.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(&argument[0]);
    argumentPointers.push_back(nullptr);
    std::string error;
    if (!ParseCaptureOptions(static_cast<int>(arguments.size()), argumentPointers.data(), options,
                             &error)) {
        std::fprintf(stderr, "lumenfair-capture: %s\n\n%s", error.c_str(), CaptureUsage());
        return 2;
    }
    if (options->help) {
        std::fputs(CaptureUsage(), stdout);
        return 0;
    }
    return -1;
}

FrameCaptureDescription DescribeCapture(const CaptureOptions& options) {
    FrameCaptureDescription description;
    description.rate = options.fps;
    description.from = options.from;
    description.to = options.to >= 0 ? options.to : 0.0;
    if (!options.upscale) {  // drawn natively at the frame's size
        description.width = options.width;
        description.height = options.height;
    }
    return description;
}

// The processes that render: as many as asked (the cores, by default), no more than the plan has
// segments, the build can start, or the memory holds.
int ChooseJobs(const CaptureOptions& options, int planned, bool segmentMode) {
    if (options.jobs > MostJobs())
        std::fprintf(stderr,
                     "lumenfair-capture: this build renders in one process; --jobs %d "
                     "is taken as --jobs %d\n",
                     options.jobs, MostJobs());
    const int wanted =
        std::min({options.jobs > 0 ? options.jobs : CoresToUse(), planned, MostJobs()});
    // Jobs past the memory would swap or be killed: fewer of them finish sooner.
    const int64_t jobBytes =
        JobMemoryBytes(options.width, options.height, options.frames || !options.video.empty());
    const int64_t available = AvailableMemory();
    const int jobs = JobsInMemory(wanted, jobBytes, available);
    if (!segmentMode && jobs < wanted)
        std::fprintf(stderr,
                     "lumenfair-capture: %d jobs at %dx%d take about %.1f GB each and %.1f GB "
                     "are available; rendering with %d\n",
                     wanted, options.width, options.height, jobBytes / 1e9, available / 1e9, jobs);
    return jobs;
}

// Where the capture writes, checked (and the frames folder taken) before anything is drawn.
struct CaptureTargets {
    std::filesystem::path outDir;  // the frames folder, and a segment's pieces
    std::filesystem::path video;   // the MP4 (or a segment's piece of it); empty for none
    std::string pieceSuffix;       // a segment's mark in its pieces' names; empty otherwise
};

// A segment's pieces: their mark, and unless it goes on with the video piece of the segments
// before it (`videoGoesOn`), the name of the video piece it begins, checked.
void AimAtSegment(const CaptureOptions& options, int segment, bool videoGoesOn,
                  CaptureTargets* targets) {
    targets->pieceSuffix = SegmentPieceSuffix(segment, options.segments);
    if (!options.videoPiece || videoGoesOn) return;
    targets->video = targets->outDir / ("video" + targets->pieceSuffix + ".mp4");
    CheckVideoDestination(targets->video);
}

CaptureTargets PrepareTargets(const CaptureOptions& options, bool segmentMode) {
    // Output paths are the caller's; the show reads its media relative to the assets folder.
    namespace fs = std::filesystem;
    std::error_code ec;
    CaptureTargets targets;
    targets.outDir = fs::absolute(fs::u8path(options.outDir), ec);
    const fs::path& outDir = targets.outDir;
    if (!segmentMode && !options.video.empty())
        targets.video = fs::absolute(fs::u8path(options.video), ec);
    const fs::path& video = targets.video;
    // Before --force removes anything: the MP4 must not be one of the files the frames folder
    // holds for the capture, which would be renamed over it or removed. The folder may not
    // exist yet, so the names are compared, through the links of the part that exists.
    std::error_code sameFolder;
    if (options.frames && !options.videoPiece && !video.empty() &&
        IsCaptureFileName(video.filename().u8string()) &&
        fs::weakly_canonical(video.parent_path(), sameFolder) ==
            fs::weakly_canonical(outDir, sameFolder))
        Fail("--video " + video.u8string() + " is one of the files the capture writes into " +
             outDir.u8string() + "; give the MP4 another name");
    if (segmentMode) {
        // Segments share the folder: none takes it for itself or clears it.
        fs::create_directories(outDir, ec);
        if (!fs::is_directory(outDir))
            Fail("cannot write " + outDir.u8string() + ": " +
                 (ec ? ec.message() : std::string("not a folder")));
        AimAtSegment(options, options.segment, false, &targets);
    } else if (options.frames) {
        std::string why;
        if (!PrepareFrameFolder(outDir.u8string(), options.force, &frameFolderLock, &why))
            Fail(why);
    }
    if (!segmentMode && !video.empty()) CheckVideoDestination(video);
    const std::string assets = ChooseAssets(options);
    fs::current_path(fs::u8path(assets), ec);
    if (ec) Fail("cannot enter the assets folder " + assets);
    return targets;
}

// The show as this process opened it, for every segment it renders in turn.
struct OpenShow {
    FrameCapture capture;
    int drawnWidth = 0, drawnHeight = 0;  // the picture as drawn
    int64_t levelAt = -1;       // the frame after the last one drawn: a segment from there needs
                                // no run-in; -1 before the first
    int previousVolume = 255;   // the music's volume after the last frame drawn
    int64_t framesWritten = 0;  // by the segments finished, for the jobs runner's count
    // The MP4, or the video piece that consecutive segments go on writing into: one encoder for
    // them all, started by the first and finished when the next segment lies elsewhere.
    VideoEncoder video;
    bool videoOpen = false;
};

// Finishes the video piece the segments so far went into (video alone: --join adds the music);
// the exit code, 0 when there was none.
int EndVideoPiece(OpenShow* show) {
    if (!show->videoOpen) return 0;
    show->videoOpen = false;
    const bool ok = show->video.Finish("");
    leftovers.encoder = nullptr;
    if (ok) return 0;
    if (!StopRequested()) Fail(show->video.Why());
    RemoveLeftovers();
    std::fprintf(stderr, "lumenfair-capture: interrupted; its video piece was not finished\n");
    return 130;
}

// Opens the show for the capture and checks it is drawn at the size asked; false when a box said
// why it could not open.
bool OpenShowForCapture(const CaptureOptions& options, const FrameCaptureDescription& description,
                        OpenShow* show) {
    platform::SetMessageBoxHook(PrintBox);
    if (!OpenFrameCapture(description, &show->capture)) return false;
    const FrameCaptureDescription& opened = show->capture.description;
    // A picture the GL could not hold was made smaller; a capture refuses that instead.
    std::string tooLarge;
    if (!PictureFitsLimits(QueryPictureLimits(), opened.width, opened.height, &tooLarge) ||
        engineState.pictureWidth != LargestPicture(opened.width, opened.height).width)
        Fail("--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
             " cannot be drawn here: " +
             (tooLarge.empty() ? "the GL could not make targets that large" : tooLarge));
    show->drawnWidth = opened.width;
    show->drawnHeight = opened.height;
    return true;
}

// The capture drawn in this process: the whole span (segment 0), or one segment of the plan.
// Every failure ends the process through Fail, which removes what was begun.
class SerialCapture {
public:
    SerialCapture(const CaptureOptions& options, const CaptureTargets& targets,
                  const std::string& ffmpeg, OpenShow* show, int segment)
        : options_(options),
          outDir_(targets.outDir),
          video_(targets.video),
          pieceSuffix_(targets.pieceSuffix),
          ffmpeg_(ffmpeg),
          show_(*show),
          capture_(show->capture),
          encoder_(show->video),
          segment_(segment) {}
    int Run();  // the exit code

private:
    void Begin();
    void StartOutputs();
    void StopOnWriterFailure();
    void HandOver();
    void WriteMusic(int64_t k, int volume);
    bool DrawFrames();  // false when interrupted
    int EndInterrupted();
    int Finish();

    const CaptureOptions& options_;
    const std::filesystem::path outDir_, video_;
    const std::string pieceSuffix_, ffmpeg_;
    OpenShow& show_;
    FrameCapture& capture_;
    VideoEncoder& encoder_;  // the show's: a segment's may go on into the next
    const int segment_;      // 0: the whole span
    const int drawnWidth_ = show_.drawnWidth, drawnHeight_ = show_.drawnHeight;

    int64_t firstWritten_ = 0;  // the first frame of the span this process writes
    int64_t frameLimit_ = 0;    // and the frame after its last
    int64_t runIn_ = 0;         // frames drawn unseen before firstWritten_

    // The music, written under a temporary name and renamed once complete; errors name what the
    // user asked for (audio.wav, or the MP4 it goes into).
    WavWriter wav_;
    bool keepWav_ = false, writeAudio_ = false;
    std::string wavName_, wavPath_;
    std::vector<float> pcm_;  // one frame's music, at most a second of it
    // Pictures go from the read-back through the workers into the PNGs and ffmpeg; the workers
    // write into the encoder, which outlives them.
    PictureReadBack readBack_;
    FrameWriter writer_;

    // What the frames drawn so far came to.
    int64_t written_ = 0, exact_ = 0;  // frames written, and of those on the grid's time exactly
    double worstTime_ = 0;             // the show clock's largest distance from the grid
    double elapsed_ = 0;               // seconds from the first frame drawn to the last written
};

// The frames this capture writes: the whole span, or its segment's part of it, after a run-in
// unless the show was left level with its first frame by the segment before.
void SerialCapture::Begin() {
    const SegmentFrames ours = segment_ > 0
                                   ? SegmentOfPlan(capture_.expected, options_.segments, segment_)
                                   : SegmentFrames{0, INT64_MAX};
    firstWritten_ = ours.first;
    frameLimit_ = std::min(capture_.frameLimit, ours.end);
    const bool goesOn = segment_ > 0 && show_.levelAt == firstWritten_;
    runIn_ = segment_ == 0 ? -capture_.firstFrame
             : goesOn      ? 0
                           : SegmentRunIn(capture_, firstWritten_);
    // A segment after a run-in starts as a fresh process would, wherever the last one ended.
    if (segment_ > 0 && !goesOn) RewindCapture(&capture_);
}

void SerialCapture::StartOutputs() {
    pcm_.resize(2 * (static_cast<size_t>(kMusicRate) + 2));
    leftovers.wav = &wav_;
    leftovers.encoder = &encoder_;
    // A segment's music is kept for --join to make the capture's WAV of the pieces; a job of a
    // dry run (with --jobs) has nobody to join it.
    const bool dryJob = options_.queueFd >= 0 && !options_.videoPiece;
    keepWav_ = options_.frames || (segment_ > 0 && !dryJob);
    writeAudio_ = keepWav_ || !video_.empty();
    wavName_ =
        keepWav_ ? (outDir_ / ("audio" + pieceSuffix_ + ".wav")).u8string() : video_.u8string();
    wavPath_ = keepWav_ ? wavName_ + ".part" : VideoEncoder::AudioName(video_.u8string());
    if (writeAudio_) {
        leftovers.files.push_back(wavPath_);
        if (!wav_.Open(wavPath_, kMusicRate)) Fail(CannotWrite(wavName_));
    }
    VideoEncoder::Sizes videoSize;
    videoSize.drawnWidth = videoSize.pictureWidth = drawnWidth_;
    videoSize.drawnHeight = videoSize.pictureHeight = drawnHeight_;
    videoSize.frameWidth = options_.width;
    videoSize.frameHeight = options_.height;
    if (options_.upscale)
        FitPicture(options_.width, options_.height, &videoSize.pictureWidth,
                   &videoSize.pictureHeight);
    if (!video_.empty() && !show_.videoOpen) {
        if (!encoder_.Start(ffmpeg_, video_.u8string(), options_.fps, videoSize))
            Fail("cannot start ffmpeg");
        show_.videoOpen = true;
    }

    leftovers.writer = &writer_;
    if (options_.frames || !video_.empty()) {
        readBack_.Open(CaptureWindowContext(), drawnWidth_, drawnHeight_);
        writer_.Start(kPicturesInFlight, drawnWidth_, drawnHeight_, outDir_.u8string(),
                      video_.empty() ? nullptr : &encoder_);
    }
}

// A failed worker ends the capture with its reason: ffmpeg's, or the PNG's. A stop asked for is
// no failure: the workers gave up for it.
void SerialCapture::StopOnWriterFailure() {
    if (!writer_.Failed() || StopRequested()) return;
    writer_.Stop();
    if (writer_.VideoFailed()) {
        encoder_.Abandon();
        Fail(encoder_.Why());
    }
    Fail(writer_.Why());
}

// The oldest picture read goes to the workers.
void SerialCapture::HandOver() {
    uint8_t* picture = writer_.FreePicture();
    if (!picture) return StopOnWriterFailure();
    int64_t frame = 0;
    if (!readBack_.Take(picture, &frame)) Fail("the driver did not hand over the picture");
    writer_.Submit(picture, frame, options_.frames && frame % options_.every == 0, !video_.empty());
}

// Frame k's music into the WAV at the volume the end fade gave it.
void SerialCapture::WriteMusic(int64_t k, int volume) {
    // The player ramps its gain to a new volume instead of stepping; so does the WAV.
    const FrameGrid& grid = capture_.grid;
    const uint32_t first = grid.Sample(k);
    const uint32_t count = grid.Sample(k + 1) - first;
    MusicSetVolume(255);
    MusicRenderPcm(first, count, pcm_.data());
    MusicSetVolume(volume);
    for (uint32_t i = 0; i < count; ++i) {
        const float g = (show_.previousVolume +
                         (volume - show_.previousVolume) * static_cast<float>(i + 1) / count) /
                        255.0f;
        pcm_[2 * i] *= g;
        pcm_[2 * i + 1] *= g;
    }
    if (!wav_.Write(pcm_.data(), count)) Fail(CannotWrite(wavName_));
}

bool SerialCapture::DrawFrames() {
    Progress progress(std::min(capture_.expected, frameLimit_) - firstWritten_);
    FrameReport report(options_.reportFd);
    bool interrupted = false;
    for (int64_t k = firstWritten_ - runIn_; k < frameLimit_; ++k) {
        platform::WindowMessage message;
        // A close request of the hidden window, or Ctrl+C or SIGTERM.
        while (platform::PeekWindowMessage(&message))
            if (message.kind == platform::MessageKind::Close) interrupted = true;
        interrupted = interrupted || StopRequested();
        if (interrupted) break;
        if (!DrawCaptureFrame(&capture_, k)) break;  // the intro ends inside this frame
        const double timeError = std::fabs(showClock.demoTime - capture_.grid.Time(k));
        const int volume = CurrentVolume();
        show_.levelAt = k + 1;
        if (k < firstWritten_) {
            show_.previousVolume = volume;
            continue;
        }
        exact_ += timeError == 0;
        worstTime_ = std::max(worstTime_, timeError);

        const bool keep = options_.frames && k % options_.every == 0;
        if (keep || !video_.empty()) {
            readBack_.Read(k);
            if (readBack_.Waiting() == 2) HandOver();
        }
        StopOnWriterFailure();
        if (writeAudio_) WriteMusic(k, volume);
        show_.previousVolume = volume;
        ++written_;
        if (!report.Tell(show_.framesWritten + written_)) progress.Update(written_, false);
    }
    if (!interrupted) {
        while (readBack_.Waiting() > 0 && !StopRequested()) HandOver();
        const bool finished = writer_.Finish();
        interrupted = StopRequested();
        if (!finished) StopOnWriterFailure();
    }
    writer_.Stop();
    readBack_.Close();
    if (!report.Tell(show_.framesWritten + written_)) progress.Update(written_, true);
    elapsed_ = progress.Elapsed();
    return !interrupted;
}

int SerialCapture::EndInterrupted() {
    RemoveLeftovers();
    // The pictures still on their way were dropped: only what reached the folder counts.
    if (options_.frames)
        std::fprintf(stderr, "lumenfair-capture: interrupted; %lld frames written to %s\n",
                     static_cast<long long>(writer_.PngsWritten()), outDir_.u8string().c_str());
    else
        std::fprintf(stderr, "lumenfair-capture: interrupted after %lld frames; nothing written\n",
                     static_cast<long long>(written_));
    return 130;
}

// The WAV and the MP4 finished and put in place, and what was captured told.
int SerialCapture::Finish() {
    const double seconds = elapsed_;
    // Before anything is finished: an empty WAV or an MP4 without video is no capture.
    if (written_ == 0) Fail("the show ended before --from; nothing was captured");
    if (writeAudio_ && !wav_.Finish()) Fail(CannotWrite(wavName_));
    // A segment's video piece may go on into the next segment; the MP4 is muxed with the music.
    if (!video_.empty() && segment_ == 0) {
        show_.videoOpen = false;
        if (!encoder_.Finish(wavPath_)) {
            if (StopRequested()) return EndInterrupted();
            Fail(encoder_.Why());
        }
    }
    if (keepWav_ && !platform::RenameFile(wavPath_.c_str(), wavName_.c_str()))
        Fail(CannotWrite(wavName_));
    if (!keepWav_) platform::RemoveFile(wavPath_.c_str());
    // All finished: nothing is removed at exit, but a video piece still being written.
    leftovers = Leftovers();
    if (show_.videoOpen) leftovers.encoder = &encoder_;

    const FrameGrid& grid = capture_.grid;
    std::fprintf(stderr,
                 "lumenfair-capture: %lld frames, show time %.3f to %.3f s at %lld/%lld fps "
                 "after %lld run-in frames, in %.1f s: %.1f frames/s; show clock on the grid in "
                 "%lld frames (worst %.3g s)\n",
                 static_cast<long long>(written_), grid.Time(firstWritten_),
                 grid.Time(firstWritten_ + written_), static_cast<long long>(options_.fps.num),
                 static_cast<long long>(options_.fps.den), static_cast<long long>(runIn_), seconds,
                 seconds > 0 ? written_ / seconds : 0.0, static_cast<long long>(exact_),
                 worstTime_);
    if (options_.frames)
        std::fprintf(stderr, "lumenfair-capture: frames and %s in %s\n",
                     std::filesystem::u8path(wavName_).filename().u8string().c_str(),
                     outDir_.u8string().c_str());
    if (!video_.empty())
        std::fprintf(stderr, "lumenfair-capture: video in %s\n", video_.u8string().c_str());
    return 0;
}

int SerialCapture::Run() {
    Begin();
    StartOutputs();
    if (!DrawFrames()) return EndInterrupted();
    const int code = Finish();
    show_.framesWritten += written_;
    return code;
}

// The whole span, or a segment and then each one the jobs runner hands over after it, in the show
// opened once; the exit code.
int RenderInThisProcess(const CaptureOptions& options, const FrameCaptureDescription& description,
                        CaptureTargets* targets, const std::string& ffmpeg) {
    // On main's stack, which a Fail's exit does not unwind: the removal at exit still finds
    // the capture's writers.
    OpenShow show;
    if (!OpenShowForCapture(options, description, &show)) {
        RemoveLeftovers();  // the box said why
        return 1;
    }
    SegmentQueue queue(options.queueFd);
    FrameReport report(options.reportFd);
    int code = 0;
    for (int segment = options.segment; code == 0;) {
        SerialCapture capture(options, *targets, ffmpeg, &show, segment);
        code = capture.Run();
        if (code != 0 || options.queueFd < 0) break;
        report.TellSegmentDone(segment);
        const int next = queue.Next();
        const bool goesOn = next == segment + 1 && next <= options.segments;
        if (!goesOn) code = EndVideoPiece(&show);
        if (code != 0 || next < 1 || next > options.segments) break;
        segment = next;
        AimAtSegment(options, segment, goesOn, targets);
    }
    if (code == 0) code = EndVideoPiece(&show);
    CloseFrameCapture(&show.capture);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    if (const int code = ReadCommandLine(argc, argv, &options); code >= 0) return code;
    if (!options.join.empty()) return JoinSegments(options);
    const bool segmentMode = options.segments > 0;

    const FrameCaptureDescription description = DescribeCapture(options);
    const FrameCapture span = CaptureSpan(description);
    const int planned = PlannedSegments(span.expected, options.fps);
    if (segmentMode && options.segments > span.expected) {
        std::fprintf(stderr,
                     "lumenfair-capture: --segment %d/%d: the span has only %lld frames, fewer "
                     "than the segments (--jobs cuts it into %d)\n",
                     options.segment, options.segments, static_cast<long long>(span.expected),
                     planned);
        return 2;
    }
    const int jobs = ChooseJobs(options, planned, segmentMode);

    std::string ffmpeg;
    if (!options.video.empty() || options.videoPiece) {
        ffmpeg = FindProgram("ffmpeg");
        if (ffmpeg.empty())
            Fail(std::string("--video needs ffmpeg, and there is none on PATH (") + FfmpegHint() +
                 ")");
    }
    // A stop is honoured wherever the capture waits, and what it began is removed; so is what a
    // failure that ends the process elsewhere (a box for a missing file) leaves.
    WatchForStopRequests();
    std::atexit(RemoveLeftovers);

    CaptureTargets targets = PrepareTargets(options, segmentMode);
    if (!segmentMode && jobs > 1) {
        // The folder's lock stays with this process; the segments share the folder.
        std::error_code ec;
        const int code =
            RunCaptureJobs(options, span, jobs, planned, targets.outDir.u8string(),
                           targets.video.u8string(), std::filesystem::current_path(ec).u8string());
        if (code != 0) RemoveLeftovers();
        return code;
    }
    return RenderInThisProcess(options, description, &targets, ffmpeg);
}
