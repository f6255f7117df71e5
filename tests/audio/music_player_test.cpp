// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
#include "audio/music_player.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound_output_choice.h"
#include "spectrum/spectrum.h"
#include "support/scratch_folder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Encodes `seconds` of a sine of `hz` at `amplitude` into an Ogg Vorbis file; `noise` adds hiss
// that makes the track as slow to decode as real music; channel c carries hz + c x `hzPerChannel`,
// which tells the channels apart.
bool WriteSineOgg(const std::string& path, double seconds, double hz, float amplitude, int rate,
                  int channels, float noise = 0.0f, double hzPerChannel = 0.0) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0) {
        std::fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentPacket, codePacket;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) {
        std::fwrite(page.header, 1, page.header_len, out);
        std::fwrite(page.body, 1, page.body_len, out);
    }
    const long total = static_cast<long>(seconds * rate);
    long done = 0;
    bool ended = false;
    uint32_t seed = 12345;
    while (!ended) {
        const int n = static_cast<int>(std::min<long>(1024, total - done));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const double tone = hz + c * hzPerChannel;
                    const float v = amplitude * static_cast<float>(
                                                    std::sin(2.0 * kPi * tone * (done + i) / rate));
                    seed = seed * 1664525u + 1013904223u;
                    buffer[c][i] = v + noise * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
                }
            }
            done += n;
        }
        vorbis_analysis_wrote(&dsp, n > 0 ? n : 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    std::fwrite(page.header, 1, page.header_len, out);
                    std::fwrite(page.body, 1, page.body_len, out);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    std::fclose(out);
    return true;
}

// Decodes a file independently of the player, as interleaved stereo.
std::vector<float> DecodeStereo(const std::string& path) {
    std::vector<float> frames;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return frames;
    const int channels = ov_info(&file, -1)->channels;
    int link = 0;
    float** pcm = nullptr;
    long got;
    while ((got = ov_read_float(&file, &pcm, 4096, &link)) > 0) {
        for (long i = 0; i < got; ++i) {
            frames.push_back(pcm[0][i]);
            frames.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&file);
    return frames;
}

// Decodes a file independently of the player: each channel's samples, in the file's order.
std::vector<std::vector<float>> DecodeChannels(const std::string& path) {
    std::vector<std::vector<float>> channels;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return channels;
    channels.resize(ov_info(&file, -1)->channels);
    int link = 0;
    float** pcm = nullptr;
    long got;
    while ((got = ov_read_float(&file, &pcm, 4096, &link)) > 0) {
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), pcm[c], pcm[c] + got);
    }
    ov_clear(&file);
    return channels;
}

bool WaitUntil(const std::function<bool()>& condition, double seconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int PeakBin(const float* bins) {
    return static_cast<int>(std::max_element(bins, bins + kSpectrumBins) - bins);
}

// Waits until at least a full spectrum window of fresh output has been mixed.
bool WaitForFreshOutput() {
    const uint32_t from = MusicPosition();
    return WaitUntil([&] { return MusicPosition() > from + 3 * kSpectrumWindow; });
}

class MusicPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sinePath_ = testsupport::ScratchFile("music_player_sine.ogg");
        ASSERT_TRUE(WriteSineOgg(sinePath_, 3.0, 1000.0, 0.5f, kMusicRate, 2));
    }
    void SetUp() override { UseAnySoundOutput(); }
    void TearDown() override {
        MusicClose();
        MusicDriveManually(false);
        UseAnySoundOutput();
    }
    static std::string sinePath_;
};
std::string MusicPlayerTest::sinePath_;

