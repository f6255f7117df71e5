// Read-back of the window's picture through two pixel buffers: frame k is read into one while
// frame k-1's pixels are taken out of the other, so taking a picture need not wait on the frame
// just drawn. Without pixel buffers (an old driver) the pixels are read straight away.
// Pictures are four bytes a pixel: blue, green, red and one unused, the order in which the window's
// buffer keeps them, so reading them back is a copy rather than a conversion of every pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPictureBytesPerPixel = 4;

class PictureReadBack {
public:
    // --- set-up, in the window's GL context (made current as needed)
    void Open(void* windowContext, int width, int height);
    void Close();  // releases the pixel buffers

    // --- per frame
    void Read(int64_t frame);  // starts reading the back buffer of the frame just drawn
    int Waiting() const { return waiting_; }  // frames read and not yet taken
    // The oldest frame read: its pixels top row first into `topDown`, its number in *frame;
    // false when the driver would not hand the pixels over.
    bool Take(uint8_t* topDown, int64_t* frame);

private:
    void* windowContext_ = nullptr;
    int width_ = 0, height_ = 0;
    unsigned buffers_[2] = {0, 0};  // pixel buffers, 0 when the driver has none
    int64_t frames_[2] = {0, 0};    // the frame each buffer holds
    int next_ = 0;                  // the buffer the next Read fills
    int waiting_ = 0;
    std::vector<uint8_t> direct_[2];  // without pixel buffers: the pixels, bottom row first
};
