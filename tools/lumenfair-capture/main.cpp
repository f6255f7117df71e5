// lumenfair-capture: the show rendered frame-exactly into PNG frames, a WAV and an MP4, in a
// hidden window with the show clock driven by the frame counter.
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/window.h"
#include "capture_options.h"
#include "capture_output.h"
#include "platform/media_folder.h"
#include "platform/music_player.h"
#include "platform/platform.h"
#include "render/offscreen.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/frame_input.h"
#include "runtime/music.h"
#include "show_clock.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 3;
constexpr double kRunInSeconds = 2.0;     // the glow trail forgets earlier frames well within this
constexpr double kShowEndsAbout = 116.9;  // for the progress bar only

bool showEnded = false;
void StopAtShowEnd() {
    showEnded = true;
}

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

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "lumenfair-capture: %s\n", message.c_str());
    std::exit(1);
}

// The folder given, else the intro's own lookup (which enters the folder it finds).
std::string ChooseAssets(const CaptureOptions& options) {
    if (!options.assets.empty()) return options.assets;
    const std::string found = EnterMediaFolder();
    return found.empty() ? "." : found;
}

// The music's volume after this frame, as the end fade set it.
int CurrentVolume() {
    if (fadeStart < 0) return 255;
    return FadeVolume(ComputeFade(demoTime, fadeStart, fadeRate).fade);
}

void ReadPicture(uint8_t* bottomUp, uint8_t* topDown) {
    void* previous = platform::CurrentGLContext();
    if (previous != offscreenContext.windowContext)
        platform::MakeCurrent(offscreenContext.windowContext);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp);
    glPopClientAttrib();
    if (previous != offscreenContext.windowContext) platform::MakeCurrent(previous);
    const size_t row = static_cast<size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(bottomUp + row * (kHeight - 1 - y), row, topDown + row * y);
}

