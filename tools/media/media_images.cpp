// The font atlas with its width table, the event logo, the film scratches and the canopy picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media_font.h"
#include "media_generators.h"
#include "media_image.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Atlas geometry: 16 x 16 cells of 64 pixels, one baseline for every cell.
constexpr int kCell = 64;
constexpr int kGlyphPixels = 33;
// Row 44 of the 64 leaves 20 rows below the baseline for descenders.
constexpr int kBaseline = 44;
// The text drawing steps the pen by 0.83 x 0.99 of the stored width; widening the widths by the
// inverse gives the font's own letter spacing on screen.
constexpr double kPenStep = 0.83 * 0.99;

int StoredWidth(int advance) {
    // Dividing by 0.8217 widens the advance: 20 becomes 24.34 and is stored as 24.
    return static_cast<int>(std::lround(advance / kPenStep));
}

// Coverage into one cell, clipped to it so that no glyph bleeds into a neighbour.
void PutInCell(Canvas& atlas, const GlyphImage& g, int cellX, int cellY, int penX) {
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            // Position within the cell. top counts upwards from the baseline while rows count
            // downwards, hence the subtraction.
            int px = penX + g.left + x, py = kBaseline - g.top + y;
            if (px < 0 || py < 0 || px >= kCell || py >= kCell) continue;
            float a = g.coverage[static_cast<size_t>(y) * g.width + x];
            Rgb& p = atlas.At(cellX + px, cellY + py);
            // The three channels stay equal, so reading red is enough, and the sum stops at full
            // white.
            p.r = p.g = p.b = std::min(1.0f, p.r + a);
        }
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close comes first in the test so that it also happens after a short write.
    return std::fclose(f) == 0 && ok;
}
// The pictures the show loads go to textures/ as JPEG at quality 92.
bool WriteTextureJpeg(const std::string& root, const char* name, const Canvas& canvas) {
    const std::string dir = root + "/textures";
    // Opening a file does not create its folder, so the folder comes first.
    return MakeDirs(dir) && canvas.WriteJpeg(dir + "/" + name, 92);
}
}  // namespace

// Draws the 256 codes into a 1024 x 1024 atlas and writes the matching width table. Each code goes
// from its byte to a Unicode character, a glyph and a cell; both files must be written for the
// result to be true.
bool MakeFontAtlas(const std::string& root) {
    MediaFont font;
    if (!font.Open(kTextFontPath, kGlyphPixels)) {
        std::fprintf(stderr, "cannot open %s\n", kTextFontPath);
        return false;
    }
    Canvas atlas(16 * kCell, 16 * kCell);
    int widths[256] = {};
    const int spaceWidth = StoredWidth(font.Render(' ').advance);
    const GlyphImage capH = font.Render('H');
    for (int code = 0; code < 256; ++code) {
        // Code 65 lands in column 1, row 4, which is pixel 64, 256.
        int cellX = (code % 16) * kCell, cellY = (code / 16) * kCell;
        unsigned uc = Iso8859_7ToUnicode(code);
        if (code == 0xD2) uc = 0x03A3;  // the capital slot of final sigma shows a capital sigma
        // Codes without a glyph keep an empty cell and the width of a space.
        widths[code] = spaceWidth;
        if (code == 16) {
            // Cursor: a solid block the height of the capitals and as wide as a broad letter
            int w = capH.advance, h = capH.top + 3;
            int x0 = (kCell - w) / 2;
            // Starts at the top of the capitals and ends three rows below the baseline.
            for (int y = kBaseline - capH.top; y < kBaseline - capH.top + h; ++y)
                for (int x = x0; x < x0 + w; ++x) atlas.At(cellX + x, cellY + y) = {1, 1, 1};
            widths[code] = StoredWidth(w + 2);
            continue;
        }
        if (uc == 0 || !font.HasGlyph(uc)) continue;
        GlyphImage g = font.Render(uc);
        widths[code] = StoredWidth(g.advance);
        // Centres the advance, not the ink: an advance of 20 puts the pen at 22.
        int penX = (kCell - g.advance) / 2;
        // The accent is laid over a letter drawn in the same cell: centre its ink, not its box
        if (code == 180) penX = (kCell - g.width) / 2 - g.left;
        PutInCell(atlas, g, cellX, cellY, penX);
    }
    std::string ini = "LumenfairFont DejaVuSansCondensedBold\n";
    // Codes 0 to 254 get a line, each with its width less one: an advance of 20 is stored as 24
    // and written as 23.
    for (int code = 0; code < 255; ++code)
        ini += std::to_string(code) + " = " + std::to_string(widths[code] - 1) + "\n";
    const std::string dir = root + "/textures";
    if (!MakeDirs(dir)) return false;
    // Quality 95 instead of the 92 of WriteTextureJpeg; the text is written only if the image
    // succeeded.
    return atlas.WriteJpeg(dir + "/font1l.jpg", 95) && WriteText(dir + "/font1.ini", ini);
}