TEST_F(MusicPlayerTest, PlaysThroughTheDeviceAndShowsTheToneInItsBin) {
    if (!UseSoundDevice()) GTEST_SKIP() << "this machine has no sound device";
    ASSERT_TRUE(MusicInit(kMusicRate));
    EXPECT_FALSE(MusicIsSilentOutput());
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    EXPECT_EQ(MusicFrequency(), kMusicRate);
    MusicPlay();
    ASSERT_TRUE(WaitUntil([] { return MusicPosition() > 2 * kSpectrumWindow; }));
    ASSERT_TRUE(WaitForFreshOutput());
    const float* bins = MusicSpectrum();
    EXPECT_EQ(PeakBin(bins), 23);  // 1000 Hz / (44100 / 1024) = 23.2
    EXPECT_GT(bins[23], 0.3f);
    EXPECT_LT(bins[23], 0.55f);
}

TEST_F(MusicPlayerTest, SeekMovesThePositionAndPlayingGoesOnFromThere) {
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    MusicPlay();
    const uint32_t target = 2 * kMusicRate;
    MusicSetPosition(target);
    EXPECT_GE(MusicPosition(), target);
    EXPECT_LT(MusicPosition(), target + kMusicRate);
    EXPECT_TRUE(WaitUntil([&] { return MusicPosition() > target + 1024; }));
    MusicSetPosition(100);
    EXPECT_LT(MusicPosition(), target);

    // Past the end of the track the position keeps counting, so the show's clock never stalls.
    const uint32_t end = 3 * kMusicRate;
    MusicSetPosition(end - 100);
    EXPECT_TRUE(WaitUntil([&] { return MusicPosition() > end + 2048; }));
}

TEST_F(MusicPlayerTest, VolumeScalesTheOutputSpectrum) {
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    MusicPlay();
    ASSERT_TRUE(WaitForFreshOutput());
    const float full = MusicSpectrum()[23];
    ASSERT_GT(full, 0.3f);

    MusicSetPosition(0);  // stay inside the track: silence past its end would pass trivially
    MusicSetVolume(128);
    ASSERT_TRUE(WaitForFreshOutput());
    EXPECT_NEAR(MusicSpectrum()[23] / full, 128.0f / 255.0f, 0.03f);

    MusicSetPosition(0);
    MusicSetVolume(0);
    ASSERT_TRUE(WaitForFreshOutput());
    const float* bins = MusicSpectrum();
    EXPECT_LT(*std::max_element(bins, bins + kSpectrumBins), 1e-6f);
}

// A seek far ahead of the background decoder must wait for the music, not play the gap as silence.
TEST_F(MusicPlayerTest, SeekAheadOfTheDecoderPlaysMusicOnceItArrives) {
    const std::string path = testsupport::ScratchFile("music_player_long.ogg");
    ASSERT_TRUE(WriteSineOgg(path, 40.0, 1000.0, 0.3f, kMusicRate, 2, 0.3f));
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(path.c_str()));
    const uint32_t target = 38 * kMusicRate;
    MusicSetPosition(target);
    MusicPlay();
    ASSERT_TRUE(WaitUntil([&] { return MusicPosition() > target + 3 * kSpectrumWindow; }, 20.0));
    const float* bins = MusicSpectrum();
    EXPECT_EQ(PeakBin(bins), 23);
    EXPECT_GT(bins[23], 0.2f);
}

TEST_F(MusicPlayerTest, WithoutASoundCardTheSilentOutputKeepsTime) {
    if (!UseNoSoundDevice()) GTEST_SKIP() << "this machine has a sound device";
    ASSERT_TRUE(MusicInit(kMusicRate));
    EXPECT_TRUE(MusicIsSilentOutput());
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    const auto start = std::chrono::steady_clock::now();
    MusicPlay();
    ASSERT_TRUE(WaitUntil([] { return MusicPosition() > kMusicRate / 10; }));
    const uint32_t position = MusicPosition();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(static_cast<double>(position) / MusicFrequency(),
              elapsed + 0.01);  // never ahead of the clock
    ASSERT_TRUE(WaitForFreshOutput());
    EXPECT_EQ(PeakBin(MusicSpectrum()), 23);  // the silent output still reports what it mixed
}

