// The same shapes painted by Gravure, Cairo and AGG, side by side in one process, on 512 x 512 destinations
// of 32 bits with a transparency channel: anti-aliased, source-over at opacity 0.6 unless "opaque"; the
// graduation cases opaque with two colour stops padded beyond them, the bitmap cases a 256 x 256 source by
// nearest texel and smoothed (four texels, Cairo's and AGG's bilinear filters) and a 1024 x 1024 source
// filtered (Cairo's good filter; AGG sits those out), in each tile style and frame, and the blend cases each
// shape in its own colour and transparency. A case whose Gravure request fails (filtered fills before they
// paint) is skipped with the error text. Each case paints its 2000 shapes in the three libraries in turn, so
// the machine's noise falls on all three alike.
// One table: nanoseconds per shape in each library, and Gravure's time over each peer's (0 where AGG has no
// such operator).
// Built only when the development files of Cairo (libcairo2-dev) and AGG (libagg-dev) are installed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_gradient_lut.h>
#include <agg_image_accessors.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/shapes.h"

namespace {

using gravure::bench::MakeShapes;
using gravure::bench::Shape;
using gravure::bench::ShapeKind;

constexpr int32_t Side = 512;
constexpr int ShapeCount = 2000;
// Shapes come in 16.16 fixed point, which Gravure takes as it is. Cairo and AGG take doubles in
// pixels, so their painters multiply each coordinate by this: 98304 becomes 1.5.
constexpr double UserUnit = 1.0 / 65536.0;
constexpr double StrokeWidth = 2.0;  // pixels
constexpr uint32_t Colour = 0x00336699;  // 0x00BBGGRR
// These are the bytes of Colour from the lowest up, as Cairo and AGG want them. Change them
// together with Colour, or the libraries paint different colours.
constexpr double Red = 0x99 / 255.0, Green = 0x66 / 255.0, Blue = 0x33 / 255.0;

enum class Paint { FillRectangle, FillPath, Stroke };
// What the shape is filled with: the flat colour, a graduation, or each shape's colour by a blend operator.
enum class Fill { Flat, Linear, Radial, Bitmap, Multiply, Screen, Overlay, SoftLight, Saturation };
// This relies on the order of Fill: the plain fills stand before Multiply and the blend operators
// from it onwards. A new plain fill placed after Multiply would be taken for a blend.
constexpr bool IsBlend(Fill fill) { return fill >= Fill::Multiply; }

// Each blend operator in the three libraries; AGG has no saturation operator and skips those cases.
struct BlendOperator {
    uint32_t gravureType;  // the plain type: the transparency is the colour's fourth byte
    cairo_operator_t cairo;
    int agg;  // an agg::comp_op_e, or -1
};
// Saturation is served by the default branch, and so would be a fill that is no blend at all.
// Callers therefore test IsBlend before they use the result.
BlendOperator GetBlendOperator(Fill fill) {
    switch (fill) {
    case Fill::Multiply: return {TransparencyTypeMultiply, CAIRO_OPERATOR_MULTIPLY, agg::comp_op_multiply};
    case Fill::Screen: return {TransparencyTypeScreen, CAIRO_OPERATOR_SCREEN, agg::comp_op_screen};
    case Fill::Overlay: return {TransparencyTypeOverlay, CAIRO_OPERATOR_OVERLAY, agg::comp_op_overlay};
    case Fill::SoftLight: return {TransparencyTypeSoftLight, CAIRO_OPERATOR_SOFT_LIGHT, agg::comp_op_soft_light};
    default: return {TransparencyTypeSaturation, CAIRO_OPERATOR_HSL_SATURATION, -1};
    }
}

// How a bitmap fill samples its source.
enum class Sampling { Nearest, Smoothed, Filtered };

// The captures at the end of the file fill this in by position, so the order of the fields
// matters. The defaults let a flat case stop after nonZero, and a graduation after fill.
struct Case {
    ShapeKind kind;
    Paint paint;
    bool opaque;
    bool aligned;  // corners on whole pixels
    // True selects the non-zero winding rule, false the even-odd rule. Each painter translates it
    // for its own library.
    bool nonZero;
    Fill fill = Fill::Flat;
    int tile = 0;   // the bitmap's tile style: pad, none, repeat, reflect
    int frame = 0;  // the bitmap's frame: BitmapFrames, or FilteredFrames for a filtered fill
    Sampling sampling = Sampling::Nearest;
};
// Compare asks this before it times AGG. It is false for Saturation, whose AGG operator is -1, and
// for filtered bitmaps; those cases count zero time for AGG.
bool AggPaints(const Case& c) {
    return (!IsBlend(c.fill) || GetBlendOperator(c.fill).agg >= 0) && c.sampling != Sampling::Filtered;
}

// The graduation benchmark's frame: its axes from (128, 128) perpendicular and of one length, 78.8 pixels;
// red at the start, (0, 128, 255) at the end.
constexpr int32_t PixelUnits = 65536;
// The axes are (72, 32) and (-32, 72) pixels. Their dot product is -2304 + 2304 = 0, and each has
// length sqrt(5184 + 1024) = 78.79.
constexpr PathPoint FrameOrigin{128 * PixelUnits, 128 * PixelUnits}, FrameAxis1{200 * PixelUnits, 160 * PixelUnits},
    FrameAxis2{96 * PixelUnits, 200 * PixelUnits};
// The same geometry in pixels for Cairo and AGG. FrameLength is the distance from the start to the
// linear end point, (32, 72) away, and also the radius of the radial graduation.
constexpr double FrameX = 128, FrameY = 128, LinearEndX = 160, LinearEndY = 200, FrameLength = 78.79;
constexpr uint32_t StartColour = 0x0000ff, EndColour = 0xff8000;  // 0x00BBGGRR

// The bitmap benchmark's sources and frames: texel (x, y) holds red x, green y and blue x ^ y (each modulo
// 256); each frame maps a texel to the destination as xx, yx, xy, yy, x0, y0.
constexpr int32_t SourceSide = 256;
constexpr int32_t FilteredSourceSide = 1024;
// Each painter sizes its source by this, and FramePoint is given the same side, so that the frame
// covers the whole bitmap.
int32_t GetSourceSide(const Case& c) { return c.sampling == Sampling::Filtered ? FilteredSourceSide : SourceSide; }
std::vector<uint32_t> MakeSource(int32_t side) {
    std::vector<uint32_t> texels(size_t(side) * size_t(side));
    for (uint32_t y = 0; y < uint32_t(side); ++y) {
        for (uint32_t x = 0; x < uint32_t(side); ++x) {
            // Red goes in bits 16 to 23, the reverse of the 0x00BBGGRR colours above. Texel (3, 5)
            // is 0x00030506, since 3 ^ 5 is 6. The top byte stays 0, and a 1024 texel side repeats
            // the pattern every 256 texels.
            texels[y * side + x] = (x & 255) << 16 | (y & 255) << 8 | ((x ^ y) & 255);
        }
    }
    return texels;
}
// The 256 x 256 source at identity, scaled by 1.6, and rotated and scaled by 0.98.
constexpr double BitmapFrames[3][6] = {
    {1, 0, 0, 1, 100, 100}, {1.6, 0, 0, 1.6, 100, 100}, {0.875, 0.4375, -0.4375, 0.875, 128, 64}};
// The 1024 x 1024 source onto 256 x 256, rotated by atan(1/2) at a quarter (4 texels a pixel), at a
// sixteenth, and magnified by 1.6.
constexpr double FilteredFrames[4][6] = {{0.25, 0, 0, 0.25, 128, 128},
                                         {0.2236, 0.1118, -0.1118, 0.2236, 160, 64},
                                         {0.0625, 0, 0, 0.0625, 100, 100},
                                         {1.6, 0, 0, 1.6, 100, 100}};
// Returns a reference to one of the constant arrays, so nothing is copied and the result stays
// valid. The frame index must be below 3 for BitmapFrames and below 4 for FilteredFrames, as it is
// not checked here.
const double (&GetFrame(const Case& c))[6] {
    return c.sampling == Sampling::Filtered ? FilteredFrames[c.frame] : BitmapFrames[c.frame];
}
// Maps texel corner (u, v) through the frame and rounds to the nearest 1/65536 of a pixel. In the
// rotated frame (256, 0) lands on x = 0.875 * 256 + 128 = 352 and y = 0.4375 * 256 + 64 = 176.
PathPoint FramePoint(const double (&f)[6], double u, double v) {
    return {static_cast<int32_t>(std::lround((f[0] * u + f[2] * v + f[4]) * PixelUnits)),
            static_cast<int32_t>(std::lround((f[1] * u + f[3] * v + f[5]) * PixelUnits))};
}

// A blended shape's colour (0x00BBGGRR) and transparency, kept off the two ends.
struct ShapeColour {
    uint32_t colour, transparency;
    double red() const { return (colour & 255) / 255.0; }
    double green() const { return (colour >> 8 & 255) / 255.0; }
    double blue() const { return (colour >> 16) / 255.0; }
    // Transparency runs against opacity: 55 gives 200 / 255, about 0.78. Cairo takes this value,
    // while Gravure takes the transparency byte itself.
    double opacity() const { return (255 - transparency) / 255.0; }
};
std::vector<ShapeColour> MakeShapeColours() {
    // The fixed seed gives the same colours in each run and for each size, so results can be
    // compared. Entry i belongs to shape i.
    std::mt19937 random(17);
    std::vector<ShapeColour> colours;
    for (int i = 0; i < ShapeCount; ++i) {
        const uint32_t colour = random() & 0xffffff;
        // The remainder is 0 to 253, so the transparency is 1 to 254 and no shape is fully opaque
        // or fully clear.
        colours.push_back({colour, 1 + static_cast<uint32_t>(random() % 254)});
    }
    return colours;
}

std::vector<Shape> MakeCaseShapes(const Case& c, double size) {
    auto shapes = MakeShapes(c.kind, size, ShapeCount);
    for (Shape& shape : shapes) {
        if (c.aligned) {
            // Adds half a pixel and clears the 16 fraction bits, which rounds to the nearest whole
            // pixel with halves going up. 10.5 pixels is 688128; with 32768 added it is 720896,
            // exactly 11 pixels.
            for (PathPoint& p : shape.points) p = {(p.x + 32768) & ~0xffff, (p.y + 32768) & ~0xffff};
        }
        // Opens the outline for stroking, so that Gravure draws no closing edge. The other two
        // painters mask this flag off and close their paths only when filling, so all three stroke
        // the same open line.
        if (c.paint == Paint::Stroke) shape.types.back() &= ~PT_CLOSEFIGURE;
    }
    return shapes;
}

// Sets up a context once for the case, then paints one shape for each call of Paint. Try must come
// first, because a refused bitmap fill is only recorded in the constructor, and Paint's results
// are ignored during timing.
class GravurePainter {
public:
    GravurePainter(const Case& c, const std::vector<ShapeColour>& colours)
        : case_(c), colours_(colours), pixels_(size_t{Side} * Side), graduation_(3 + 256) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the context size is
        // rounded up to the next 16: 1000 would become 1008. InitContext has to run on this raw
        // memory before the other calls use it.
        context_ = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) & ~uint64_t{15}));
        InitContext(context_, nullptr);
        SetMemoryHandlers(context_, [](uint64_t size) { return std::malloc(size); }, [](void* b) { std::free(b); });
        header_ = {sizeof(BITMAPINFOHEADER), Side, Side, 1, 32, CompressionTransparency, 0, 0, 0, 0, 0};
        SetDestinationBitmap(context_, &header_, pixels_.data(), 0);
        SetAntialiasing(context_, 1);
        if (c.opaque) {
            SetColour(context_, Colour);
        } else {
            // The type sits in the low byte and the transparency above it. 102 of 255 is 0.4 let
            // through, which matches the opacity of 0.6 given to Cairo and AGG.
            SetTransparentColour(context_, Colour, TransparencyTypeMixUniform | 102u << 8);  // 102 of 255 through
        }
        if (c.fill == Fill::Linear || c.fill == Fill::Radial) {
            // The entry count is written into the first word before the table is built, and the
            // vector is sized for three header words and 256 entries. It is a member, so the table
            // lives as long as the painter.
            graduation_[0] = 256;
            auto* table = reinterpret_cast<GraduationTable*>(graduation_.data());
            BuildGraduationTable(context_, StartColour, EndColour, 0, table);
            SetGraduatedFill(context_, c.fill == Fill::Linear ? 0 : 1, table, &FrameOrigin, &FrameAxis1, &FrameAxis2);
        }
        if (c.fill == Fill::Bitmap) {
            const int32_t side = GetSourceSide(c);
            source_ = MakeSource(side);
            const BITMAPINFOHEADER source{sizeof(BITMAPINFOHEADER), side, side, 1, 32, 0, 0, 0, 0, 0, 0};
            const auto& f = GetFrame(c);
            // Three corners of the source fix the whole mapping: its origin, the end of its top
            // texel row and the end of its first column. For the 256 source at identity these are
            // (100, 100), (356, 100) and (100, 356).
            const PathPoint p0 = FramePoint(f, 0, 0), p1 = FramePoint(f, side, 0), p2 = FramePoint(f, 0, side);
            // At most one of the two modes is on. Nearest turns both off, and a filtered case
            // leaves smoothing off.
            SetBitmapSmoothing(context_, c.sampling == Sampling::Smoothed ? 1 : 0);
            SetBitmapFiltering(context_, c.sampling == Sampling::Filtered ? 1 : 0);
            // A non-zero result means that the request failed. The text is kept for Try, so the
            // case is skipped with a reason instead of being timed.
            if (SetBitmapFill(context_, &source, source_.data(), static_cast<uint32_t>(c.tile), &p0, &p1, &p2,
                              0x00808080, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
                failure_ = GetErrorText(context_);
            }
        }
    }
    // The handlers are cleared while the context is still valid; its memory, which this class
    // allocated, is released last.
    ~GravurePainter() {
        ClearMemoryHandlers(context_);
        std::free(context_);
    }
    // The painter owns the raw context pointer, so a copy would free the same context twice.
    GravurePainter(const GravurePainter&) = delete;
    GravurePainter& operator=(const GravurePainter&) = delete;

    // The error text of a failed set-up or of the first shape's request, or null when Gravure paints the case.
    const char* Try(const Shape& shape) {
        // Paints the shape for real, with the first colour, because some requests fail only at
        // painting. A failure from the constructor is kept and nothing is painted. On success the
        // destination already holds this shape when timing begins.
        if (failure_ == nullptr && Paint(shape, 0) != 0) failure_ = GetErrorText(context_);
        return failure_;
    }

    int32_t Paint(const Shape& shape, size_t index) {
        // The blend colour changes with each shape, so setting it is part of the timed work, as it
        // is in the Cairo painter. This replaces the colour chosen in the constructor.
        if (IsBlend(case_.fill)) {
            const ShapeColour& c = colours_[index];
            // The transparency goes into the fourth byte above the 24-bit colour: colour 0x336699
            // with transparency 0x80 becomes 0x80336699.
            SetTransparentColour(context_, c.colour | c.transparency << 24, GetBlendOperator(case_.fill).gravureType);
        }
        const auto count = static_cast<int32_t>(shape.points.size());
        switch (case_.paint) {
        case Paint::FillRectangle: {
            // The rectangle request takes two opposite corners, so this path needs a shape whose
            // points 0 and 2 lie diagonally across from each other.
            const PathPoint corners[2] = {shape.points[0], shape.points[2]};
            return FillRectangle(context_, corners);
        }
        case Paint::FillPath:
            return FillPath(context_, shape.points.data(), shape.types.data(), count, case_.nonZero ? 1 : 0);
        case Paint::Stroke:
            // The width is turned into user units here: 2.0 pixels is 131072.
            return StrokePath(context_, shape.points.data(), shape.types.data(), count, 0,
                              static_cast<int32_t>(StrokeWidth * 65536), 0, 2, nullptr);
        }
        return 0;
    }

