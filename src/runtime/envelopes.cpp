/*
 * Computes control values from the time since beatOrigin, which RenderFrame resets when the part
 * changes. Three ring envelopes are refreshed on each call; the part number already in the input
 * may then select one more, so the part must be looked up first.
 */
#include "runtime/envelopes.h"

#include <cmath>

#include "runtime/current_frame_input.h"

double beatOrigin = 0.0;

// With p = 7.7 and q = 1 the value one second in is 1 / 8.7, about 0.115. An earlier t than
// beatOrigin could bring the divisor to zero.
double EnvelopeDecay(double t, double p, double q) {
    const double x = t - beatOrigin;
    const double d = 1.0 / (1.0 + x * q * p);
    if (d < 0.000075) return 0.0;
    return d;
}

double EnvelopeRing(double t, double p, double q) {
    const double u = (t - beatOrigin) * q;
    const double v = 1.0 + p * u;
    const double r = std::cos(u) / v;
    if (1.0 / v < 0.00001) return 0.0;
    return r;
}

void UpdateEnvelopes(double t, FrameInput* input) {
    input->beatEnvelopeFast = EnvelopeRing(t, 6.4, 2.0);
    input->beatEnvelopeMid = EnvelopeRing(t, 6.4, 1.55);
    input->beatEnvelopeSlow = EnvelopeRing(t, 6.4, 0.9);
    switch (input->part) {
        case 10:
            input->partEnvelope = EnvelopeRing(t, 7.05, 2.0);
            break;
        case 11:
            input->partEnvelope = EnvelopeRing(t, 1.4, 44.0);
            break;
        case 9:
            input->partEnvelope = EnvelopeDecay(t, 7.7, 1.0);
            break;
        case 20:
            input->partEnvelope = EnvelopeDecay(t, 6.7, 1.0);
            break;
        case 21:
            input->partEnvelopeB =
                (EnvelopeDecay(t, 6.7, 1.0) * 0.9 - static_cast<double>(0.15f)) * 0.55;
            break;
        default:
            break;  // other parts keep what the previous frame left
    }
}
