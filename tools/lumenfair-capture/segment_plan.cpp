#include "segment_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

int PlannedSegments(int64_t totalFrames, FrameRate rate) {
    const double framesPerSegment =
        std::max(static_cast<double>(kSegmentFrames),
                 kShortestSegmentSeconds * static_cast<double>(rate.num) / rate.den);
    const int64_t count = static_cast<int64_t>(std::ceil(totalFrames / framesPerSegment));
    return static_cast<int>(count < 1 ? 1 : count > 10000 ? 10000 : count);
}

namespace {

// Where segment `index` (0 to count) of the plan begins. Every segment has a frame of its own (as
// long as the span has enough), and the rest are shared out by weight: segment i weighs
// base + (kFirstToLastSegment - 1) * (count - 1 - i), with the base that gives the first and the
// last segment their ratio.
int64_t PlanCut(int64_t totalFrames, int64_t count, int64_t index) {
    if (totalFrames <= count) return std::min(index, totalFrames);
    if (count == 1) return index == 0 ? 0 : totalFrames;
    const int64_t slope = count >= kEvenFrom ? 0 : kFirstToLastSegment - 1;
    const int64_t base = std::max(kSteepestFrom - 1, count - 1);
    auto weightBefore = [&](int64_t k) {
        return k * base + slope * (k * (count - 1) - k * (k - 1) / 2);
    };
    // At most 10000 segments keep the weights below 2^29, and a span at most 117 s x 240 frames:
    // their product is far from overflowing.
    return index + (totalFrames - count) * weightBefore(index) / weightBefore(count);
}

}  // namespace

SegmentFrames SegmentOfPlan(int64_t totalFrames, int count, int index) {
    SegmentFrames frames;
    frames.first = PlanCut(totalFrames, count, index - 1);
    frames.end = index == count ? INT64_MAX : PlanCut(totalFrames, count, index);
    return frames;
}

SegmentLanes::SegmentLanes(int64_t totalFrames, int segments, int jobs, std::vector<int64_t> runIns)
    : totalFrames_(totalFrames), segments_(segments), runIns_(std::move(runIns)) {
    const int count = std::max(1, std::min(jobs, segments));
    lanes_.resize(static_cast<size_t>(count));
    // Segments whose run-ins grow one after the other (the end fade's, which reach back to its
    // start) are only cheap to render in one go, and nobody could take a part of them over: the
    // last lane is theirs alone, so that it ends early and its job helps the others.
    int tail = segments_ + 1;  // the first of them; past the plan when there are none
    while (tail > 2 && RunInOf(tail - 1) > RunInOf(tail - 2)) --tail;
    const bool ownTail = count >= 2 && tail < segments_ && tail - 1 >= count - 1;
    const int shared = ownTail ? count - 1 : count;
    const int sharedSegments = ownTail ? tail - 1 : segments_;
    const int64_t sharedFrames = FramesOf(1, sharedSegments);
    // Lane j begins at the segment holding frame j * frames / lanes, and every lane has one.
    int first = 1;
    for (int j = 0; j < shared; ++j) {
        int begin = first;
        const int64_t frame = sharedFrames * j / shared;
        while (begin < sharedSegments - (shared - 1 - j) &&
               SegmentOfPlan(totalFrames_, segments_, begin).end <= frame)
            ++begin;
        lanes_[static_cast<size_t>(j)].next = begin;
        if (j > 0) lanes_[static_cast<size_t>(j - 1)].last = begin - 1;
        first = begin + 1;
    }
    lanes_[static_cast<size_t>(shared - 1)].last = sharedSegments;
    if (ownTail) lanes_.back() = Lane{tail, segments_};
}

int64_t SegmentLanes::FramesOf(int first, int last) const {
    if (first > last) return 0;
    const int64_t end =
        last == segments_ ? totalFrames_ : SegmentOfPlan(totalFrames_, segments_, last).end;
    return end - SegmentOfPlan(totalFrames_, segments_, first).first;
}

int64_t SegmentLanes::RunInOf(int segment) const {
    const size_t i = static_cast<size_t>(segment - 1);
    return i < runIns_.size() ? runIns_[i] : 0;
}

int SegmentLanes::Next(int job) {
    if (job < 0 || job >= Jobs()) return 0;
    Lane& own = lanes_[static_cast<size_t>(job)];
    if (own.next > own.last) {
        // Of every lane's segments nobody has begun, the cut that ends soonest: the lane's own
        // job renders the rest of its segment and those before the cut, this one the run-in and
        // those from it on. Frames count as the measure of time; a lane is only cut where that
        // ends before the lane alone would.
        Lane* victim = nullptr;
        int cut = 0;
        int64_t gain = 0;
        for (Lane& lane : lanes_) {
            const int64_t current = std::max<int64_t>(0, lane.given - lane.written);
            const int64_t alone = current + FramesOf(lane.next, lane.last);
            for (int k = lane.next; k <= lane.last; ++k) {
                const int64_t ends = std::max(current + FramesOf(lane.next, k - 1),
                                              RunInOf(k) + FramesOf(k, lane.last));
                if (alone - ends > gain) {
                    victim = &lane;
                    cut = k;
                    gain = alone - ends;
                }
            }
        }
        if (!victim) return 0;
        own.next = cut;
        own.last = victim->last;
        victim->last = cut - 1;
    }
    own.given += FramesOf(own.next, own.next);
    return own.next++;
}

void SegmentLanes::SetFramesWritten(int job, int64_t frames) {
    if (job >= 0 && job < Jobs()) lanes_[static_cast<size_t>(job)].written = frames;
}

int64_t JobMemoryBytes(int frameWidth, int frameHeight, bool writesPictures) {
    const int64_t pixels = static_cast<int64_t>(frameWidth) * frameHeight;
    return writesPictures ? (400 << 20) + 160 * pixels : (200 << 20) + 40 * pixels;
}

int JobsInMemory(int jobs, int64_t jobBytes, int64_t availableBytes) {
    if (availableBytes <= 0 || jobBytes <= 0) return jobs;
    const int64_t fit = availableBytes / jobBytes;
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(jobs, fit)));
}

bool ParseSegment(const char* text, int* index, int* count) {
    const char* slash = std::strchr(text, '/');
    if (!slash || slash == text || !slash[1]) return false;
    for (const char* p = text; *p; ++p)
        if (p != slash && (*p < '0' || *p > '9')) return false;
    if (slash - text > 5 || std::strlen(slash + 1) > 5) return false;
    const long k = std::strtol(text, nullptr, 10), n = std::strtol(slash + 1, nullptr, 10);
    if (k < 1 || n < 1 || k > n || n > 10000) return false;
    *index = static_cast<int>(k);
    *count = static_cast<int>(n);
    return true;
}
