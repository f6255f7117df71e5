// The picture's size: the show is drawn at any 4:3 size W x H, the largest such rectangle of the
// window or video frame, centred with black around it. 800 x 600 in a 1024 x 1024 offscreen target
// is the size the show was made at; every pixel constant of the frame scales with W / 800.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kShowPictureWidth = 800, kShowPictureHeight = 600;
constexpr int32_t kShowTargetSide = 1024;

// A rectangle of the window or frame, lower-left origin as GL counts rows.
struct PictureRect {
    int32_t x, y, width, height;
};

// The GL's limits on what can be drawn: the window's viewport, the main texture and the offscreen
// target (a renderbuffer, or a pixel buffer of the side it was made at). Zero: no limit known.
struct PictureLimits {
    int32_t maxViewportWidth = 0, maxViewportHeight = 0;
    int32_t maxTextureSize = 0;
    int32_t maxRenderbufferSize = 0;
};

// --- arithmetic
// The largest 4:3 rectangle (4k x 3k) of an area, centred; 800 x 600 fills an 800 x 600 area.
PictureRect LargestPicture(int32_t areaWidth, int32_t areaHeight);
// The side of the square offscreen target and main texture for a picture: the smallest power of
// two holding both sides, and never below 1024.
int32_t TargetSideFor(int32_t pictureWidth, int32_t pictureHeight);
// Whether a frame of frameWidth x frameHeight with its picture can be drawn within the limits;
// false with the limit that stops it named in *why.
bool PictureFitsLimits(const PictureLimits& limits, int32_t frameWidth, int32_t frameHeight,
                       std::string* why);
// The largest picture inside `picture` that the limits allow (the same when it fits), centred
// on it: where the window is larger than the GL can fill, a smaller picture rather than a wrong
// one.
PictureRect LimitPicture(const PictureRect& picture, const PictureLimits& limits);

// --- the GL
PictureLimits QueryPictureLimits();  // of the current context
