// The Windows build renders in one process: no copies of the program, no joining by ffmpeg.
#include "capture_jobs.h"

#include <cstdio>

int CoresToUse() {
    return 1;
}

bool FrameReport::Tell(int64_t) {
    return false;
}

int RunCaptureJobs(const CaptureOptions&, int, int, const std::string&, const std::string&,
                   const std::string&) {
    std::fprintf(stderr, "lumenfair-capture: --jobs renders in one process on Windows\n");
    return 1;
}

bool JoinVideoPieces(const std::string&, const std::string&, int, const std::string&,
                     const std::string& video, std::string* why) {
    *why = "cannot write " + video + ": joining video pieces needs the Linux build";
    return false;
}
