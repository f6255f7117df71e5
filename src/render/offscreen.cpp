/*
 * Draws the scene in a second GL context and copies the results into texture slots.
 * CreateOffscreenContext tries a pixel buffer first and falls back to a framebuffer object in a
 * shared context; only the latter can be enlarged later by GrowOffscreenTarget. RenderToTexture
 * runs a depth pass from the projector and then a colour pass from the view camera, each making
 * the context it needs current. It does not restore the caller's context, so UseWindowContext is
 * the way back to window drawing. Most GL state set here belongs to one context, which is why some
 * of it is set twice.
 */
#include "render/offscreen.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>

#include "gl/gl_entry_points.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/picture_size.h"
#include "render/texture_slots.h"

OffscreenContext offscreenContext;

namespace {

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

// Needs a current context, since it queries the version and extensions. The EXT route also asks
// for packed depth-stencil because StoreTarget allocates GL_DEPTH24_STENCIL8. A flavour that is
// offered but fails to resolve ends the search with false.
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

// The calls the target was built with, for growing it later.
FramebufferApi targetApi{};

// Gives both renderbuffers new storage under their existing names, so their attachments to the
// framebuffer object survive and growing needs no reattachment. The old contents are lost. The
// offscreen context must be current.
void StoreTarget(const FramebufferApi& api, GLuint colour, GLuint depthStencil, int32_t side) {
    api.bindRenderbuffer(GL_RENDERBUFFER, colour);
    api.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    api.bindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    api.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, side, side);
    api.bindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Builds the side x side target in the current (offscreen) context and leaves it bound there
// for good, so that making the context current is all a pass needs to draw into it.
bool BuildTarget(const FramebufferApi& api, OffscreenContext* offscreen, int32_t side) {
    GLuint framebuffer = 0, buffers[2] = {0, 0};
    api.genFramebuffers(1, &framebuffer);
    api.genRenderbuffers(2, buffers);
    if (!framebuffer || !buffers[0] || !buffers[1]) return false;
    StoreTarget(api, buffers[0], buffers[1], side);
    api.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    // One packed buffer serves both attachment points. Attaching it twice works in both API
    // flavours, as the EXT one has no combined depth-stencil attachment.
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    api.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The fields of offscreen are written only after this check, so a failure leaves them as they
    // were. The renderbuffers are deleted by name because contexts that share objects share them
    // too, and they would outlive this context.
    if (api.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        api.bindFramebuffer(GL_FRAMEBUFFER, 0);
        api.deleteFramebuffers(1, &framebuffer);
        api.deleteRenderbuffers(2, buffers);
        return false;
    }
    glViewport(0, 0, side, side);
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
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    const GLenum kScales[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum kBiases[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (GLenum scale : kScales) glPixelTransferf(scale, 1.0f);
    for (GLenum bias : kBiases) glPixelTransferf(bias, 0.0f);
    // Rows read back are padded to a multiple of 4 bytes. A 128-pixel RGB row is 384 bytes and
    // gets no padding, whereas a 130-pixel row of 390 bytes would take 392.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// Multiplies onto the current matrix, so callers load the identity, or the texture bias, first.
// The aspect is 1 whatever the viewport's shape, and an offset of -15 gives a 60 degree field of
// view. The near distance must be above zero.
void MultiplyPerspective(const EngineState* engine) {
    gluPerspective(75.0 + engine->offscreenFovOffset, 1.0, engine->offscreenNear,
                   engine->offscreenFar);
}

// The eye and target must differ, and the up vector must not be parallel to the line between them,
// or the matrix degenerates.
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

// Frame size for a quality level at a wide target; unknown levels render as level 2, the
// picture's own size.
Extent QualityExtent(const EngineState* engine) {
    // Levels 1 and 3 are fixed sizes that do not follow the picture's size.
    switch (engine->qualityLevel) {
        case 1:
            return {640, 480};
        case 3:
            return {320, 240};
        default:
            return {engine->pictureWidth, engine->pictureHeight};
    }
}

// Size of the lower-left area copied after an offscreen colour pass. At level 1 a width of 800 or
// 640 gives 640 x 480; at level 3, 800 gives 320 x 240 but 640 gives 640 x 640. A width of 256 is
// 256 x 256 at every level.
Extent CopyRegion(int32_t width, const EngineState* engine) {
    if (width == 800) return QualityExtent(engine);
    if (width == 640) return engine->qualityLevel == 3 ? Extent{640, 640} : QualityExtent(engine);
    return {width, width};
}

}  // namespace

bool CreateOffscreenContext(OffscreenContext* offscreen, int32_t side) {
    void* windowContext = platform::CurrentGLContext();
    if (!windowContext) {
        Complain("Can't Create The Offscreen Context Without A Current GL Context.");
        return false;
    }
    // A pixel buffer with a context of its own where the driver offers one.
    platform::OffscreenDrawable drawable{};
    // Clearing the record first leaves framebuffer at 0, which GrowOffscreenTarget takes as a
    // target that cannot grow.
    if (platform::CreatePbufferContext(side, &drawable)) {
        *offscreen = OffscreenContext{};
        offscreen->pbuffer = drawable.pbuffer;
        offscreen->pbufferDC = drawable.dc;
        offscreen->pbufferContext = drawable.context;
        offscreen->windowDC = drawable.windowDC;
        offscreen->windowContext = windowContext;
        offscreen->targetSide = side;
        ResetWindowState();
        return true;
    }
    // Otherwise a framebuffer object in a second context.
    FramebufferApi api;
    // Checked while the window's context is still current and before a second one exists, so a
    // refusal has nothing to undo.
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
    // The window's context comes back before the result is looked at, so both the failure and the
    // success path continue in it and the failed context is not current when it is deleted.
    const bool built = BuildTarget(api, offscreen, side);
    platform::MakeCurrent(windowContext);
    if (!built) {
        platform::DeleteGLContext(context);
        const std::string text = "Can't Create The " + std::to_string(side) + "x" +
                                 std::to_string(side) + " Offscreen Render Target.";
        Complain(text.c_str());
        return false;
    }
    // Kept only once the target exists. With a pixel buffer these pointers stay null, and
    // GrowOffscreenTarget returns before using them.
    targetApi = api;
    offscreen->targetSide = side;
    offscreen->pbufferContext = context;
    offscreen->pbufferDC = nullptr;
    offscreen->pbuffer = nullptr;
    offscreen->windowDC = nullptr;
    offscreen->windowContext = windowContext;
    ResetWindowState();
    return true;
}

bool GrowOffscreenTarget(OffscreenContext* offscreen, int32_t side) {
    // A target that is already large enough keeps its contents: with a side of 1024, asking for
    // 800 changes nothing, while 2048 reallocates the buffers.
    if (side <= offscreen->targetSide) return true;
    if (!offscreen->framebuffer) return false;
    void* const current = platform::CurrentGLContext();
    platform::MakeCurrent(offscreen->pbufferContext);
    // Errors left by earlier calls are drained so that the check below sees only those raised by
    // StoreTarget.
    while (glGetError() != GL_NO_ERROR) {
    }
    StoreTarget(targetApi, offscreen->colourBuffer, offscreen->depthStencilBuffer, side);
    // The completeness check applies to the target because BuildTarget left its framebuffer object
    // bound in this context.
    const bool grown = glGetError() == GL_NO_ERROR &&
                       targetApi.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A refused size (out of memory) leaves the buffers in doubt: they are made again as they were.
    if (!grown)
        StoreTarget(targetApi, offscreen->colourBuffer, offscreen->depthStencilBuffer,
                    offscreen->targetSide);
    else
        offscreen->targetSide = side;
    platform::MakeCurrent(current);
    return grown;
}

// Leaves modelview as the matrix mode, with an identity matrix and no camera applied. The viewport
// is not touched.
void UseWindowContext(EngineState* engine, OffscreenContext* offscreen) {
    platform::MakeCurrent(offscreen->windowContext);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(engine);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

namespace {

// The depth pass, from the projector: the scene's depth into the depth slot, for the colour pass
// to compare against.
void DrawProjectorDepth(EngineState* engine, OffscreenContext* offscreen, const RenderPass& pass) {
    // Leaves the offscreen context current. Each matrix push here is matched by a pop before the
    // end.
    const RenderCallback depthCallback = pass.depthCallback;
    const int32_t depthSlot = pass.depthSlot, depthSize = pass.depthSize;
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);  // on the caller's context; the screen composition relies on it
    platform::MakeCurrent(offscreen->pbufferContext);
    // Culling is state of a context, so the setting made before the switch does not carry over.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The pass uses the target's lower-left corner, so depthSize must not exceed the target's
    // side.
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
    // Pushes the stored depth slightly away from the projector, by 5 times the polygon's slope
    // plus 5 of the smallest depth steps, so that a surface later compared with its own depth does
    // not shadow itself. A polygon facing the projector squarely has no slope and gets only the
    // constant part.
    glPolygonOffset(5.0f, 5.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    MultiplyLookAt(pass.projectorCamera);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Discards the callback's changes to the modelview matrix. The callback must return in
    // modelview mode with its own pushes balanced, because the pop acts on the current mode's
    // stack.
    glPushMatrix();
    if (depthCallback) depthCallback(engine, pass.callbackData);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    BindTextureSlot(engine, depthSlot);
    if (depthCallback) CopyFramebufferToSlot(engine->ResolveSlot(depthSlot), depthSize, depthSize);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPopMatrix();
    // Must be undone before the colour pass, since glClear obeys the colour mask and would leave
    // the old colours in place.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The colour pass, from the view camera, with the projector's image mapped by the texture
// matrix; into the colour slot when it draws offscreen.
void DrawViewColour(EngineState* engine, OffscreenContext* offscreen, const RenderPass& pass) {
    const RenderCallback colourCallback = pass.colourCallback;
    const int32_t width = pass.width, colourSlot = pass.colourSlot;
    const bool intoOffscreen = pass.intoOffscreen;
    // Drawing into the window sets no viewport, so the one already in force there applies, and
    // nothing is copied to a slot afterwards.
    if (!intoOffscreen) {
        platform::MakeCurrent(offscreen->windowContext);
    } else {
        platform::MakeCurrent(offscreen->pbufferContext);
        // A width of 800 at level 1 draws into 640 x 480, while a width of 512 draws into 512 x
        // 512.
        if (width > 600) {
            const Extent view = QualityExtent(engine);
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
    // Clearing is not confined to the viewport, so parts of the target outside it are wiped as
    // well.
    glClear(GL_COLOR_BUFFER_BIT | kDepthAndStencil);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    MultiplyPerspective(engine);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    MultiplyLookAt(pass.viewCamera);

    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL applies the last matrix multiplied first: a world position goes through the projector's
    // view, then its perspective, then this scale and shift. After the divide, -1 becomes 0, 0
    // becomes 0.5 and 1 becomes 1, which is the range of texture coordinates and stored depth.
    glTranslatef(0.5f, 0.5f, 0.5f);
    glScalef(0.5f, 0.5f, 0.5f);
    MultiplyPerspective(engine);
    MultiplyLookAt(pass.projectorCamera);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    // The colour callback starts untextured and must enable texturing for whatever needs it.
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (colourCallback) colourCallback(engine, pass.callbackData);
    glPopMatrix();
    glPopMatrix();

    // Without this reset, later textured drawing in this context would still have its coordinates
    // projected.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);

    if (intoOffscreen) {
        // The copies read the current framebuffer, so they must happen before another context is
        // made current.
        const Extent region = CopyRegion(width, engine);
        CopyFramebufferToSlot(engine->ResolveSlot(colourSlot), region.width, region.height);
        if (engine->copyToSecondTarget)
            CopyFramebufferToSlot(engine->ResolveSlot(engine->secondTargetSlot), region.width,
                                  region.height);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

}  // namespace

void RenderToTexture(EngineState* engine, OffscreenContext* offscreen, const RenderPass& pass) {
    // The order matters when both passes draw offscreen: they share one depth buffer, and the
    // colour pass clears it, so the projector's depth has to be copied out first.
    DrawProjectorDepth(engine, offscreen, pass);
    DrawViewColour(engine, offscreen, pass);
}
