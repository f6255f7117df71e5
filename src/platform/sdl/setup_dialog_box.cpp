// The setup dialog (template 101) on SDL: a small window of our own with the resolution radio
// pair (1002, 1003), the 320x240 (1004), music (1011), windowed (1012) and overlay (1013) boxes,
// and OK / Cancel, painted with a tiny built-in font.
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_layer.h"

namespace platform {
namespace {
// Runs a modal loop that paints the choices, waits for one event and applies it, until the dialog
// is accepted or cancelled. One table of controls drives painting, hit testing and the lookup of a
// control's centre, so a box moved there moves in all three. The state lives in the caller's
// SetupDialogControls, reached by id through SetupDialogChoice. Clicks write to it at once, so
// choices made before a Cancel stay in it and only the returned bool tells the two endings apart.
constexpr int kDialogWidth = 300;
constexpr int kDialogHeight = 250;

struct Control {
    int id;
    const char* label;
    SDL_Rect box;  // the clickable square
};

// Every id here must be one SetupDialogChoice knows: Paint and Click dereference its result
// without a null check.
const Control kControls[] = {
    {1002, "800 X 600", {20, 40, 14, 14}},      {1003, "640 X 480", {160, 40, 14, 14}},
    {1004, "320 X 240 MODE", {20, 75, 14, 14}}, {1011, "MUSIC", {20, 105, 14, 14}},
    {1012, "WINDOWED", {20, 135, 14, 14}},      {1013, "BRIGHTER", {20, 165, 14, 14}},
};
const SDL_Rect kOkButton = {40, 205, 90, 28};
const SDL_Rect kCancelButton = {170, 205, 90, 28};

// A 5 x 7 pixel font for the few capitals and digits the labels use; each row is 5 bits.
struct Glyph {
    char c;
    // Top row first; 16 is the leftmost pixel and 1 the rightmost, so 14 (01110) lights the middle
    // three.
    uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}},
    {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'W', {17, 17, 17, 21, 21, 21, 10}},
    {'X', {17, 17, 10, 4, 10, 17, 17}},  {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'8', {14, 17, 17, 14, 17, 17, 14}},
};

// Each font pixel becomes a 2 x 2 square, so a glyph is 10 x 14 and the step of 12 leaves a gap of
// 2. A character without a glyph, such as the space, draws nothing but still takes its step.
void DrawLabel(SDL_Renderer* renderer, int x, int y, const char* text) {
    for (; *text; ++text, x += 12) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != *text) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row] & (16 >> col)) {
                        SDL_Rect dot = {x + 2 * col, y + 2 * row, 2, 2};
                        SDL_RenderFillRect(renderer, &dot);
                    }
        }
    }
}

// The area reaches 120 past the square so that a click on the label counts too. For 1002 it spans
// x 18 to 153, which stops short of 1003's start at 158; a wider reach would make the pair
// overlap, and Click takes the first match.
bool Inside(const SDL_Rect& r, int x, int y) {
    return x >= r.x - 2 && x < r.x + r.w + 120 && y >= r.y - 2 && y < r.y + r.h + 2;
}

void Click(SetupDialogControls* controls, int x, int y) {
    for (const Control& control : kControls) {
        if (!Inside(control.box, x, y)) continue;
        bool* value = SetupDialogChoice(controls, control.id);
        // A click on the radio already chosen leaves it chosen, where a check box would flip.
        if (control.id == 1002 || control.id == 1003) {
            controls->radio1002 = control.id == 1002;  // one of the pair at a time
            controls->radio1003 = control.id == 1003;
        } else {
            *value = !*value;
        }
        return;
    }
}

void Paint(SDL_Renderer* renderer, const SetupDialogControls& choices) {
    SDL_SetRenderDrawColor(renderer, 28, 30, 36, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 230, 230, 230, 255);
    DrawLabel(renderer, 20, 12, "LUMENFAIR SETUP");
    for (const Control& control : kControls) {
        SDL_RenderDrawRect(renderer, &control.box);
        // SetupDialogChoice wants a pointer it may write through, so the lookup runs on a copy of
        // the const choices.
        SetupDialogControls shown = choices;
        if (*SetupDialogChoice(&shown, control.id)) {
            SDL_Rect mark = {control.box.x + 3, control.box.y + 3, control.box.w - 6,
                             control.box.h - 6};
            SDL_RenderFillRect(renderer, &mark);
        }
        DrawLabel(renderer, control.box.x + 22, control.box.y, control.label);
    }
    SDL_RenderDrawRect(renderer, &kOkButton);
    SDL_RenderDrawRect(renderer, &kCancelButton);
    // The offsets centre the text at 12 per character: (90 - 2 * 12) / 2 = 33 here, (90 - 6 * 12)
    // / 2 = 9 for CANCEL.
    DrawLabel(renderer, kOkButton.x + 33, kOkButton.y + 7, "OK");
    DrawLabel(renderer, kCancelButton.x + 9, kCancelButton.y + 7, "CANCEL");
    SDL_RenderPresent(renderer);
}
}  // namespace

// Gives a point that a click would hit, in window coordinates: 1002 gives (27, 47), and id 1, the
// OK button, (85, 219). An unknown id returns false and leaves x and y unwritten.
bool SetupControlCentre(int id, int* x, int* y) {
    for (const Control& control : kControls)
        if (control.id == id) {
            *x = control.box.x + control.box.w / 2;
            *y = control.box.y + control.box.h / 2;
            return true;
        }
    const SDL_Rect* button = id == 1 ? &kOkButton : id == 2 ? &kCancelButton : nullptr;
    if (!button) return false;
    *x = button->x + button->w / 2;
    *y = button->y + button->h / 2;
    return true;
}

bool RunSetupDialog(SetupDialogControls* controls) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;
    SDL_Window* window = SDL_CreateWindow("Lumenfair Setup", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kDialogWidth, kDialogHeight, 0);
    if (!window) return true;  // no dialog possible: run with the built-in choices
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    bool done = false, accepted = false;
    while (!done) {
        // Without a renderer the dialog stays unpainted but still answers keys and clicks.
        if (renderer) Paint(renderer, *controls);
        SDL_Event event;
        // SIGINT or SIGTERM: Cancel, and the program's end then ends by the signal.
        if (EndingSignalPending()) break;
        // The signal handler only sets a flag and queues no event, so the wait is cut at 100 ms to
        // let the loop look at the flag again.
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            done = true;  // closing the dialog is Cancel
        } else if (event.type == SDL_KEYDOWN) {
            if (event.key.keysym.sym == SDLK_RETURN) done = accepted = true;
            if (event.key.keysym.sym == SDLK_ESCAPE) done = true;
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            const int x = event.button.x, y = event.button.y;
            if (x >= kOkButton.x && x < kOkButton.x + kOkButton.w && y >= kOkButton.y &&
                y < kOkButton.y + kOkButton.h) {
                done = accepted = true;
            } else if (x >= kCancelButton.x && x < kCancelButton.x + kCancelButton.w &&
                       y >= kCancelButton.y && y < kCancelButton.y + kCancelButton.h) {
                done = true;
            } else {
                Click(controls, x, y);
            }
        }
    }
    // The renderer draws into the window, so it is destroyed first.
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return accepted;
}

}  // namespace platform
