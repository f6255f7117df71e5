// Media images: a float RGB canvas, the drawing strokes the generators share, and file output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Seeded generator of the media tools; the same seed gives the same media on every run.
class MediaRandom {
public:
    explicit MediaRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Uniform();                    // [0, 1)
    double Range(double lo, double hi);  // [lo, hi)
    double Gauss();                      // mean 0, deviation 1
private:
    uint64_t state_;
};

struct Rgb {
    float r = 0, g = 0, b = 0;
};

class Canvas {
public:
    Canvas(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Rgb& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Strokes (additive; coordinates in pixels, wrap = the canvas tiles)
    void AddPixel(int x, int y, Rgb c, float weight, bool wrap = false);
    void AddSoftDisc(double cx, double cy, double radius, Rgb c, bool wrap = false);
    void AddLine(double x0, double y0, double x1, double y1, double width, Rgb c0, Rgb c1,
                 bool wrap = false);
    void AddRing(double cx, double cy, double radius, double width, Rgb c);
    void AddCoverage(const std::vector<float>& alpha, int w, int h, int ox, int oy, Rgb c);

    // Whole-image operations
    Canvas Blurred(double sigma) const;  // separable Gaussian, clamped edges
    void AddScaled(const Canvas& other, float weight);
    void Clamp();
    void Blit(const Canvas& src, int ox, int oy, int scaleDown = 1);
    Canvas Resized(int width, int height) const;  // box-filtered

    // Files
    bool WriteJpeg(const std::string& path, int quality) const;  // baseline, 4:4:4, islow DCT
    bool WritePng(const std::string& path) const;

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

// Reads a JPEG into a canvas with libjpeg (for the contact sheet); false when unreadable.
bool ReadJpeg(const std::string& path, Canvas* out);

// Makes the directory and its parents; false when that fails.
bool MakeDirs(const std::string& path);
