/*
 * Gives the program a second GL context to draw in and renders two-camera passes whose pictures
 * end up in texture slots. CreateOffscreenContext runs once with the window's context current,
 * tries a pixel buffer first and a framebuffer object second, and records both contexts in the
 * OffscreenContext that the other functions read. RenderToTexture then moves between those
 * contexts, calls the caller's geometry callbacks and copies the framebuffer into textures that
 * both contexts share. It does not switch back at its end, so UseWindowContext is the way to
 * return to the window after an offscreen pass.
 */
#include "render/offscreen.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "gl/gl_entry_points.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/texture_slots.h"

OffscreenContext offscreenContext;

namespace {

constexpr int32_t kTargetSide = 1024;

void Complain(const char* text) {
    platform::ShowMessageBox(text, "ERROR", platform::MessageButtons::Ok,
                             platform::MessageIcon::Exclamation);
}

// The framebuffer-object calls of whichever flavour the driver offers (same enums in both).
struct FramebufferApi {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
};

// Picks one complete set of entry points, so the calls of the two flavours are never mixed. The
// core flavour is tried first; once it is advertised, a failure to resolve it ends the search
// without trying EXT. The EXT flavour also needs packed depth-stencil, because BuildTarget
// allocates that format. On false, api has not been filled in.
bool ChooseFramebufferApi(FramebufferApi* api) {
    if (gl::ContextMajorVersion() >= 3 || gl::HasExtension("GL_ARB_framebuffer_object")) {
        if (!gl::ResolveFramebufferObjects(false)) return false;
        *api = {
            gl::glGenFramebuffers,        gl::glDeleteFramebuffers,      gl::glBindFramebuffer,
            gl::glCheckFramebufferStatus, gl::glFramebufferRenderbuffer, gl::glGenRenderbuffers,
            gl::glDeleteRenderbuffers,    gl::glBindRenderbuffer,        gl::glRenderbufferStorage};
        return true;
    }
    if (gl::HasExtension("GL_EXT_framebuffer_object") &&
        gl::HasExtension("GL_EXT_packed_depth_stencil")) {
        if (!gl::ResolveFramebufferObjects(true)) return false;
        *api = {gl::glGenFramebuffersEXT,         gl::glDeleteFramebuffersEXT,
                gl::glBindFramebufferEXT,         gl::glCheckFramebufferStatusEXT,
                gl::glFramebufferRenderbufferEXT, gl::glGenRenderbuffersEXT,
                gl::glDeleteRenderbuffersEXT,     gl::glBindRenderbufferEXT,
                gl::glRenderbufferStorageEXT};
        return true;
    }
    return false;
}

// Builds the 1024 x 1024 target in the current (offscreen) context and leaves it bound there
// for good, so that making the context current is all a pass needs to draw into it.
bool BuildTarget(const FramebufferApi& api, OffscreenContext* offscreen) {
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    api.genFramebuffers(1, &framebuffer);
    api.genRenderbuffers(2, buffers);
    if (!framebuffer || !buffers[0] || !buffers[1]) return false;
    // Each storage call acts on the renderbuffer bound at that moment, so every bind has to come
    // directly before its own allocation.
    api.bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    api.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetSide, kTargetSide);
    api.bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    api.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kTargetSide, kTargetSide);
    api.bindRenderbuffer(GL_RENDERBUFFER, 0);
    api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    // One packed buffer is attached twice, as depth and as stencil, because EXT framebuffer
    // objects have no combined attachment point.
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    // The draw and read buffers belong to the bound framebuffer object, so they are set after the
    // bind. The read buffer is what the later texture copies take their pixels from.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The driver may refuse this combination of formats. Unbinding comes before deletion, and the
    // OffscreenContext has not been touched at this point.
    if (api.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        api.bindFramebuffer(GL_FRAMEBUFFER, 0);
        api.deleteFramebuffers(1, &framebuffer);
        api.deleteRenderbuffers(2, buffers);
        return false;
    }
    glViewport(0, 0, kTargetSide, kTargetSide);
    offscreen->framebuffer = framebuffer;
    offscreen->colourBuffer = buffers[0];
    offscreen->depthStencilBuffer = buffers[1];
    return true;
}

