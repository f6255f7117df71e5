// Ctrl+C and SIGTERM asked of a capture: every wait of the capture (a free picture buffer, a
// full pipe to ffmpeg, ffmpeg's end) looks at this flag, so a stop is honoured wherever the
// capture happens to be, and the capture then removes what it had begun.
#pragma once

// --- asking
// From now on SIGINT and SIGTERM set the flag instead of ending the process. Called before the
// window opens: SDL then leaves the handlers in place.
void WatchForStopRequests();

// --- looking
bool StopRequested();
// How long a wait sleeps between two looks at the flag, in milliseconds.
constexpr int kStopLookMs = 50;
