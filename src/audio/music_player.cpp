#include "audio/music_player.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_output.h"
#include "platform/platform.h"
#include "spectrum/spectrum.h"

// The page's build has no threads (WebAssembly without shared memory), so no decoder thread and
// no silent output thread: its track is decoded in pieces by whoever needs the music next (the
// mix, a seek, the manual drive), and its sound output keeps the clock itself.
#ifdef LF_LAYER_web
#define LF_MUSIC_THREADS 0
#else
#define LF_MUSIC_THREADS 1
#endif

namespace {

constexpr int kDecodeChunk = 4096;     // source frames asked of the decoder per read
constexpr int kSilentBuffer = 512;     // frames mixed at most per silent tick (about 12 ms)
constexpr int kSilentTickMs = 5;       // the silent output catches up with the clock this often
constexpr int kMaxSourceChannels = 8;  // the most channels a Vorbis mapping defines
// Decoded in pieces, the music is kept this far ahead of the mix by the frames (at the mix rate,
// a second and a half): more than the web output mixes at once after a slow frame (the stretch
// nobody heard, then up to 1.1 s of queue), so that catching up finds its music decoded. A frame
// decodes a step at most (about 0.37 s of music), which keeps the lead down to 3 frames/s.
constexpr uint32_t kDecodeLeadFrames = kMusicRate * 3 / 2;
constexpr uint32_t kDecodeStepFrames = 16384;

using Clock = std::chrono::steady_clock;

// The decoded track at the mix rate, interleaved stereo. The decoder fills it front to back, a
// packet at a time, and publishes how far it got; readers never touch frames beyond `decoded`.
// The decoder is a thread of its own, or, decoding in pieces, whoever reads the music next.
struct Track {
    // capacity frames x 2, allocated once so readers never see it move; left unfilled, since
    // clearing a whole track up front costs more than the start-up can afford
    std::unique_ptr<float[]> pcm;
    uint32_t capacity = 0;
    std::atomic<uint32_t> decoded{0};
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    OggVorbis_File file{};
    bool fileOpen = false;
    long sourceRate = 0;
    int mixRate = kMusicRate;
    bool inPieces = false;  // no decoder thread: readers decode (WaitFor, DecodeAhead)
    std::thread decoder;
    std::mutex progressMutex;
    std::condition_variable progress;

    // The decoder's place between pieces, guarded by decodeMutex.
    std::mutex decodeMutex;
    uint32_t written = 0;
    uint64_t sourceFrames = 0;  // source frames consumed so far
    float previous[2] = {0.0f, 0.0f};
    float chunk[2 * kDecodeChunk];

    // How long the decoding held its readers, in milliseconds: steps less than a millisecond
    // apart (the mixes of one pass of the web output's timer) count as one stretch of their
    // thread; the longest stretch, the time of all steps and their number.
    double longestStretchMs = 0;
    double stretchMs = 0;
    Clock::time_point lastStepEnd{};
    double totalMs = 0;
    uint32_t steps = 0;

    ~Track() {
        stop.store(true);
        if (decoder.joinable()) decoder.join();
        if (fileOpen) ov_clear(&file);
    }

    void Publish(uint32_t frames, bool finished) {
        {
            std::lock_guard<std::mutex> lock(progressMutex);
            decoded.store(frames, std::memory_order_release);
            if (finished) done.store(true, std::memory_order_release);
        }
        progress.notify_all();
    }

    // Blocks until frames [0, frames) are decoded or the decoder has finished; decoding in
    // pieces, decodes them.
    void WaitFor(uint32_t frames) {
        if (inPieces) {
            DecodeUntil(frames);
            return;
        }
        std::unique_lock<std::mutex> lock(progressMutex);
        progress.wait(lock, [&] {
            return done.load(std::memory_order_acquire) ||
                   decoded.load(std::memory_order_acquire) >= frames;
        });
    }

    // Decoding in pieces: a step towards the lead ahead of `position`, once a frame, so that
    // the mix, however much it catches up at once, finds its music decoded.
    void DecodeAhead(uint32_t position) {
        if (!inPieces) return;
        const uint64_t from = std::max<uint64_t>(decoded.load(std::memory_order_acquire), position);
        const uint64_t target =
            std::min<uint64_t>(uint64_t{position} + kDecodeLeadFrames, from + kDecodeStepFrames);
        DecodeUntil(static_cast<uint32_t>(std::min<uint64_t>(target, UINT32_MAX)));
    }

