#include "stop_request.h"

#include <atomic>
#include <csignal>

namespace {
// Set from the signal handler, read by the render thread and the workers.
std::atomic<bool> stopAsked{false};

void AskToStop(int) {
    stopAsked.store(true, std::memory_order_relaxed);
}
}  // namespace

void WatchForStopRequests() {
    std::signal(SIGINT, AskToStop);
    std::signal(SIGTERM, AskToStop);
}

bool StopRequested() {
    return stopAsked.load(std::memory_order_relaxed);
}
