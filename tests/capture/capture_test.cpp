// The capture program run as a user runs it, under the virtual X server: determinism, the
// run-in before --from, the MP4, golden frames, the whole show's fingerprint and the failures.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "capture/capture_support.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/music.h"

namespace {
namespace fs = std::filesystem;

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

using capturetest::Capture;
using capturetest::CaptureBinary;
using capturetest::Outcome;
using capturetest::Picture;
using capturetest::ReadPng;
using capturetest::ReadText;

std::string SourceDir() {
    return Env("LF_SOURCE_DIR", ".");
}

using capturetest::Capture;
using capturetest::Compare;
using capturetest::Difference;
using capturetest::Outcome;
using capturetest::Picture;
using capturetest::ReadPng;

class CaptureTest : public capturetest::ScratchTest {
protected:
    CaptureTest() : ScratchTest("capture-test") {}
    // Frames of a capture into `dir`, asserting success.
    void CaptureFrames(const fs::path& dir, std::vector<std::string> args) {
        args.insert(args.end(), {"--frames", "--out", dir.string()});
        const Outcome run = Capture(args);
        ASSERT_EQ(run.code, 0) << run.errors;
    }
};

TEST_F(CaptureTest, SameArgumentsGiveTheSameFilesBitForBit) {
    const std::vector<std::string> span = {"--from", "4", "--to", "4.3", "--fps", "10"};
    CaptureFrames(scratch / "a", span);
    CaptureFrames(scratch / "b", span);
    for (const char* name :
         {"frame-000000.png", "frame-000001.png", "frame-000002.png", "audio.wav"}) {
        const std::string a = ReadText(scratch / "a" / name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == ReadText(scratch / "b" / name)) << name << " differs";
    }
    EXPECT_FALSE(fs::exists(scratch / "a" / "frame-000003.png")) << "--to is exclusive";
    // Three frames at 10 per second: 0.3 s of music at 44100 Hz, 16-bit stereo, 44-byte header.
    EXPECT_EQ(fs::file_size(scratch / "a" / "audio.wav"), 44u + 13230u * 4u);
}

// The first frame of a late start against the same frame of a start seconds earlier. At two
// frames a second a run-in of a few frames is all there is, and the glow of the frames before a
// shorter one would still show at 38 s.
TEST_F(CaptureTest, RunInBringsALateStartLevelWithAnEarlierOne) {
    struct Case {
        const char* late;
        const char* early;
        const char* to;
        const char* fps;
        const char* sameFrame;  // the late start's first frame in the earlier capture
    };
    const Case cases[] = {
        {"30", "28", "30.05", "20", "frame-000040.png"},
        {"38", "33", "38.1", "2", "frame-000010.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + c.late + " at " + c.fps + " fps");
        const fs::path late = scratch / (std::string("late-") + c.late);
        const fs::path early = scratch / (std::string("early-") + c.late);
        CaptureFrames(late, {"--from", c.late, "--to", c.to, "--fps", c.fps});
        CaptureFrames(early, {"--from", c.early, "--to", c.to, "--fps", c.fps});
        const Picture first = ReadPng(late / "frame-000000.png");
        ASSERT_EQ(first.width, 800);
        const Difference d = Compare(first, ReadPng(early / c.sameFrame));
        std::printf(
            "run-in from %s at %s fps: mean difference %.4f, largest %d, share over 32: "
            "%.5f\n",
            c.late, c.fps, d.mean, d.largest, d.farShare);
        EXPECT_LT(d.mean, 0.05);
        EXPECT_LE(d.largest, 8);
    }
}

// The figures of the summary line; found is false when there is none.
struct Summary {
    bool found = false;
    long long frames = 0;  // written
    long long runIn = 0;   // rendered before --from and not written
};

Summary ReadSummary(const std::string& errors) {
    static const std::regex line(
        "lumenfair-capture: ([0-9]+) frames, show time [0-9.]+ to [0-9.]+ s at [0-9]+/[0-9]+ fps "
        "after ([0-9]+) run-in frames,");
    Summary summary;
    std::smatch m;
    if (!std::regex_search(errors, m, line)) return summary;
    summary.found = true;
    summary.frames = std::stoll(m[1]);
    summary.runIn = std::stoll(m[2]);
    return summary;
}

// Two seconds of frames before --from, rounded up to a whole frame, none before the show's
// start, and back past the start of the end fade so that it begins on the frame a capture from 0
// begins it on.
TEST_F(CaptureTest, RunInIsTwoSecondsOfFramesAndReachesBackToTheFade) {
    struct Case {
        const char* from;
        const char* to;
        const char* fps;
        long long runIn;
    };
    const Case cases[] = {
        {"60", "60.1", "7", 14},
        {"30", "30.1", "5000/1001", 10},  // 9.99 frames
        {"0.5", "0.55", "10", 5},         // the show's start
        {"116.5", "116.6", "4", 11},      // 114 s, where the fade starts, is ten frames back
    };
    for (const Case& c : cases) {
        const Outcome run = Capture({"--from", c.from, "--to", c.to, "--fps", c.fps});
        ASSERT_EQ(run.code, 0) << run.errors;
        const Summary summary = ReadSummary(run.errors);
        ASSERT_TRUE(summary.found) << run.errors;
        EXPECT_EQ(summary.runIn, c.runIn) << "from " << c.from << " at " << c.fps << " fps";
        EXPECT_EQ(summary.frames, 1) << run.errors;
    }
}

TEST_F(CaptureTest, VideoHasTheSpanFramesAndSound) {
    if (Env("PATH", "").empty() || system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffprobe";
    const fs::path video = scratch / "show.mp4";
    const Outcome run = Capture({"--from", "5", "--to", "7", "--fps", "30", "--size", "640x360",
                                 "--video", video.string()});
    ASSERT_EQ(run.code, 0) << run.errors;
    const std::string probe =
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames,duration "
        "-of default=nw=1 '" +
        video.string() + "'";
    const std::string report = capturetest::CommandOutput(probe);
    for (const char* expected : {"codec_name=h264", "pix_fmt=yuv420p", "width=640", "height=360",
                                 "nb_read_frames=60", "codec_name=aac"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << " in\n" << report;
    std::istringstream lines(report);
    std::string entry;
    int durations = 0;
    while (std::getline(lines, entry)) {
        if (entry.rfind("duration=", 0) != 0) continue;
        EXPECT_NEAR(std::stod(entry.substr(9)), 2.0, 0.05) << report;
        ++durations;
    }
    EXPECT_EQ(durations, 2) << report;

    // The 4:3 picture sits between black bars: 480 x 360 in the middle of 640 x 360.
    const std::string grab = "ffmpeg -v error -i '" + video.string() +
                             "' -vf 'select=eq(n\\,45)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    std::FILE* pipe = popen(grab.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> frame(640 * 360 * 3);
    const size_t got = std::fread(frame.data(), 1, frame.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, frame.size());
    auto columnMean = [&](int x0, int x1) {
        double sum = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sum += frame[(y * 640 + x) * 3 + c];
        return sum / (360.0 * (x1 - x0) * 3);
    };
    EXPECT_LT(columnMean(0, 76), 4.0);
    EXPECT_LT(columnMean(564, 640), 4.0);
    EXPECT_GT(columnMean(100, 540), 40.0);
}

// --- What audio.wav and the MP4's sound tell a user about the frame clock and the end fade. The
// expected sound is the track decoded here at full volume, times the gain the frames set.

// The interleaved samples of a 16-bit stereo WAV at the music's rate with the 44-byte header the
// capture writes; empty when the file is not one or its sizes disagree with its length.
std::vector<int16_t> ReadWav(const fs::path& path) {
    const std::string bytes = ReadText(path);
    auto le = [&](size_t at, int count) {
        uint32_t v = 0;
        for (int i = count - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    std::vector<int16_t> samples;
    // Every field of the format chunk: its size, integer PCM, two channels, the rate, the bytes
    // a second and a frame take, 16 bits.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(36, 4, "data") != 0 ||
        le(16, 4) != 16 || le(20, 2) != 1 || le(22, 2) != 2 || le(24, 4) != kMusicRate ||
        le(28, 4) != 4 * kMusicRate || le(32, 2) != 4 || le(34, 2) != 16)
        return samples;
    const uint32_t dataBytes = le(40, 4);
    if (dataBytes % 4 != 0 || dataBytes != bytes.size() - 44 || le(4, 4) != dataBytes + 36)
        return samples;
    samples.resize(dataBytes / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(le(44 + 2 * i, 2));
    return samples;
}

// The track as the player decodes it, at full volume: `count` stereo frames from `first`.
std::vector<float> DecodedTrack(uint32_t first, uint32_t count) {
    static const bool loaded = [] {
        MusicDriveManually(true);  // no sound device: the samples are only read
        const fs::path track = fs::path(SourceDir()) / "assets" / kMusicFile;
        return MusicInit(kMusicRate) && MusicLoad(track.c_str());
    }();
    std::vector<float> pcm;
    if (!loaded) return pcm;
    pcm.resize(2 * static_cast<size_t>(count));
    MusicSetVolume(255);
    MusicRenderPcm(first, count, pcm.data());
    return pcm;
}

// A captured span: frame k shows from + k * den / num seconds (negative k: the run-in).
struct Span {
    const char* from;
    const char* to;
    int64_t num, den;
    std::string Rate() const { return std::to_string(num) + "/" + std::to_string(den); }
    long double Time(int64_t k) const {
        return std::stold(from) + static_cast<long double>(k) * den / num;
    }
    // The music sample at frame k's time, 44100 to the second, rounded.
    int64_t Sample(int64_t k) const { return std::llround(Time(k) * kMusicRate); }
    int64_t Frames() const {
        int64_t n = 0;
        while (Time(n) < std::stold(to)) ++n;
        return n;
    }
    // The music's volume after frame k: full until the end fade, which begins on the first
    // frame past kShowEndSeconds.
    int Volume(int64_t k) const {
        int64_t start = static_cast<int64_t>((kShowEndSeconds - std::stold(from)) * num / den) - 1;
        while (static_cast<double>(Time(start)) <= kShowEndSeconds) ++start;
        if (k < start) return 255;
        return FadeVolume(ComputeFade(static_cast<double>(Time(k)),
                                      static_cast<double>(Time(start)), endFade.fadeRate)
                              .fade);
    }
};

// audio.wav of `span` against the track: each frame's samples scaled by a gain that moves
// evenly from the volume after the previous frame to the volume after this one and reaches it
// on the frame's last sample, as the player ramps a change of volume. A 16-bit sample is that
// product rounded once, so it lies within half a step of it; the capture's single-precision
// mixing adds far less than the 1/32 of a step allowed for it. A sample that follows its ramp
// one place late is off by up to a quarter step in loud passages, and is seen.
void ExpectTheTrackWithItsFade(const std::vector<int16_t>& wav, const Span& span) {
    const int64_t frames = span.Frames(), first = span.Sample(0);
    const int64_t total = span.Sample(frames) - first;
    ASSERT_EQ(static_cast<int64_t>(wav.size()), 2 * total)
        << "the WAV must hold the samples from " << first << " up to " << first + total;
    const std::vector<float> track =
        DecodedTrack(static_cast<uint32_t>(first), static_cast<uint32_t>(total));
    ASSERT_EQ(track.size(), wav.size()) << "the track could not be decoded";
    double worst = 0, loudest = 0;
    std::string where;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t begin = span.Sample(k) - first, count = span.Sample(k + 1) - span.Sample(k);
        const double before = span.Volume(k - 1), after = span.Volume(k);
        for (int64_t i = 0; i < count; ++i) {
            const double gain =
                (before + (after - before) * static_cast<double>(i + 1) / count) / 255.0;
            for (int channel = 0; channel < 2; ++channel) {
                const size_t at = static_cast<size_t>(2 * (begin + i) + channel);
                const double exact = std::clamp(track[at] * gain, -1.0, 1.0) * 32767.0;
                loudest = std::max(loudest, std::fabs(exact));
                const double error = std::fabs(wav[at] - exact);
                if (error <= worst) continue;
                worst = error;
                where = "frame " + std::to_string(k) + " (volume " +
                        std::to_string(static_cast<int>(before)) + " to " +
                        std::to_string(static_cast<int>(after)) + "), sample " + std::to_string(i) +
                        " of " + std::to_string(count) + (channel ? ", right" : ", left") + ": " +
                        std::to_string(wav[at]) + " for " + std::to_string(exact);
            }
        }
    }
    std::printf("sound from %s s at %s fps: %lld samples, loudest %.0f, worst %.3f steps off\n",
                span.from, span.Rate().c_str(), static_cast<long long>(total), loudest, worst);
    EXPECT_GT(loudest, 1000.0) << "too quiet a span to tell anything";
    EXPECT_LE(worst, 0.5 + 1.0 / 32) << where;
}

// The MP4's sound as ffmpeg decodes it, 16-bit stereo at the music's rate, interleaved.
std::vector<int16_t> Mp4Sound(const fs::path& video) {
    const std::string decode = "ffmpeg -v error -i '" + video.string() +
                               "' -map 0:a:0 -f s16le -ac 2 -ar " + std::to_string(kMusicRate) +
                               " -";
    std::vector<int16_t> samples;
    std::FILE* pipe = popen(decode.c_str(), "r");
    if (!pipe) return samples;
    int16_t block[4096];
    size_t got;
    while ((got = std::fread(block, sizeof block[0], 4096, pipe)) > 0)
        samples.insert(samples.end(), block, block + got);
    pclose(pipe);
    return samples;
}

// The encoded sound is not the WAV's bytes, but as long and as loud: AAC codes blocks of 1024
// samples and pads the last one, and the level of each tenth of a second is within half a
// decibel wherever the WAV is above -50 dBFS.
void ExpectTheSameSound(const std::vector<int16_t>& mp4, const std::vector<int16_t>& wav) {
    ASSERT_GE(mp4.size(), wav.size()) << "samples in the MP4's sound and in the WAV";
    EXPECT_LT(mp4.size(), wav.size() + 2 * 1024) << "samples in the MP4's sound and in the WAV";
    const size_t window = 2 * kMusicRate / 10;
    int compared = 0;
    for (size_t start = 0; start + window <= wav.size(); start += window) {
        double a = 0, b = 0;
        for (size_t i = start; i < start + window; ++i) {
            a += static_cast<double>(mp4[i]) * mp4[i];
            b += static_cast<double>(wav[i]) * wav[i];
        }
        const double level = 10 * std::log10(b / window / (32767.0 * 32767.0) + 1e-30);
        if (level < -50) continue;
        ++compared;
        EXPECT_NEAR(10 * std::log10((a + 1e-30) / b), 0.0, 0.5)
            << "at " << start / 2 << " samples, the WAV at " << level << " dBFS";
    }
    EXPECT_GT(compared, 0) << "nothing loud enough to compare";
}

// Across the start of the end fade, inside it and mid-show: audio.wav is the track, frame by
// frame, with the volume each frame set; the MP4 carries the same sound.
TEST_F(CaptureTest, SoundIsTheTrackWithTheFadeSampleBySample) {
    struct Case {
        Span span;
        bool video;
    };
    const Case cases[] = {
        {{"113.8", "114.7", 5, 1}, true},    // the fade starts with the frame at 114.2 s
        {{"115.5", "115.9", 4, 1}, false},   // a quarter of the fade gone
        {{"50.33", "50.78", 10, 1}, false},  // between the frames of a capture from 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from ") + c.span.from + " at " + c.span.Rate() + " fps");
        const fs::path dir = scratch / (std::string("from-") + c.span.from);
        std::vector<std::string> args = {"--from", c.span.from,   "--to",    c.span.to,
                                         "--fps",  c.span.Rate(), "--every", "1000"};
        const bool video = c.video && system("command -v ffmpeg >/dev/null 2>&1") == 0;
        if (video) args.insert(args.end(), {"--video", (dir / "show.mp4").string()});
        ASSERT_NO_FATAL_FAILURE(CaptureFrames(dir, args));
        const std::vector<int16_t> wav = ReadWav(dir / "audio.wav");
        ExpectTheTrackWithItsFade(wav, c.span);
        if (video) ExpectTheSameSound(Mp4Sound(dir / "show.mp4"), wav);
    }
}

// At the NTSC rates a frame is not a whole number of samples: frame k's music starts at the
// sample k * den * 44100 / num rounded (the frame grid's own test checks every frame's sample).
// The WAV holds exactly the span's samples, frame after frame, and the video the span's frames
// at the fractional rate.
TEST_F(CaptureTest, FractionalRatesPutEveryFrameOnItsSample) {
    if (system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
    const Span spans[] = {{"0", "1", 30000, 1001}, {"0", "1", 60000, 1001}};
    for (const Span& span : spans) {
        SCOPED_TRACE(span.Rate() + " fps");
        const fs::path dir = scratch / std::to_string(span.num);
        const fs::path video = dir / "show.mp4";
        const Outcome run = Capture({"--from", span.from, "--to", span.to, "--fps", span.Rate(),
                                     "--frames", "--every", "1000", "--out", dir.string(), "--size",
                                     "160x120", "--video", video.string(), "--jobs", "1"});
        ASSERT_EQ(run.code, 0) << run.errors;
        const Summary summary = ReadSummary(run.errors);
        ASSERT_TRUE(summary.found) << run.errors;
        const int64_t frames = span.Frames();
        EXPECT_EQ(summary.frames, frames) << run.errors;
        ExpectTheTrackWithItsFade(ReadWav(dir / "audio.wav"), span);

        const std::string probe =
            "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
            "stream=nb_read_frames,duration -of default=nw=1 '" +
            video.string() + "'";
        const std::string report = capturetest::CommandOutput(probe);
        EXPECT_NE(report.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos)
            << report;
        const size_t duration = report.find("duration=");
        ASSERT_NE(duration, std::string::npos) << report;
        EXPECT_NEAR(std::stod(report.substr(duration + 9)),
                    static_cast<double>(frames * span.den) / span.num, 0.0005)
            << report;
    }
}

// Golden frames made by this program and checked by eye; LF_UPDATE_GOLDEN=1 rewrites them.
TEST_F(CaptureTest, GoldenFrames) {
    struct Case {
        const char* time;
        const char* golden;
    };
    const Case cases[] = {
        {"0", "show-000s.png"},    // black between the closed bars
        {"10", "show-010s.png"},   // the negative picture with the typed text
        {"115", "show-115s.png"},  // darker: the end fade has begun
    };
    const fs::path goldenDir = fs::path(SourceDir()) / "tests" / "capture" / "golden";
    const bool update = std::getenv("LF_UPDATE_GOLDEN") != nullptr;
    std::vector<double> means;
    for (const Case& c : cases) {
        const fs::path dir = scratch / c.golden;
        const double end = std::stod(c.time) + 0.05;
        CaptureFrames(dir, {"--from", c.time, "--to", std::to_string(end), "--fps", "10"});
        const fs::path frame = dir / "frame-000000.png";
        if (update)
            fs::copy_file(frame, goldenDir / c.golden, fs::copy_options::overwrite_existing);
        const Picture got = ReadPng(frame), want = ReadPng(goldenDir / c.golden);
        ASSERT_EQ(want.width, 800) << c.golden;
        const Difference d = Compare(got, want);
        EXPECT_LT(d.mean, 1.5) << c.golden;
        EXPECT_LT(d.farShare, 0.01) << c.golden;
        means.push_back(got.Mean());
    }
    EXPECT_LT(means[0], 1.0) << "the show opens black";
    EXPECT_GT(means[1], 60.0) << "the negative picture is bright";
}

// The sanitizer build renders several times slower; there the fingerprint covers the last
// seconds only (the end fade and the exit frame), started through the capture's run-in.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFingerprintFrom = 110;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kFingerprintFrom = 110;
#else
constexpr int kFingerprintFrom = 0;
#endif
#else
constexpr int kFingerprintFrom = 0;
#endif

constexpr int kFingerprintRate = 20;  // frames per second of show time
constexpr int kShowFrames = 2339;     // frames 0 .. 116.9 s; the intro exits in the next one
constexpr int kLastSecond = 116;      // the last whole second shown
constexpr int kSmallWidth = 200, kSmallHeight = 150;

// The 800 x 600 picture as the mean of each 4 x 4 block.
Picture Reduce(const Picture& full) {
    Picture small;
    if (full.width != 4 * kSmallWidth || full.height != 4 * kSmallHeight) return small;
    small.width = kSmallWidth;
    small.height = kSmallHeight;
    small.rgb.resize(kSmallWidth * kSmallHeight * 3);
    for (int y = 0; y < kSmallHeight; ++y)
        for (int x = 0; x < kSmallWidth; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += full.rgb[((y * 4 + dy) * full.width + x * 4 + dx) * 3 + ch];
                small.rgb[(y * kSmallWidth + x) * 3 + ch] = static_cast<uint8_t>(sum / 16);
            }
    return small;
}

bool WritePicture(const fs::path& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// The references at half size in rows of twelve, each tile marked with its second, for a person
// to look through before committing new references.
Picture ContactSheet(const std::vector<Picture>& seconds) {
    static const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111",
                                            "111001111001111", "101101111001001", "111100111001111",
                                            "111100111101111", "111001001001001", "111101111101111",
                                            "111101111001111"};
    const int tileW = kSmallWidth / 2, tileH = kSmallHeight / 2, gap = 4, columns = 12;
    const int rows = (static_cast<int>(seconds.size()) + columns - 1) / columns;
    Picture sheet;
    sheet.width = columns * (tileW + gap) + gap;
    sheet.height = rows * (tileH + gap) + gap;
    sheet.rgb.assign(sheet.width * sheet.height * 3, 64);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &sheet.rgb[(y * sheet.width + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (size_t i = 0; i < seconds.size(); ++i) {
        const int left = gap + static_cast<int>(i % columns) * (tileW + gap);
        const int top = gap + static_cast<int>(i / columns) * (tileH + gap);
        const Picture& s = seconds[i];
        for (int y = 0; y < tileH; ++y)
            for (int x = 0; x < tileW; ++x) {
                int rgb[3] = {0, 0, 0};
                for (int d = 0; d < 4; ++d)
                    for (int ch = 0; ch < 3; ++ch)
                        rgb[ch] += s.rgb[((2 * y + d / 2) * s.width + 2 * x + d % 2) * 3 + ch];
                put(left + x, top + y, rgb[0] / 4, rgb[1] / 4, rgb[2] / 4);
            }
        // The second in yellow digits, 3 x 5 cells of 2 x 2 pixels, on a black box.
        const std::string label = std::to_string(kFingerprintFrom + i);
        const int boxW = 8 * static_cast<int>(label.size()) + 2;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < boxW; ++x) put(left + x, top + y, 0, 0, 0);
        for (size_t d = 0; d < label.size(); ++d)
            for (int cell = 0; cell < 15; ++cell)
                if (kDigits[label[d] - '0'][cell] == '1')
                    for (int py = 0; py < 2; ++py)
                        for (int px = 0; px < 2; ++px)
                            put(left + 2 + 8 * static_cast<int>(d) + 2 * (cell % 3) + px,
                                top + 2 + 2 * (cell / 3) + py, 255, 220, 0);
    }
    return sheet;
}

// The whole show with the capture's frame clock at 20 frames per second: one frame a second,
// reduced to 200 x 150, against references made the same way (with the scene golden's
// tolerance), and the exact frame on which the intro would exit. Every later change to drawing
// code must pass it. LF_UPDATE_GOLDEN=1 rewrites the references and their contact sheet; look
// through the sheet before committing them.
TEST_F(CaptureTest, WholeShowFingerprint) {
    const fs::path dir = scratch / "show";
    // One process: the reference is the serial capture's.
    const Outcome run =
        Capture({"--jobs", "1", "--from", std::to_string(kFingerprintFrom), "--fps",
                 std::to_string(kFingerprintRate), "--every", std::to_string(kFingerprintRate),
                 "--frames", "--out", dir.string()});
    ASSERT_EQ(run.code, 0) << run.errors;
    std::smatch summary;
    const std::regex line(
        "lumenfair-capture: ([0-9]+) frames, show time [0-9.]+ to [0-9.]+ s[^\n]*grid in "
        "([0-9]+) frames");
    ASSERT_TRUE(std::regex_search(run.errors, summary, line)) << run.errors;
    std::printf("%s\n", summary[0].str().c_str());
    const int written = std::stoi(summary[1]);
    EXPECT_EQ(written, kShowFrames - kFingerprintFrom * kFingerprintRate)
        << "the show must end on the same frame";
    EXPECT_EQ(std::stoi(summary[2]), written) << "every frame's show time on the frame grid";

    const fs::path references = fs::path(SourceDir()) / "tests" / "capture" / "golden" / "show";
    const bool update = std::getenv("LF_UPDATE_GOLDEN") != nullptr;
    if (update) {
        ASSERT_EQ(kFingerprintFrom, 0) << "rewrite the fingerprint from the normal build";
        fs::create_directories(references);
    }
    std::vector<Picture> seconds;
    std::string differences;
    double worst = 0;
    int worstSecond = kFingerprintFrom;
    for (int second = kFingerprintFrom; second <= kLastSecond; ++second) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png",
                      (second - kFingerprintFrom) * kFingerprintRate);
        const Picture got = Reduce(ReadPng(dir / name));
        ASSERT_EQ(got.width, kSmallWidth) << name;
        std::snprintf(name, sizeof name, "second-%03d.png", second);
        if (update) {
            ASSERT_TRUE(WritePicture(references / name, got)) << name;
        }
        const Picture want = ReadPng(references / name);
        ASSERT_EQ(want.width, kSmallWidth) << name;
        // Rasterisers differ by a level here and there; the picture itself must be the same.
        double total = 0;
        size_t far = 0;
        for (size_t i = 0; i < got.rgb.size(); ++i) {
            const int d = std::abs(got.rgb[i] - want.rgb[i]);
            total += d;
            far += d > 24;
        }
        const double mean = total / got.rgb.size();
        if (mean >= 2.0 || far >= got.rgb.size() / 100)
            differences += "  " + std::to_string(second) + " s: mean " + std::to_string(mean) +
                           ", far " + std::to_string(far) + "\n";
        if (mean > worst) worst = mean, worstSecond = second;
        seconds.push_back(got);
    }
    std::printf("fingerprint: %zu seconds, largest mean difference %.3f at %d s\n", seconds.size(),
                worst, worstSecond);
    EXPECT_TRUE(differences.empty()) << "seconds that differ from the references:\n" << differences;
    if (update) {
        ASSERT_TRUE(WritePicture(references / "contact-sheet.png", ContactSheet(seconds)));
    }
}

// The show's pictures with `music` in place of its track.
fs::path AssetsWithMusic(const fs::path& dir, const std::string& music) {
    fs::create_directories(dir / "music");
    fs::create_directory_symlink(fs::absolute(fs::path(SourceDir()) / "assets" / "textures"),
                                 dir / "textures");
    std::ofstream(dir / "music" / "Lumenfair05.ogg", std::ios::binary) << music;
    return dir;
}

// A track cut short is captured as far as it goes, with a warning that says where it ends, as
// the frames after it are silent.
TEST_F(CaptureTest, ATrackCutShortIsWarnedOf) {
    const std::string track =
        ReadText(fs::path(SourceDir()) / "assets" / "music" / "Lumenfair05.ogg");
    const fs::path cut = AssetsWithMusic(scratch / "cut", track.substr(0, track.size() / 4));
    const Outcome run = Capture({"--assets", cut.string(), "--from", "50", "--to", "50.2", "--fps",
                                 "10", "--frames", "--out", (scratch / "f").string()});
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_TRUE(
        std::regex_search(run.errors, std::regex("the music track \"music/Lumenfair05.ogg\" is cut "
                                                 "short: its data end at [0-9]+[.][0-9] s")))
        << run.errors;
    const Outcome whole = Capture({"--from", "50", "--to", "50.2", "--fps", "10"});
    EXPECT_EQ(whole.code, 0) << whole.errors;
    EXPECT_EQ(whole.errors.find("cut short"), std::string::npos) << whole.errors;
}

TEST_F(CaptureTest, FailuresSayWhyAndExitWithTheirCode) {
    const fs::path notOgg = AssetsWithMusic(scratch / "not-ogg", "not music at all");
    const fs::path empty = scratch / "no-assets";
    fs::create_directories(empty);
    // The assets without the font description.
    const fs::path noFont = scratch / "no-font";
    const fs::path assets = fs::path(SourceDir()) / "assets";
    fs::create_directories(noFont / "textures");
    fs::create_directory_symlink(fs::absolute(assets / "music"), noFont / "music");
    for (const auto& entry : fs::directory_iterator(assets / "textures"))
        if (entry.path().filename() != "font1.ini")
            fs::create_symlink(fs::absolute(entry.path()),
                               noFont / "textures" / entry.path().filename());
    struct Case {
        std::vector<std::string> args;
        const char* path;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--bogus"}, nullptr, 2, "unknown option --bogus"},
        {{"--fps", "0"}, nullptr, 2, "usage:"},
        {{"--fps", "60/0"}, nullptr, 2, "usage:"},
        {{"--fps", "1000"}, nullptr, 2, "usage:"},
        {{"--fps", "241"}, nullptr, 2, "usage:"},
        // Under one frame a second.
        {{"--fps", "1/2"}, nullptr, 2, "usage:"},
        {{"--fps", "999/1000"}, nullptr, 2, "usage:"},
        {{"--every", "0"}, nullptr, 2, "usage:"},
        {{"--size", "801x600"}, nullptr, 2, "usage:"},
        {{"--size", "1920"}, nullptr, 2, "usage:"},
        {{"--from", "abc"}, nullptr, 2, "usage:"},
        {{"--from", "-1"}, nullptr, 2, "usage:"},
        {{"--from", "20", "--to", "10"}, nullptr, 2, "--to must lie after --from"},
        {{"--from", "200"}, nullptr, 2, "before the end of the show"},
        {{"--to"}, nullptr, 2, "--to needs a value"},
        // The intro's own message for the first file it cannot load, as a line.
        {{"--assets", empty.string(), "--to", "0.1"}, nullptr, 1, "textures/superfilm3.jpg"},
        {{"--assets", noFont.string(), "--to", "0.1"}, nullptr, 1, "Ini: textures/font1.ini"},
        // The box's first line, then the decoder's reason.
        {{"--assets", notOgg.string(), "--to", "0.1"},
         nullptr,
         1,
         "Could not load the music track \"music/Lumenfair05.ogg\". not Ogg Vorbis data"},
        {{"--to", "0.1", "--video", (scratch / "x.mp4").string()}, "/nonexistent", 1, "ffmpeg"},
    };
    for (const Case& c : cases) {
        const Outcome run = Capture(c.args, c.path);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(run.code, c.code) << shown << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << shown << "\n" << run.errors;
    }
    EXPECT_FALSE(fs::exists(scratch / "x.mp4"));
}

// Names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

// A file-size limit stands in for a full disk: writes past it fail with "File too large".
void LimitFileSize() {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A destination --video cannot write to is found out before any frame is rendered, named as
// the user gave it, and no folder is made for it.
TEST_F(CaptureTest, VideoDestinationIsCheckedBeforeRendering) {
    const fs::path file = scratch / "a-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        fs::path video;
        std::string says;
    } cases[] = {
        {scratch, "is a folder"},
        {scratch / "no" / "such" / "show.mp4",
         "the folder " + (scratch / "no" / "such").string() + " does not exist"},
        {file / "show.mp4", "is not a folder"},
        {"/proc/show.mp4", "cannot write /proc/show.mp4: "},
    };
    for (const Case& c : cases) {
        const Outcome run = Capture({"--to", "5", "--video", c.video.string()});
        EXPECT_EQ(run.code, 1) << c.video << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.video << "\n" << run.errors;
        EXPECT_EQ(run.errors.find("frames/s"), std::string::npos)
            << c.video << ": it rendered first";
    }
    EXPECT_FALSE(fs::exists(scratch / "no")) << "the missing folder was made";
    EXPECT_EQ(Joined(Listing(scratch)), "a-file ") << "left behind";
}

// A full disk part way: the frames written whole stay, nothing truncated or temporary does,
// and the message names the user's file with the system's reason.
TEST_F(CaptureTest, AFullDiskLeavesOnlyCompleteFiles) {
    const fs::path frames = scratch / "frames";
    Outcome run =
        Capture({"--from", "4", "--to", "6", "--fps", "10", "--frames", "--out", frames.string()},
                nullptr, LimitFileSize);
    EXPECT_EQ(run.code, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot write " + (frames / "frame-").string()), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find(".part"), std::string::npos) << run.errors;
    for (const std::string& name : Listing(frames)) {
        ASSERT_EQ(name.rfind("frame-", 0), 0u) << "left behind: " << name;
        ASSERT_EQ(name.substr(name.size() - 4), ".png") << "left behind: " << name;
        EXPECT_EQ(ReadPng(frames / name).width, 800) << name << " is not a whole picture";
    }

    const fs::path videoDir = scratch / "video";
    fs::create_directories(videoDir);
    const fs::path video = videoDir / "show.mp4";
    run = Capture({"--from", "4", "--to", "8", "--fps", "30", "--video", video.string()}, nullptr,
                  LimitFileSize);
    EXPECT_EQ(run.code, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot write " + video.string() + ": "), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("part"), std::string::npos) << run.errors;
    EXPECT_EQ(Joined(Listing(videoDir)), "") << "left behind";
}

// When ffmpeg fails, what it said is passed on with the user's file name in place of the
// temporary names it was given: whether it fails at the end of its input or while the frames
// still come (its reason must be read before its files are removed).
TEST_F(CaptureTest, FfmpegFailureIsToldWithTheVideoName) {
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    for (const char* reading : {"cat >/dev/null", "head -c 1000 >/dev/null"}) {
        {
            std::ofstream script(bin / "ffmpeg");
            script << "#!/bin/sh\n"
                      "for last; do :; done\n"
                   << reading
                   << "\n"
                      "echo \"$last: Disk quota exceeded\" >&2\n"
                      "exit 1\n";
        }
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        const fs::path videoDir = scratch / "video";
        fs::create_directories(videoDir);
        const fs::path video = videoDir / "show.mp4";
        const std::string path = bin.string() + ":" + Env("PATH", "/usr/bin:/bin");
        const Outcome run = Capture(
            {"--from", "4", "--to", "4.5", "--fps", "10", "--video", video.string()}, path.c_str());
        EXPECT_EQ(run.code, 1) << reading << "\n" << run.errors;
        EXPECT_NE(run.errors.find("cannot write " + video.string() + ": ffmpeg: " + video.string() +
                                  ": Disk quota exceeded"),
                  std::string::npos)
            << reading << "\n"
            << run.errors;
        EXPECT_EQ(run.errors.find("part"), std::string::npos) << reading << "\n" << run.errors;
        EXPECT_EQ(Joined(Listing(videoDir)), "") << reading << ": left behind";
    }
}

// A capture that ends with nothing captured, or fails on a missing file or its window, leaves
// nothing: no empty WAV, no MP4 begun, and no complaint of ffmpeg's about a video without frames.
TEST_F(CaptureTest, ACaptureThatEndsWithNothingLeavesNothing) {
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\ncat >/dev/null\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + Env("PATH", "/usr/bin:/bin");
    const fs::path noTextures = scratch / "no-textures";
    fs::create_directories(noTextures / "music");
    fs::create_symlink(fs::absolute(fs::path(SourceDir()) / "assets" / "music" / "Lumenfair05.ogg"),
                       noTextures / "music" / "Lumenfair05.ogg");
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--from", "116.95", "--fps", "10", "--frames", "--out", out.string()},
         "nothing was captured"},
        {{"--from", "116.95", "--fps", "10", "--video", (out / "show.mp4").string()},
         "nothing was captured"},
        {{"--assets", noTextures.string(), "--to", "1", "--video", (out / "show.mp4").string()},
         "textures/"},
    };
    for (const Case& c : cases) {
        const Outcome run = Capture(c.args, path.c_str());
        EXPECT_EQ(run.code, 1) << c.args[1] << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.args[1] << "\n" << run.errors;
        EXPECT_EQ(run.errors.find("ffmpeg"), std::string::npos) << run.errors;
        EXPECT_EQ(Joined(Listing(out)), "") << c.args[1] << ": left behind";
    }
}

// The capture needs no display: its window is hidden and SDL draws offscreen without one.
TEST_F(CaptureTest, RendersWithoutADisplay) {
    const Outcome run = Capture(
        {"--to", "0.2", "--fps", "10", "--frames", "--out", (scratch / "f").string()}, nullptr, [] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        });
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(ReadPng(scratch / "f" / "frame-000001.png").width, 800);
    EXPECT_EQ(Joined(Listing(scratch / "f")), "audio.wav frame-000000.png frame-000001.png ");
}

}  // namespace
