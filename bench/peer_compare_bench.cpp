// The same shapes painted by Gravure, Cairo and AGG, side by side in one process, on 512 x 512 destinations
// of 32 bits with a transparency channel: anti-aliased, source-over at opacity 0.6 unless "opaque". Each case
// paints its 2000 shapes in the three libraries in turn, so the machine's noise falls on all three alike.
// One table: nanoseconds per shape in each library, and Gravure's time over each peer's.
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

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/shapes.h"

namespace {

using gravure::bench::MakeShapes;
using gravure::bench::Shape;
using gravure::bench::ShapeKind;

constexpr int32_t Side = 512;
constexpr int ShapeCount = 2000;
constexpr double UserUnit = 1.0 / 65536.0;
constexpr double StrokeWidth = 2.0;  // pixels
constexpr uint32_t Colour = 0x00336699;  // 0x00BBGGRR
constexpr double Red = 0x99 / 255.0, Green = 0x66 / 255.0, Blue = 0x33 / 255.0;

enum class Paint { FillRectangle, FillPath, Stroke };

struct Case {
    ShapeKind kind;
    Paint paint;
    bool opaque;
    bool aligned;  // corners on whole pixels
    bool nonZero;
};

std::vector<Shape> MakeCaseShapes(const Case& c, double size) {
    auto shapes = MakeShapes(c.kind, size, ShapeCount);
    for (Shape& shape : shapes) {
        if (c.aligned) {
            for (PathPoint& p : shape.points) p = {(p.x + 32768) & ~0xffff, (p.y + 32768) & ~0xffff};
        }
        if (c.paint == Paint::Stroke) shape.types.back() &= ~PT_CLOSEFIGURE;
    }
    return shapes;
}

class GravurePainter {
public:
    explicit GravurePainter(const Case& c) : case_(c), pixels_(size_t{Side} * Side) {
        context_ = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) & ~uint64_t{15}));
        InitContext(context_, nullptr);
        SetMemoryHandlers(context_, [](uint64_t size) { return std::malloc(size); }, [](void* b) { std::free(b); });
        header_ = {sizeof(BITMAPINFOHEADER), Side, Side, 1, 32, CompressionTransparency, 0, 0, 0, 0, 0};
        SetDestinationBitmap(context_, &header_, pixels_.data(), 0);
        SetAntialiasing(context_, 1);
        if (c.opaque) {
            SetColour(context_, Colour);
        } else {
            SetTransparentColour(context_, Colour, TransparencyTypeMixUniform | 102u << 8);  // 102 of 255 through
        }
    }
    ~GravurePainter() {
        ClearMemoryHandlers(context_);
        std::free(context_);
    }
    GravurePainter(const GravurePainter&) = delete;
    GravurePainter& operator=(const GravurePainter&) = delete;

    void Paint(const Shape& shape) {
        const auto count = static_cast<int32_t>(shape.points.size());
        switch (case_.paint) {
        case Paint::FillRectangle: {
            const PathPoint corners[2] = {shape.points[0], shape.points[2]};
            FillRectangle(context_, corners);
            break;
        }
        case Paint::FillPath:
            FillPath(context_, shape.points.data(), shape.types.data(), count, case_.nonZero ? 1 : 0);
            break;
        case Paint::Stroke:
            StrokePath(context_, shape.points.data(), shape.types.data(), count, 0,
                       static_cast<int32_t>(StrokeWidth * 65536), 0, 2, nullptr);
            break;
        }
    }

private:
    Case case_;
    Context* context_;
    BITMAPINFOHEADER header_;
    std::vector<uint32_t> pixels_;
};