// Adds the emblem, lettering and side lines as light on one black canvas, then finishes with a
// halo. Nothing is written if the font cannot be opened.
bool MakeLogo(const std::string& root) {
    const int size = 512;
    Canvas art(size, size);
    // Emblem: a lantern-like burst of light over the name
    const double cx = 256, cy = 168;
    const Rgb warm{1.0f, 0.93f, 0.78f}, cool{0.62f, 0.88f, 1.0f}, gold{1.0f, 0.78f, 0.42f};
    art.AddRing(cx, cy, 86, 5.0, warm);
    art.AddRing(cx, cy, 74, 1.6, cool);
    for (int i = 0; i < 32; ++i) {
        // Rays stand 11.25 degrees apart, turned by half a step. Even ones are 42 pixels long, odd
        // ones 20.
        double a = 2 * kPi * i / 32 + kPi / 32;
        bool longRay = i % 2 == 0;
        double r0 = 96, r1 = longRay ? 138 : 116;
        art.AddLine(cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a),
                    cy + r1 * std::sin(a), longRay ? 3.2 : 2.0, warm,
                    longRay ? cool : Rgb{0.4f, 0.6f, 0.8f});
    }
    // Eight-pointed star in the ring, filled with a bright core fading to gold
    for (int y = static_cast<int>(cy) - 72; y <= static_cast<int>(cy) + 72; ++y)
        for (int x = static_cast<int>(cx) - 72; x <= static_cast<int>(cx) + 72; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
            // The cosine of 4a peaks every 45 degrees, which makes eight points, and the sixth
            // power narrows them. The edge lies 64 pixels out at 0 degrees and 24 at 22.5, inside
            // the 72-pixel box.
            double lobe = std::pow(std::fabs(std::cos(4 * a)), 6.0);
            double edge = 24 + 40 * lobe;
            double w = std::clamp(edge - r + 0.5, 0.0, 1.0);
            if (w <= 0) continue;
            // 1 at the centre and 0 at the edge. Red reaches 1.5 at the centre, and the excess
            // stays until the clamp below.
            double k = 1.0 - r / edge;
            Rgb c{static_cast<float>(gold.r * (0.5 + 0.5 * k) + 0.5 * k),
                  static_cast<float>(gold.g * (0.4 + 0.6 * k) + 0.4 * k),
                  static_cast<float>(gold.b * (0.3 + 0.7 * k) + 0.5 * k)};
            art.AddPixel(x, y, c, static_cast<float>(w));
        }
    art.AddSoftDisc(cx, cy, 9, {1, 1, 1});
    // Lettering
    MediaFont font;
    if (!font.Open(kLogoFontPath, 68)) return false;
    const std::string name = "LUMENFAIR";
    const double tracking = 1.0;
    int nameWidth = font.TextWidth(name, tracking);
    double pen = (size - nameWidth) / 2.0;
    const int nameBase = 356;
    for (char ch : name) {
        GlyphImage g = font.Render(static_cast<unsigned char>(ch));
        for (int y = 0; y < g.rows; ++y) {
            int py = nameBase - g.top + y;
            // Runs from 0, 56 rows above the baseline, to 1 on it, so letters shade from white to
            // gold.
            double v = std::clamp((py - (nameBase - 56)) / 56.0, 0.0, 1.0);
            Rgb c{1.0f, static_cast<float>(1.0 - 0.16 * v), static_cast<float>(1.0 - 0.45 * v)};
            for (int x = 0; x < g.width; ++x)
                art.AddPixel(static_cast<int>(pen) + g.left + x, py, c,
                             g.coverage[static_cast<size_t>(y) * g.width + x]);
        }
        pen += g.advance + tracking;
    }
    // The same face is reused, so Render and TextWidth work at 46 pixels from here on.
    font.SetPixelSize(46);
    const std::string year = "2005";
    const double yearTracking = 22;
    // Takes off the 22 pixels of tracking after the last digit, which would push the year left of
    // centre.
    int yearWidth = font.TextWidth(year, yearTracking) - static_cast<int>(yearTracking);
    pen = (size - yearWidth) / 2.0;
    const int yearBase = 438;
    for (char ch : year) {
        GlyphImage g = font.Render(static_cast<unsigned char>(ch));
        art.AddCoverage(g.coverage, g.width, g.rows, static_cast<int>(pen) + g.left,
                        yearBase - g.top, cool);
        pen += g.advance + yearTracking;
    }
    const double lineY = yearBase - 17;
    // The lines stop 18 pixels short of the year on each side.
    const double gapL = (size - yearWidth) / 2.0 - 18, gapR = (size + yearWidth) / 2.0 + 18;
    art.AddLine(40, lineY, gapL, lineY, 2.4, {0.1f, 0.2f, 0.3f}, cool);
    art.AddLine(gapR, lineY, size - 40, lineY, 2.4, cool, {0.1f, 0.2f, 0.3f});
    // A soft halo so the logo still reads as light when it shrinks to a sprite
    Canvas glow = art.Blurred(7.0);
    art.Clamp();
    art.AddScaled(glow, 0.55f);
    art.Clamp();
    return WriteTextureJpeg(root, "lumenfair.jpg", art);
}

