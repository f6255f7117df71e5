// The capture's one progress line: frames done of the total, frames per second and the time
// left, redrawn in place on a terminal and every ten seconds elsewhere.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// Rounds to the nearest second: 89.6 becomes 90 and prints as 1:30. Negative times show as 0:00,
// and minutes run on past an hour, so 3700 seconds give 61:40.
inline std::string Clock(double seconds) {
    const int s = static_cast<int>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

class Progress {
public:
    // A total below 1 is raised to 1, because Update divides by it.
    explicit Progress(int64_t total) : total_(std::max<int64_t>(total, 1)) {
        tty_ = isatty(2);
        start_ = last_ = Now();
    }
    void Update(int64_t done, bool final) {
        const double now = Now();
        // The final call passes regardless of the interval, so the finished state is shown.
        if (!final && now - last_ < (tty_ ? 0.25 : 10.0)) return;
        last_ = now;
        const double elapsed = now - start_;
        const double rate = elapsed > 0 ? done / elapsed : 0.0;
        // Capped so that the bar stays within its 30 places and the time left does not turn
        // negative; the printed count is still the uncapped one.
        const int64_t shown = std::min(done, total_);
        const int filled = static_cast<int>(30 * shown / total_);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(30, '.');
        const double left = rate > 0 ? (total_ - shown) / rate : 0.0;
        std::fprintf(stderr, "%s[%s] %lld/%lld frames  %.1f frames/s  %s left%s", tty_ ? "\r" : "",
                     bar.c_str(), static_cast<long long>(done), static_cast<long long>(total_),
                     rate, Clock(left).c_str(), tty_ && !final ? "" : "\n");
    }
    double Elapsed() const { return Now() - start_; }

private:
    // The steady clock keeps rates and intervals right when the system time is changed during a
    // capture.
    static double Now() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    int64_t total_;
    bool tty_ = false;
    double start_ = 0, last_ = 0;
};
