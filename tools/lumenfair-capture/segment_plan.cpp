#include "segment_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

int PlannedSegments(int64_t totalFrames, FrameRate rate) {
    const double framesPerSegment = kSegmentSeconds * static_cast<double>(rate.num) / rate.den;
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
    const int64_t slope = kFirstToLastSegment - 1;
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