// The window's context starts from a known state; depth testing stays off there for the run.
void ResetWindowState() {
    const GLenum kOff[] = {GL_ALPHA_TEST, GL_BLEND,     GL_DEPTH_TEST,     GL_DITHER,
                           GL_FOG,        GL_LIGHTING,  GL_COLOR_LOGIC_OP, GL_STENCIL_TEST,
                           GL_TEXTURE_1D, GL_TEXTURE_2D};
    for (GLenum capability : kOff) glDisable(capability);
    // Pixel transfer settings also apply to texture uploads and framebuffer copies. Scale 1 and
    // bias 0 let colours through unchanged.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    const GLenum kScales[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum kBiases[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (GLenum scale : kScales) glPixelTransferf(scale, 1.0f);
    for (GLenum bias : kBiases) glPixelTransferf(bias, 0.0f);
    // Rows read back are padded to multiples of 4 bytes. A 128-pixel RGB row is 384 bytes and gets
    // no padding, while a 5-pixel row grows from 15 to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// Multiplies onto the current matrix instead of replacing it, so callers load the identity first,
// or use it as one factor of the texture matrix. The aspect stays 1.0 even for an 800 x 600
// viewport, which therefore stretches the picture sideways.
void MultiplyPerspective(const EngineState* engine) {
    gluPerspective(75.0 + engine->offscreenFovOffset, 1.0, engine->offscreenNear,
                   engine->offscreenFar);
}

// Also multiplies onto the current matrix. The camera is read without a null check, so both
// cameras of a pass must be set even when it has no depth callback.
void MultiplyLookAt(const Camera* camera) {
    gluLookAt(camera->eye.x, camera->eye.y, camera->eye.z, camera->target.x, camera->target.y,
              camera->target.z, camera->up.x, camera->up.y, camera->up.z);
}

// Nothing uses the stencil bits, but clearing them with the depth lets a software driver fill the
// packed depth-stencil buffer instead of rewriting every pixel around its stencil byte.
constexpr GLbitfield kDepthAndStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

struct Extent {
    int32_t width, height;
};

// Frame size for a quality level at a wide target; unknown levels render as level 2.
Extent QualityExtent(int32_t quality) {
    switch (quality) {
        case 1:
            return {640, 480};
        case 3:
            return {320, 240};
        default:
            return {800, 600};
    }
}

// Chooses how much of the target is copied after the colour pass. Width 800 at level 1 gives 640 x
// 480, width 640 at level 2 gives 800 x 600, and width 256 gives 256 x 256 at any level. The
// receiving texture must be at least this large, or GL rejects the copy.
Extent CopyRegion(int32_t width, int32_t quality) {
    if (width == 800) return QualityExtent(quality);
    if (width == 640) return quality == 3 ? Extent{640, 640} : QualityExtent(quality);
    return {width, width};
}

}  // namespace

bool CreateOffscreenContext(OffscreenContext* offscreen) {
    // Remembered because the setup below can change the current context, and UseWindowContext and
    // RenderToTexture need it later.
    void* windowContext = platform::CurrentGLContext();
    if (!windowContext) {
        Complain("Can't Create The Offscreen Context Without A Current GL Context.");
        return false;
    }
    // A pixel buffer with a context of its own where the driver offers one.
    platform::OffscreenDrawable drawable{};
    if (platform::CreatePbufferContext(kTargetSide, &drawable)) {
        *offscreen = OffscreenContext{};
        offscreen->pbuffer = drawable.pbuffer;
        offscreen->pbufferDC = drawable.dc;
        offscreen->pbufferContext = drawable.context;
        offscreen->windowDC = drawable.windowDC;
        offscreen->windowContext = windowContext;
        ResetWindowState();
        return true;
    }
    // Otherwise a framebuffer object in a second context.
    FramebufferApi api;
    // Done while the window's context is still current, so a failure here has nothing to undo.
    if (!ChooseFramebufferApi(&api)) {
        Complain("This Graphics Driver Offers No Framebuffer Objects; Offscreen Rendering Failed.");
        return false;
    }
    void* context = platform::CreateSharedGLContext();
    if (!context || !platform::MakeCurrent(context)) {
        if (context) platform::DeleteGLContext(context);
        platform::MakeCurrent(windowContext);
        Complain("Can't Create The Offscreen GL Context.");
        return false;
    }
    // Framebuffer objects are not shared between contexts, so the target has to be built while the
    // new context is current.
    const bool built = BuildTarget(api, offscreen);
    // Restored before the result is looked at, so both outcomes continue in the window's context
    // and the failed context is no longer current when it is deleted.
    platform::MakeCurrent(windowContext);
    if (!built) {
        platform::DeleteGLContext(context);
        Complain("Can't Create The 1024x1024 Offscreen Render Target.");
        return false;
    }
    // Filled field by field, since clearing the record here would lose the framebuffer names
    // BuildTarget has just stored.
    offscreen->pbufferContext = context;
    offscreen->pbufferDC = nullptr;
    offscreen->pbuffer = nullptr;
    offscreen->windowDC = nullptr;
    offscreen->windowContext = windowContext;
    ResetWindowState();
    return true;
}

