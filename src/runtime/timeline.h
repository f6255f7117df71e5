// Timeline: the fixed schedule of parts, looked up once per frame with the show time. It is
// kept as a service for scenes: the frame driver fills FrameInput.part from it every frame, and
// the invitation scene does not read the result.
#pragma once
#include <cstdint>

struct TimelineEntry {
    double start;  // seconds, inclusive
    double end;    // seconds, inclusive
    int32_t part;  // part number
};

struct Timeline {
    static constexpr int kCapacity = 31;
    static int32_t entryCount;
    static TimelineEntry entries[kCapacity];
    static int32_t lastEntry;     // row found by the previous lookup, -1 at start
    static int32_t currentEntry;  // row matched most recently

    static void Fill();  // the compiled-in schedule
    static int32_t FindPart(double t,
                            bool* newPart);  // part holding t (0 for none); newPart on a change
};
