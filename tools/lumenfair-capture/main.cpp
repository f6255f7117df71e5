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

}  // namespace

int main(int argc, char** argv) {
    // Names on the command line are carried in UTF-8, as every path inside the program.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(&argument[0]);
    argumentPointers.push_back(nullptr);
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(static_cast<int>(arguments.size()), argumentPointers.data(), &options,
                             &error)) {
        std::fprintf(stderr, "lumenfair-capture: %s\n\n%s", error.c_str(), CaptureUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage(), stdout);
        return 0;
    }
    if (!options.join.empty()) return JoinSegments(options);
    const bool segmentMode = options.segments > 0;

    FrameCaptureDescription description;
    description.rate = options.fps;
    description.from = options.from;
    description.to = options.to >= 0 ? options.to : 0.0;
    if (!options.upscale) {  // drawn natively at the frame's size
        description.width = options.width;
        description.height = options.height;
    }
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

    // Output paths are the caller's; the show reads its media relative to the assets folder.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path outDir = fs::absolute(fs::u8path(options.outDir), ec);
    const std::string pieceSuffix =
        segmentMode ? SegmentPieceSuffix(options.segment, options.segments) : "";
    const fs::path video = options.videoPiece      ? outDir / ("video" + pieceSuffix + ".mp4")
                           : options.video.empty() ? fs::path()
                                                   : fs::absolute(fs::u8path(options.video), ec);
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
    } else if (options.frames) {
        std::string why;
        if (!PrepareFrameFolder(outDir.u8string(), options.force, &frameFolderLock, &why))
            Fail(why);
    }
    if (!video.empty()) CheckVideoDestination(video);
    const std::string assets = ChooseAssets(options);
    fs::current_path(fs::u8path(assets), ec);
    if (ec) Fail("cannot enter the assets folder " + assets);
    if (!segmentMode && jobs > 1) {
        // The folder's lock stays with this process; the segments share the folder.
        const int code = RunCaptureJobs(options, span, jobs, planned, outDir.u8string(),
                                        video.u8string(), fs::current_path(ec).u8string());
        if (code != 0) RemoveLeftovers();
        return code;
    }

    platform::SetMessageBoxHook(PrintBox);
    FrameCapture capture;
    if (!OpenFrameCapture(description, &capture)) {
        RemoveLeftovers();  // the box said why
        return 1;
    }
    // A picture the GL could not hold was made smaller; a capture refuses that instead.
    std::string tooLarge;
    if (!PictureFitsLimits(QueryPictureLimits(), capture.description.width,
                           capture.description.height, &tooLarge) ||
        engineState.pictureWidth !=
            LargestPicture(capture.description.width, capture.description.height).width)
        Fail("--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
             " cannot be drawn here: " +
             (tooLarge.empty() ? "the GL could not make targets that large" : tooLarge));
    const int drawnWidth = capture.description.width, drawnHeight = capture.description.height;
    const FrameGrid& grid = capture.grid;
    // The frames this process writes: the whole span, or its segment's part of it.
    const SegmentFrames ours =
        segmentMode ? SegmentOfPlan(capture.expected, options.segments, options.segment)
                    : SegmentFrames{0, INT64_MAX};
    const int64_t firstWritten = ours.first;
    const int64_t frameLimit = std::min(capture.frameLimit, ours.end);
    const int64_t runIn = segmentMode ? SegmentRunIn(capture, firstWritten) : -capture.firstFrame;

    const size_t chunkFrames = static_cast<size_t>(kMusicRate) + 2;
    std::vector<float> pcm(2 * chunkFrames);
    WavWriter wav;
    VideoEncoder encoder;
    leftovers.wav = &wav;
    leftovers.encoder = &encoder;
    // A segment's music is always kept: --join makes the capture's WAV of the pieces.
    const bool keepWav = options.frames || segmentMode;
    const bool writeAudio = keepWav || !video.empty();
    // Written under a temporary name and renamed once complete; errors name what the user asked
    // for (audio.wav, or the MP4 it goes into).
    const std::string wavName =
        keepWav ? (outDir / ("audio" + pieceSuffix + ".wav")).u8string() : video.u8string();
    const std::string wavPath =
        keepWav ? wavName + ".part" : VideoEncoder::AudioName(video.u8string());
    if (writeAudio) {
        leftovers.files.push_back(wavPath);
        if (!wav.Open(wavPath, kMusicRate)) Fail(CannotWrite(wavName));
    }
    VideoEncoder::Sizes videoSize;
    videoSize.drawnWidth = videoSize.pictureWidth = drawnWidth;
    videoSize.drawnHeight = videoSize.pictureHeight = drawnHeight;
    videoSize.frameWidth = options.width;
    videoSize.frameHeight = options.height;
    if (options.upscale)
        FitPicture(options.width, options.height, &videoSize.pictureWidth,
                   &videoSize.pictureHeight);
    if (!video.empty() && !encoder.Start(ffmpeg, video.u8string(), options.fps, videoSize))
        Fail("cannot start ffmpeg");

    // Pictures go from the read-back through the workers into the PNGs and ffmpeg.
    const bool pictures = options.frames || !video.empty();
    PictureReadBack readBack;
    FrameWriter writer;
    leftovers.writer = &writer;
    if (pictures) {
        readBack.Open(CaptureWindowContext(), drawnWidth, drawnHeight);
        writer.Start(kPicturesInFlight, drawnWidth, drawnHeight, outDir.u8string(),
                     video.empty() ? nullptr : &encoder);
    }
    // A failed worker ends the capture with its reason: ffmpeg's, or the PNG's.
    // A stop asked for is no failure: the workers gave up for it.
    auto stopOnWriterFailure = [&] {
        if (!writer.Failed() || StopRequested()) return;
        writer.Stop();
        if (writer.VideoFailed()) {
            encoder.Abandon();
            Fail(encoder.Why());
        }
        Fail(writer.Why());
    };
    // The oldest picture read goes to the workers.
    auto handOver = [&] {
        uint8_t* picture = writer.FreePicture();
        if (!picture) return stopOnWriterFailure();
        int64_t frame = 0;
        if (!readBack.Take(picture, &frame)) Fail("the driver did not hand over the picture");
        writer.Submit(picture, frame, options.frames && frame % options.every == 0, !video.empty());
    };

    Progress progress(std::min(capture.expected, frameLimit) - firstWritten);
    FrameReport report(options.reportFd);
    int64_t written = 0, exact = 0;
    double worstTime = 0;
    int previousVolume = 255;
    bool interrupted = false;
    for (int64_t k = firstWritten - runIn; k < frameLimit; ++k) {
        platform::WindowMessage message;
        // A close request of the hidden window, or Ctrl+C or SIGTERM.
        while (platform::PeekWindowMessage(&message))
            if (message.kind == platform::MessageKind::Close) interrupted = true;
        interrupted = interrupted || StopRequested();
        if (interrupted) break;
        if (!DrawCaptureFrame(&capture, k)) break;  // the intro ends inside this frame
        const double timeError = std::fabs(showClock.demoTime - grid.Time(k));
        const int volume = CurrentVolume();
        if (k < firstWritten) {
            previousVolume = volume;
            continue;
        }
        exact += timeError == 0;
        worstTime = std::max(worstTime, timeError);

        const bool keep = options.frames && k % options.every == 0;
        if (keep || !video.empty()) {
            readBack.Read(k);
            if (readBack.Waiting() == 2) handOver();
        }
        stopOnWriterFailure();
        if (writeAudio) {
            // The player ramps its gain to a new volume instead of stepping; so does the WAV.
            const uint32_t first = grid.Sample(k);
            const uint32_t count = grid.Sample(k + 1) - first;
            MusicSetVolume(255);
            MusicRenderPcm(first, count, pcm.data());
            MusicSetVolume(volume);
            for (uint32_t i = 0; i < count; ++i) {
                const float g = (previousVolume +
                                 (volume - previousVolume) * static_cast<float>(i + 1) / count) /
                                255.0f;
                pcm[2 * i] *= g;
                pcm[2 * i + 1] *= g;
            }
            if (!wav.Write(pcm.data(), count)) Fail(CannotWrite(wavName));
        }
        previousVolume = volume;
        ++written;
        if (!report.Tell(written)) progress.Update(written, false);
    }
    if (!interrupted) {
        while (readBack.Waiting() > 0 && !StopRequested()) handOver();
        const bool finished = writer.Finish();
        interrupted = StopRequested();
        if (!finished) stopOnWriterFailure();
    }
    writer.Stop();
    readBack.Close();
    const double showEnd = grid.Time(firstWritten + written);
    if (!report.Tell(written)) progress.Update(written, true);
    const double seconds = progress.Elapsed();
    CloseFrameCapture(&capture);

    auto endInterrupted = [&] {
        RemoveLeftovers();
        // The pictures still on their way were dropped: only what reached the folder counts.
        if (options.frames)
            std::fprintf(stderr, "lumenfair-capture: interrupted; %lld frames written to %s\n",
                         static_cast<long long>(writer.PngsWritten()), outDir.u8string().c_str());
        else
            std::fprintf(stderr,
                         "lumenfair-capture: interrupted after %lld frames; nothing written\n",
                         static_cast<long long>(written));
        return 130;
    };
    if (interrupted) return endInterrupted();
    // Before anything is finished: an empty WAV or an MP4 without video is no capture.
    if (written == 0) Fail("the show ended before --from; nothing was captured");
    if (writeAudio && !wav.Finish()) Fail(CannotWrite(wavName));
    if (!video.empty() && !encoder.Finish(wavPath)) {
        if (StopRequested()) return endInterrupted();
        Fail(encoder.Why());
    }
    if (keepWav && !platform::RenameFile(wavPath.c_str(), wavName.c_str()))
        Fail(CannotWrite(wavName));
    if (!keepWav) platform::RemoveFile(wavPath.c_str());
    leftovers = Leftovers();  // all finished: nothing is removed at exit

    std::fprintf(stderr,
                 "lumenfair-capture: %lld frames, show time %.3f to %.3f s at %lld/%lld fps "
                 "after %lld run-in frames, in %.1f s: %.1f frames/s; show clock on the grid in "
                 "%lld frames (worst %.3g s)\n",
                 static_cast<long long>(written), grid.Time(firstWritten), showEnd,
                 static_cast<long long>(options.fps.num), static_cast<long long>(options.fps.den),
                 static_cast<long long>(runIn), seconds, seconds > 0 ? written / seconds : 0.0,
                 static_cast<long long>(exact), worstTime);
    if (options.frames)
        std::fprintf(stderr, "lumenfair-capture: frames and %s in %s\n",
                     fs::u8path(wavName).filename().u8string().c_str(), outDir.u8string().c_str());
    if (!video.empty())
        std::fprintf(stderr, "lumenfair-capture: video in %s\n", video.u8string().c_str());
    return 0;
}
