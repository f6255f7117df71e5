/*
 * Fits a 4:3 picture into an area and holds it within what the GL can handle. LargestPicture
 * supplies the geometry and TargetSideFor the square target that holds it. QueryPictureLimits
 * reads the limits from the current context; PictureFitsLimits then refuses a frame with a reason,
 * while LimitPicture shrinks the picture instead. A limit of 0 counts as unknown and is not
 * enforced.
 */
#include "render/picture_size.h"

#include <GL/gl.h>

#include <algorithm>

#ifndef GL_MAX_RENDERBUFFER_SIZE
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif

PictureRect LargestPicture(int32_t areaWidth, int32_t areaHeight) {
    // Whole units of 4 x 3 keep the ratio exact. An area of 1366 x 768 gives k = min(341, 256) =
    // 256, so a 1024 x 768 picture at x 171, y 0. An empty or negative area gives a picture of
    // size zero.
    const int32_t k = std::max(0, std::min(areaWidth / 4, areaHeight / 3));
    const int32_t width = 4 * k, height = 3 * k;
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

int32_t TargetSideFor(int32_t pictureWidth, int32_t pictureHeight) {
    const int32_t larger = std::max(pictureWidth, pictureHeight);
    // Doubling stops at 2^30, since one more step would overflow int32_t.
    int32_t side = kShowTargetSide;
    while (side < larger && side < (1 << 30)) side *= 2;
    return side;
}

bool PictureFitsLimits(const PictureLimits& limits, int32_t frameWidth, int32_t frameHeight,
                       std::string* why) {
    const PictureRect picture = LargestPicture(frameWidth, frameHeight);
    const int32_t side = TargetSideFor(picture.width, picture.height);
    auto refuse = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const std::string frame = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
    // The viewport limits are held against the whole frame, the two below against the target's
    // side for the picture inside it.
    if ((limits.maxViewportWidth && frameWidth > limits.maxViewportWidth) ||
        (limits.maxViewportHeight && frameHeight > limits.maxViewportHeight))
        return refuse(frame + " is larger than the GL's maximum viewport (GL_MAX_VIEWPORT_DIMS " +
                      std::to_string(limits.maxViewportWidth) + "x" +
                      std::to_string(limits.maxViewportHeight) + ")");
    if (limits.maxTextureSize && side > limits.maxTextureSize)
        return refuse("a " + frame + " frame needs a " + std::to_string(side) + "x" +
                      std::to_string(side) + " texture, larger than the GL's GL_MAX_TEXTURE_SIZE " +
                      std::to_string(limits.maxTextureSize));
    if (limits.maxRenderbufferSize && side > limits.maxRenderbufferSize)
        return refuse("a " + frame + " frame needs a " + std::to_string(side) + "x" +
                      std::to_string(side) +
                      " offscreen target, larger than the GL's GL_MAX_RENDERBUFFER_SIZE " +
                      std::to_string(limits.maxRenderbufferSize));
    return true;
}

PictureRect LimitPicture(const PictureRect& picture, const PictureLimits& limits) {
    int32_t largest = std::max(picture.width, picture.height);
    for (int32_t limit : {limits.maxViewportWidth, limits.maxViewportHeight})
        if (limit > 0) largest = std::min(largest, limit);
    // The target is a power of two: the largest one within the limit holds the picture.
    for (int32_t limit : {limits.maxTextureSize, limits.maxRenderbufferSize}) {
        if (limit <= 0) continue;
        // Halving the limit avoids overflow in the comparison. A limit of 5000 gives 4096.
        int32_t side = 1;
        while (side <= limit / 2) side *= 2;
        largest = std::min(largest, side);
    }
    if (largest >= std::max(picture.width, picture.height)) return picture;
    // With a largest side of 2048 this gives 2048 x 1536, which is then centred in the old
    // picture.
    const PictureRect smaller = LargestPicture(largest, largest);
    return {picture.x + (picture.width - smaller.width) / 2,
            picture.y + (picture.height - smaller.height) / 2, smaller.width, smaller.height};
}

PictureLimits QueryPictureLimits() {
    PictureLimits limits;
    GLint viewport[2] = {0, 0}, texture = 0, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    // Old errors are drained so that the check below reflects the renderbuffer query alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    if (glGetError() != GL_NO_ERROR) renderbuffer = 0;  // a GL without framebuffer objects
    limits.maxViewportWidth = viewport[0];
    limits.maxViewportHeight = viewport[1];
    limits.maxTextureSize = texture;
    limits.maxRenderbufferSize = renderbuffer;
    return limits;
}