TEST_F(MusicPlayerTest, LoadFailsForMissingAndNonOggFiles) {
    const std::string textPath = testsupport::ScratchFile("music_player_not_ogg.ogg");
    FILE* text = std::fopen(textPath.c_str(), "wb");
    ASSERT_NE(text, nullptr);
    std::fputs("OggS is not enough: this is plain text pretending to be music.\n", text);
    std::fclose(text);
    const std::string emptyPath = testsupport::ScratchFile("music_player_empty.ogg");
    std::fclose(std::fopen(emptyPath.c_str(), "wb"));

    ASSERT_TRUE(MusicInit(kMusicRate));
    const std::pair<std::string, std::string> failures[] = {
        {"music/no_such_track.ogg", std::strerror(ENOENT)},
        {textPath, "not Ogg Vorbis data"},
        {emptyPath, "not Ogg Vorbis data"},
    };
    for (const auto& [path, why] : failures) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(MusicLoad(path.c_str())) << path;
        EXPECT_STREQ(MusicLoadFailure(), why.c_str()) << path;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  0.5)
            << path;
    }
    EXPECT_FALSE(MusicLoad(nullptr));
    std::remove(textPath.c_str());
    std::remove(emptyPath.c_str());
    // A failed load leaves nothing playing: the position stays at the start and the output silent.
    MusicPlay();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(MusicPosition(), 0u);
}

// A file cut short loads and plays up to where its data stop, and says where that is; a whole
// one says nothing, however it is cut into pages.
TEST_F(MusicPlayerTest, ATrackCutShortSaysWhereItsDataEnd) {
    const std::string whole = testing::TempDir() + std::to_string(getpid()) + "_music_whole.ogg";
    ASSERT_TRUE(WriteSineOgg(whole, 4.0, 440.0, 0.5f, kMusicRate, 2, 0.2f));  // many pages
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The start of the last page: a cut there ends on a whole page without the end mark.
    const size_t lastPage = bytes.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(whole.c_str())) << MusicLoadFailure();
    EXPECT_EQ(MusicCutShortAt(), -1.0);
    const std::string cut = testing::TempDir() + std::to_string(getpid()) + "_music_cut.ogg";
    for (size_t length : {bytes.size() / 2, lastPage, bytes.size() - 1}) {
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, length);
        ASSERT_TRUE(MusicLoad(cut.c_str())) << length << ": " << MusicLoadFailure();
        EXPECT_GT(MusicCutShortAt(), 0.0) << length;
        EXPECT_LT(MusicCutShortAt(), 4.0) << length;
        EXPECT_NEAR(MusicCutShortAt(), MusicTrackLength() / double(kMusicRate), 0.01) << length;
    }
    std::remove(whole.c_str());
    std::remove(cut.c_str());
}

TEST_F(MusicPlayerTest, ManualDriveComputesTheSpectrumFromTheTrackAtThePosition) {
    const std::vector<float> reference = DecodeStereo(sinePath_);
    ASSERT_GT(reference.size(), 2u * 2 * kMusicRate);

    MusicDriveManually(true);
    ASSERT_TRUE(MusicInit(kMusicRate));
    EXPECT_TRUE(MusicIsSilentOutput());
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    MusicPlay();
    EXPECT_EQ(MusicTrackLength(), reference.size() / 2);

    struct Case {
        uint32_t position;
        int volume;
    };
    const Case cases[] = {
        {kMusicRate, 255}, {kMusicRate + 1, 128}, {500, 255}, {0, 255}, {2 * kMusicRate, 0}};
    float window[2 * kSpectrumWindow];
    float expected[kSpectrumBins];
    for (const Case& c : cases) {
        MusicSetVolume(c.volume);
        MusicSetPosition(c.position);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(MusicPosition(), c.position);  // nothing moves it but the caller
        const float g = c.volume / 255.0f;
        for (int i = 0; i < kSpectrumWindow; ++i) {
            const int64_t frame = static_cast<int64_t>(c.position) - kSpectrumWindow + i;
            for (int ch = 0; ch < 2; ++ch)
                window[2 * i + ch] = frame >= 0 ? reference[2 * frame + ch] * g : 0.0f;
        }
        ComputeSpectrum(window, expected);
        const float* bins = MusicSpectrum();
        for (int k = 0; k < kSpectrumBins; ++k)
            ASSERT_NEAR(bins[k], expected[k], 1e-6f) << "position " << c.position << " bin " << k;
    }
}

