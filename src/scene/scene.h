// Scene: the interface through which the runtime drives a show, and the scene table.
#pragma once

struct EngineState;
struct FrameInput;
struct OffscreenContext;

class Scene {
public:
    virtual void SetClock(double* clock) = 0;  // sets the scene's own clock
    virtual void Draw(double* timeStep, OffscreenContext* offscreen, EngineState* engine,
                      FrameInput* input) = 0;    // draws one frame
    virtual void HookA() {}                      // reserved, does nothing
    virtual void Init(EngineState* engine) = 0;  // loads assets, builds text, creates textures
    virtual void HookB() {}                      // reserved, does nothing
    // Draws a frame nobody sees and puts back all it changed, so that the driver has built its
    // programs for the frame's states before the show starts (software GL builds them on first
    // use, which otherwise delays the first frame). Does nothing by default.
    virtual void Rehearse(OffscreenContext*, EngineState*, FrameInput*) {}
};

extern Scene* sceneTable[1];  // entry 0 is the show's scene

// Creates the invitation scene; null when it cannot be created.
Scene* CreateInvitationScene();
// The image files the invitation scene's Init loads, each once, to be decoded ahead of it.
constexpr int kInvitationImageCount = 3;
extern const char* const kInvitationImages[kInvitationImageCount];