bool MakeFilmScratches(const std::string& root) {
    const int size = 512;
    Canvas film(size, size);
    // The seed is fixed and all marks draw from one sequence, so adding, removing or moving a
    // random call changes every mark after it.
    MediaRandom rng(0x5C7A7C4E5ull);
    const Rgb white{1.0f, 0.97f, 0.9f};
    // Long vertical scratches; wobble and flicker use whole periods so the image tiles
    for (int s = 0; s < 11; ++s) {
        double x0 = rng.Range(0, size);
        double width = rng.Range(0.7, 2.0);
        double level = rng.Range(0.35, 1.0);
        // k1 is 1 to 3 and k2 is 3 to 8. They must be whole numbers for the sines to meet at the
        // top and bottom edges.
        int k1 = 1 + static_cast<int>(rng.Uniform() * 3),
            k2 = 3 + static_cast<int>(rng.Uniform() * 6);
        double a1 = rng.Range(0.5, 4.0), p1 = rng.Range(0, 2 * kPi), p2 = rng.Range(0, 2 * kPi);
        bool partial = rng.Uniform() < 0.4;
        // Drawn for full-length scratches too, so the sequence does not depend on partial.
        double y0 = rng.Range(0, size), len = rng.Range(90, 300);
        for (int y = 0; y < size; ++y) {
            double along = 1.0;
            if (partial) {
                // Distance below the start, wrapped round the tile: y = 10 with y0 = 500 gives
                // 534, then 22. The added 2 * size keeps the value positive.
                double d = std::fmod(y - y0 + 2 * size, static_cast<double>(size));
                if (d > len) continue;
                // Fades over 20 pixels at both ends; 10 pixels in, the factor is 0.5.
                along = std::min(1.0, std::min(d, len - d) / 20.0);
            }
            double flicker = 0.65 + 0.35 * std::sin(2 * kPi * k2 * y / size + p2);
            double x = x0 + a1 * std::sin(2 * kPi * k1 * y / size + p1);
            float w = static_cast<float>(level * flicker * along);
            film.AddLine(x, y, x, y + 1, width, {white.r * w, white.g * w, white.b * w},
                         {white.r * w, white.g * w, white.b * w}, true);
        }
    }
    // Dust specks: single grains and small clumps
    for (int d = 0; d < 70; ++d) {
        double x = rng.Range(0, size), y = rng.Range(0, size);
        // A quarter of the specks are clumps of 3 to 6 grains.
        int grains = rng.Uniform() < 0.25 ? 3 + static_cast<int>(rng.Uniform() * 4) : 1;
        float level = static_cast<float>(rng.Range(0.35, 1.0));
        for (int g = 0; g < grains; ++g) {
            double r = grains > 1 ? rng.Range(0.5, 1.6) : rng.Range(0.4, 2.4);
            // The comparison counts as 0 for a lone grain, which stays exactly at x, y though both
            // Gauss calls still use up numbers.
            film.AddSoftDisc(x + rng.Gauss() * 1.8 * (grains > 1),
                             y + rng.Gauss() * 1.8 * (grains > 1), r,
                             {white.r * level, white.g * level, white.b * level}, true);
        }
    }
    // Hairs: thin curling fibres
    for (int h = 0; h < 7; ++h) {
        double x = rng.Range(0, size), y = rng.Range(0, size);
        double heading = rng.Range(0, 2 * kPi), turn = rng.Range(-0.06, 0.06);
        // 40 to 149 steps of 1.5 pixels each, so a hair is 60 to about 223 pixels long.
        int steps = 40 + static_cast<int>(rng.Uniform() * 110);
        float level = static_cast<float>(rng.Range(0.5, 0.9));
        Rgb c{white.r * level, white.g * level, white.b * level};
        for (int i = 0; i < steps; ++i) {
            turn += rng.Gauss() * 0.015;
            // The limit on the change of heading keeps hairs from curling tighter than a radius of
            // about 12.5 pixels (1.5 / 0.12).
            turn = std::clamp(turn, -0.12, 0.12);
            heading += turn;
            double nx = x + std::cos(heading) * 1.5, ny = y + std::sin(heading) * 1.5;
            film.AddLine(x, y, nx, ny, 1.0, c, c, true);
            // The position may leave the canvas; AddLine wraps each pixel, so it needs no wrapping
            // here.
            x = nx, y = ny;
        }
    }
    film.Clamp();
    return WriteTextureJpeg(root, "superfilm3.jpg", film);
}