TEST_F(MusicPlayerTest, ManualDriveRendersPcmWithVolumeAndSilencePastTheEnd) {
    const std::vector<float> reference = DecodeStereo(sinePath_);
    MusicDriveManually(true);
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    const uint32_t length = MusicTrackLength();
    ASSERT_EQ(length, reference.size() / 2);

    MusicSetVolume(64);
    std::vector<float> pcm(2 * 2000, -1.0f);
    MusicRenderPcm(length - 1000, 2000, pcm.data());
    for (int i = 0; i < 2000; ++i) {
        const uint32_t frame = length - 1000 + i;
        for (int ch = 0; ch < 2; ++ch) {
            const float want = frame < length ? reference[2 * frame + ch] * (64.0f / 255.0f) : 0.0f;
            ASSERT_FLOAT_EQ(pcm[2 * i + ch], want) << "frame " << frame;
        }
    }
}

// The page opens its sound output before it knows whether it plays or captures: manual drive
// asked for then closes the output, and the spectrum is the track's at the position set.
TEST_F(MusicPlayerTest, ManualDriveAskedForAfterTheOutputOpenedTakesOver) {
    const std::vector<float> reference = DecodeStereo(sinePath_);
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(sinePath_.c_str()));
    MusicPlay();
    // The open output moves the position by itself; how long it takes to mix a few windows is
    // how long the position is watched below.
    const auto mixStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForFreshOutput());
    const auto mixing = std::chrono::steady_clock::now() - mixStart;
    MusicDriveManually(true);
    EXPECT_TRUE(MusicIsSilentOutput());
    const uint32_t position = kMusicRate + 123;
    MusicSetPosition(position);
    float window[2 * kSpectrumWindow];
    for (int i = 0; i < 2 * kSpectrumWindow; ++i)
        window[i] = reference[2 * (position - kSpectrumWindow) + i];
    float expected[kSpectrumBins];
    ComputeSpectrum(window, expected);
    const float* bins = MusicSpectrum();
    for (int k = 0; k < kSpectrumBins; ++k) ASSERT_EQ(bins[k], expected[k]) << "bin " << k;
    EXPECT_EQ(MusicPosition(), position);
    // Nothing mixes any more: in twice the time the output took to mix those windows, the
    // position stays where it was set, and moves only when set again.
    const double watchSeconds = 2 * std::chrono::duration<double>(mixing).count() + 0.05;
    EXPECT_FALSE(WaitUntil([&] { return MusicPosition() != position; }, watchSeconds))
        << "the position moved by itself to " << MusicPosition();
    MusicSetPosition(position + 1000);
    EXPECT_EQ(MusicPosition(), position + 1000);
}

// How much of a source channel a mix carries: the mix projected on that channel's own tone (each
// channel of the fixture has a tone of its own, 300 Hz from the next, so the tones are orthogonal
// over the track to well under a thousandth).
double ShareOf(const std::vector<float>& pcm, int side, const std::vector<float>& channel) {
    double dot = 0, norm = 0;
    for (size_t i = 0; i < channel.size(); ++i) {
        dot += static_cast<double>(pcm[2 * i + side]) * channel[i];
        norm += static_cast<double>(channel[i]) * channel[i];
    }
    return dot / norm;
}

