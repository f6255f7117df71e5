// The plan of segments: a capture's span cut into pieces that separate processes (or machines)
// render side by side, each after a run-in of its own unless its process goes on from the one
// before. Where the cuts fall depends only on the
// span and the frame rate, so every way of spreading the same plan gives the same files.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/show_clock.h"  // FrameRate

// The frames of segment `index` (1-based) of a plan of `count` over `total` frames: [first, end).
struct SegmentFrames {
    int64_t first = 0;
    int64_t end = 0;
};

// --- the plan
// Segments of about kSegmentFrames each, but never less than kShortestSegmentSeconds of show (at
// least one segment): what --jobs renders. Short, so that the jobs end close together (see
// SegmentLanes); a job going on to the next segment pays nothing for the cut.
constexpr int64_t kSegmentFrames = 30;
constexpr double kShortestSegmentSeconds = 0.5;
// The lengths fall evenly from the first segment to the last: a job runner that starts one
// process a segment (GNU parallel) hands the next one to whichever process is free, and the short
// ones at the end fill the gaps. A plan of kSteepestFrom segments or more has its first this many
// times as long as its last; fewer fall less steeply, down to nearly even cuts for two, which
// their jobs render all at once. A plan of kEvenFrom segments or more is cut evenly: so many are
// for jobs that take over each other's (SegmentLanes), which any segment may end.
constexpr int64_t kFirstToLastSegment = 6;
constexpr int64_t kSteepestFrom = 24;
constexpr int64_t kEvenFrom = 48;
int PlannedSegments(int64_t totalFrames, FrameRate rate);
// Segment `index` of `count` over `total` frames (its cuts depend on nothing else); the last
// segment also takes whatever lies past `total` (the show's exact end).
SegmentFrames SegmentOfPlan(int64_t totalFrames, int count, int index);

// --- who renders which segment, with --jobs
// Each job renders a lane of consecutive segments, going on from one to the next without a new
// run-in. A job whose lane is done takes over the end of another lane, where its run-in there
// and the frames it takes end sooner than that lane would have alone; so the jobs end together
// however unevenly the show's frames cost. The files do not depend on who renders what: a
// segment after its run-in is drawn exactly as the serial capture draws it.
class SegmentLanes {
public:
    // `jobs` lanes of about as many frames each (at most one per segment); `runIns` holds each
    // segment's run-in in frames, from segment 1 (missing ones count as none).
    SegmentLanes(int64_t totalFrames, int segments, int jobs, std::vector<int64_t> runIns);
    int Jobs() const { return static_cast<int>(lanes_.size()); }
    // The segment job `job` (from 0) renders next, from 1; 0 when every segment is taken.
    int Next(int job);
    // What job `job` has written so far: where the jobs are in the segments they were given.
    void SetFramesWritten(int job, int64_t frames);

private:
    struct Lane {
        int next = 1;         // its first segment nobody has begun
        int last = 0;         // its last segment; the lane is done when next > last
        int64_t given = 0;    // frames of the segments its job was given
        int64_t written = 0;  // and of those, written
    };
    int64_t FramesOf(int first, int last) const;  // in segments first..last of the plan
    int64_t RunInOf(int segment) const;
    int64_t totalFrames_;
    int segments_;
    std::vector<int64_t> runIns_;
    std::vector<Lane> lanes_;
};

// --- the jobs that fit in memory
// What a job takes, about: its process (the targets grow with the frame) and, when it writes
// pictures, their buffers and its ffmpeg. Measured peaks: 180 MB dry at 800 x 600, 415 MB at
// 2880 x 2160; with a video 610 MB (process and ffmpeg) at 1440 x 1080, 1.33 GB at 2880 x 2160.
int64_t JobMemoryBytes(int frameWidth, int frameHeight, bool writesPictures);
// `jobs`, or as many fewer as fit into `availableBytes` (at least 1; 0 bytes: not known, no cap).
int JobsInMemory(int jobs, int64_t jobBytes, int64_t availableBytes);

// --- "K/N" on the command line
// False unless the text is K/N with 1 <= K <= N <= 10000.
bool ParseSegment(const char* text, int* index, int* count);