// Leaves the modelview matrix selected and set to the identity, so the caller still has to place
// its own camera. The viewport is left as it was.
void UseWindowContext(EngineState* engine, OffscreenContext* offscreen) {
    platform::MakeCurrent(offscreen->windowContext);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(engine);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Draws the optional depth pass in the offscreen context, then the colour pass there or in the
// window. Callbacks start with the modelview matrix selected and the camera loaded; they must
// leave that mode selected and the matrix stack balanced, as the pops after them rely on both.
void RenderToTexture(EngineState* engine, OffscreenContext* offscreen, const RenderPass& pass) {
    const RenderCallback depthCallback = pass.depthCallback, colourCallback = pass.colourCallback;
    void* const callbackData = pass.callbackData;
    const int32_t depthSlot = pass.depthSlot, depthSize = pass.depthSize, width = pass.width;
    Camera* const viewCamera = pass.viewCamera;
    Camera* const projectorCamera = pass.projectorCamera;
    const bool intoOffscreen = pass.intoOffscreen;
    const int32_t colourSlot = pass.colourSlot;
    // Depth pass, from the projector.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);  // on the caller's context; the screen composition relies on it
    platform::MakeCurrent(offscreen->pbufferContext);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The square starts at the lower left, where the copy below also starts, and must fit inside
    // the 1024-pixel target.
    glViewport(0, 0, depthSize, depthSize);
    // Without a depth callback this pass draws nothing, and the colour pass clears the depth
    // again before anything reads it.
    if (depthCallback) glClear(kDepthAndStencil);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(engine);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    // Positive offsets push filled polygons away from the projector, so a surface later compared
    // with its own stored depth does not come out as hidden by itself.
    glPolygonOffset(5.0f, 5.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    MultiplyLookAt(projectorCamera);
    glDisable(GL_TEXTURE_2D);
    // The callback's drawing reaches the depth buffer alone. The mask has to be opened again
    // before the colour pass, because glClear obeys it too.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPushMatrix();
    if (depthCallback) depthCallback(engine, callbackData);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    BindTextureSlot(engine, depthSlot);
    // Without a depth callback the slot keeps the image it already had.
    if (depthCallback) CopyFramebufferToSlot(engine->ResolveSlot(depthSlot), depthSize, depthSize);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPopMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Colour pass, from the view camera, with the projector's image mapped by the texture matrix.
    if (!intoOffscreen) {
        // No viewport is set on this path, so the window's existing one applies.
        platform::MakeCurrent(offscreen->windowContext);
    } else {
        platform::MakeCurrent(offscreen->pbufferContext);
        // Width 800 at level 2 gives an 800 x 600 viewport, while width 512 gives 512 x 512.
        if (width > 600) {
            const Extent view = QualityExtent(engine->qualityLevel);
            glViewport(0, 0, view.width, view.height);
        } else {
            glViewport(0, 0, width, width);
        }
    }
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | kDepthAndStencil);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(engine);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    MultiplyLookAt(viewCamera);

    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // The last factor multiplied in is applied first: a world-space coordinate goes through the
    // projector's view and perspective, then from -1..1 to 0..1. The left edge becomes 0.5 - 0.5 =
    // 0 and the right edge 0.5 + 0.5 = 1. Callbacks therefore need texture coordinates in world
    // space.
    glTranslatef(0.5f, 0.5f, 0.5f);
    glScalef(0.5f, 0.5f, 0.5f);
    MultiplyPerspective(engine);
    MultiplyLookAt(projectorCamera);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (colourCallback) colourCallback(engine, callbackData);
    glPopMatrix();
    glPopMatrix();

    // Without this reset, later textured drawing in this context would still have its coordinates
    // projected.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);

    // Copies while the offscreen context is current. A pass into the window leaves colourSlot and
    // the second target untouched.
    if (intoOffscreen) {
        const Extent region = CopyRegion(width, engine->qualityLevel);
        CopyFramebufferToSlot(engine->ResolveSlot(colourSlot), region.width, region.height);
        if (engine->copyToSecondTarget)
            CopyFramebufferToSlot(engine->ResolveSlot(engine->secondTargetSlot), region.width,
                                  region.height);
    }
    // These act on the colour pass's context only. After an offscreen pass, a caller that came
    // from the window's context keeps the culling enabled there at the start.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}