// Tracks of one to eight channels are heard whole, in the Vorbis channel order: each front on its
// own side, the centre on both alike and the surrounds on their side at -3 dB of a front, a rear
// centre on both at -6 dB (the low-frequency channel is left out); neither side's shares add up to
// more than one, so nothing clips. Mono is on both sides and stereo is copied, exactly.
TEST_F(MusicPlayerTest, EachChannelLayoutIsMixedDownWhole) {
    // Roles in channel order: L and R fronts, C centre, l and r surrounds or rears, c rear
    // centre, E the low-frequency channel, M mono.
    const char* layouts[] = {"M", "LR", "LCR", "LRlr", "LCRlr", "LCRlrE", "LCRlrcE", "LCRlrlrE"};
    for (int channels = 1; channels <= 8; ++channels) {
        const std::string roles = layouts[channels - 1];
        SCOPED_TRACE(std::to_string(channels) + " channels (" + roles + ")");
        const std::string path = testing::TempDir() + std::to_string(getpid()) + "_layout_" +
                                 std::to_string(channels) + ".ogg";
        ASSERT_TRUE(WriteSineOgg(path, 0.5, 400.0, 0.4f, kMusicRate, channels, 0.0f, 300.0));
        const std::vector<std::vector<float>> source = DecodeChannels(path);
        ASSERT_EQ(static_cast<int>(source.size()), channels);
        const size_t length = source[0].size();

        MusicDriveManually(true);
        ASSERT_TRUE(MusicInit(kMusicRate));
        ASSERT_TRUE(MusicLoad(path.c_str()));
        ASSERT_EQ(MusicTrackLength(), length);
        std::vector<float> pcm(2 * length);
        MusicRenderPcm(0, static_cast<uint32_t>(length), pcm.data());
        MusicClose();
        std::remove(path.c_str());

        if (channels <= 2) {
            for (size_t i = 0; i < length; ++i) {
                ASSERT_EQ(pcm[2 * i], source[0][i]) << "left, frame " << i;
                ASSERT_EQ(pcm[2 * i + 1], source[channels - 1][i]) << "right, frame " << i;
            }
            continue;
        }
        const double front = ShareOf(pcm, 0, source[roles.find('L')]);
        EXPECT_GT(front, 0.3) << "the left front is hardly heard";
        double sums[2] = {0, 0};
        for (int c = 0; c < channels; ++c) {
            // The encoder keeps only the lowest band of the low-frequency channel, so its decode
            // holds too little of its tone to measure a share by.
            if (roles[c] == 'E') continue;
            SCOPED_TRACE(std::string("channel ") + std::to_string(c) + " '" + roles[c] + "'");
            const double left = ShareOf(pcm, 0, source[c]), right = ShareOf(pcm, 1, source[c]);
            sums[0] += left;
            sums[1] += right;
            double wantLeft = 0, wantRight = 0;
            switch (roles[c]) {
                case 'L':
                    wantLeft = front;
                    break;
                case 'R':
                    wantRight = front;
                    break;
                case 'C':
                    wantLeft = wantRight = 0.7071 * front;
                    break;
                case 'l':
                    wantLeft = 0.7071 * front;
                    break;
                case 'r':
                    wantRight = 0.7071 * front;
                    break;
                case 'c':
                    wantLeft = wantRight = 0.5 * front;
                    break;
                default:
                    break;  // 'E': left out
            }
            EXPECT_NEAR(left, wantLeft, 0.01);
            EXPECT_NEAR(right, wantRight, 0.01);
        }
        EXPECT_LE(sums[0], 1.01);
        EXPECT_LE(sums[1], 1.01);
    }
}

// The decoded source read between its samples as the tone itself would be: a windowed sinc of
// 32 taps, exact to a few parts in ten thousand for a tone far below half the rate.
double BandLimitedAt(const std::vector<float>& source, double position) {
    const long centre = static_cast<long>(std::floor(position));
    double sum = 0;
    for (long k = centre - 15; k <= centre + 16; ++k) {
        if (k < 0 || k >= static_cast<long>(source.size())) continue;
        const double x = position - k;
        const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double window = x == 0 ? 1.0 : std::sin(kPi * x / 16) / (kPi * x / 16);
        sum += source[k] * sinc * window;
    }
    return sum;
}

