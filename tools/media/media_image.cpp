/*
 * Provides a repeatable random generator and a float RGB canvas that is drawn on, filtered and
 * saved as JPEG or PNG. Strokes work out a weight per pixel and pass it to AddPixel, which adds
 * light without an upper limit, so sums above 1 survive until Clamp or the conversion to bytes.
 * Blurred and Resized return new canvases, while AddScaled, Clamp and Blit change the canvas in
 * place. Both writers pack the pixels through PackRows, and ReadJpeg does the reverse for files
 * made earlier.
 */
#include "media_image.h"

#include <jpeglib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include "png_file.h"

uint64_t MediaRandom::Next() {
    // splitmix64: tiny, fast and the same on every platform
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // Unsigned arithmetic wraps modulo 2^64, which the mixing steps depend on.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double MediaRandom::Uniform() {
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // can be 0 but not 1.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double MediaRandom::Range(double lo, double hi) {
    return lo + (hi - lo) * Uniform();
}

// Box-Muller transform with the cosine half only. Each call takes two numbers from the sequence,
// whatever their values.
double MediaRandom::Gauss() {
    double u1 = Uniform(), u2 = Uniform();
    // The logarithm of 0 is infinite, so a zero draw is lifted to a tiny positive number.
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

void Canvas::AddPixel(int x, int y, Rgb c, float weight, bool wrap) {
    if (wrap) {
        // The remainder of a negative number is negative in C++, hence the second step: on a width
        // of 512, x = -3 gives -3, then 509.
        x = ((x % width_) + width_) % width_;
        y = ((y % height_) + height_) % height_;
    } else if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    Rgb& p = At(x, y);
    p.r += c.r * weight;
    p.g += c.g * weight;
    p.b += c.b * weight;
}

void Canvas::AddSoftDisc(double cx, double cy, double radius, Rgb c, bool wrap) {
    int r = static_cast<int>(std::ceil(radius + 1.5));
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
        for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double w = std::clamp(radius + 0.5 - d, 0.0, 1.0);
            if (w > 0) AddPixel(x, y, c, static_cast<float>(w), wrap);
        }
}

void Canvas::AddLine(double x0, double y0, double x1, double y1, double width, Rgb c0, Rgb c1,
                     bool wrap) {
    double dx = x1 - x0, dy = y1 - y0;
    double len2 = dx * dx + dy * dy;
    double half = width * 0.5;
    int xmin = static_cast<int>(std::floor(std::min(x0, x1) - half - 1));
    int xmax = static_cast<int>(std::ceil(std::max(x0, x1) + half + 1));
    int ymin = static_cast<int>(std::floor(std::min(y0, y1) - half - 1));
    int ymax = static_cast<int>(std::ceil(std::max(y0, y1) + half + 1));
    for (int y = ymin; y <= ymax; ++y)
        for (int x = xmin; x <= xmax; ++x) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // t is the nearest point on the segment, 0 at the start and 1 at the end. Clamping it
            // gives round ends, and a segment of no length becomes a dot in c0.
            double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
            double d = std::hypot(px - t * dx, py - t * dy);
            double w = std::clamp(half + 0.5 - d, 0.0, 1.0);
            if (w <= 0) continue;
            Rgb c{static_cast<float>(c0.r + (c1.r - c0.r) * t),
                  static_cast<float>(c0.g + (c1.g - c0.g) * t),
                  static_cast<float>(c0.b + (c1.b - c0.b) * t)};
            AddPixel(x, y, c, static_cast<float>(w), wrap);
        }
}

void Canvas::AddRing(double cx, double cy, double radius, double width, Rgb c) {
    int r = static_cast<int>(std::ceil(radius + width + 2));
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
        for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
            // Distance to the circle line, not to the centre. With width 5 the weight is 1 up to 2
            // pixels on either side and reaches 0 at 3.
            double d = std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius);
            double w = std::clamp(width * 0.5 + 0.5 - d, 0.0, 1.0);
            if (w > 0) AddPixel(x, y, c, static_cast<float>(w));
        }
}

// Expects w * h values in row order. The offsets may lie partly outside the canvas, since AddPixel
// drops what does not fit.
void Canvas::AddCoverage(const std::vector<float>& alpha, int w, int h, int ox, int oy, Rgb c) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float a = alpha[static_cast<size_t>(y) * w + x];
            if (a > 0) AddPixel(ox + x, oy + y, c, a);
        }
}

// Sigma must be above 0. The kernel reaches three sigma each way, so sigma 7 gives radius 21 and
// 43 weights; a horizontal and a vertical pass then read 86 pixels per output pixel instead of
// 1849.
Canvas Canvas::Blurred(double sigma) const {
    int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    // Weights that sum to 1 keep an evenly lit area at its brightness.
    for (float& k : kernel) k /= sum;
    Canvas tmp(width_, height_), out(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Rgb acc;
            for (int i = -radius; i <= radius; ++i) {
                // Repeats the edge pixel beyond the border, so the picture does not darken there.
                const Rgb& p = At(std::clamp(x + i, 0, width_ - 1), y);
                float k = kernel[i + radius];
                acc.r += p.r * k, acc.g += p.g * k, acc.b += p.b * k;
            }
            tmp.At(x, y) = acc;
        }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Rgb acc;
            for (int i = -radius; i <= radius; ++i) {
                const Rgb& p = tmp.At(x, std::clamp(y + i, 0, height_ - 1));
                float k = kernel[i + radius];
                acc.r += p.r * k, acc.g += p.g * k, acc.b += p.b * k;
            }
            out.At(x, y) = acc;
        }
    return out;
}