private:
    Case case_;
    // Held by reference, so the vector must outlive the painter. Compare declares it before the
    // painters for that reason.
    const std::vector<ShapeColour>& colours_;
    Context* context_;
    BITMAPINFOHEADER header_;
    std::vector<uint32_t> pixels_;
    std::vector<uint32_t> graduation_;  // a GraduationTable of 256 entries
    std::vector<uint32_t> source_;      // the bitmap's texels
    const char* failure_ = nullptr;
};

// The constructor puts everything that is fixed for the case into one cairo_t, and Paint then adds
// only the path and, for blends, the colour. Later settings replace earlier ones, so a pattern set
// as source takes the place of the flat colour.
class CairoPainter {
public:
    CairoPainter(const Case& c, const std::vector<ShapeColour>& colours) : case_(c), colours_(colours) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
        cairo_ = cairo_create(surface_);
        cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cairo_, c.nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(cairo_, Red, Green, Blue, c.opaque ? 1.0 : 0.6);
        cairo_set_line_width(cairo_, StrokeWidth);
        cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cairo_, CAIRO_LINE_JOIN_BEVEL);
        if (c.fill == Fill::Linear || c.fill == Fill::Radial) {
            pattern_ = c.fill == Fill::Linear
                              ? cairo_pattern_create_linear(FrameX, FrameY, LinearEndX, LinearEndY)
                              : cairo_pattern_create_radial(FrameX, FrameY, 0, FrameX, FrameY, FrameLength);
            // The stops repeat StartColour and EndColour as fractions: red, then (0, 0.5, 1), the
            // nearest simple form of (0, 128, 255).
            cairo_pattern_add_color_stop_rgb(pattern_, 0.0, 1.0, 0.0, 0.0);
            cairo_pattern_add_color_stop_rgb(pattern_, 1.0, 0.0, 0.5, 1.0);
            // Padding carries the end colours on beyond the stops. Cairo's default for gradients
            // is already pad, but here the choice is visible beside the other libraries.
            cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
            cairo_set_source(cairo_, pattern_);
        }
        if (c.fill == Fill::Bitmap) {
            const int32_t side = GetSourceSide(c);
            bitmap_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
            auto* texels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bitmap_));
            // Cairo gives the stride in bytes, and dividing by 4 makes it a count of pixels. Rows
            // are copied one at a time because a stride may be longer than the row.
            const int stride = cairo_image_surface_get_stride(bitmap_) / 4;
            const std::vector<uint32_t> source = MakeSource(side);
            for (int y = 0; y < side; ++y) {
                std::copy_n(source.data() + size_t(y) * side, side, texels + size_t(y) * stride);
            }
            // Cairo must be told when pixels were written directly to a surface, otherwise it may
            // go on using what it had cached.
            cairo_surface_mark_dirty(bitmap_);
            pattern_ = cairo_pattern_create_for_surface(bitmap_);
            // Indexed by the value of Sampling, so the order must stay nearest, smoothed,
            // filtered.
            const cairo_filter_t filters[3] = {CAIRO_FILTER_NEAREST, CAIRO_FILTER_BILINEAR, CAIRO_FILTER_GOOD};
            cairo_pattern_set_filter(pattern_, filters[static_cast<int>(c.sampling)]);
            // Indexed by the case's tile number: 0 pad, 1 none, 2 repeat, 3 reflect. RenderBitmap
            // in the AGG painter follows the same numbering.
            const cairo_extend_t extends[4] = {CAIRO_EXTEND_PAD, CAIRO_EXTEND_NONE, CAIRO_EXTEND_REPEAT,
                                               CAIRO_EXTEND_REFLECT};
            cairo_pattern_set_extend(pattern_, extends[c.tile]);
            // The pattern matrix maps user space to pattern space: the frame's inverse.
            const auto& f = GetFrame(c);
            cairo_matrix_t matrix;
            cairo_matrix_init(&matrix, f[0], f[1], f[2], f[3], f[4], f[5]);
            // The frame maps texels to pixels, and the inverse finds the texel for a pixel. With
            // the frame scaled by 1.6, destination x = 180 reads source x = (180 - 100) / 1.6 =
            // 50.
            cairo_matrix_invert(&matrix);
            cairo_pattern_set_matrix(pattern_, &matrix);
            cairo_set_source(cairo_, pattern_);
        }
        // The operator stays set for the life of the context, so Paint only has to change the
        // source colour.
        if (IsBlend(c.fill)) cairo_set_operator(cairo_, GetBlendOperator(c.fill).cairo);
    }
    ~CairoPainter() {
        // Cairo counts references. This gives up only the painter's own hold on the pattern; the
        // context keeps its hold until it is destroyed below.
        if (pattern_ != nullptr) cairo_pattern_destroy(pattern_);
        if (bitmap_ != nullptr) cairo_surface_destroy(bitmap_);
        cairo_surface_flush(surface_);
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
    }
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    void Paint(const Shape& shape, size_t index) {
        if (IsBlend(case_.fill)) {
            const ShapeColour& c = colours_[index];
            cairo_set_source_rgba(cairo_, c.red(), c.green(), c.blue(), c.opacity());
        }
        if (case_.paint == Paint::FillRectangle) {
            const PathPoint& a = shape.points[0];
            const PathPoint& b = shape.points[2];
            // Cairo wants a corner and a size, not two corners, so the differences are taken in
            // fixed point before scaling.
            cairo_rectangle(cairo_, a.x * UserUnit, a.y * UserUnit, (b.x - a.x) * UserUnit, (b.y - a.y) * UserUnit);
            cairo_fill(cairo_);
            return;
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const PathPoint& p = shape.points[i];
            // The closing flag shares the byte with the point type. Without the mask, a last point
            // that also closes the figure would match neither comparison below.
            const uint8_t type = shape.types[i] & ~PT_CLOSEFIGURE;
            if (type == PT_MOVETO) {
                cairo_move_to(cairo_, p.x * UserUnit, p.y * UserUnit);
            } else if (type == PT_BEZIERTO) {
                const PathPoint& q = shape.points[i + 1];
                const PathPoint& r = shape.points[i + 2];
                cairo_curve_to(cairo_, p.x * UserUnit, p.y * UserUnit, q.x * UserUnit, q.y * UserUnit, r.x * UserUnit,
                               r.y * UserUnit);
                // A curve uses three points: two controls and the end. Skipping two here and one
                // in the loop moves to the next segment. Both following points must exist, since
                // they are read without a check.
                i += 2;
            } else {
                cairo_line_to(cairo_, p.x * UserUnit, p.y * UserUnit);
            }
        }
        // Only fills are closed, so a stroked path keeps its open ends. Both cairo_stroke and
        // cairo_fill clear the path, so the next shape starts from an empty one.
        if (case_.paint == Paint::Stroke) {
            cairo_stroke(cairo_);
        } else {
            cairo_close_path(cairo_);
            cairo_fill(cairo_);
        }
    }

