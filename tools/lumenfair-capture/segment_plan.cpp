#include "segment_plan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int PlannedSegments(int64_t totalFrames, FrameRate rate) {
    const double framesPerSegment = kSegmentSeconds * static_cast<double>(rate.num) / rate.den;
    const int64_t count = static_cast<int64_t>(std::ceil(totalFrames / framesPerSegment));
    return static_cast<int>(count < 1 ? 1 : count > 10000 ? 10000 : count);
}

SegmentFrames SegmentOfPlan(int64_t totalFrames, int count, int index) {
    SegmentFrames frames;
    frames.first = totalFrames * (index - 1) / count;
    frames.end = index == count ? INT64_MAX : totalFrames * index / count;
    return frames;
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
