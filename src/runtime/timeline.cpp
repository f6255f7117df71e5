/*
 * Maps a show time to a part number by scanning a fixed table whose rows are neither sorted nor
 * disjoint. Fill must run before the first lookup, since entryCount is 0 until then and nothing
 * would match.
 */
#include "runtime/timeline.h"

int32_t Timeline::entryCount = 0;
TimelineEntry Timeline::entries[Timeline::kCapacity];
int32_t Timeline::lastEntry = -1;
int32_t Timeline::currentEntry = 0;

namespace {
// Row order decides ties: 80.0 matches both the first row and the sixth, and the sixth wins with
// part 9. Reordering rows can therefore change the part returned.
const TimelineEntry kSchedule[Timeline::kCapacity] = {
    {80.0, 85.14, 1},       {85.14, 92.85, 2},      {92.85, 98.0, 3},       {104.94, 105.01, 4},
    {105.01, 105.134, 5},   {0.0, 80.0, 9},         {226.281, 227.281, 1},  {246.86, 250.282, 2},
    {227.281, 229.715, 3},  {274.329, 274.765, 21}, {274.765, 275.07, 21},  {275.07, 275.402, 21},
    {275.402, 276.031, 21}, {276.031, 276.356, 21}, {276.356, 276.688, 21}, {276.688, 277.752, 21},
    {277.752, 277.965, 21}, {277.965, 278.289, 21}, {278.289, 278.595, 21}, {278.595, 279.438, 21},
    {279.438, 280.102, 21}, {280.102, 280.741, 21}, {280.741, 281.178, 21}, {281.741, 291.178, 21},
    {267.442, 267.755, 21}, {267.775, 268.073, 21}, {268.073, 268.5, 21},   {268.5, 269.141, 21},
    {269.141, 274.329, 21}, {270.858, 271.07, 21},  {271.402, 271.713, 21},
};
}  // namespace

void Timeline::Fill() {
    entryCount = kCapacity;
    for (int i = 0; i < kCapacity; ++i) entries[i] = kSchedule[i];
    lastEntry = -1;
}

int32_t Timeline::FindPart(double t, bool* newPart) {
    int32_t found = -1;
    for (int32_t i = 0; i < entryCount; ++i)  // rows overlap; the last match wins
        if (entries[i].start <= t && t <= entries[i].end) found = i;
    // A gap leaves lastEntry and currentEntry alone, so returning to the same row afterwards does
    // not count as a change.
    if (found < 0) {
        *newPart = true;  // between parts the beat origin follows the time
        return 0;
    }
    *newPart = found != lastEntry;
    // Rows are compared, not part numbers, so moving between two neighbouring rows of part 21
    // still reports a new part.
    lastEntry = found;
    currentEntry = found;
    return entries[found].part;
}