private:
    Case case_;
    const std::vector<ShapeColour>& colours_;
    cairo_surface_t* surface_;
    cairo_t* cairo_;
    cairo_pattern_t* pattern_ = nullptr;  // the graduation or the bitmap
    cairo_surface_t* bitmap_ = nullptr;
};

// Holds a full AGG pipeline whose parts point to one another: pixels, buffer, format, base
// renderer, solid renderer. Members are built in the order they are declared, not the order of the
// initialiser list, so the declarations at the end must keep each part after the one it refers to.
class AggPainter {
public:
    using PixelFormat = agg::pixfmt_bgra32_pre;
    using Base = agg::renderer_base<PixelFormat>;
    // AGG's operators other than source-over, chosen at run time.
    using BlendFormat = agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_pre<agg::rgba8, agg::order_bgra>,
                                                      agg::rendering_buffer>;
    using Lut = agg::gradient_lut<agg::color_interpolator<agg::rgba8>, 256>;

    AggPainter(const Case& c, const std::vector<ShapeColour>& colours)
        : case_(c),
          colours_(colours),
          pixels_(size_t{Side} * Side),
          buffer_(reinterpret_cast<agg::int8u*>(pixels_.data()), Side, Side, Side * 4),
          format_(buffer_),
          base_(format_),
          solid_(base_),
          colour_(agg::rgba(Red, Green, Blue, c.opaque ? 1.0 : 0.6)),
          blendFormat_(buffer_),
          blendBase_(blendFormat_),
          interpolator_(toFrame_),
          source_(MakeSource(SourceSide)),
          sourceBuffer_(reinterpret_cast<agg::int8u*>(source_.data()), SourceSide, SourceSide, SourceSide * 4),
          sourceFormat_(sourceBuffer_) {
        // MakeSource leaves the top byte 0, which this format would treat as fully clear. The
        // buffer above refers to the same memory, so changing the texels here is enough.
        for (uint32_t& texel : source_) texel |= 0xff000000u;  // AGG reads the fourth byte as opacity
        rasteriser_.filling_rule(c.nonZero ? agg::fill_non_zero : agg::fill_even_odd);
        solid_.color(colour_);
        // Saturation arrives here as -1 turned into an unsigned value. The painter is still built
        // for that case, but Compare paints nothing with it because AggPaints is false.
        if (IsBlend(c.fill)) blendFormat_.comp_op(static_cast<unsigned>(GetBlendOperator(c.fill).agg));
        lut_.remove_all();
        lut_.add_color(0.0, agg::rgba8(255, 0, 0));
        lut_.add_color(1.0, agg::rgba8(0, 128, 255));
        // Fills the 256 entries from the two stops, so it has to follow the add_color calls.
        lut_.build_lut();
        // From the destination into the graduation's own frame: x along the linear axis, or from the centre.
        if (c.fill == Fill::Bitmap) {
            const auto& f = GetFrame(c);
            // Texel to destination for now, in the frame's own order of numbers; the inversion at
            // the end turns it round.
            toFrame_ = agg::trans_affine(f[0], f[1], f[2], f[3], f[4], f[5]);
        } else {
            if (c.fill == Fill::Linear) {
                // In AGG *= adds a step that is applied afterwards, so the frame is turned first
                // and moved to its origin second. Swapping the two would swing the origin round
                // (0, 0). A radial graduation looks the same from each direction and needs no
                // turn.
                toFrame_ *= agg::trans_affine_rotation(std::atan2(LinearEndY - FrameY, LinearEndX - FrameX));
            }
            toFrame_ *= agg::trans_affine_translation(FrameX, FrameY);
        }
        // Spans ask where a destination pixel lies in the frame, so the inverse is needed. For the
        // linear graduation (160, 200) becomes x = 78.79, y = 0. The interpolator keeps a pointer
        // to this matrix, so it sees the final value although it was built earlier.
        toFrame_.invert();
    }

