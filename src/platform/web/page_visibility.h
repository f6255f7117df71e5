// Whether the page is in view, and a clock that stands still while it is not (nor while its
// graphics are lost). A hidden page
// draws no frames (the browser stops requestAnimationFrame), so the show pauses there, and its
// music with it; the clocks both run on leave the hidden stretch out, so that the show goes on
// from where it was when the page comes back.
#pragma once

namespace platform {

double VisiblePageMilliseconds();  // the page's monotonic clock less every stretch it was hidden
bool PageHidden();                 // hidden, or its graphics lost: the show stands still
// The WebGL context lost (true) or back: the clock and the music stand still meanwhile, as for a
// hidden page.
void SetGraphicsLost(bool lost);

// Called from the page's visibilitychange event with the new state; one handler at a time
// (the music output's), null for none.
using PageVisibilityHandler = void (*)(bool hidden);
void SetPageVisibilityHandler(PageVisibilityHandler handler);

}  // namespace platform