std::string Clock(double seconds) {
    const int s = static_cast<int>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

class Progress {
public:
    explicit Progress(int64_t total) : total_(std::max<int64_t>(total, 1)) {
        tty_ = isatty(2);
        start_ = last_ = Now();
    }
    void Update(int64_t done, bool final) {
        const double now = Now();
        if (!final && now - last_ < (tty_ ? 0.25 : 10.0)) return;
        last_ = now;
        const double elapsed = now - start_;
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        const int64_t shown = std::min(done, total_);
        const int filled = static_cast<int>(30 * shown / total_);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(30, '.');
        const double left = rate > 0 ? (total_ - shown) / rate : 0.0;
        std::fprintf(stderr, "%s[%s] %lld/%lld frames  %.1f frames/s  %s left%s", tty_ ? "\r" : "",
                     bar.c_str(), static_cast<long long>(done), static_cast<long long>(total_),
                     rate, Clock(left).c_str(), tty_ && !final ? "" : "\n");
    }
    double Elapsed() const { return Now() - start_; }

private:
    static double Now() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    int64_t total_;
    bool tty_ = false;
    double start_ = 0, last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "lumenfair-capture: %s\n\n%s", error.c_str(), CaptureUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage(), stdout);
        return 0;
    }
    std::string ffmpeg;
    if (!options.video.empty()) {
        ffmpeg = FindProgram("ffmpeg");
        if (ffmpeg.empty())
            Fail(
                "--video needs ffmpeg, and there is none on PATH (Debian: apt-get install ffmpeg)");
    }

    // Output paths are the caller's; the show reads its media relative to the assets folder.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path outDir = fs::absolute(options.outDir, ec);
    const fs::path video = options.video.empty() ? fs::path() : fs::absolute(options.video, ec);
    if (options.frames) {
        fs::create_directories(outDir, ec);
        if (!fs::is_directory(outDir)) Fail("cannot create the folder " + outDir.string());
    }
    if (!video.empty() && video.has_parent_path()) fs::create_directories(video.parent_path(), ec);
    const std::string assets = ChooseAssets(options);
    if (chdir(assets.c_str()) != 0) Fail("cannot enter the assets folder " + assets);

    platform::SetMessageBoxHook(PrintBox);
    SetHiddenWindow(true);
    MusicDriveManually(true);
    SetShowEndAction(StopAtShowEnd);
    InstallCaptureClock(options.fps);
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(kWidth, kHeight, 0);
    if (!OpenDemoWindow(kWindowTitle, kWidth, kHeight, 32, false)) return 1;

    const FrameGrid grid(options.from, options.fps);
    const int64_t frameLimit = options.to >= 0 ? grid.FramesBefore(options.to) : INT64_MAX;
    const int64_t expected = std::min(frameLimit, grid.FramesBefore(kShowEndsAbout));
    // The run-in: enough frames for the glow to forget, and the fade must start where a capture
    // from 0 starts it.
    const double perSecond = static_cast<double>(options.fps.num) / options.fps.den;
    int64_t runIn = static_cast<int64_t>(std::ceil(kRunInSeconds * perSecond));
    if (options.from > kShowEndSeconds)
        runIn = std::max<int64_t>(
            runIn,
            static_cast<int64_t>(std::ceil((options.from - kShowEndSeconds) * perSecond)) + 1);
    runIn = std::min<int64_t>(runIn, -grid.FirstFrameAtZero());

    std::vector<uint8_t> readBack(kPictureBytes), picture(kPictureBytes);
    const size_t chunkFrames = static_cast<size_t>(kMusicRate) + 2;
    std::vector<float> pcm(2 * chunkFrames);
    WavWriter wav;
    VideoEncoder encoder;
    const bool writeAudio = options.frames || !video.empty();
    const std::string wavPath =
        options.frames ? (outDir / "audio.wav").string() : video.string() + ".audio-part.wav";
    if (writeAudio && !wav.Open(wavPath, kMusicRate)) Fail("cannot write " + wavPath);
    int pictureWidth = kWidth, pictureHeight = kHeight;
    FitPicture(options.width, options.height, &pictureWidth, &pictureHeight);
    if (!video.empty() && !encoder.Start(ffmpeg, video.string(), options.fps, pictureWidth,
                                         pictureHeight, options.width, options.height))
        Fail("cannot start ffmpeg");

    Progress progress(expected);
    int64_t written = 0, exact = 0;
    double worstTime = 0, worstPull = 0;
    int previousVolume = 255;
    bool interrupted = false;
    const std::string outDirText = outDir.string();
    std::vector<char> framePath(outDirText.size() + 32);  // filled in place every frame
    for (int64_t k = -runIn; k < frameLimit; ++k) {
        platform::WindowMessage message;
        // SDL turns Ctrl+C and SIGTERM into a close request; a capture must still stop on them.
        while (platform::PeekWindowMessage(&message))
            if (message.kind == platform::MessageKind::Close) interrupted = true;
        if (interrupted) break;
        PrepareFrame(grid, k);
        RenderFrame();
        if (showEnded) break;  // the intro ends inside this frame; it is never shown
        const DriveReport report = CheckFrame(grid, k);
        const int volume = CurrentVolume();
        if (k < 0) {
            previousVolume = volume;
            continue;
        }
        exact += report.timeError == 0;
        worstTime = std::max(worstTime, report.timeError);
        worstPull = std::max(worstPull, std::fabs(report.musicPull));

        const bool keep = options.frames && k % options.every == 0;
        if (keep || !video.empty()) ReadPicture(readBack.data(), picture.data());
        if (keep) {
            std::snprintf(framePath.data(), framePath.size(), "%s/frame-%06lld.png",
                          outDirText.c_str(), static_cast<long long>(k));
            if (!WritePng(framePath.data(), picture.data(), kWidth, kHeight))
                Fail(std::string("cannot write ") + framePath.data());
        }
        if (!video.empty() && !encoder.WriteFrame(picture.data(), kPictureBytes)) {
            encoder.Abandon();
            Fail("ffmpeg stopped taking frames");
        }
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
            if (!wav.Write(pcm.data(), count)) Fail("cannot write " + wavPath);
        }
        previousVolume = volume;
        ++written;
        progress.Update(written, false);
    }
    const double showEnd = grid.Time(written);
    progress.Update(written, true);
    const double seconds = progress.Elapsed();
    MusicClose();
    CloseDemoWindow();

    if (interrupted) {
        encoder.Abandon();
        if (!options.frames && writeAudio) std::remove(wavPath.c_str());
        std::fprintf(stderr, "lumenfair-capture: interrupted after %lld frames\n",
                     static_cast<long long>(written));
        return 130;
    }
    if (writeAudio && !wav.Finish()) Fail("cannot write " + wavPath);
    if (!video.empty()) {
        const bool ok = encoder.Finish(wavPath);
        if (!options.frames) std::remove(wavPath.c_str());
        if (!ok) Fail("ffmpeg could not encode " + video.string());
    }
    if (written == 0) Fail("the show ended before --from; nothing was captured");

    std::fprintf(stderr,
                 "lumenfair-capture: %lld frames, show time %.3f to %.3f s at %lld/%lld fps, in "
                 "%.1f s: %.1f frames/s; show clock on the grid in %lld frames (worst %.3g s), "
                 "music pull at most %.3g s\n",
                 static_cast<long long>(written), options.from, showEnd,
                 static_cast<long long>(options.fps.num), static_cast<long long>(options.fps.den),
                 seconds, seconds > 0 ? written / seconds : 0.0, static_cast<long long>(exact),
                 worstTime, worstPull);
    if (options.frames)
        std::fprintf(stderr, "lumenfair-capture: frames and audio.wav in %s\n",
                     outDir.string().c_str());
    if (!video.empty())
        std::fprintf(stderr, "lumenfair-capture: video in %s\n", video.string().c_str());
    return 0;
}