    void Paint(const Shape& shape, size_t index) {
        if (case_.paint == Paint::FillRectangle) {
            // AGG's own call for a whole-pixel box: the last row and column are inclusive.
            const PathPoint& a = shape.points[0];
            const PathPoint& b = shape.points[2];
            // A box from 10 to 18 passes 10 and 17 and so covers eight columns. The shift drops
            // fractions, which is why only aligned shapes come this way. The rasteriser is not
            // used at all.
            base_.blend_bar(a.x >> 16, a.y >> 16, (b.x >> 16) - 1, (b.y >> 16) - 1, colour_, agg::cover_full);
            return;
        }
        agg::path_storage path;
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const PathPoint& p = shape.points[i];
            const uint8_t type = shape.types[i] & ~PT_CLOSEFIGURE;
            if (type == PT_MOVETO) {
                path.move_to(p.x * UserUnit, p.y * UserUnit);
            } else if (type == PT_BEZIERTO) {
                const PathPoint& q = shape.points[i + 1];
                const PathPoint& r = shape.points[i + 2];
                path.curve4(p.x * UserUnit, p.y * UserUnit, q.x * UserUnit, q.y * UserUnit, r.x * UserUnit,
                            r.y * UserUnit);
                i += 2;
            } else {
                path.line_to(p.x * UserUnit, p.y * UserUnit);
            }
        }
        // The rasteriser is reused for each shape, so the cells of the previous one must be
        // cleared before a new path is added.
        rasteriser_.reset();
        // The converter refers to the path and flattens curves only when vertices are pulled. That
        // is why closing the polygon further down, before add_path, still takes effect.
        agg::conv_curve<agg::path_storage> curves(path);
        if (case_.paint == Paint::Stroke) {
            agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curves);
            stroke.width(StrokeWidth);
            stroke.line_cap(agg::butt_cap);
            stroke.line_join(agg::bevel_join);
            rasteriser_.add_path(stroke);
        } else {
            path.close_polygon();
            rasteriser_.add_path(curves);
        }
        switch (case_.fill) {
        case Fill::Flat:
            agg::render_scanlines(rasteriser_, scanline_, solid_);
            break;
        case Fill::Linear:
            RenderGraduation(linear_);
            break;
        case Fill::Radial:
            RenderGraduation(radial_);
            break;
        case Fill::Bitmap:
            RenderBitmap();
            break;
        // The blend fills come here. The case's operator is already set in blendFormat_, so only
        // the shape's own colour is needed, with the transparency turned into opacity: 55 becomes
        // 200.
        default: {
            const ShapeColour& c = colours_[index];
            agg::render_scanlines_aa_solid(
                rasteriser_, scanline_, blendBase_,
                agg::rgba8(c.colour & 255, c.colour >> 8 & 255, c.colour >> 16, 255 - c.transparency));
        }
        }
    }

