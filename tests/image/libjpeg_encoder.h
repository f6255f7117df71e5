// libjpeg-turbo as the encoder of test and benchmark pictures: sampling, progression, restart
// interval, quality and how the components are spread over sequential scans. Also the opening of
// a libjpeg-turbo decode, as the tests' reference and the benchmark's peer make it.
#pragma once
#include <cstddef>
#include <cstdio>

// jpeglib.h expects size_t and FILE to be declared already.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jpegtest {

// How a sequential colour picture's components come in scans.
enum class ScanLayout {
    Interleaved,      // one scan holding Y, Cb and Cr
    OnePerComponent,  // Y, then Cb, then Cr, each alone
    LumaThenChroma,   // Y alone, then Cb and Cr interleaved
    ChromaFirst,      // Cb and Cr interleaved, then Y
};

struct EncodeOptions {
    int lumaH = 2, lumaV = 2;  // chroma always 1x1
    bool progressive = false;
    int restartInterval = 0;  // in MCUs
    int quality = 90;
    ScanLayout scans = ScanLayout::Interleaved;  // sequential colour pictures only
};

// Encodes packed rows (grey or RGB, top row first); colour pictures become YCbCr.
inline std::vector<uint8_t> EncodeWithLibjpeg(const uint8_t* pixels, int width, int height,
                                              int channels, const EncodeOptions& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (channels == 3) {
        cinfo.comp_info[0].h_samp_factor = options.lumaH;
        cinfo.comp_info[0].v_samp_factor = options.lumaV;
        for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = 1;
        for (int c = 1; c < 3; ++c) cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Scan scripts of whole-spectrum scans keep the file sequential.
    static const jpeg_scan_info kOnePerComponent[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    static const jpeg_scan_info kLumaThenChroma[] = {{1, {0}, 0, 63, 0, 0},
                                                     {2, {1, 2}, 0, 63, 0, 0}};
    static const jpeg_scan_info kChromaFirst[] = {{2, {1, 2}, 0, 63, 0, 0}, {1, {0}, 0, 63, 0, 0}};
    if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (channels == 3 && options.scans == ScanLayout::OnePerComponent) {
        cinfo.scan_info = kOnePerComponent;
        cinfo.num_scans = 3;
    } else if (channels == 3 && options.scans == ScanLayout::LumaThenChroma) {
        cinfo.scan_info = kLumaThenChroma;
        cinfo.num_scans = 2;
    } else if (channels == 3 && options.scans == ScanLayout::ChromaFirst) {
        cinfo.scan_info = kChromaFirst;
        cinfo.num_scans = 2;
    }
    cinfo.restart_interval = options.restartInterval;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(pixels + size_t(cinfo.next_scanline) * width * channels);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// Opens a decode of an in-memory file and reads its header: fast or accurate DCT, chroma
// replicated rather than smoothed. The caller picks the output colours and starts the decode.
inline void OpenLibjpegDecode(jpeg_decompress_struct* cinfo, jpeg_error_mgr* jerr,
                              const std::vector<uint8_t>& jpeg, bool fast) {
    cinfo->err = jpeg_std_error(jerr);
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(cinfo, TRUE);
    cinfo->dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
    cinfo->do_fancy_upsampling = FALSE;
}

}  // namespace jpegtest