    // Frames that exist for good: the final length once decoding ends, else what is decoded.
    uint32_t Available(bool* finished) const {
        *finished = done.load(std::memory_order_acquire);
        return decoded.load(std::memory_order_acquire);
    }

    bool DecodePiece();
    void DecodeUntil(uint32_t frames);
    void RunDecoder();
};

// Each source channel's share of the left and right side, per channel count, in Vorbis channel
// order: fronts to their side, the centre and the surrounds to both at -3 dB, a rear centre at
// -6 dB, the low-frequency channel left out (as a stereo downmix does). Each side's shares sum to
// one, so a track at full scale on every channel does not clip. Mono goes to both sides, stereo
// as it is: the one- and two-channel tracks are copied, not weighted.
struct ChannelShare {
    float left, right;
};
constexpr float kSide = 0.70710678f;                   // -3 dB
constexpr float kThree = 1.0f / (1.0f + kSide);        // a front and the centre (or a rear)
constexpr float kFive = 1.0f / (1.0f + 2.0f * kSide);  // a front, the centre and a rear
constexpr float kSeven = 1.0f / (1.0f + 2.0f * kSide + 0.5f);
constexpr float kEight = 1.0f / (1.0f + 3.0f * kSide);
// clang-format off
constexpr ChannelShare kDownmix[kMaxSourceChannels + 1][kMaxSourceChannels] = {
    {},
    {{1, 1}},
    {{1, 0}, {0, 1}},
    // L, C, R
    {{kThree, 0}, {kSide * kThree, kSide * kThree}, {0, kThree}},
    // FL, FR, RL, RR
    {{kThree, 0}, {0, kThree}, {kSide * kThree, 0}, {0, kSide * kThree}},
    // FL, C, FR, RL, RR (and LFE)
    {{kFive, 0}, {kSide * kFive, kSide * kFive}, {0, kFive},
     {kSide * kFive, 0}, {0, kSide * kFive}},
    {{kFive, 0}, {kSide * kFive, kSide * kFive}, {0, kFive},
     {kSide * kFive, 0}, {0, kSide * kFive}, {0, 0}},
    // FL, C, FR, SL, SR, RC, LFE
    {{kSeven, 0}, {kSide * kSeven, kSide * kSeven}, {0, kSeven},
     {kSide * kSeven, 0}, {0, kSide * kSeven}, {0.5f * kSeven, 0.5f * kSeven}, {0, 0}},
    // FL, C, FR, SL, SR, RL, RR, LFE
    {{kEight, 0}, {kSide * kEight, kSide * kEight}, {0, kEight},
     {kSide * kEight, 0}, {0, kSide * kEight}, {kSide * kEight, 0}, {0, kSide * kEight}, {0, 0}},
};
// clang-format on

// A packet's frames as interleaved stereo: copied for one or two channels, mixed down above.
void MixToStereo(float* const* channelData, int channels, int frames, float* stereo) {
    if (channels <= 2) {
        const float* right = channelData[channels - 1];
        for (int i = 0; i < frames; ++i) {
            stereo[2 * i] = channelData[0][i];
            stereo[2 * i + 1] = right[i];
        }
        return;
    }
    const ChannelShare* share = kDownmix[channels];
    for (int i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        for (int c = 0; c < channels; ++c) {
            left += share[c].left * channelData[c][i];
            right += share[c].right * channelData[c][i];
        }
        stereo[2 * i] = left;
        stereo[2 * i + 1] = right;
    }
}

// One packet of the source, converted and published; false once the track is complete (or
// broken off), which is then published as done. The caller holds decodeMutex.
bool Track::DecodePiece() {
    if (done.load(std::memory_order_relaxed)) return false;
    const uint64_t inRate = static_cast<uint64_t>(sourceRate);
    const uint64_t outRate = static_cast<uint64_t>(mixRate);
    float* out = pcm.get();
    bool failed = false;
    while (written < capacity) {
        float** channelData = nullptr;
        int link = -1;
        const long got = ov_read_float(&file, &channelData, kDecodeChunk, &link);
        if (got == OV_HOLE)
            continue;  // a gap in the stream: skip it and go on with the next packet
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        const vorbis_info* info = ov_info(&file, link);
        if (!info || info->channels < 1 || info->channels > kMaxSourceChannels ||
            info->rate != sourceRate || got > kDecodeChunk) {
            failed = true;  // a chained stream that changes format is not part of this track
            break;
        }
        const int n = static_cast<int>(got);
        MixToStereo(channelData, info->channels, n, chunk);
        if (inRate == outRate) {
            const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(n), capacity - written);
            std::memcpy(out + 2 * static_cast<size_t>(written), chunk, take * 2 * sizeof(float));
            written += take;
        } else {
            // Linear interpolation; output frame j sits at source position j * inRate / outRate.
            const uint64_t chunkEnd = sourceFrames + n;
            while (written < capacity) {
                const uint64_t num = written * inRate;
                const uint64_t s = num / outRate;
                if (s + 1 >= chunkEnd) break;
                const float t = static_cast<float>(num % outRate) / static_cast<float>(outRate);
                const float* a = s < sourceFrames ? previous : chunk + 2 * (s - sourceFrames);
                const float* b = chunk + 2 * (s + 1 - sourceFrames);
                out[2 * static_cast<size_t>(written)] = a[0] + (b[0] - a[0]) * t;
                out[2 * static_cast<size_t>(written) + 1] = a[1] + (b[1] - a[1]) * t;
                ++written;
            }
            previous[0] = chunk[2 * (n - 1)];
            previous[1] = chunk[2 * (n - 1) + 1];
            sourceFrames = chunkEnd;
        }
        if (written < capacity) {
            Publish(written, false);
            return true;
        }
    }
    // Output frames that fall on the last source frame have no right neighbour: hold it.
    if (!failed && inRate != outRate && sourceFrames > 0) {
        while (written < capacity && (written * inRate) / outRate < sourceFrames) {
            out[2 * static_cast<size_t>(written)] = previous[0];
            out[2 * static_cast<size_t>(written) + 1] = previous[1];
            ++written;
        }
    }
    ov_clear(&file);
    fileOpen = false;
    Publish(written, true);
    return false;
}

