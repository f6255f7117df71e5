// The plan of segments: cuts that tile the span, fall in length from the first to the last (or
// stay even, in the plans --jobs cuts), and depend on the span and the rate only; and the lanes
// that hand its segments to the jobs.
#include "segment_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // The whole show at 60 frames/s in 24: the first segment six times as long as the last; a
    // short span's few segments nearly even, since their jobs render them all at once; the many
    // short segments of --jobs even.
    const struct Ratio {
        int64_t total;
        int count;
        double firstToLast;
    } ratios[] = {{7013, 24, 6.0}, {28080, 40, 6.0}, {600, 2, 1.22},
                  {1800, 6, 2.09}, {7013, 234, 1.0}, {28080, 234, 1.0}};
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
        {7013, {60, 1}, 234},   {85, {5, 1}, 3},
        {1, {60, 1}, 1},        {30, {60, 1}, 1},
        {31, {60, 1}, 2},       {3504, {30000, 1001}, 117},
        {28080, {240, 1}, 234}, {2000000000, {1, 1}, 10000},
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

// Jobs taking segments from the lanes, the one that is free soonest first, each frame and run-in
// frame costing one unit of time: what every job was given and when it ended.
struct LanesRun {
    std::vector<std::vector<int>> given;  // per job, its segments in order
    std::vector<int64_t> ended;           // per job
    int64_t runIns = 0;                   // run-ins paid, the first segments' included
};

LanesRun RunLanes(int64_t total, int count, int jobs, const std::vector<int64_t>& runIns) {
    SegmentLanes lanes(total, count, jobs, runIns);
    LanesRun run;
    const int n = lanes.Jobs();
    run.given.resize(static_cast<size_t>(n));
    run.ended.assign(static_cast<size_t>(n), 0);
    std::vector<int64_t> written(static_cast<size_t>(n), 0);
    std::vector<bool> done(static_cast<size_t>(n), false);
    for (;;) {
        int job = -1;
        for (int j = 0; j < n; ++j)
            if (!done[j] && (job < 0 || run.ended[j] < run.ended[job])) job = j;
        if (job < 0) return run;
        lanes.SetFramesWritten(job, written[job]);
        const int k = lanes.Next(job);
        if (k == 0) {
            done[job] = true;
            continue;
        }
        std::vector<int>& mine = run.given[job];
        const bool goesOn = !mine.empty() && mine.back() == k - 1;
        const SegmentFrames frames = SegmentOfPlan(total, count, k);
        const int64_t length = (k == count ? total : frames.end) - frames.first;
        run.ended[job] += length + (goesOn ? 0 : runIns[k - 1]);
        run.runIns += goesOn ? 0 : 1;
        written[job] += length;
        mine.push_back(k);
    }
}

TEST(SegmentLanes, EverySegmentIsRenderedOnceAndTheJobsEndTogether) {
    const struct Case {
        int64_t total;
        int count, jobs;
    } cases[] = {{7013, 234, 15}, {7013, 234, 2}, {7013, 234, 11}, {85, 3, 2},
                 {7013, 24, 15},  {5, 5, 8},      {1, 1, 4},       {7013, 234, 1}};
    for (const Case& c : cases) {
        const std::vector<int64_t> runIns(static_cast<size_t>(c.count), 16);
        const LanesRun run = RunLanes(c.total, c.count, c.jobs, runIns);
        std::vector<int> times(static_cast<size_t>(c.count) + 1, 0);
        for (const std::vector<int>& mine : run.given)
            for (int k : mine) ++times[static_cast<size_t>(k)];
        for (int k = 1; k <= c.count; ++k)
            EXPECT_EQ(times[k], 1)
                << "segment " << k << " of " << c.count << ", " << c.jobs << " jobs";
        EXPECT_LE(static_cast<int>(run.given.size()), std::min(c.jobs, c.count));
        // The jobs end within about a segment and a run-in of each other, paying few run-ins.
        const auto [first, last] = std::minmax_element(run.ended.begin(), run.ended.end());
        const int64_t longest = SegmentOfPlan(c.total, c.count, 1).end - 0;
        EXPECT_LE(*last - *first, std::min(longest, c.total) * 3 / 2 + 16)
            << c.count << " segments, " << c.jobs << " jobs";
        EXPECT_LE(run.runIns, 3 * static_cast<int64_t>(run.given.size()))
            << c.count << " segments, " << c.jobs << " jobs";
    }
}

TEST(SegmentLanes, AJobGoesOnThroughItsLaneAndTakesOverOnlyWhereItGains) {
    // Two jobs, sixty segments of 30 frames: each job's first segments follow each other.
    LanesRun run = RunLanes(1800, 60, 2, std::vector<int64_t>(60, 16));
    ASSERT_EQ(run.given.size(), 2u);
    EXPECT_EQ(run.given[0].front(), 1);
    EXPECT_EQ(run.given[1].front(), 31);
    for (const std::vector<int>& mine : run.given)
        EXPECT_EQ(mine[1], mine[0] + 1) << "a job goes on with the segment after its first";

    // A run-in as long as the span: no lane is worth taking over.
    run = RunLanes(1800, 60, 2, std::vector<int64_t>(60, 2000));
    ASSERT_EQ(run.given.size(), 2u);
    EXPECT_EQ(run.given[0].size(), 30u);
    EXPECT_EQ(run.given[0].back(), 30);
    EXPECT_EQ(run.given[1].size(), 30u);
    EXPECT_EQ(run.given[1].front(), 31);

    // Run-ins that grow towards the end (the end fade's): those segments are one lane of their
    // own, rendered by one job in one go, and the others share the rest.
    std::vector<int64_t> fade(60, 16);
    for (int k = 54; k < 60; ++k) fade[k] = 16 + 30 * (k - 53);
    run = RunLanes(1800, 60, 3, fade);
    ASSERT_EQ(run.given.size(), 3u);
    EXPECT_EQ(run.given[2].front(), 55);
    for (int k = 55; k <= 60; ++k)
        for (size_t j = 0; j < 2; ++j)
            EXPECT_EQ(std::count(run.given[j].begin(), run.given[j].end(), k), 0)
                << "segment " << k << " taken from the end fade's job by job " << j;
}

}  // namespace