private:
    template <class GraduationShape>
    void RenderGraduation(GraduationShape& shape) {
        // The distance in the frame from 0 to FrameLength is spread over the 256 table entries, so
        // a point halfway along takes entry 128 or close to it. Distances outside are held at the
        // first or last entry, which gives the padding.
        agg::span_gradient<agg::rgba8, agg::span_interpolator_linear<>, GraduationShape, Lut> span(
            interpolator_, shape, lut_, 0, FrameLength);
        agg::render_scanlines_aa(rasteriser_, scanline_, base_, allocator_, span);
    }

    // The tile style is part of the accessor's type in AGG. The overload without arguments picks
    // the type at run time and passes it here, where the sampling picks the span generator.
    template <class Accessor>
    void RenderBitmap(Accessor accessor) {
        using Interpolator = agg::span_interpolator_linear<>;
        if (case_.sampling == Sampling::Smoothed) {
            agg::span_image_filter_rgba_bilinear<Accessor, Interpolator> span(accessor, interpolator_);
            agg::render_scanlines_aa(rasteriser_, scanline_, base_, allocator_, span);
        } else {
            agg::span_image_filter_rgba_nn<Accessor, Interpolator> span(accessor, interpolator_);
            agg::render_scanlines_aa(rasteriser_, scanline_, base_, allocator_, span);
        }
    }
    void RenderBitmap() {
        switch (case_.tile) {
        case 0: return RenderBitmap(agg::image_accessor_clone<SourceFormat>(sourceFormat_));
        // Outside the source this accessor returns a fully clear texel, so nothing is painted
        // there, as with Cairo's extend none.
        case 1: return RenderBitmap(agg::image_accessor_clip<SourceFormat>(sourceFormat_, agg::rgba8(0, 0, 0, 0)));
        case 2:
            return RenderBitmap(
                agg::image_accessor_wrap<SourceFormat, agg::wrap_mode_repeat, agg::wrap_mode_repeat>(sourceFormat_));
        default:
            return RenderBitmap(
                agg::image_accessor_wrap<SourceFormat, agg::wrap_mode_reflect, agg::wrap_mode_reflect>(sourceFormat_));
        }
    }

    using SourceFormat = agg::pixfmt_bgra32;
    Case case_;
    const std::vector<ShapeColour>& colours_;
    std::vector<uint32_t> pixels_;
    agg::rendering_buffer buffer_;
    PixelFormat format_;
    Base base_;
    agg::renderer_scanline_aa_solid<Base> solid_;
    agg::rgba8 colour_;
    agg::rasterizer_scanline_aa<> rasteriser_;
    agg::scanline_p8 scanline_;
    BlendFormat blendFormat_;
    agg::renderer_base<BlendFormat> blendBase_;
    // Has to stay before interpolator_, which is constructed from it.
    agg::trans_affine toFrame_;
    agg::span_interpolator_linear<> interpolator_;
    agg::span_allocator<agg::rgba8> allocator_;
    Lut lut_;
    agg::gradient_x linear_;
    agg::gradient_radial radial_;
    std::vector<uint32_t> source_;
    agg::rendering_buffer sourceBuffer_;
    SourceFormat sourceFormat_;
};

