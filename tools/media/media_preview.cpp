// The contact sheet: the atlas, the logo, the canopy, the scratches tiled 2 x 2 and a spectrogram
// of the track with its section times, in one PNG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media_audio.h"
#include "media_font.h"
#include "media_generators.h"
#include "media_image.h"
#include "media_music.h"
#include "spectrum/spectrum.h"

namespace {
// Each byte of the text is drawn as one glyph, its coverage blended over what the sheet already
// holds. Pixels off the sheet are skipped, so a label may run past an edge. The loop variable is
// unsigned so that bytes above 127 don't reach Render as negative values.
void DrawLabel(Canvas& sheet, const MediaFont& font, int x, int baseline, const std::string& text,
               Rgb colour) {
    double pen = x;
    for (unsigned char ch : text) {
        GlyphImage g = font.Render(ch);
        for (int y = 0; y < g.rows; ++y)
            for (int gx = 0; gx < g.width; ++gx) {
                float a = g.coverage[static_cast<size_t>(y) * g.width + gx];
                int px = static_cast<int>(pen) + g.left + gx, py = baseline - g.top + y;
                if (a <= 0 || px < 0 || py < 0 || px >= sheet.Width() || py >= sheet.Height())
                    continue;
                Rgb& p = sheet.At(px, py);
                p.r += (colour.r - p.r) * a, p.g += (colour.g - p.g) * a,
                    p.b += (colour.b - p.b) * a;
            }
        // The pen stays a double and is cut to a whole pixel only when drawing, so rounding
        // doesn't build up along the label.
        pen += g.advance;
    }
}

// Blends linearly between five stops spaced 0.25 apart. For v = 0.6, s is 2.4, so i = 2 and u =
// 0.4, which gives {0.82, 0.28, 0.37}.
Rgb HeatColour(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const Rgb stops[5] = {{0, 0, 0},
                          {0.1f, 0.05f, 0.45f},
                          {0.7f, 0.1f, 0.55f},
                          {1.0f, 0.55f, 0.1f},
                          {1.0f, 1.0f, 0.85f}};
    double s = v * 4;
    // At v = 1, s is 4; the limit of 3 keeps stops[i + 1] inside the array, and u = 1 then yields
    // the last stop.
    int i = std::min(3, static_cast<int>(s));
    float u = static_cast<float>(s - i);
    return {stops[i].r + (stops[i + 1].r - stops[i].r) * u,
            stops[i].g + (stops[i + 1].g - stops[i].g) * u,
            stops[i].b + (stops[i + 1].b - stops[i].b) * u};
}

// Returns buf so that the call can sit inside DrawLabel's arguments. The values all arrive as
// doubles, so fmt may hold only floating-point conversions, at most four; whole numbers use
// "%.0f".
char* Format(char* buf, size_t size, const char* fmt, double a, double b = 0, double c = 0,
             double d = 0) {
    std::snprintf(buf, size, fmt, a, b, c, d);
    return buf;
}
// The spectrogram panel: time across, log frequency up, the player's spectrum in dB, with the
// section times and the axes' ticks.
void DrawSpectrogram(Canvas& sheet, MediaFont& font, const std::vector<float>& pcm, int rate) {
    const Rgb text{0.92f, 0.92f, 0.92f}, dim{0.6f, 0.6f, 0.65f};
    const int gx = 480, gy = 880, gw = 848, gh = 440;
    // The samples are interleaved stereo, so half their count is the number of frames.
    const double seconds = static_cast<double>(pcm.size() / 2) / rate;
    float bins[kSpectrumBins];
    for (int x = 0; x < gw; ++x) {
        double t = (x + 0.5) / gw * seconds;
        SpectrumAt(pcm, static_cast<size_t>(t * rate), bins);
        for (int y = 0; y < gh; ++y) {
            // Equal steps in y are equal frequency ratios: the top is near 20 kHz, the bottom near
            // 30 Hz and the middle about 775 Hz.
            double hz = 30.0 * std::pow(20000.0 / 30.0, 1.0 - (y + 0.5) / gh);
            // Fractional bin position: at 44100 Hz, 1000 Hz gives k = 23.22, a blend of 78 % of
            // bin 23 and 22 % of bin 24.
            double k = hz * 1024.0 / rate;
            // Stopping at the last bin but one keeps k0 + 1 in range; frequencies beyond the last
            // bin take its value.
            int k0 = std::clamp(static_cast<int>(k), 0, kSpectrumBins - 2);
            double u = std::clamp(k - k0, 0.0, 1.0);
            double v = bins[k0] * (1 - u) + bins[k0 + 1] * u;
            // The small offset keeps the logarithm finite: a zero bin becomes -140 dB, which
            // HeatColour clamps to black. The colours span -80 to 0 dB, so 0.1 (-20 dB) lands at
            // 0.75.
            double db = 20 * std::log10(v + 1e-7);
            sheet.At(gx + x, gy + y) = HeatColour((db + 80) / 80);
        }
    }
    char buf[160];
    DrawLabel(sheet, font, gx, 870,
              "music/Lumenfair05.ogg: player spectrum (dB, log frequency), section times", text);
    // Runs after the heat map, as its lines overwrite it. The time must lie within the track,
    // since the line's column isn't clipped as label pixels are.
    auto markTime = [&](double t, Rgb c, const std::string& label, int row) {
        int x = gx + static_cast<int>(t / seconds * gw);
        for (int y = gy; y < gy + gh; ++y) sheet.At(x, y) = c;
        DrawLabel(sheet, font, x + 3, gy + 16 + row * 16, label, c);
    };
    const Rgb mark{0.3f, 1.0f, 0.6f};
    // Beat 16 of the grid falls at 0.99 + 6.87 = 7.86 s.
    markTime(kFirstBeatTime + 16 * kBeatSeconds, dim, "drums", 0);
    // Entry 5 is picked out by its index as the fade, so the order of kSectionTimes matters.
    // Cycling through three rows keeps close labels apart: 80.0 and 85.14 s are only some 36
    // pixels from each other.
    for (size_t i = 0; i < std::size(kSectionTimes); ++i)
        markTime(kSectionTimes[i], i == 5 ? Rgb{1, 0.4f, 0.4f} : mark,
                 Format(buf, sizeof buf, i == 5 ? "fade %.0f" : "%.2f", kSectionTimes[i]),
                 static_cast<int>(i % 3));
    for (int t = 0; t <= 120; t += 10) {
        int x = gx + static_cast<int>(t / seconds * gw);
        DrawLabel(sheet, font, x - 6, gy + gh + 16, Format(buf, sizeof buf, "%.0f", t), dim);
    }
    for (double hz : {100.0, 1000.0, 10000.0}) {
        // Inverse of the row-to-frequency formula above, so both must share the 30 and 20000 Hz
        // limits. 1000 Hz lands 202 rows below the panel's top.
        int y = gy + static_cast<int>((1.0 - std::log(hz / 30.0) / std::log(20000.0 / 30.0)) * gh);
        for (int x = gx; x < gx + 6; ++x) sheet.At(x, y) = text;
        DrawLabel(
            sheet, font, gx + 8, y + 5,
            Format(buf, sizeof buf, hz < 1000 ? "%.0f Hz" : "%.0f kHz", hz < 1000 ? hz : hz / 1000),
            text);
    }
}
}  // namespace

