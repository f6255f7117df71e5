// The plan of segments: cuts that tile the span, fall in length from the first to the last, and
// depend on the span and the rate only.
#include "segment_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The lengths of a plan's segments, the last one's up to `total`.
std::vector<int64_t> Lengths(int64_t total, int count) {
    std::vector<int64_t> lengths;
    int64_t next = 0;
    for (int k = 1; k <= count; ++k) {
        const SegmentFrames frames = SegmentOfPlan(total, count, k);
        EXPECT_EQ(frames.first, next) << "segment " << k << " of " << count << " over " << total;
        next = frames.end;
        lengths.push_back((k == count ? total : frames.end) - frames.first);
    }
    EXPECT_EQ(next, INT64_MAX) << "the last segment runs to the show's end";
    return lengths;
}

TEST(SegmentPlan, CutsTileTheSpanAndShortenTowardsTheEnd) {
    const struct Case {
        int64_t total;
        int count;
    } cases[] = {{7013, 24}, {85, 4},  {28080, 10000}, {5, 5},
                 {1, 1},     {100, 2}, {7013, 15},     {30, 29}};
    for (const Case& c : cases) {
        const std::vector<int64_t> lengths = Lengths(c.total, c.count);
        for (size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_GE(lengths[i], 1) << i << " of " << c.count << " over " << c.total;
            // Whole frames: a later segment is at most a frame longer than the one before.
            if (i > 0) {
                EXPECT_LE(lengths[i], lengths[i - 1] + 1) << i << " of " << c.count;
            }
        }
    }
    // The whole show at 60 frames/s: the first segment six times as long as the last; a short
    // span's few segments nearly even, since their jobs render them all at once.
    const struct Ratio {
        int64_t total;
        int count;
        double firstToLast;
    } ratios[] = {{7013, 24, 6.0}, {28080, 100, 6.0}, {600, 2, 1.22}, {1800, 6, 2.09}};
    for (const Ratio& r : ratios) {
        const std::vector<int64_t> lengths = Lengths(r.total, r.count);
        EXPECT_NEAR(static_cast<double>(lengths.front()) / lengths.back(), r.firstToLast, 0.15)
            << r.count << " over " << r.total;
    }
}

TEST(SegmentPlan, CountFollowsTheSpanAndTheRate) {
    const struct Case {
        int64_t total;
        FrameRate rate;
        int segments;
    } cases[] = {
        {7013, {60, 1}, 24},   {85, {5, 1}, 4},
        {1, {60, 1}, 1},       {300, {60, 1}, 1},
        {301, {60, 1}, 2},     {3504, {30000, 1001}, 24},
        {28080, {240, 1}, 24}, {2000000000, {1, 1}, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlannedSegments(c.total, c.rate), c.segments)
            << c.total << " frames at " << c.rate.num << "/" << c.rate.den;
}

// Jobs past the memory are not started: each counts as its process and, when it writes pictures,
// their buffers and its ffmpeg, all growing with the frame.
TEST(SegmentPlan, JobsAreCappedByTheMemoryTheyTake) {
    constexpr int64_t kGB = int64_t{1} << 30;
    const struct Case {
        int jobs, width, height;
        bool writes;
        int64_t available;
        int fit;
    } cases[] = {
        {15, 800, 600, false, 16 * kGB, 15},   {15, 2880, 2160, true, 16 * kGB, 12},
        {15, 2880, 2160, true, 4 * kGB, 3},    {15, 2880, 2160, true, kGB / 2, 1},
        {15, 2880, 2160, true, 0, 15},         {4, 1440, 1080, true, 16 * kGB, 4},
        {15, 7680, 4320, false, 16 * kGB, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobsInMemory(c.jobs, JobMemoryBytes(c.width, c.height, c.writes), c.available),
                  c.fit)
            << c.jobs << " jobs at " << c.width << "x" << c.height << (c.writes ? " writing" : "")
            << " in " << c.available << " bytes";
}

}  // namespace