// Paints the whole list once and returns the elapsed nanoseconds. The index goes along so that a
// blended shape finds its own colour, which means that shapes must not outnumber the colours.
template <class Painter>
double PaintAll(Painter& painter, const std::vector<Shape>& shapes) {
    // The requests' results are not looked at here: Compare has tried the case first.
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < shapes.size(); ++i) painter.Paint(shapes[i], i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Runs one case at one size. Each iteration paints the full list with each library in turn, and
// the sums are turned into time per shape at the end. Destinations are not cleared between
// iterations, so later passes paint over earlier ones.
void Compare(benchmark::State& state, Case c) {
    const auto shapes = MakeCaseShapes(c, static_cast<double>(state.range(0)));
    // Declared before the painters, which keep references to it, so it is destroyed after them.
    const std::vector<ShapeColour> colours = MakeShapeColours();
    GravurePainter gravurePainter(c, colours);
    if (const char* failure = gravurePainter.Try(shapes[0])) {
        state.SkipWithError(failure);
        for (auto _ : state) {}  // a skipped case does not run its loop
        return;
    }
    CairoPainter cairoPainter(c, colours);
    AggPainter aggPainter(c, colours);
    double gravure = 0, cairo = 0, agg = 0;
    for (auto _ : state) {
        const double g = PaintAll(gravurePainter, shapes);
        const double k = PaintAll(cairoPainter, shapes);
        const double a = AggPaints(c) ? PaintAll(aggPainter, shapes) : 0;
        gravure += g, cairo += k, agg += a;
        // Reports the three passes together in seconds. The benchmark's own time is thus the sum
        // for all libraries, and the counters hold the separate figures. This needs UseManualTime,
        // which both size functions set.
        state.SetIterationTime((g + k + a) * 1e-9);
    }
    // With 5 iterations this is 10000 shapes, so a total of 10,000,000 ns would show as 1000 ns
    // per shape.
    const double shapesPainted = double(state.iterations()) * ShapeCount;
    state.counters["Gravure_ns"] = gravure / shapesPainted;
    state.counters["Cairo_ns"] = cairo / shapesPainted;
    state.counters["AGG_ns"] = agg / shapesPainted;
    state.counters["G/Cairo"] = cairo > 0 ? gravure / cairo : 0;
    // AGG's total stays 0 for a case it sits out, and the test avoids dividing by it. A ratio
    // below 1 means that Gravure took less time than the peer.
    state.counters["G/AGG"] = agg > 0 ? gravure / agg : 0;
}

void Sizes(benchmark::internal::Benchmark* bench) {
    // Manual time makes the library use the seconds passed to SetIterationTime, both for the
    // report and to decide when the half second minimum is reached.
    bench->ArgName("size")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    for (int size : {8, 32, 128, 256}) bench->Arg(size);
}
// The bitmap cases, many, at a small and a large size only.
void BitmapSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("size")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    for (int size : {32, 256}) bench->Arg(size);
}

