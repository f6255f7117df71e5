// The demo window: opening it with its GL context, its message handling and its teardown.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// --- shared with the frame driver
// (the key and mouse state it records lives in runtime/window_input.h)
extern bool windowActive;  // false while minimised
extern bool fullscreen;    // the current display mode
extern bool userDeclined;  // the user chose to close instead of running windowed

constexpr char kWindowTitle[] = " = Lumenfair 2005  . Tarnel / Kestrine 2005 = ";

// --- window lifetime
bool OpenDemoWindow(const char* title, int width, int height, int bits, bool fullscreenWanted);
void CloseDemoWindow();    // releases whatever exists; safe after a partial opening
bool InitGraphicsState();  // initial GL state, then the demo initialisation
void SetInitialGlState();  // shading, clear values and depth test every frame starts from

// --- opening while the fullscreen question is open
// The window, hidden, with its context, GL state and scene, while a person reads the question;
// a failure is kept and shown by RevealPreparedWindow, after the answer.
void PrepareHiddenWindow(const char* title, int width, int height);
// After the answer: the display mode when fullscreen is wanted (or the fallback question), the
// window shown and placed, the show started. False as OpenDemoWindow would be.
bool RevealPreparedWindow(int width, int height, int bits, bool fullscreenWanted);

// --- messages and size
void ResizeViewport(int width, int height);  // viewport follows the window rectangle
int64_t WindowProcedure(const platform::WindowMessage& message);  // one window message
// After each pass of the loop that looked at windowInput.keyStates: releases that came before any
// frame saw their press take effect now, so a tap shorter than a frame is still seen once.
void KeysSeenByFrame();
bool IsWindowOpenForTest();         // whether OpenDemoWindow left a window behind
void SetHiddenWindow(bool hidden);  // the capture program draws into a window nobody sees
// Fullscreen covers the display at the desktop's own resolution, without a mode change, where
// the layer would otherwise change the display mode (win32); the layers that can do neither keep
// their window.
void FillDesktopWhenFullscreen();
