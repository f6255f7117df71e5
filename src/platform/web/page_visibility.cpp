#include "platform/web/page_visibility.h"

#include <emscripten.h>

// The page's own listener rather than html5.h's: removing a callback there removes every
// callback on the document's visibilitychange, and the window's message handling removes its
// own when the window closes.
// The show stands still while the page is hidden or its graphics are lost (`lost`).
EM_JS(void, lf_watch_visibility, (), {
    if (Module.lfVisibility) return;
    var v = Module.lfVisibility = {
        hiddenMs : 0,
        since : document.hidden ? performance.now() : -1,
        lost : false
    };
    v.update = function() {
        var now = performance.now();
        var away = document.hidden || v.lost;
        if (away && v.since < 0) {
            v.since = now;
        } else if (!away && v.since >= 0) {
            v.hiddenMs += now - v.since;
            v.since = -1;
        }
        if (Module._lf_page_visibility_changed) Module._lf_page_visibility_changed(v.since >= 0);
    };
    document.addEventListener('visibilitychange', v.update);
});

EM_JS(void, lf_set_graphics_lost, (int lost), {
    Module.lfVisibility.lost = lost != 0;
    Module.lfVisibility.update();
});

EM_JS(double, lf_visible_page_ms, (), {
    var v = Module.lfVisibility;
    var now = performance.now();
    return now - v.hiddenMs - (v.since >= 0 ? now - v.since : 0);
});

EM_JS(int, lf_page_hidden, (), { return Module.lfVisibility.since >= 0 ? 1 : 0; });

namespace {
platform::PageVisibilityHandler visibilityHandler = nullptr;
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void lf_page_visibility_changed(int hidden) {
    if (visibilityHandler) visibilityHandler(hidden != 0);
}

namespace platform {

double VisiblePageMilliseconds() {
    lf_watch_visibility();
    return lf_visible_page_ms();
}

bool PageHidden() {
    lf_watch_visibility();
    return lf_page_hidden() != 0;
}

void SetGraphicsLost(bool lost) {
    lf_watch_visibility();
    lf_set_graphics_lost(lost ? 1 : 0);
}

void SetPageVisibilityHandler(PageVisibilityHandler handler) {
    lf_watch_visibility();
    visibilityHandler = handler;
}

}  // namespace platform