// The three flags are opaque, aligned and nonZero. FillRectangle goes with aligned = true, because
// AGG's bar call takes whole pixels only.
BENCHMARK_CAPTURE(Compare, AlignedRectangle, Case{ShapeKind::Rectangle, Paint::FillRectangle, false, true, false})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, FractionalRectangle, Case{ShapeKind::Rectangle, Paint::FillPath, false, false, false})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, FractionalRectangleOpaque, Case{ShapeKind::Rectangle, Paint::FillPath, true, false, false})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, RotatedRectangle, Case{ShapeKind::RotatedRectangle, Paint::FillPath, false, false, false})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, Triangle, Case{ShapeKind::Triangle, Paint::FillPath, false, false, false})->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, Polygon10NonZero, Case{ShapeKind::Polygon10, Paint::FillPath, false, false, true})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, Polygon10NonZeroOpaque, Case{ShapeKind::Polygon10, Paint::FillPath, true, false, true})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, Polygon40NonZero, Case{ShapeKind::Polygon40, Paint::FillPath, false, false, true})
    ->Apply(Sizes);
BENCHMARK_CAPTURE(Compare, RoundedRectangle, Case{ShapeKind::RoundedRectangle, Paint::FillPath, false, false, false})
    ->Apply(Sizes);
// The polygon's points serve as an open polyline, since MakeCaseShapes removes the closing flag
// for strokes.
BENCHMARK_CAPTURE(Compare, Polyline10Stroked, Case{ShapeKind::Polygon10, Paint::Stroke, false, false, false})
    ->Apply(Sizes);

// The first flag is opaque = true, so no constant transparency is mixed into the graduation.
#define GRAVURE_PEER_GRADUATION(name, kind, fill) \
    BENCHMARK_CAPTURE(Compare, name, Case{kind, Paint::FillPath, true, false, false, fill})->Apply(Sizes)
GRAVURE_PEER_GRADUATION(LinearRectangle, ShapeKind::Rectangle, Fill::Linear);
GRAVURE_PEER_GRADUATION(LinearPolygon10, ShapeKind::Polygon10, Fill::Linear);
GRAVURE_PEER_GRADUATION(RadialRectangle, ShapeKind::Rectangle, Fill::Radial);
GRAVURE_PEER_GRADUATION(RadialPolygon10, ShapeKind::Polygon10, Fill::Radial);

#define GRAVURE_PEER_BITMAP(name, kind, tile, frame)                                                              \
    BENCHMARK_CAPTURE(Compare, name, Case{kind, Paint::FillPath, true, false, false, Fill::Bitmap, tile, frame}) \
        ->Apply(BitmapSizes)
