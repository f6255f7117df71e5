// Envelopes: beat-like control values measured from the start of the current part.
#pragma once

extern double beatOrigin;  // show time at which the current part began

double EnvelopeDecay(double t, double p, double q);  // 1 at the part start, falling towards 0
double EnvelopeRing(double t, double p, double q);   // damped cosine of angular rate q

struct FrameInput;
// The three beat envelopes, then the envelope of the current part, into the frame input.
void UpdateEnvelopes(double t, FrameInput* input);