// A track at another rate is resampled between its neighbouring samples: the mix-rate output
// follows the decoded source, read between its samples as the tone it carries, within what
// interpolating a 1 kHz tone linearly costs. Holding a sample, weighting the neighbours the wrong
// way round or a frame's shift are many times that.
TEST_F(MusicPlayerTest, OtherRatesAreInterpolatedBetweenNeighbouringSamples) {
    struct Case {
        int rate;
        int channels;
    } cases[] = {{22050, 1}, {32000, 2}, {48000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        const std::string path = testing::TempDir() + std::to_string(getpid()) + "_resample_" +
                                 std::to_string(c.rate) + ".ogg";
        ASSERT_TRUE(WriteSineOgg(path, 1.0, 1000.0, 0.5f, c.rate, c.channels, 0.0f, 100.0));
        const std::vector<std::vector<float>> source = DecodeChannels(path);
        ASSERT_EQ(static_cast<int>(source.size()), c.channels);
        MusicDriveManually(true);
        ASSERT_TRUE(MusicInit(kMusicRate));
        ASSERT_TRUE(MusicLoad(path.c_str()));
        // The middle of the track, where every output frame has its source neighbours.
        const uint32_t from = kMusicRate / 4, count = kMusicRate / 2;
        std::vector<float> pcm(2 * count);
        MusicRenderPcm(from, count, pcm.data());
        MusicClose();
        std::remove(path.c_str());
        for (int side = 0; side < 2; ++side) {
            const std::vector<float>& heard = source[side < c.channels ? side : 0];
            double squares = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const double at = static_cast<double>(from + i) * c.rate / kMusicRate;
                const double error = pcm[2 * i + side] - BandLimitedAt(heard, at);
                squares += error * error;
            }
            EXPECT_LT(std::sqrt(squares / count), 0.005) << "side " << side;
        }
    }
}

// Tracks at other rates or with one channel are converted to stereo at the mix rate.
TEST_F(MusicPlayerTest, OtherRatesAndMonoAreConvertedToTheMixRate) {
    struct Case {
        int rate;
        int channels;
    };
    for (const Case c : {Case{22050, 1}, Case{48000, 2}}) {
        const std::string path =
            testsupport::ScratchFile("music_player_" + std::to_string(c.rate) + ".ogg");
        ASSERT_TRUE(WriteSineOgg(path, 2.0, 1000.0, 0.5f, c.rate, c.channels));
        MusicDriveManually(true);
        ASSERT_TRUE(MusicInit(kMusicRate));
        ASSERT_TRUE(MusicLoad(path.c_str()));
        EXPECT_NEAR(static_cast<double>(MusicTrackLength()), 2.0 * kMusicRate, 2.0) << c.rate;
        MusicSetPosition(kMusicRate);
        const float* bins = MusicSpectrum();
        EXPECT_EQ(PeakBin(bins), 23) << c.rate;  // still 1000 Hz, so the pitch is right
        EXPECT_GT(bins[23], 0.3f) << c.rate;
        std::vector<float> pcm(2 * 64);
        MusicRenderPcm(kMusicRate, 64, pcm.data());
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(pcm[2 * i], pcm[2 * i + 1]) << c.rate;  // both sides carry the same tone
        MusicClose();
    }
}

// Decoding in pieces, as the web build does, against the decoder thread's whole-track decode:
// the same samples wherever the show reads them, decoded only as far as something has read.
class MusicDecodedInPiecesTest : public MusicPlayerTest {
protected:
    void TearDown() override {
        MusicDecodeInPieces(false);
        MusicPlayerTest::TearDown();
    }