// Reads the finished files under root, so they must exist first. The first input that fails to
// load ends the call before anything is drawn or written.
bool MakeContactSheet(const std::string& root) {
    Canvas atlas(1, 1), logo(1, 1), scratches(1, 1), canopy(1, 1);
    if (!ReadJpeg(root + "/textures/font1l.jpg", &atlas) ||
        !ReadJpeg(root + "/textures/lumenfair.jpg", &logo) ||
        !ReadJpeg(root + "/textures/superfilm3.jpg", &scratches) ||
        !ReadJpeg(root + "/textures/canopy.jpg", &canopy))
        return false;
    std::vector<float> pcm;
    int rate = 0;
    if (!DecodeOgg(root + "/music/Lumenfair05.ogg", &pcm, &rate)) return false;
    MediaFont font;
    if (!font.Open(kLabelFontPath, 15)) return false;

    // The layout is in fixed pixels: the panels end at x = 1328, and the rows below the
    // spectrogram's end at 1320 hold its time labels.
    Canvas sheet(1344, 1352);
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x) sheet.At(x, y) = {0.11f, 0.11f, 0.12f};
    const Rgb text{0.92f, 0.92f, 0.92f}, dim{0.6f, 0.6f, 0.65f};
    sheet.Blit(atlas.Resized(768, 768), 16, 36);
    DrawLabel(sheet, font, 16, 26, "textures/font1l.jpg  (1024 x 1024 atlas, shown at 75 %)", text);
    sheet.Blit(logo, 816, 36);
    DrawLabel(sheet, font, 816, 26, "textures/lumenfair.jpg  (512 x 512)", text);
    sheet.Blit(canopy, 816, 592);
    DrawLabel(sheet, font, 816, 582, "textures/canopy.jpg  (256 x 256)", text);
    // The small logo sizes the show uses: sprites and a shrunken billboard
    DrawLabel(sheet, font, 1088, 582, "logo as sprites", text);
    sheet.Blit(logo.Resized(128, 128), 1088, 592);
    sheet.Blit(logo.Resized(64, 64), 1224, 592);
    sheet.Blit(logo.Resized(32, 32), 1296, 592);

    Canvas tiled(1024, 1024);
    // The copies are joined before shrinking, so any seam between tiles shows. The step of 512
    // must match the texture's size.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) tiled.Blit(scratches, tx * 512, ty * 512);
    sheet.Blit(tiled.Resized(448, 448), 16, 880);
    DrawLabel(sheet, font, 16, 870, "textures/superfilm3.jpg  (tiled 2 x 2, at 44 %)", text);

    DrawSpectrogram(sheet, font, pcm, rate);
    const double seconds = static_cast<double>(pcm.size() / 2) / rate;
    char buf[160];
    Loudness loud = MeasureLoudness(pcm, rate, 0, seconds);
    DrawLabel(sheet, font, 1088, 760,
              Format(buf, sizeof buf, "track %.1f s, %.1f LUFS", loud.seconds, loud.integratedLufs),
              dim);
    // The peak is linear and is converted here; 0.93 would show as -0.6 dBFS.
    DrawLabel(sheet, font, 1088, 780,
              Format(buf, sizeof buf, "RMS %.1f dBFS, peak %.1f dBFS", loud.rmsDb,
                     20 * std::log10(loud.peak)),
              dim);
    // This tempo comes from the grid constant and isn't measured from the decoded track.
    DrawLabel(sheet, font, 1088, 800,
              Format(buf, sizeof buf, "tempo %.2f BPM", 60.0 / kBeatSeconds), dim);
    sheet.Clamp();
    return sheet.WritePng(root + "/preview.png");
}
