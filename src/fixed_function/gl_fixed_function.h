// The OpenGL 1.1 subset the show draws with, on top of the programmable GL of WebGL 2 (and of
// any desktop GL 2.1 or later): immediate mode into vertex buffers, the matrix, attribute and
// client-attribute stacks, display lists, fog, texturing with the texture matrix, read-back in
// RGB, and several virtual contexts on one real one. Functions carry the GL signatures (the web
// build's gl* symbols forward to them), so a test can draw the same scene through this layer
// and through a driver's own fixed-function pipeline.
#pragma once
#include <GL/gl.h>

namespace ffgl {

// --- the real GL underneath
using ProcLookup = void* (*)(const char* name);
// Resolves the programmable GL entry points, builds the shader and buffers in the current real
// context and starts virtual context 0 (the window's). False when something is missing.
bool Init(ProcLookup lookup);
void Shutdown();             // releases the shader and buffers (the real context stays)
int CreateVirtualContext();  // another context's state, sharing objects; -1 when none is left
void MakeVirtualCurrent(int context);  // switches every piece of per-context state
int CurrentVirtualContext();
void* ProcAddress(const char* name);  // this layer's function of that GL name, null when none
// For a program that also draws with the real GL's own pipeline (the comparison tests): Suspend
// leaves no program, buffers or attribute arrays bound; Resume binds them again and resends all
// state on the next draw, whatever the other drawing changed.
void Suspend();
void Resume();
// Primitives drawn one after another under the same state wait to be drawn as one; anything
// that changes the state, reads pixels or finishes draws them first. The end of a frame calls
// this, so that the picture shown is complete.
void DrawPending();

// --- measuring
// What the layer has asked of the real GL since the last ResetCounts: the measure of its cost
// per frame beside the calls the engine makes (a benchmark reads it; nothing allocates).
struct Counts {
    long long draws = 0;          // glDrawArrays and glDrawElements
    long long vertices = 0;       // vertices those draws sent
    long long bufferUploads = 0;  // vertex data handed to the real GL
    long long uploadBytes = 0;
    long long uniformCalls = 0;
    long long programSwitches = 0;
    long long stateCalls = 0;  // capabilities, blending, depth, masks, viewport, scissor
    long long textureBinds = 0;
    long long framebufferBinds = 0;
    long long clears = 0;
    long long readBacks = 0;
    long long textureUploads = 0;  // glTexImage2D, glTexSubImage2D and glCopyTexSubImage2D
    long long fragments = 0;       // that passed the tests, when CountFragments is on
};
const Counts& CurrentCounts();
void ResetCounts();
// Counts the fragments of every draw from now on, waiting for each (desktop GL's occlusion
// query; WebGL has none that counts). False when the real GL cannot.
bool CountFragments();

// --- the GL 1.1 and GLU entry points, in groups (gl_fixed_function_entries.h lists them)
#define LF_GL(type, name, parameters, arguments) type name parameters;
#define LF_GLU LF_GL
#include "fixed_function/gl_fixed_function_entries.h"
#undef LF_GLU
#undef LF_GL
void BlendEquation(GLenum mode);  // GL 1.4, through ProcAddress

}  // namespace ffgl
