// SIGINT and SIGTERM on the SDL layer: kept by its handler for the message loop to end the show
// with, and for the end of the process to end by.
#pragma once

namespace platform {

bool EndingSignalPending();  // one came: whatever waits on SDL ends as if closed

}  // namespace platform
