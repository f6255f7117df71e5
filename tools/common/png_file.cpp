#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

namespace {
// The caller reports a failed write with the file's name; libpng's own printing would only
// repeat it less clearly.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarned(png_structp, png_const_charp) {}
}  // namespace

bool WritePngFile(const char* path, const uint8_t* rgb, int width, int height,
                  int compressionLevel) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        // A failed write leaves the file system's reason in errno and the stream's error state.
        const int why = std::ferror(file) && errno != 0 ? errno : EIO;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        errno = why;
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + rowBytes * static_cast<size_t>(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int why = errno;
    if (std::fclose(file) != 0 || !flushed) {
        if (!flushed) errno = why;
        return false;
    }
    return true;
}
