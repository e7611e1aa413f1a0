// The fill benchmarks' shapes painted by Cairo on the same 512 x 512 32-bit destination, for comparison: flat
// fills, and the multiply, screen and overlay blends of the blend benchmarks with the same colours. Built only
// when Cairo's development files are installed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <random>
#include <vector>

#include "support/shapes.h"

namespace {

using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

// Turns 16.16 fixed-point paths into Cairo paths and times filling them. Every benchmark here
// hands its shapes to PaintShapes, which prepares one surface and context, runs the caller's setUp
// once, then for each iteration runs beforeShape, rebuilds the path with AddShape and fills it.
// AddShape scales by 1/65536, so 98304 becomes 1.5 pixels, and masks off PT_CLOSEFIGURE so that a
// closing line still counts as a line. A Bezier entry takes its own point and the next two, so
// curve points must come in threes. The single close at the end suits shapes of one figure.
void AddShape(cairo_t* cairo, const gravure::bench::Shape& shape) {
    const double scale = 1.0 / 65536.0;
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const PathPoint& p = shape.points[i];
        const uint8_t type = shape.types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            cairo_move_to(cairo, p.x * scale, p.y * scale);
        } else if (type == PT_BEZIERTO) {
            const PathPoint& q = shape.points[i + 1];
            const PathPoint& r = shape.points[i + 2];
            cairo_curve_to(cairo, p.x * scale, p.y * scale, q.x * scale, q.y * scale, r.x * scale, r.y * scale);
            i += 2;
        } else {
            cairo_line_to(cairo, p.x * scale, p.y * scale);
        }
    }
    cairo_close_path(cairo);
}

// Paints the shapes in turn on a fresh 512 x 512 surface, `setUp` once and `beforeShape(cairo, i)` before
// shape i, and reports shapes per second.
template <class SetUp, class BeforeShape>
void PaintShapes(benchmark::State& state, const std::vector<gravure::bench::Shape>& shapes, bool antialiased,
                 cairo_fill_rule_t rule, SetUp setUp, BeforeShape beforeShape) {
    // RGB24 stores 32 bits per pixel but ignores the top byte, so the destination is opaque and
    // translucent sources blend with colour alone. A new image surface starts black.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 512, 512);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_antialias(cairo, antialiased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cairo, rule);
    // Runs after the antialias mode and fill rule are set, and its source or operator stays in
    // force for the whole loop, because cairo_fill leaves the graphics state alone.
    setUp(cairo);
    size_t next = 0;
    for (auto _ : state) {
        // Inside the timed loop, so the cost of changing colour per shape is part of the result.
        beforeShape(cairo, next);
        AddShape(cairo, shapes[next]);
        // Filling also clears the current path. With cairo_fill_preserve the shapes would pile up
        // and each iteration would cost more than the last.
        cairo_fill(cairo);
        // Wraps round to the first shape, so any number of iterations works, but the list must not
        // be empty.
        next = (next + 1) % shapes.size();
    }
    cairo_surface_flush(surface);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Reads its arguments by position, in the order that Sizes passes them: size, fill rule,
// anti-aliasing, translucency.
void CairoFill(benchmark::State& state, ShapeKind kind) {
    const double size = static_cast<double>(state.range(0));
    const bool nonZero = state.range(1) != 0;
    const bool antialiased = state.range(2) != 0;
    const bool translucent = state.range(3) != 0;
    // The source is 0x336699 with red in the low byte, the flat fill benchmark's colour: 0x99 is
    // 153, and 153 / 255 = 0.6. It is set once, so the per-shape hook is empty.
    PaintShapes(
        state, MakeShapes(kind, size, 256), antialiased, nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD,
        [&](cairo_t* cairo) { cairo_set_source_rgba(cairo, 0.6, 0.4, 0.2, translucent ? 0.6 : 1.0); },
        [](cairo_t*, size_t) {});
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "nonzero", "aa", "alpha"});
    // Sixteen runs per shape kind. The rule argument is held at 0, so the runs registered here use
    // even-odd.
    for (int translucent : {0, 1})
        for (int antialiased : {0, 1})
            for (int size : {8, 32, 128, 256}) bench->Args({size, 0, antialiased, translucent});
}

// The graduation benchmark's linear and radial graduations (its frame's axes are perpendicular and of one
// length, 78.8 pixels): two colour stops, padded beyond them, opaque.
void CairoGradient(benchmark::State& state, ShapeKind kind, bool radial) {
    const double size = static_cast<double>(state.range(0));
    const bool antialiased = state.range(1) != 0;
    // Both kinds span the same distance: the linear axis runs by (32, 72), whose length is the
    // square root of 6208, about 78.79, which is the radius of the outer circle.
    cairo_pattern_t* pattern = radial ? cairo_pattern_create_radial(128, 128, 0, 128, 128, 78.79)
                                      : cairo_pattern_create_linear(128, 128, 160, 200);
    cairo_pattern_add_color_stop_rgb(pattern, 0.0, 1.0, 0.0, 0.0);
    cairo_pattern_add_color_stop_rgb(pattern, 1.0, 0.0, 0.5, 1.0);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    PaintShapes(
        state, MakeShapes(kind, size, 256), antialiased, CAIRO_FILL_RULE_EVEN_ODD,
        [pattern](cairo_t* cairo) { cairo_set_source(cairo, pattern); }, [](cairo_t*, size_t) {});
    // Drops the creator's reference. The context took its own in cairo_set_source and gave it up
    // when PaintShapes destroyed it, so the pattern is freed here and not before the last fill.
    cairo_pattern_destroy(pattern);
}

void GradientSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "aa"});
    for (int antialiased : {0, 1})
        for (int size : {8, 32, 128, 256}) bench->Args({size, antialiased});
}

BENCHMARK_CAPTURE(CairoGradient, LinearRectangle, ShapeKind::Rectangle, false)->Apply(GradientSizes);
BENCHMARK_CAPTURE(CairoGradient, LinearPolygon10, ShapeKind::Polygon10, false)->Apply(GradientSizes);
BENCHMARK_CAPTURE(CairoGradient, RadialRectangle, ShapeKind::Rectangle, true)->Apply(GradientSizes);
BENCHMARK_CAPTURE(CairoGradient, RadialPolygon10, ShapeKind::Polygon10, true)->Apply(GradientSizes);

// Each shape with its own colour and transparency, drawn as the blend benchmarks draw theirs.
void CairoBlend(benchmark::State& state, ShapeKind kind, cairo_operator_t op) {
    const double size = static_cast<double>(state.range(0));
    const bool antialiased = state.range(1) != 0;
    const auto shapes = MakeShapes(kind, size, 256);
    std::mt19937 random(17);
    struct Rgba {
        double red, green, blue, alpha;
    };
    std::vector<Rgba> colours;
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Two draws per shape, colour first; swapping them would change every colour. Transparency
        // runs from 1 to 254 and is the reverse of Cairo's alpha: 1 gives 254 / 255 and 254 gives
        // 1 / 255, so no shape is fully opaque or fully invisible.
        const uint32_t colour = random() & 0xffffff, transparency = 1 + random() % 254;
        colours.push_back({(colour & 255) / 255.0, (colour >> 8 & 255) / 255.0, (colour >> 16) / 255.0,
                           (255 - transparency) / 255.0});
    }
    PaintShapes(
        state, shapes, antialiased, CAIRO_FILL_RULE_EVEN_ODD, [op](cairo_t* cairo) { cairo_set_operator(cairo, op); },
        [&](cairo_t* cairo, size_t i) {
            const Rgba& c = colours[i];
            cairo_set_source_rgba(cairo, c.red, c.green, c.blue, c.alpha);
        });
}

void BlendSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "antialias"});
    for (int antialias : {0, 1})
        for (int size : {8, 32, 128, 256}) bench->Args({size, antialias});
}

// The name is pasted before the shape kind, giving entries such as CairoBlend/MultiplyRectangle
// that line up with those of BlendFill. The last line has no semicolon because each use supplies
// it.
#define GRAVURE_CAIRO_BLEND_SHAPES(name, op)                                                                 \
    BENCHMARK_CAPTURE(CairoBlend, name##Rectangle, ShapeKind::Rectangle, op)->Apply(BlendSizes);               \
    BENCHMARK_CAPTURE(CairoBlend, name##RotatedRectangle, ShapeKind::RotatedRectangle, op)->Apply(BlendSizes); \
    BENCHMARK_CAPTURE(CairoBlend, name##Triangle, ShapeKind::Triangle, op)->Apply(BlendSizes);                 \
    BENCHMARK_CAPTURE(CairoBlend, name##Polygon10, ShapeKind::Polygon10, op)->Apply(BlendSizes);               \
    BENCHMARK_CAPTURE(CairoBlend, name##Polygon40, ShapeKind::Polygon40, op)->Apply(BlendSizes);               \
    BENCHMARK_CAPTURE(CairoBlend, name##RoundedRectangle, ShapeKind::RoundedRectangle, op)->Apply(BlendSizes)

GRAVURE_CAIRO_BLEND_SHAPES(Multiply, CAIRO_OPERATOR_MULTIPLY);
GRAVURE_CAIRO_BLEND_SHAPES(Screen, CAIRO_OPERATOR_SCREEN);
GRAVURE_CAIRO_BLEND_SHAPES(Overlay, CAIRO_OPERATOR_OVERLAY);
GRAVURE_CAIRO_BLEND_SHAPES(SoftLight, CAIRO_OPERATOR_SOFT_LIGHT);
GRAVURE_CAIRO_BLEND_SHAPES(Saturation, CAIRO_OPERATOR_HSL_SATURATION);

BENCHMARK_CAPTURE(CairoFill, Rectangle, ShapeKind::Rectangle)->Apply(Sizes);
BENCHMARK_CAPTURE(CairoFill, Polygon10, ShapeKind::Polygon10)->Apply(Sizes);
BENCHMARK_CAPTURE(CairoFill, RoundedRectangle, ShapeKind::RoundedRectangle)->Apply(Sizes);

}  // namespace