void Track::DecodeUntil(uint32_t frames) {
    if (done.load(std::memory_order_acquire) || decoded.load(std::memory_order_acquire) >= frames)
        return;
    std::lock_guard<std::mutex> lock(decodeMutex);
    const auto start = Clock::now();
    while (written < frames && DecodePiece()) {
    }
    const auto end = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    const bool sameStretch = steps > 0 && start - lastStepEnd < std::chrono::milliseconds(1);
    stretchMs = sameStretch ? stretchMs + ms : ms;
    lastStepEnd = end;
    longestStretchMs = std::max(longestStretchMs, stretchMs);
    totalMs += ms;
    ++steps;
}

void Track::RunDecoder() {
    while (!stop.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(decodeMutex);  // a piece at a time, so others can look
        if (!DecodePiece()) return;
    }
}

enum class Output { None, Device, Silent, Manual };

struct Player {
    std::mutex mutex;  // guards everything below against the mixing thread
    Output output = Output::None;
    bool manualRequested = false;
    int mixRate = kMusicRate;
    std::thread silentThread;
    std::atomic<bool> silentStop{false};
    std::unique_ptr<Track> track;
    bool playing = false;
    uint32_t position = 0;
    // Frames mixed since the position was last set: the output may still hold sound from before
    // a seek, which is none of the new position's, so no more than these are taken off it.
    uint32_t mixedSincePositionSet = 0;
    int volume = 255;
    float gain = 1.0f;  // gain reached by the mixer; it ramps to volume / 255 over one buffer
    float history[2 * kSpectrumWindow] = {};  // last output frames, a ring starting at historyHead
    int historyHead = 0;

    ~Player();
};

Player player;
bool decodeInPieces = false;  // asked for by MusicDecodeInPieces
float spectrumBins[kSpectrumBins];
float spectrumFrames[2 * kSpectrumWindow];
float silentScratch[2 * kSilentBuffer];

