// FrameInput: what the frame driver hands the scene every frame.
#pragma once
#include <cstdint>

#include "core/vector3.h"

struct FrameInput {
    double mouseX;            // cursor x in screen pixels
    double mouseY;            // cursor y in screen pixels
    int32_t part;             // current part of the timeline, 0 outside all parts
    int32_t partEntry;        // timeline row matched most recently
    double timeStep;          // this frame's step, copied in by the scene
    double partEnvelope;      // part-specific envelope; after the draw, the key code
    double partEnvelopeB;     // second part-specific envelope
    double fadeLevel;         // 1 - the fast end-fade ramp while ending, 0 before
    double beatEnvelopeMid;   // damped cosine, rate 1.55
    double beatEnvelopeFast;  // damped cosine, rate 2.0
    double beatEnvelopeSlow;  // damped cosine, rate 0.9
    double accumulatedTime;   // the scene adds each step to it
    float spectrum[512];      // music magnitudes; all 0 without music
    Vector3 windowTopLeft;    // window corner in screen pixels (x, y)
    Vector3 windowBottomRight;
    uint8_t leftButtonDown;   // left mouse button held
    uint8_t rightButtonDown;  // right mouse button held
    int32_t keyCode;          // character from the keyboard, -1 for none
    uint8_t leftClicked;      // a left press happened since the previous frame
};