// The suffixes are pasted on to form each benchmark's name, such as BitmapRectanglePadIdentity.
// The last line has no semicolon because the place of use supplies it.
#define GRAVURE_PEER_BITMAP_FRAMES(name, kind, tile)         \
    GRAVURE_PEER_BITMAP(name##Identity, kind, tile, 0);     \
    GRAVURE_PEER_BITMAP(name##Scaled, kind, tile, 1);       \
    GRAVURE_PEER_BITMAP(name##Rotated, kind, tile, 2)
#define GRAVURE_PEER_BITMAP_TILES(name, kind)                \
    GRAVURE_PEER_BITMAP_FRAMES(name##Pad, kind, 0);         \
    GRAVURE_PEER_BITMAP_FRAMES(name##None, kind, 1);        \
    GRAVURE_PEER_BITMAP_FRAMES(name##Repeat, kind, 2);      \
    GRAVURE_PEER_BITMAP_FRAMES(name##Reflect, kind, 3)
// Four tile styles in three frames make 12 cases for each kind of shape, each run at two sizes.
GRAVURE_PEER_BITMAP_TILES(BitmapRectangle, ShapeKind::Rectangle);
GRAVURE_PEER_BITMAP_TILES(BitmapPolygon10, ShapeKind::Polygon10);

// Smoothed: the scaled and the rotated frame.
#define GRAVURE_PEER_SMOOTHED(name, kind, tile, frame)                                                    \
    BENCHMARK_CAPTURE(Compare, name,                                                                     \
                      Case{kind, Paint::FillPath, true, false, false, Fill::Bitmap, tile, frame, Sampling::Smoothed}) \
        ->Apply(BitmapSizes)
// Identity is left out, so there are two frames for each of four tile styles, eight cases for each
// kind of shape.
#define GRAVURE_PEER_SMOOTHED_TILES(name, kind)                 \
    GRAVURE_PEER_SMOOTHED(name##PadScaled, kind, 0, 1);         \
    GRAVURE_PEER_SMOOTHED(name##PadRotated, kind, 0, 2);        \
    GRAVURE_PEER_SMOOTHED(name##NoneScaled, kind, 1, 1);        \
    GRAVURE_PEER_SMOOTHED(name##NoneRotated, kind, 1, 2);       \
    GRAVURE_PEER_SMOOTHED(name##RepeatScaled, kind, 2, 1);      \
    GRAVURE_PEER_SMOOTHED(name##RepeatRotated, kind, 2, 2);     \
    GRAVURE_PEER_SMOOTHED(name##ReflectScaled, kind, 3, 1);     \
    GRAVURE_PEER_SMOOTHED(name##ReflectRotated, kind, 3, 2)
GRAVURE_PEER_SMOOTHED_TILES(SmoothedRectangle, ShapeKind::Rectangle);
GRAVURE_PEER_SMOOTHED_TILES(SmoothedPolygon10, ShapeKind::Polygon10);

// Filtered: the 1024 x 1024 source in each frame of FilteredFrames and each tile style, on rectangles.
#define GRAVURE_PEER_FILTERED(name, tile, frame)                                                            \
    BENCHMARK_CAPTURE(Compare, name,                                                                        \
                      Case{ShapeKind::Rectangle, Paint::FillPath, true, false, false, Fill::Bitmap, tile, frame, \
                           Sampling::Filtered})                                                             \
        ->Apply(BitmapSizes)
// The last argument indexes FilteredFrames, so these four lines must follow the order of that
// array.
#define GRAVURE_PEER_FILTERED_FRAMES(name, tile)            \
    GRAVURE_PEER_FILTERED(name##Onto256, tile, 0);          \
    GRAVURE_PEER_FILTERED(name##Quarter, tile, 1);          \
    GRAVURE_PEER_FILTERED(name##Sixteenth, tile, 2);        \
    GRAVURE_PEER_FILTERED(name##Magnified, tile, 3)
GRAVURE_PEER_FILTERED_FRAMES(FilteredRectanglePad, 0);
GRAVURE_PEER_FILTERED_FRAMES(FilteredRectangleNone, 1);
GRAVURE_PEER_FILTERED_FRAMES(FilteredRectangleRepeat, 2);
GRAVURE_PEER_FILTERED_FRAMES(FilteredRectangleReflect, 3);

// Opaque is false here, but the colour it selects is replaced for each shape in Paint, so the
// constant opacity of 0.6 plays no part in the blend cases.
#define GRAVURE_PEER_BLEND(name, kind, fill) \
    BENCHMARK_CAPTURE(Compare, name, Case{kind, Paint::FillPath, false, false, false, fill})->Apply(Sizes)
#define GRAVURE_PEER_BLEND_SHAPES(name, fill)                                         \
    GRAVURE_PEER_BLEND(name##Rectangle, ShapeKind::Rectangle, fill);                 \
    GRAVURE_PEER_BLEND(name##RotatedRectangle, ShapeKind::RotatedRectangle, fill);   \
    GRAVURE_PEER_BLEND(name##Triangle, ShapeKind::Triangle, fill);                   \
    GRAVURE_PEER_BLEND(name##Polygon10, ShapeKind::Polygon10, fill);                 \
    GRAVURE_PEER_BLEND(name##Polygon40, ShapeKind::Polygon40, fill);                 \
    GRAVURE_PEER_BLEND(name##RoundedRectangle, ShapeKind::RoundedRectangle, fill)
// Each operator is run on six kinds of shape at four sizes, 24 runs in all.
GRAVURE_PEER_BLEND_SHAPES(Multiply, Fill::Multiply);
GRAVURE_PEER_BLEND_SHAPES(Screen, Fill::Screen);
GRAVURE_PEER_BLEND_SHAPES(Overlay, Fill::Overlay);
GRAVURE_PEER_BLEND_SHAPES(SoftLight, Fill::SoftLight);
// AGG has no such operator, so its time and the G/AGG ratio read 0 in these rows.
GRAVURE_PEER_BLEND_SHAPES(Saturation, Fill::Saturation);

}  // namespace