class CairoPainter {
public:
    explicit CairoPainter(const Case& c) : case_(c) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
        cairo_ = cairo_create(surface_);
        cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cairo_, c.nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(cairo_, Red, Green, Blue, c.opaque ? 1.0 : 0.6);
        cairo_set_line_width(cairo_, StrokeWidth);
        cairo_set_line_cap(cairo_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cairo_, CAIRO_LINE_JOIN_BEVEL);
    }
    ~CairoPainter() {
        cairo_surface_flush(surface_);
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
    }
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    void Paint(const Shape& shape) {
        if (case_.paint == Paint::FillRectangle) {
            const PathPoint& a = shape.points[0];
            const PathPoint& b = shape.points[2];
            cairo_rectangle(cairo_, a.x * UserUnit, a.y * UserUnit, (b.x - a.x) * UserUnit, (b.y - a.y) * UserUnit);
            cairo_fill(cairo_);
            return;
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const PathPoint& p = shape.points[i];
            const uint8_t type = shape.types[i] & ~PT_CLOSEFIGURE;
            if (type == PT_MOVETO) {
                cairo_move_to(cairo_, p.x * UserUnit, p.y * UserUnit);
            } else if (type == PT_BEZIERTO) {
                const PathPoint& q = shape.points[i + 1];
                const PathPoint& r = shape.points[i + 2];
                cairo_curve_to(cairo_, p.x * UserUnit, p.y * UserUnit, q.x * UserUnit, q.y * UserUnit, r.x * UserUnit,
                               r.y * UserUnit);
                i += 2;
            } else {
                cairo_line_to(cairo_, p.x * UserUnit, p.y * UserUnit);
            }
        }
        if (case_.paint == Paint::Stroke) {
            cairo_stroke(cairo_);
        } else {
            cairo_close_path(cairo_);
            cairo_fill(cairo_);
        }
    }

private:
    Case case_;
    cairo_surface_t* surface_;
    cairo_t* cairo_;
};

class AggPainter {
public:
    using PixelFormat = agg::pixfmt_bgra32_pre;
    using Base = agg::renderer_base<PixelFormat>;

    explicit AggPainter(const Case& c)
        : case_(c),
          pixels_(size_t{Side} * Side),
          buffer_(reinterpret_cast<agg::int8u*>(pixels_.data()), Side, Side, Side * 4),
          format_(buffer_),
          base_(format_),
          solid_(base_),
          colour_(agg::rgba(Red, Green, Blue, c.opaque ? 1.0 : 0.6)) {
        rasteriser_.filling_rule(c.nonZero ? agg::fill_non_zero : agg::fill_even_odd);
        solid_.color(colour_);
    }

    void Paint(const Shape& shape) {
        if (case_.paint == Paint::FillRectangle) {
            // AGG's own call for a whole-pixel box: the last row and column are inclusive.
            const PathPoint& a = shape.points[0];
            const PathPoint& b = shape.points[2];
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
        rasteriser_.reset();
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
        agg::render_scanlines(rasteriser_, scanline_, solid_);
    }

private:
    Case case_;
    std::vector<uint32_t> pixels_;
    agg::rendering_buffer buffer_;
    PixelFormat format_;
    Base base_;
    agg::renderer_scanline_aa_solid<Base> solid_;
    agg::rgba8 colour_;
    agg::rasterizer_scanline_aa<> rasteriser_;
    agg::scanline_p8 scanline_;
};

template <class Painter>
double PaintAll(Painter& painter, const std::vector<Shape>& shapes) {
    const auto start = std::chrono::steady_clock::now();
    for (const Shape& shape : shapes) painter.Paint(shape);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, Case c) {
    const auto shapes = MakeCaseShapes(c, static_cast<double>(state.range(0)));
    GravurePainter gravurePainter(c);
    CairoPainter cairoPainter(c);
    AggPainter aggPainter(c);
    double gravure = 0, cairo = 0, agg = 0;
    for (auto _ : state) {
        const double g = PaintAll(gravurePainter, shapes);
        const double k = PaintAll(cairoPainter, shapes);
        const double a = PaintAll(aggPainter, shapes);
        gravure += g, cairo += k, agg += a;
        state.SetIterationTime((g + k + a) * 1e-9);
    }
    const double shapesPainted = double(state.iterations()) * ShapeCount;
    state.counters["Gravure_ns"] = gravure / shapesPainted;
    state.counters["Cairo_ns"] = cairo / shapesPainted;
    state.counters["AGG_ns"] = agg / shapesPainted;
    state.counters["G/Cairo"] = cairo > 0 ? gravure / cairo : 0;
    state.counters["G/AGG"] = agg > 0 ? gravure / agg : 0;
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("size")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
    for (int size : {8, 32, 128, 256}) bench->Arg(size);
}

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
BENCHMARK_CAPTURE(Compare, Polyline10Stroked, Case{ShapeKind::Polygon10, Paint::Stroke, false, false, false})
    ->Apply(Sizes);

}  // namespace
