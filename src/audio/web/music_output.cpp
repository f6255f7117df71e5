// The music output in a web page: the mix is handed to WebAudio in short buffers, each started at
// its own time on the audio context's clock, back to back, so that the browser's audio thread
// plays them on time however late the page's next frame comes; the page's timer keeps the
// schedule ahead of the speakers by twice the longest recent wait between its turns. What is
// scheduled and not yet heard (the schedule ahead and the output's own latency) is reported to
// the player, whose position is then the one being heard. Until the browser lets the page's
// audio run (it waits for a click or a key), the mix is produced and dropped at the pace of the
// real clock, so the music position and the show go on in silence and the sound joins in where
// the track is when it is allowed. While the page is hidden the audio context is suspended, its
// clock and the schedule with it, and the music position pauses as the show's frames do.
#include "audio/music_output.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "platform/web/page_visibility.h"

namespace {

constexpr int kBufferFrames = 2048;     // frames per scheduled buffer (about 46 ms)
constexpr double kLeastAheadS = 0.15;   // the schedule's lead over the audio clock, at least...
constexpr double kMostAheadS = 2.0;     // ...and at most, however long the page's frames take
constexpr double kStartMarginS = 0.02;  // a fresh schedule's first buffer after the clock's now
constexpr double kLeadDecay = 0.995;    // per turn: a lead grown for a slow stretch shrinks back
constexpr int kPumpMs = 10;             // the timer's period

// The schedule; page times are the page's clock less its hidden stretches, audio times the
// audio context's clock in seconds.
struct WebOutput {
    MusicMixFunction mix = nullptr;
    int rate = 44100;
    long timer = 0;
    double lastPumpMs = 0;        // page clock at the previous silent step
    double dueFrames = 0;         // frames the silent clock owes the mix
    double lastTurnMs = 0;        // page clock at the previous turn with the audio running
    double leadS = kLeastAheadS;  // the schedule's wanted lead over the audio clock
    double scheduleEndS = 0;      // audio time at which the scheduled sound runs out; 0: none
    double scheduledFrames = 0;   // frames in the schedule since it last started
    float left[kBufferFrames];
    float right[kBufferFrames];
    float scratch[2 * kBufferFrames];
};

WebOutput out;

// The audio context, made at the mix rate where the browser allows it, resumed by the page's
// first click or key as browsers require, and suspended while the page is hidden.
EM_JS(int, lf_sound_open, (int rate), {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    var ctx;
    try {
        ctx = new AC({sampleRate : rate});
    } catch (e) {
        try {
            ctx = new AC();
        } catch (e2) {
            return 0;
        }
    }
    var s = Module.lfSound = {
        ctx : ctx,
        hidden : false,
        suspendedByPage : false,
        shownAt : 0,
        resumeAskedAt : 0,
        nodes : []
    };
    s.unlock = function() {
        if (!s.hidden && ctx.state == 'suspended') ctx.resume().catch(function(){});
    };
    [ 'click', 'keydown', 'mousedown', 'touchend' ].forEach(
        function(name) { document.addEventListener(name, s.unlock, true); });
    s.unlock();
    return 1;
});

// Stops whatever is scheduled: a schedule the music position no longer counts on must not play.
EM_JS(void, lf_sound_drop, (), {
    var s = Module.lfSound;
    s.nodes.forEach(function(n) {
        try {
            n.stop();
        } catch (e) {
        }
    });
    s.nodes = [];
});

EM_JS(void, lf_sound_close, (), {
    var s = Module.lfSound;
    if (!s) return;
    [ 'click', 'keydown', 'mousedown', 'touchend' ].forEach(
        function(name) { document.removeEventListener(name, s.unlock, true); });
    s.ctx.close().catch(function(){});
    Module.lfSound = null;
});

// 1: the audio plays; 0: it does not (the browser has not allowed it yet, or a resume after a
// hidden stretch has not come through: the music then keeps time in silence); -1: suspended while
// hidden, or just back from there.
EM_JS(int, lf_sound_state, (), {
    var s = Module.lfSound;
    if (s.ctx.state == 'running') {
        s.suspendedByPage = false;
        return 1;
    }
    if (s.hidden) return -1;
    if (s.suspendedByPage) {
        // Some browsers hold a resume asked for at the visibility change back: asked again until
        // it comes through.
        var now = performance.now();
        if (now - s.resumeAskedAt > 100) {
            s.resumeAskedAt = now;
            s.ctx.resume().catch(function(){});
        }
        if (now - s.shownAt < 500) return -1;
    }
    return 0;
});

EM_JS(void, lf_sound_hide, (int hidden), {
    var s = Module.lfSound;
    if (!s) return;
    s.hidden = hidden != 0;
    if (s.hidden) {
        if (s.ctx.state == 'running') {
            s.suspendedByPage = true;
            s.ctx.suspend().catch(function(){});
        }
    } else if (s.suspendedByPage) {
        s.shownAt = s.resumeAskedAt = performance.now();
        s.ctx.resume().catch(function(){});
    }
});

EM_JS(double, lf_sound_now, (), { return Module.lfSound.ctx.currentTime; });

// The audio time being heard now: the context's time less the output latency it reports.
// Recorded from the real output, this is within a few milliseconds of what is heard in Chromium
// and Firefox alike; the output timestamp is not: Chromium's takes the base latency off as well
// (10 ms early), and Firefox's, moved on to now by its own performance time, gives the context's
// time back with no latency taken off at all (25 ms late).
EM_JS(double, lf_sound_heard, (), {
    var c = Module.lfSound.ctx;
    return c.currentTime - (c.outputLatency || c.baseLatency || 0);
});

EM_JS(void, lf_sound_schedule,
      (const float* left, const float* right, int frames, int rate, double at), {
          var s = Module.lfSound;
          var buffer = s.ctx.createBuffer(2, frames, rate);
          buffer.copyToChannel(HEAPF32.subarray(left >> 2, (left >> 2) + frames), 0);
          buffer.copyToChannel(HEAPF32.subarray(right >> 2, (right >> 2) + frames), 1);
          var node = s.ctx.createBufferSource();
          node.buffer = buffer;
          node.connect(s.ctx.destination);
          node.onended = function() {
              var i = s.nodes.indexOf(node);
              if (i >= 0) s.nodes.splice(i, 1);
          };
          s.nodes.push(node);
          node.start(at);
      });

// Mixes the whole frames of `frames` that nobody hears, so that the music position moves on by
// them; returns the fraction of a frame left over.
double MixAndDrop(double frames) {
    while (frames >= 1.0) {
        const int n = static_cast<int>(std::min<double>(frames, kBufferFrames));
        out.mix(out.scratch, n);
        frames -= n;
    }
    return frames;
}

void ScheduleOne() {
    out.mix(out.scratch, kBufferFrames);
    for (int i = 0; i < kBufferFrames; ++i) {
        out.left[i] = std::clamp(out.scratch[2 * i], -1.0f, 1.0f);
        out.right[i] = std::clamp(out.scratch[2 * i + 1], -1.0f, 1.0f);
    }
    lf_sound_schedule(out.left, out.right, kBufferFrames, out.rate, out.scheduleEndS);
    out.scheduleEndS += static_cast<double>(kBufferFrames) / out.rate;
    out.scheduledFrames += kBufferFrames;
}

void OnPageVisibility(bool hidden) {
    lf_sound_hide(hidden ? 1 : 0);
    out.lastTurnMs = 0;  // the hidden stretch is no wait of the timer's
}

void Pump(void*) {
    const int state = lf_sound_state();
    if (state < 0 || platform::PageHidden()) return;  // the context's clock stands still too
    const double nowMs = platform::VisiblePageMilliseconds();
    if (state == 0) {
        // Silent: the position follows the page clock.
        if (out.scheduleEndS > 0) lf_sound_drop();
        out.scheduleEndS = 0;
        out.scheduledFrames = 0;
        out.lastTurnMs = 0;
        out.dueFrames += (nowMs - out.lastPumpMs) / 1000.0 * out.rate;
        out.lastPumpMs = nowMs;
        out.dueFrames = MixAndDrop(out.dueFrames);
        return;
    }
    out.lastPumpMs = nowMs;
    out.dueFrames = 0;
    // The lead: twice the longest recent wait between turns (slow frames hold the timer up).
    const double waitS = out.lastTurnMs > 0 ? (nowMs - out.lastTurnMs) / 1000.0 : 0;
    out.lastTurnMs = nowMs;
    out.leadS =
        std::clamp(std::max(out.leadS * kLeadDecay, 2.0 * waitS + 0.05), kLeastAheadS, kMostAheadS);
    const double now = lf_sound_now();
    if (out.scheduleEndS < now + 0.005) {
        // First start, or the schedule ran out (a stall longer than the lead): the stretch nobody
        // heard is mixed and dropped, so the music position keeps to the real clock, and the
        // schedule starts afresh.
        if (out.scheduleEndS > 0) MixAndDrop((now - out.scheduleEndS) * out.rate);
        out.scheduleEndS = now + kStartMarginS;
        out.scheduledFrames = 0;
    }
    while (out.scheduleEndS - now < out.leadS) ScheduleOne();
}

}  // namespace

bool OpenMusicOutput(int mixRate, MusicMixFunction mix) {
    if (out.mix || !mix || mixRate <= 0) return false;
    if (!lf_sound_open(mixRate)) return false;
    out.mix = mix;
    out.rate = mixRate;
    out.lastPumpMs = platform::VisiblePageMilliseconds();
    out.dueFrames = 0;
    platform::SetPageVisibilityHandler(OnPageVisibility);
    if (platform::PageHidden()) lf_sound_hide(1);
    out.timer = emscripten_set_interval(Pump, kPumpMs, nullptr);
    return true;
}

int MusicOutputUnheardFrames() {
    if (!out.mix || out.scheduleEndS <= 0) return 0;
    const double unheard = (out.scheduleEndS - lf_sound_heard()) * out.rate;
    return static_cast<int>(std::clamp(unheard, 0.0, out.scheduledFrames));
}

void CloseMusicOutput() {
    if (!out.mix) return;
    emscripten_clear_interval(out.timer);  // one thread: no mix runs while this does
    platform::SetPageVisibilityHandler(nullptr);
    lf_sound_drop();
    lf_sound_close();
    out = WebOutput{};
}