// Produces `frames` output frames and advances the play position; runs on the mixing thread.
void Mix(float* out, int frames) {
    std::lock_guard<std::mutex> lock(player.mutex);
    const float target = player.volume / 255.0f;
    const float start = player.gain;
    bool finished = false;
    uint32_t available = 0;
    const float* pcm = nullptr;
    if (player.playing && player.track) {
        const uint64_t end = static_cast<uint64_t>(player.position) + static_cast<uint64_t>(frames);
        // Decoding in pieces, what the frames have not decoded ahead is decoded here.
        if (player.track->inPieces)
            player.track->DecodeUntil(static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX)));
        available = player.track->Available(&finished);
        pcm = player.track->pcm.get();
    }
    for (int i = 0; i < frames; ++i) {
        float left = 0.0f, right = 0.0f;
        if (pcm) {
            if (player.position < available) {
                left = pcm[2 * static_cast<size_t>(player.position)];
                right = pcm[2 * static_cast<size_t>(player.position) + 1];
                ++player.position;
            } else if (finished) {
                ++player.position;  // past the end the clock keeps running in silence
            }
            // else the decoder is behind: hold the position until the music is there
        }
        const float g =
            start + (target - start) * static_cast<float>(i + 1) / static_cast<float>(frames);
        left *= g;
        right *= g;
        out[2 * i] = left;
        out[2 * i + 1] = right;
        player.history[2 * player.historyHead] = left;
        player.history[2 * player.historyHead + 1] = right;
        player.historyHead = (player.historyHead + 1) % kSpectrumWindow;
    }
    player.gain = target;
    player.mixedSincePositionSet = static_cast<uint32_t>(std::min<uint64_t>(
        uint64_t{player.mixedSincePositionSet} + static_cast<uint64_t>(frames), UINT32_MAX));
}

// Without a sound card the mix is produced and dropped at the pace of the real clock.
void SilentOutputLoop() {
    auto last = Clock::now();
    double due = 0.0;
    while (!player.silentStop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSilentTickMs));
        const auto now = Clock::now();
        due += std::chrono::duration<double>(now - last).count() * player.mixRate;
        last = now;
        while (due >= 1.0) {
            const int n = static_cast<int>(std::min<double>(due, kSilentBuffer));
            Mix(silentScratch, n);
            due -= n;
        }
    }
}

// Copies the decoded frames [first, first + count) with the current volume; missing frames are
// silence.
void CopyTrackFrames(int64_t first, uint32_t count, float* interleaved) {
    Track* track = player.track.get();
    float g = 0.0f;
    uint32_t available = 0;
    if (track) {
        const int64_t end = first + count;
        if (end > 0) track->WaitFor(static_cast<uint32_t>(std::min<int64_t>(end, track->capacity)));
        bool finished;
        available = track->Available(&finished);
        std::lock_guard<std::mutex> lock(player.mutex);
        g = player.volume / 255.0f;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t frame = first + i;
        if (track && frame >= 0 && frame < available) {
            interleaved[2 * i] = track->pcm[2 * static_cast<size_t>(frame)] * g;
            interleaved[2 * i + 1] = track->pcm[2 * static_cast<size_t>(frame) + 1] * g;
        } else {
            interleaved[2 * i] = 0.0f;
            interleaved[2 * i + 1] = 0.0f;
        }
    }
}

}  // namespace

bool MusicInit(int mixRate) {
    if (player.output != Output::None) return true;
    if (mixRate <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        player.mixRate = mixRate;
        std::fill(std::begin(player.history), std::end(player.history), 0.0f);
        player.historyHead = 0;
    }
    if (player.manualRequested) {
        player.output = Output::Manual;
        return true;
    }
    if (OpenMusicOutput(mixRate, Mix)) {
        player.output = Output::Device;
        return true;
    }
    // The libraries' own complaints are silenced; this is the one line a user needs.
    static bool told = false;
    if (!told)
        std::fputs("No sound device could be opened; the show plays without sound.\n", stderr);
    told = true;
    if (!LF_MUSIC_THREADS) return false;
    try {
        player.silentStop.store(false);
        player.silentThread = std::thread(SilentOutputLoop);
    } catch (const std::system_error&) {
        return false;
    }
    player.output = Output::Silent;
    return true;
}

