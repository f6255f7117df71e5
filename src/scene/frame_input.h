// FrameInput: what the frame driver hands the scene every frame. The order of the fields is the
// record's layout. The invitation scene reads only the mouse and the spectrum (and writes the
// two clocks); the fields marked "kept" are filled for scenes in general and nothing in this
// show reads them, but they stay so the record keeps its layout.
#pragma once
#include <cstdint>

#include "core/vector3.h"

struct FrameInput {
    double mouseX;              // cursor x in screen pixels
    double mouseY;              // cursor y in screen pixels
    int32_t part;               // kept: current part of the timeline, 0 outside all parts
    int32_t partEntry;          // kept: timeline row matched most recently
    double timeStep;            // this frame's step, copied in by the scene
    double partEnvelope;        // kept: part-specific envelope; after the draw, the key code
    double partEnvelopeB;       // kept: second part-specific envelope
    double fadeLevel;           // kept: 1 - the fast end-fade ramp while ending, 0 before
    double beatEnvelopeMid;     // kept: damped cosine, rate 1.55
    double beatEnvelopeFast;    // kept: damped cosine, rate 2.0
    double beatEnvelopeSlow;    // kept: damped cosine, rate 0.9
    double accumulatedTime;     // the scene adds each step to it
    float spectrum[512];        // music magnitudes; all 0 without music
    Vector3 windowTopLeft;      // window corner in screen pixels (x, y); the shell places
    Vector3 windowBottomRight;  // and sizes the window by these two
    uint8_t leftButtonDown;     // kept: left mouse button held
    uint8_t rightButtonDown;    // kept: right mouse button held
    int32_t keyCode;            // kept: character from the keyboard, -1 for none
    uint8_t leftClicked;        // kept: a left press happened since the previous frame
};
