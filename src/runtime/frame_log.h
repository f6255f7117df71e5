// Frame-time log: frame rate against show time, one slot per tenth of a second, written
// smoothed at teardown (a development aid behind frameLogEnabled).
#pragma once
#include <ostream>

struct EngineState;

void OpenFrameLog(EngineState* engine, const char* path,
                  double length);  // creates the file and the slots
void AddFrameLogSample(EngineState* engine, double rate, double time,
                       int tag);                               // the slot of `time`, if inside
void WriteFrameLog(EngineState* engine);                       // smooths, writes, closes, releases
void WriteFrameLogTo(EngineState* engine, std::ostream& out);  // the same layout into any stream
