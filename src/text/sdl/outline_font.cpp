/*
 * Builds filled glyphs from an installed font and records them as OpenGL display lists. Fontconfig
 * picks the font file, FreeType walks each glyph's outline through four callbacks that flatten it
 * into a FlatGlyph, and the GLU tessellator turns those contours into primitives inside the
 * glyph's list. The metrics are measured from the same flattened points, so they match what is
 * drawn. CreateOutlineFont runs the whole sequence and needs a current GL context; when a library
 * or the face cannot be set up, it returns with the lists reserved but empty.
 */
#include "text/outline_font.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "render/engine_state.h"

namespace {

constexpr int kEmPixels = 24;  // the face is loaded at the height the window asks for
// FreeType gives outline coordinates in 1/64 pixel, so at 24 pixels per em one em is 1536 steps
// and a coordinate of 768 becomes 0.5.
constexpr double kUnitsPerOutlineStep = 1.0 / (kEmPixels * 64.0);  // 26.6 pixels to em units
constexpr int kMaxCurveSegments = 64;

using Point = std::array<GLdouble, 3>;

// One glyph flattened to closed polygons, in em units.
struct FlatGlyph {
    std::vector<Point> points;
    std::vector<size_t> contourEnds;  // one past the last point of each contour
    // Last point added. The outline callbacks receive only control and end points, so a curve
    // takes its start from here.
    Point pen{};

    // Ends the current contour. With no point added since the previous end it records nothing, so
    // the first MoveTo of a glyph, or a glyph without an outline, yields no empty contour.
    void CloseContour() {
        const size_t start = contourEnds.empty() ? 0 : contourEnds.back();
        if (points.size() == start) return;
        // The outline repeats its first point on closing; the tessellator wants it once.
        if (points.size() - start > 1 && points.back() == points[start]) points.pop_back();
        contourEnds.push_back(points.size());
    }
    void Add(double x, double y) {
        pen = {x, y, 0.0};
        points.push_back(pen);
    }
};

double ToEm(FT_Pos v) {
    return v * kUnitsPerOutlineStep;
}

// Segments needed so that a curve with second-difference size `bend` stays within the deviation.
int SegmentsFor(double bend, double factor) {
    // The deviation shrinks with the square of the segment count, hence the root: bend 0.5 with
    // factor 0.25 gives sqrt(12.5) = 3.54, so 4 segments. The lower clamp keeps one segment for a
    // curve with no bend, whose end point must still be added.
    const double n = std::ceil(std::sqrt(bend * factor / kOutlineChordDeviation));
    return std::clamp(static_cast<int>(n), 1, kMaxCurveSegments);
}

// FreeType has no callback for the end of a contour, so each move closes the one before it;
// CreateOutlineFont closes the last. In all four callbacks returning 0 lets the walk go on.
int MoveTo(const FT_Vector* to, void* user) {
    auto* glyph = static_cast<FlatGlyph*>(user);
    glyph->CloseContour();
    glyph->Add(ToEm(to->x), ToEm(to->y));
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    static_cast<FlatGlyph*>(user)->Add(ToEm(to->x), ToEm(to->y));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* glyph = static_cast<FlatGlyph*>(user);
    // Copied out because Add moves the pen while the loop below still needs the start point.
    const double x0 = glyph->pen[0], y0 = glyph->pen[1];
    const double x1 = ToEm(control->x), y1 = ToEm(control->y);
    const double x2 = ToEm(to->x), y2 = ToEm(to->y);
    // A quadratic strays from its chords by at most |P0 - 2 P1 + P2| / (4 n^2).
    const double bend = std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2);
    const int n = SegmentsFor(bend, 0.25);
    // Starts at 1 since the start point is already stored. At i = n, t is exactly 1 and s is 0, so
    // the curve ends exactly on `to` and CloseContour can detect a repeated first point by plain
    // equality.
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, s = 1 - t;
        glyph->Add(s * s * x0 + 2 * s * t * x1 + t * t * x2,
                   s * s * y0 + 2 * s * t * y1 + t * t * y2);
    }
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    auto* glyph = static_cast<FlatGlyph*>(user);
    const double x0 = glyph->pen[0], y0 = glyph->pen[1];
    const double x1 = ToEm(control1->x), y1 = ToEm(control1->y);
    const double x2 = ToEm(control2->x), y2 = ToEm(control2->y);
    const double x3 = ToEm(to->x), y3 = ToEm(to->y);
    // A cubic strays from its chords by at most 3 M / (4 n^2), M the larger second difference.
    const double bend = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                                 std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = SegmentsFor(bend, 0.75);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, s = 1 - t;
        // Bernstein weights of the four control points, which sum to 1; halfway along they are
        // 0.125, 0.375, 0.375 and 0.125.
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        glyph->Add(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    return 0;
}

// Vertices the tessellator creates where contours cross; they must outlive the polygon.
struct CombinePool {
    // A deque, because push_back leaves existing elements where they are; a growing vector would
    // move points whose addresses the tessellator already holds.
    std::deque<Point> points;
};

// Copies the crossing point, since the coordinate array is only lent for the call, and hands back
// an address that later reaches glVertex3dv. The weights go unused because vertices carry nothing
// but a position.
void GLAPIENTRY CombineVertex(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                              void** out, void* polygonData) {
    auto* pool = static_cast<CombinePool*>(polygonData);
    pool->points.push_back({coords[0], coords[1], coords[2]});
    *out = pool->points.back().data();
}

void GLAPIENTRY IgnoreTessError(GLenum) {}

// Registering an edge-flag callback makes the tessellator emit plain triangles only.
void GLAPIENTRY IgnoreEdgeFlag(GLboolean) {}