// Paints from back to front: sky, stars and wires, then the tent over them, and the bulbs last so
// that their light falls on the tent as well.
bool MakeCanopy(const std::string& root) {
    const int size = 256;
    Canvas pic(size, size);
    MediaRandom rng(0xCA40B7ull);
    // Night sky: deep blue at the top to violet at the horizon
    for (int y = 0; y < size; ++y) {
        double v = y / static_cast<double>(size);
        for (int x = 0; x < size; ++x)
            pic.At(x, y) = {static_cast<float>(0.02 + 0.16 * v * v),
                            static_cast<float>(0.03 + 0.04 * v),
                            static_cast<float>(0.12 + 0.22 * v)};
    }
    for (int s = 0; s < 90; ++s) {
        float l = static_cast<float>(rng.Range(0.2, 0.9));
        pic.AddSoftDisc(rng.Range(0, size), rng.Range(0, size * 0.7), rng.Range(0.3, 0.9),
                        {l, l, l * 1.1f});
    }
    // Strings of fair lights hanging from the tent poles
    const Rgb bulbs[5] = {{1.0f, 0.7f, 0.25f},
                          {1.0f, 0.3f, 0.25f},
                          {0.35f, 0.9f, 1.0f},
                          {0.5f, 1.0f, 0.45f},
                          {1.0f, 0.9f, 0.6f}};
    // Bulbs get their own canvas so that they can be blurred without the sky.
    Canvas lights(size, size);
    for (int row = 0; row < 3; ++row) {
        double yTop = 60 + row * 45, sag = 34 + row * 8;
        for (int i = 0; i <= 64; ++i) {
            double u0 = i / 64.0, u1 = (i + 1) / 64.0;
            // A parabola that is yTop at both ends and sag lower in the middle: the first string
            // runs from 60 to 94 and back.
            auto curve = [&](double u) { return yTop + sag * (1 - std::pow(2 * u - 1, 2.0)); };
            // The 65 points make 64 wire pieces; the last point has no successor.
            if (i < 64)
                pic.AddLine(u0 * size, curve(u0), u1 * size, curve(u1), 1.0, {0.2f, 0.15f, 0.2f},
                            {0.2f, 0.15f, 0.2f});
            // Points 2, 6 and so on to 62 give 16 bulbs per string. The row term below shifts the
            // colours so that strings do not match.
            if (i % 4 == 2) {
                Rgb c = bulbs[(i / 4 + row * 2) % 5];
                lights.AddSoftDisc(u0 * size, curve(u0) + 3, 2.2, c);
            }
        }
    }
    // Tent silhouette against the glow
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The ridge is at row 170 in the middle column and drops to about 240 at the left
            // edge.
            double peak = 170 + std::fabs(x - 128) * 0.55;
            // Overwrites instead of adding, which hides the stars and wires behind the tent.
            if (y > peak) pic.At(x, y) = {0.01f, 0.01f, 0.02f};
        }
    // Blurring spreads each bulb thinly, so the halo is added at 2.2 and the sharp bulbs at 1.
    pic.AddScaled(lights.Blurred(5.0), 2.2f);
    pic.AddScaled(lights, 1.0f);
    pic.Clamp();
    return WriteTextureJpeg(root, "canopy.jpg", pic);
}