    // The whole track as the manual drive renders it, decoded one way or the other.
    static std::vector<float> RenderWholeTrack(const std::string& path, bool pieces) {
        MusicDecodeInPieces(pieces);
        MusicDriveManually(true);
        std::vector<float> pcm;
        if (!MusicInit(kMusicRate) || !MusicLoad(path.c_str())) return pcm;
        pcm.resize(2 * static_cast<size_t>(MusicTrackLength()));
        MusicRenderPcm(0, static_cast<uint32_t>(pcm.size() / 2), pcm.data());
        MusicClose();
        MusicDecodeInPieces(false);
        return pcm;
    }
};

TEST_F(MusicDecodedInPiecesTest, ManualDriveReadsWhatTheWholeTrackDecodeGives) {
    struct Case {
        std::string name;
        std::string path;
    };
    std::vector<Case> cases;
    for (const auto& [rate, channels] :
         {std::pair{44100, 2}, std::pair{48000, 2}, std::pair{22050, 1}}) {
        const std::string path =
            testsupport::ScratchFile("pieces_" + std::to_string(rate) + ".ogg");
        ASSERT_TRUE(WriteSineOgg(path, 6.0, 1000.0, 0.4f, rate, channels, 0.2f));
        cases.push_back({std::to_string(rate) + " Hz", path});
    }
    // The show's own music where the sources are at hand (not in the Windows tests).
    if (const char* source = std::getenv("LF_SOURCE_DIR"))
        cases.push_back(
            {"the show's music", std::string(source) + "/assets/music/Lumenfair05.ogg"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> whole = RenderWholeTrack(c.path, false);
        const uint32_t length = static_cast<uint32_t>(whole.size() / 2);
        ASSERT_GT(length, 4u * kMusicRate);

        MusicDecodeInPieces(true);
        MusicDriveManually(true);
        ASSERT_TRUE(MusicInit(kMusicRate));
        ASSERT_TRUE(MusicLoad(c.path.c_str()));
        MusicPlay();
        EXPECT_EQ(MusicDecodingSoFar().decodedFrames, 0u);  // opening decodes nothing

        // Seeks forwards and backwards, into the first window, at the last frame and past it.
        const uint32_t positions[] = {length / 2,     3 * kMusicRate / 2, kSpectrumWindow / 2,
                                      length / 2 + 1, length - 1,         length + 5000};
        float window[2 * kSpectrumWindow];
        float expected[kSpectrumBins];
        for (const uint32_t position : positions) {
            MusicSetPosition(position);
            EXPECT_EQ(MusicPosition(), position);
            for (int i = 0; i < kSpectrumWindow; ++i) {
                const int64_t frame = static_cast<int64_t>(position) - kSpectrumWindow + i;
                const bool inside = frame >= 0 && frame < length;
                window[2 * i] = inside ? whole[2 * frame] : 0.0f;
                window[2 * i + 1] = inside ? whole[2 * frame + 1] : 0.0f;
            }
            ComputeSpectrum(window, expected);
            const float* bins = MusicSpectrum();
            for (int k = 0; k < kSpectrumBins; ++k)
                ASSERT_EQ(bins[k], expected[k]) << "position " << position << " bin " << k;
            if (position == length / 2) {
                // Decoded as far as the spectrum read, not to the end.
                const MusicDecoding d = MusicDecodingSoFar();
                EXPECT_GE(d.decodedFrames, length / 2);
                EXPECT_LT(d.decodedFrames, length / 2 + kMusicRate / 4);
                EXPECT_FALSE(d.finished);
            }
        }

        std::vector<float> pcm(whole.size());
        MusicRenderPcm(0, length, pcm.data());
        EXPECT_EQ(MusicTrackLength(), length);
        EXPECT_TRUE(MusicDecodingSoFar().finished);
        EXPECT_TRUE(pcm == whole);
        MusicClose();
        MusicDecodeInPieces(false);
    }
}

// Played through a device, the frames keep the music decoded a little ahead of the mix and no
// further, and a seek far ahead plays the music there, not a gap of silence.
TEST_F(MusicDecodedInPiecesTest, PlayingDecodesJustAheadOfTheMixAndSeeksDecodeOnDemand) {
    const std::string path = testsupport::ScratchFile("pieces_playing.ogg");
    ASSERT_TRUE(WriteSineOgg(path, 20.0, 1000.0, 0.3f, kMusicRate, 2, 0.3f));
    MusicDecodeInPieces(true);
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(path.c_str()));
    MusicPlay();
    // Frames, each a step of decoding ahead, until the show is half a second in.
    ASSERT_TRUE(WaitUntil([] {
        MusicDecodeAhead();
        return MusicPosition() > kMusicRate / 2;
    }));
    MusicDecodeAhead();
    // The mix moves on meanwhile: the decoding is read between two readings of the position.
    const uint32_t before = MusicPosition();
    const MusicDecoding ahead = MusicDecodingSoFar();
    const uint32_t after = MusicPosition();
    // The lead of a second and a half, give or take what the mix took since.
    EXPECT_GT(ahead.decodedFrames, before + kMusicRate);
    EXPECT_LT(ahead.decodedFrames, after + 2 * kMusicRate);
    EXPECT_FALSE(ahead.finished);
    EXPECT_GT(ahead.longestStretchMs, 0.0);
    ASSERT_TRUE(WaitForFreshOutput());
    EXPECT_EQ(PeakBin(MusicSpectrum()), 23);

    const uint32_t target = 18 * kMusicRate;
    MusicSetPosition(target);
    ASSERT_TRUE(WaitUntil([&] { return MusicPosition() > target + 3 * kSpectrumWindow; }, 20.0));
    const float* bins = MusicSpectrum();
    EXPECT_EQ(PeakBin(bins), 23);
    EXPECT_GT(bins[23], 0.2f);
    EXPECT_GE(MusicDecodingSoFar().decodedFrames, target);
}