namespace {
std::string loadFailure;   // why the last MusicLoad failed
double cutShortAt = -1.0;  // where the last track loaded ends when its data stop short

bool LoadFailed(const std::string& why) {
    loadFailure = why;
    return false;
}

// What the decoder's code for a stream it cannot open means.
const char* OpenFailure(int code) {
    switch (code) {
        case OV_EREAD:
            return "the file could not be read";
        case OV_ENOTVORBIS:
            return "not Ogg Vorbis data";
        case OV_EVERSION:
            return "a Vorbis version this decoder does not know";
        case OV_EBADHEADER:
            return "the Vorbis headers are broken";
        default:
            return "the Vorbis decoder could not open it";
    }
}

// Whether the stream's last page is whole and marks the end of the stream. A file cut short
// ends inside a page or after one without the mark, and the decoder then takes the last
// whole page for the end of the track. The file is left at its start.
bool EndsWithItsEndMark(std::FILE* file) {
    constexpr long kLookBack = 65536 + 512;               // longer than the longest page
    if (std::fseek(file, 0, SEEK_END) != 0) return true;  // cannot look: nothing to say
    const long size = std::ftell(file);
    const long from = std::max(0L, size - kLookBack);
    std::vector<uint8_t> tail(static_cast<size_t>(std::max(0L, size - from)));
    const bool read = size >= 0 && std::fseek(file, from, SEEK_SET) == 0 &&
                      std::fread(tail.data(), 1, tail.size(), file) == tail.size();
    std::fseek(file, 0, SEEK_SET);
    if (!read) return true;
    const size_t n = tail.size();
    for (size_t at = n >= 27 ? n - 27 : 0; n >= 27; --at) {
        if (std::memcmp(&tail[at], "OggS", 4) == 0) {
            const size_t segments = tail[at + 26];
            if (at + 27 + segments > n) return false;  // its segment table is cut
            size_t length = 27 + segments;
            for (size_t i = 0; i < segments; ++i) length += tail[at + 27 + i];
            return at + length == n && (tail[at + 5] & 0x04) != 0;
        }
        if (at == 0) break;
    }
    return false;
}
}  // namespace

const char* MusicLoadFailure() {
    return loadFailure.c_str();
}

double MusicCutShortAt() {
    return cutShortAt;
}

bool MusicLoad(const char* path) {
    loadFailure.clear();
    cutShortAt = -1.0;
    if (!path) return LoadFailed("no file name");
    auto track = std::make_unique<Track>();
    // Opened by the platform, which reads every folder name; the decoder closes it with itself.
    std::FILE* source = platform::OpenFile(path, "rb");
    if (!source) return LoadFailed(std::strerror(errno));
    const bool whole = EndsWithItsEndMark(source);
    const int opened = ov_open_callbacks(source, &track->file, nullptr, 0, OV_CALLBACKS_DEFAULT);
    if (opened != 0) {
        std::fclose(source);
        return LoadFailed(OpenFailure(opened));
    }
    track->fileOpen = true;
    const vorbis_info* info = ov_info(&track->file, -1);
    const ogg_int64_t sourceTotal = ov_pcm_total(&track->file, -1);
    if (!info || info->rate <= 0) return LoadFailed("the Vorbis stream has no sample rate");
    if (info->channels < 1 || info->channels > kMaxSourceChannels)
        return LoadFailed(std::to_string(info->channels) + " channels; at most " +
                          std::to_string(kMaxSourceChannels) + " are played");
    if (sourceTotal < 0) return LoadFailed("the length of the Vorbis stream cannot be found");
    int mixRate;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        mixRate = player.mixRate;
    }
    const uint64_t frames = static_cast<uint64_t>(sourceTotal) * static_cast<uint64_t>(mixRate) /
                            static_cast<uint64_t>(info->rate);
    if (frames > UINT32_MAX / 2)  // positions are 32-bit sample counts
        return LoadFailed("too long: more than 13 hours of music");
    track->sourceRate = info->rate;
    track->mixRate = mixRate;
    track->capacity = static_cast<uint32_t>(frames);
    track->inPieces = decodeInPieces || !LF_MUSIC_THREADS;
    try {
        track->pcm.reset(new float[2 * static_cast<size_t>(frames)]);
        if (!track->inPieces) track->decoder = std::thread(&Track::RunDecoder, track.get());
    } catch (const std::exception&) {
        return LoadFailed("out of memory");
    }
    if (!whole) cutShortAt = static_cast<double>(frames) / mixRate;
    std::unique_ptr<Track> old;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        old = std::move(player.track);
        player.track = std::move(track);
        player.playing = false;
        player.position = 0;
        player.mixedSincePositionSet = 0;
    }
    return true;  // the replaced track, if any, stops decoding and is freed here
}

void MusicPlay() {
    std::lock_guard<std::mutex> lock(player.mutex);
    player.playing = player.track != nullptr;
}

