// The Windows build renders in one process: no copies of the program, no joining by ffmpeg.
#include "capture_jobs.h"

int CoresToUse() {
    return 1;
}

int MostJobs() {
    return 1;
}

int64_t AvailableMemory() {
    return 0;
}

bool FrameReport::Tell(int64_t) {
    return false;
}

void FrameReport::TellSegmentDone(int) {}

int SegmentQueue::Next() {
    return 0;
}

int RunCaptureJobs(const CaptureOptions&, const FrameCapture&, int, int, const std::string&,
                   const std::string&, const std::string&) {
    return 1;  // never called: MostJobs() is 1
}

bool JoinVideoPieces(const std::string&, const std::string&, int, const std::vector<int>&,
                     const std::string&, const std::string& video, std::string* why) {
    *why = "cannot write " + video + ": joining video pieces needs the Linux build";
    return false;
}
