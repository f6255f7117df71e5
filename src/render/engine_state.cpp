/*
 * Holds the one shared rendering record and the operations that keep its rules: default settings,
 * the camera history, slot lookup and the classification of the graphics hardware. The constructor
 * runs before the program entry, so it makes no GL calls; the probe needs a current context and is
 * a separate step.
 */
#include "render/engine_state.h"

#include <GL/gl.h>

#include <cstring>

EngineState engineState;
int32_t qualityLevelCopy = 2;

// Needs static storage: frameLogSamples is not set here, and the destructor hands it to delete[],
// which requires null or an array from new[].
EngineState::EngineState()
    : textureLoadHook(nullptr),
      gpuFactor(1.0),
      rendererNumber(0),
      copyToSecondTarget(false),
      mipmapTextures(false),
      textureSlotBase(0),
      qualityLevel(2),
      offscreenFovOffset(0.0),
      offscreenNear(1.5),
      offscreenFar(100.0),
      targetWidth(512),
      pictureWidth(800),
      pictureHeight(600),
      targetSide(1024) {
    // The other fields keep the zeroes of static storage; the texture table is never written here.
    cameras[0].eye = Vector3(0, 2, 0);
    cameras[0].target = Vector3(0, 0, 0);
    cameras[0].up = Vector3(0, 0, 1);
    qualityLevelCopy = 2;
}

EngineState::~EngineState() {
    delete[] frameLogSamples;
    frameLogSamples = nullptr;
}

void EngineState::SetViewCamera(double ex, double ey, double ez, double tx, double ty, double tz,
                                double ux, double uy, double uz) {
    // Copied before the overwrite, so only one earlier view survives.
    cameras[1] = cameras[0];
    cameras[0].eye = Vector3(ex, ey, ez);
    cameras[0].target = Vector3(tx, ty, tz);
    cameras[0].up = Vector3(ux, uy, uz);
}

// Returns a reference, so callers can store a name as well as read it. With a base of 100, slot 5
// gives entry 105 while slot 90000 stays 90000.
uint32_t& EngineState::ResolveSlot(int32_t slot) {
    if (slot >= kAbsoluteSlotStart) return textures[slot];
    return textures[textureSlotBase + slot];
}

void EngineState::ClassifyHardware(const char* vendor, const char* renderer) {
    gpuFactor = 1.0;
    vendorIsAti = false;
    if (vendor && std::strstr(vendor, "ATI")) {
        vendorIsAti = true;
        gpuFactor = 1.5;
    }
    rendererNumber = 0;
    // A null renderer keeps the factor chosen from the vendor.
    if (!renderer) return;
    if (std::strstr(renderer, "5200")) rendererNumber = 5200;
    // Later rows win: longer model numbers override the two-digit families.
    static const struct {
        const char* text;
        double factor;
    } kSpeeds[] = {{"59", 1.4},    {"58", 1.2},   {"9600", 1.5}, {"9700", 2.0}, {"9800", 2.75},
                   {"X800", 2.95}, {"X600", 1.8}, {"X300", 1.6}, {"6800", 2.95}};
    // An "ATI" vendor starts at 1.5, and a renderer containing "9800" then replaces that with
    // 2.75.
    for (const auto& row : kSpeeds)
        if (std::strstr(renderer, row.text)) gpuFactor = row.factor;
}

void EngineState::ProbeGraphicsHardware() {
    ClassifyHardware(reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