namespace {
// Returns once no mix runs and none will.
void StopOutput() {
    if (player.output == Output::Device) CloseMusicOutput();  // waits for a running mix
    if (player.silentThread.joinable()) {
        player.silentStop.store(true);
        player.silentThread.join();
    }
}
}  // namespace

void MusicClose() {
    StopOutput();
    std::unique_ptr<Track> old;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        old = std::move(player.track);
        player.output = Output::None;
        player.playing = false;
        player.position = 0;
        player.mixedSincePositionSet = 0;
        player.volume = 255;
        player.gain = 1.0f;
    }
}

// The intro may leave by closing its window without closing the music: at process exit the
// output must stop before the track it mixes from is released, or the mixer reads freed memory.
Player::~Player() {
    MusicClose();
}

namespace {
// What is heard: the mixed position less what the device has taken of it and not yet played.
uint32_t HeardPosition() {
    const uint32_t unheard = player.output == Output::Device
                                 ? static_cast<uint32_t>(std::max(0, MusicOutputUnheardFrames()))
                                 : 0;
    std::lock_guard<std::mutex> lock(player.mutex);
    return player.position - std::min({unheard, player.mixedSincePositionSet, player.position});
}
}  // namespace

uint32_t MusicPosition() {
    return HeardPosition();
}

int MusicFrequency() {
    std::lock_guard<std::mutex> lock(player.mutex);
    return player.mixRate;
}

const float* MusicSpectrum() {
    // An output that holds much unheard sound shows the spectrum of what is heard, read from the
    // track, rather than that of the last frames mixed.
    const bool fromTrack = player.output == Output::Manual ||
                           (player.output == Output::Device && MusicOutputUnheardFrames() > 0);
    if (fromTrack) {
        const uint32_t position = HeardPosition();
        CopyTrackFrames(static_cast<int64_t>(position) - kSpectrumWindow, kSpectrumWindow,
                        spectrumFrames);
    } else {
        std::lock_guard<std::mutex> lock(player.mutex);
        const int head = player.historyHead;
        std::memcpy(spectrumFrames, player.history + 2 * head,
                    2 * (kSpectrumWindow - head) * sizeof(float));
        std::memcpy(spectrumFrames + 2 * (kSpectrumWindow - head), player.history,
                    2 * head * sizeof(float));
    }
    ComputeSpectrum(spectrumFrames, spectrumBins);
    return spectrumBins;
}

void MusicSetVolume(int volume) {
    std::lock_guard<std::mutex> lock(player.mutex);
    player.volume = std::clamp(volume, 0, 255);
}

void MusicSetPosition(uint32_t sample) {
    std::lock_guard<std::mutex> lock(player.mutex);
    player.position = sample;
    player.mixedSincePositionSet = 0;
}

bool MusicIsSilentOutput() {
    return player.output == Output::Silent || player.output == Output::Manual;
}

void MusicDriveManually(bool manual) {
    player.manualRequested = manual;
    // Asked for with the output already open (the page opens it before it knows what the show
    // will be for): the output closes, and the caller's clock drives from here.
    if (manual && (player.output == Output::Device || player.output == Output::Silent)) {
        StopOutput();
        player.output = Output::Manual;
    }
}

void MusicDecodeInPieces(bool pieces) {
    decodeInPieces = pieces;
}

void MusicDecodeAhead() {
    Track* track = player.track.get();
    if (!track || !track->inPieces) return;
    uint32_t position;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        position = player.position;
    }
    track->DecodeAhead(position);
}

MusicDecoding MusicDecodingSoFar() {
    MusicDecoding d;
    Track* track = player.track.get();
    if (!track) return d;
    bool finished;
    d.decodedFrames = track->Available(&finished);
    d.finished = finished;
    std::lock_guard<std::mutex> lock(track->decodeMutex);
    d.longestStretchMs = track->longestStretchMs;
    d.totalMs = track->totalMs;
    d.steps = track->steps;
    return d;
}

uint32_t MusicTrackLength() {
    Track* track = player.track.get();
    if (!track) return 0;
    track->WaitFor(UINT32_MAX);
    bool finished;
    return track->Available(&finished);
}

void MusicRenderPcm(uint32_t start, uint32_t count, float* interleaved) {
    if (!interleaved) return;
    CopyTrackFrames(start, count, interleaved);
}