// Pixels are paired by index, so the two canvases need the same width for their rows to line up.
void Canvas::AddScaled(const Canvas& other, float weight) {
    for (size_t i = 0; i < pixels_.size() && i < other.pixels_.size(); ++i) {
        pixels_[i].r += other.pixels_[i].r * weight;
        pixels_[i].g += other.pixels_[i].g * weight;
        pixels_[i].b += other.pixels_[i].b * weight;
    }
}

void Canvas::Clamp() {
    for (Rgb& p : pixels_) {
        p.r = std::clamp(p.r, 0.0f, 1.0f);
        p.g = std::clamp(p.g, 0.0f, 1.0f);
        p.b = std::clamp(p.b, 0.0f, 1.0f);
    }
}

// Replaces the target pixels instead of adding to them, and clips at the borders. The reduced size
// is rounded down: 512 with scaleDown 3 becomes 170.
void Canvas::Blit(const Canvas& src, int ox, int oy, int scaleDown) {
    Canvas small =
        scaleDown > 1 ? src.Resized(src.width_ / scaleDown, src.height_ / scaleDown) : src;
    for (int y = 0; y < small.height_; ++y)
        for (int x = 0; x < small.width_; ++x) {
            int tx = ox + x, ty = oy + y;
            if (tx >= 0 && ty >= 0 && tx < width_ && ty < height_) At(tx, ty) = small.At(x, y);
        }
}

Canvas Canvas::Resized(int width, int height) const {
    Canvas out(width, height);
    for (int y = 0; y < height; ++y) {
        // Each output row averages the source rows from y0 up to, but not including, y1. Going
        // from 512 to 48, row 0 takes rows 0 to 9 and row 1 takes 10 to 20. The max keeps at least
        // one row in the box when enlarging, so n is not 0.
        int y0 = y * height_ / height, y1 = std::max(y0 + 1, (y + 1) * height_ / height);
        for (int x = 0; x < width; ++x) {
            int x0 = x * width_ / width, x1 = std::max(x0 + 1, (x + 1) * width_ / width);
            Rgb acc;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const Rgb& p = At(sx, sy);
                    acc.r += p.r, acc.g += p.g, acc.b += p.b;
                }
            float n = static_cast<float>((y1 - y0) * (x1 - x0));
            out.At(x, y) = {acc.r / n, acc.g / n, acc.b / n};
        }
    }
    return out;
}

namespace {
uint8_t ToByte(float v) {
    // Clamped first, because a value above 255 would not fit the byte; 0.5 becomes 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

std::vector<uint8_t> PackRows(const Canvas& c) {
    std::vector<uint8_t> rgb(static_cast<size_t>(c.Width()) * c.Height() * 3);
    size_t o = 0;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const Rgb& p = c.At(x, y);
            rgb[o++] = ToByte(p.r);
            rgb[o++] = ToByte(p.g);
            rgb[o++] = ToByte(p.b);
        }
    return rgb;
}

// mgr has to stay the first member: libjpeg hands back a pointer to it, and JpegErrorExit casts
// that to the whole struct.
struct JpegErrorJump {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg expects this handler not to return, so it jumps back to the setjmp in ReadJpeg.
void JpegErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}
}  // namespace

bool Canvas::WriteJpeg(const std::string& path, int quality) const {
    std::vector<uint8_t> rgb = PackRows(*this);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before the create call, which may already report through
    // it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width_);
    cinfo.image_height = static_cast<JDIMENSION>(height_);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Fills in every parameter from the input colour space, so that is set before it and all own
    // choices come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Thin white strokes on black smear badly with subsampled chroma; keep every plane full size.
    for (int i = 0; i < 3; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.dct_method = JDCT_ISLOW;  // integer DCT: the same bytes on every processor
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.write_JFIF_header = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = width_ * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * stride];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

bool Canvas::WritePng(const std::string& path) const {
    const std::vector<uint8_t> rgb = PackRows(*this);
    return WritePngFile(path.c_str(), rgb.data(), width_, height_, 9);
}

bool ReadJpeg(const std::string& path, Canvas* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct cinfo;
    JpegErrorJump jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegErrorExit;
    // Returns 0 on the first pass. A libjpeg error comes back here with 1, and the cleanup runs
    // with *out left untouched.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output colour space, so this has to come between the
    // header and the start of decompression.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size is valid only once decompression has started.
    Canvas img(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    std::vector<uint8_t> row(cinfo.output_width * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, which moves output_scanline on.
        int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < img.Width(); ++x)
            img.At(x, y) = {row[x * 3] / 255.0f, row[x * 3 + 1] / 255.0f, row[x * 3 + 2] / 255.0f};
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    *out = std::move(img);
    return true;
}

bool MakeDirs(const std::string& path) {
    // Makes one level at each slash and one at the end: "assets/textures" creates "assets", then
    // "assets/textures". Starting at 1 avoids an empty name for an absolute path.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        // A level that already exists is no failure, so repeated runs work.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}