#ifndef _WIN32  // ALSA and its own error printing are Linux matters
// Run only by the test below, in a fresh process whose stderr it reads: two starts on ALSA.
TEST_F(MusicPlayerTest, StartsTwiceOnAlsaForTheTestBelow) {
    if (!std::getenv("LF_ALSA_CHILD")) GTEST_SKIP() << "started only by the sound device test";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    ASSERT_TRUE(MusicInit(kMusicRate));
    std::printf("silent=%d\n", MusicIsSilentOutput() ? 1 : 0);
    MusicClose();
    ASSERT_TRUE(MusicInit(kMusicRate));
    MusicClose();
}

// Without a sound card ALSA prints a screenful of its own errors; the user gets one line.
TEST(MusicPlayerSoundDevice, WithoutOneTheLibrariesAreQuietAndOneLineSaysSo) {
    const std::string out = testsupport::ScratchFile("alsa_out.txt");
    const std::string err = testsupport::ScratchFile("alsa_err.txt");
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* o = std::fopen(out.c_str(), "w");
        std::FILE* e = std::fopen(err.c_str(), "w");
        if (!o || !e) _exit(126);
        dup2(fileno(o), 1);
        dup2(fileno(e), 2);
        setenv("LF_ALSA_CHILD", "1", 1);
        execl("/proc/self/exe", "test_platform",
              "--gtest_filter=MusicPlayerTest.StartsTwiceOnAlsaForTheTestBelow",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string said = read(out), errors = read(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said << errors;
    if (said.find("silent=0") != std::string::npos)
        GTEST_SKIP() << "this machine has a sound device ALSA can open";
    ASSERT_NE(said.find("silent=1"), std::string::npos) << said;
    EXPECT_EQ(errors, "No sound device could be opened; the show plays without sound.\n");
}
#endif

}  // namespace