// Fills the glyph's black box and pen advance, in em units.
void StoreMetrics(const FlatGlyph& glyph, double advance, OutlineGlyphMetrics* metrics) {
    *metrics = OutlineGlyphMetrics{};
    // Set before the empty check so that a space, which has no points, still keeps its width.
    metrics->cellIncX = static_cast<float>(advance);
    if (glyph.points.empty()) return;
    double minX = glyph.points[0][0], maxX = minX;
    double minY = glyph.points[0][1], maxY = minY;
    for (const Point& p : glyph.points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    metrics->blackBoxX = static_cast<float>(maxX - minX);
    metrics->blackBoxY = static_cast<float>(maxY - minY);
    metrics->originX = static_cast<float>(minX);
    // The origin is the box's upper left corner: points from y = -0.2 to 0.7 give a blackBoxY of
    // 0.9 and an originY of 0.7.
    metrics->originY = static_cast<float>(maxY);
}

// Compiles one glyph: its filled polygons, then the pen advance.
void CompileGlyph(GLUtesselator* tess, GLuint list, FlatGlyph& glyph, double advance,
                  CombinePool* pool) {
    glNewList(list, GL_COMPILE);
    if (!glyph.contourEnds.empty()) {
        glNormal3d(0.0, 0.0, 1.0);
        gluTessBeginPolygon(tess, pool);
        size_t start = 0;
        // The tessellator keeps the addresses passed here until gluTessEndPolygon, so glyph.points
        // must not grow or shrink before then.
        for (size_t end : glyph.contourEnds) {
            gluTessBeginContour(tess);
            for (size_t i = start; i < end; ++i)
                gluTessVertex(tess, glyph.points[i].data(), glyph.points[i].data());
            gluTessEndContour(tess);
            start = end;
        }
        gluTessEndPolygon(tess);
    }
    // Recorded in the list, so calling lists one after another lays out a string. It stays in the
    // caller's current matrix, and an empty glyph still moves the pen.
    glTranslated(advance, 0.0, 0.0);
    glEndList();
    // The list holds its own copy of the vertex values, so the combined points can go once the
    // polygon has ended.
    pool->points.clear();
}

}  // namespace

bool FindOutlineFace(std::string* fileName, int* faceIndex, std::string* familyName) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    // Family order is preference order: the wanted face, then the serif faces we ship with.
    for (const char* family : {"Georgia", "DejaVu Serif", "FreeSerif", "serif"})
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must precede the match: they apply the configured aliases and fill in the
    // properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Returns the closest installed font, which may be none of the families asked for; familyName
    // therefore reports the family actually matched.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        *fileName = reinterpret_cast<const char*>(file);
        // Selects the face inside a collection file; a font without the property counts as face 0.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        *faceIndex = index;
        familyName->clear();
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
            *familyName = reinterpret_cast<const char*>(family);
    }
    // The file and family strings belong to the match, so they had to be copied before this.
    FcPatternDestroy(match);
    return found;
}

void CreateOutlineFont(EngineState* engine) {
    // Codes from 123 up keep the empty lists made here, so calling them draws nothing. A base of 0
    // means that no lists could be reserved.
    engine->outlineFontListBase = glGenLists(kOutlineFontLists);
    if (engine->outlineFontListBase == 0) return;

    std::string fileName, familyName;
    int faceIndex = 0;
    if (!FindOutlineFace(&fileName, &faceIndex, &familyName)) return;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    FT_Face face = nullptr;
    // A width of 0 means the same as the height. If only the size request fails, the face is
    // already open and must be released before its library.
    if (FT_New_Face(library, fileName.c_str(), faceIndex, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kEmPixels) != 0) {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return;
    }

    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return;
    }
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(glBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(glVertex3dv));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(glEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(CombineVertex));
    gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(IgnoreTessError));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(IgnoreEdgeFlag));
    // TrueType fills by the non-zero rule; holes run the other way round.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // The outlines lie flat in the z = 0 plane, so a fixed normal spares the tessellator from
    // deriving one for each polygon.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    // Zeroing the struct also clears its shift and delta, so coordinates reach the callbacks
    // unchanged.
    FT_Outline_Funcs walker{};
    walker.move_to = MoveTo;
    walker.line_to = LineTo;
    walker.conic_to = ConicTo;
    walker.cubic_to = CubicTo;

    FlatGlyph glyph;
    glyph.points.reserve(1024);
    CombinePool pool;
    for (int code = 0; code < kOutlineFontGlyphs; ++code) {
        // The buffers are reused between glyphs. Without clearing them, a code with no glyph would
        // be compiled with the previous glyph's shape.
        glyph.points.clear();
        glyph.contourEnds.clear();
        double advance = 0.0;
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Codes the face has no glyph for (the control codes) compile to an empty list.
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The unhinted advance is 16.16 fixed point in pixels: 786432 is 12 pixels, or 0.5 em.
            advance = face->glyph->linearHoriAdvance / 65536.0 / kEmPixels;
            if (FT_Outline_Decompose(&face->glyph->outline, &walker, &glyph) == 0) {
                glyph.CloseContour();
            } else {
                // A walk that fails midway leaves a partial shape; it is dropped, but the advance
                // stays so that spacing holds.
                glyph.points.clear();
                glyph.contourEnds.clear();
            }
        }
        // Runs for codes without a glyph too, giving them a list with a zero advance and cleared
        // metrics.
        CompileGlyph(tess, engine->outlineFontListBase + code, glyph, advance, &pool);
        StoreMetrics(glyph, advance, &engine->outlineGlyphMetrics[code]);
    }

    gluDeleteTess(tess);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
