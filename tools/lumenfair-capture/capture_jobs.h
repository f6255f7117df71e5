// A capture spread over processes: the span cut into the segments of a fixed plan, rendered by N
// copies of this program, each going through a lane of them (SegmentLanes) with a run-in where it
// does not go on from the segment before, then joined: the frames land in the same folder under
// their numbers, the WAV pieces become one WAV and the video pieces one MP4 without encoding them
// again. The processes are the platform's
// (sdl/capture_jobs.cpp; the Windows build renders in one process).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_capture.h"
#include "capture_options.h"

// --- how many
int CoresToUse();           // the cores this process may run on; 1 where that is unknown
int MostJobs();             // 1 where the platform renders in one process only (Windows)
int64_t AvailableMemory();  // bytes the system can give without swapping; 0 where unknown

// --- rendering with jobs (the folder and the video's destination are checked already)
// Renders all `segments` of the plan with `jobs` processes side by side; the exit code: 0, 1
// when a segment failed (its reason told), 130 when interrupted (every process stopped).
// `span` is the whole capture's (CaptureSpan).
int RunCaptureJobs(const CaptureOptions& options, const FrameCapture& span, int jobs, int segments,
                   const std::string& outDir, const std::string& video, const std::string& assets);

// --- joining
// "-K-of-N": what a segment's pieces carry in their names (audio-K-of-N.wav, video-K-of-N.mp4).
std::string SegmentPieceSuffix(int segment, int segments);
// --join: the WAV pieces in options.join into audio.wav, and with options.video the video
// pieces into that MP4; the exit code.
int JoinSegments(const CaptureOptions& options);
// The WAV pieces of a plan of `segments` in `folder`, in order, into `wav` (written under .part
// and renamed); false with the line to tell in *why. The pieces stay.
bool JoinWavPieces(const std::string& folder, int segments, const std::string& wav,
                   std::string* why);
// Joins the video pieces in `folder` with `wav` as AAC into `video` (written under a temporary
// name and renamed); false with the line to tell in *why. The pieces stay. A piece is named after
// the first segment it holds: `pieceStarts` lists them in order (empty: a piece a segment).
bool JoinVideoPieces(const std::string& ffmpeg, const std::string& folder, int segments,
                     const std::vector<int>& pieceStarts, const std::string& wav,
                     const std::string& video, std::string* why);

// --- a job telling its runner how far it is, and asking for its next segment
class FrameReport {
public:
    explicit FrameReport(int fd) : fd_(fd) {}
    // The frames this process has written so far; false without a runner: the capture shows
    // its own line.
    bool Tell(int64_t framesWritten);
    void TellSegmentDone(int segment);  // its pieces are complete under their names

private:
    int fd_;
};
class SegmentQueue {
public:
    explicit SegmentQueue(int fd) : fd_(fd) {}
    // The segment to render next, as the runner answers a segment told done; 0 when it has none
    // left, is gone, or a stop was asked for.
    int Next();

private:
    int fd_;
};