bool MakeIcon(const std::string& root, int size, const std::string& outPath) {
    // A small start value that ReadJpeg replaces on success.
    Canvas logo(1, 1);
    // The size is tested first because Resized divides by it. The logo must already be under root,
    // as nothing here creates it.
    if (size < 1 || !ReadJpeg(root + "/textures/lumenfair.jpg", &logo)) return false;
    return logo.Resized(size, size).WritePng(outPath);
}

namespace {
void PutLe(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An icon image as Windows has always read them: a bitmap header, the pixels as opaque BGRA,
// bottom row first, then the transparency mask (all clear), its rows padded to 32 bits.
std::vector<uint8_t> IconBitmap(const Canvas& c) {
    const int side = c.Width();
    std::vector<uint8_t> bmp;
    PutLe(&bmp, 40, 4);                             // header size
    PutLe(&bmp, side, 4);                           // width
    PutLe(&bmp, 2 * side, 4);                       // height of the colour and mask images together
    PutLe(&bmp, 1, 2);                              // planes
    PutLe(&bmp, 32, 2);                             // bits per pixel
    for (int i = 0; i < 6; ++i) PutLe(&bmp, 0, 4);  // no compression, sizes and palette unset
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) {
            const Rgb& p = c.At(x, y);
            for (float v : {p.b, p.g, p.r})
                bmp.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
            bmp.push_back(255);
        }
    bmp.insert(bmp.end(), static_cast<size_t>((side + 31) / 32) * 4 * side, 0);
    return bmp;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}
}  // namespace

bool MakeWindowsIcon(const std::string& root, const std::string& outPath) {
    Canvas logo(1, 1);
    if (!ReadJpeg(root + "/textures/lumenfair.jpg", &logo)) return false;
    // Every size Windows asks for, from the title bar's to Explorer's largest view; the largest
    // as a PNG, as Windows has stored it since Vista (a bitmap would be a quarter megabyte).
    const int kSides[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<std::vector<uint8_t>> images;
    for (int side : kSides) {
        const Canvas scaled = logo.Resized(side, side);
        if (side < 256) {
            images.push_back(IconBitmap(scaled));
            continue;
        }
        const std::string png = outPath + ".part.png";
        if (!scaled.WritePng(png)) return false;
        images.push_back(ReadFile(png));
        std::remove(png.c_str());
        if (images.back().empty()) return false;
    }
    std::vector<uint8_t> ico;
    PutLe(&ico, 0, 2);  // reserved
    PutLe(&ico, 1, 2);  // an icon, not a cursor
    PutLe(&ico, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int side = kSides[i];
        ico.push_back(static_cast<uint8_t>(side == 256 ? 0 : side));  // 0 means 256
        ico.push_back(static_cast<uint8_t>(side == 256 ? 0 : side));
        PutLe(&ico, 0, 2);   // no palette, reserved
        PutLe(&ico, 1, 2);   // planes
        PutLe(&ico, 32, 2);  // bits per pixel
        PutLe(&ico, static_cast<uint32_t>(images[i].size()), 4);
        PutLe(&ico, offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images)
        ico.insert(ico.end(), image.begin(), image.end());
    FILE* f = std::fopen(outPath.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
    return std::fclose(f) == 0 && written;
}
