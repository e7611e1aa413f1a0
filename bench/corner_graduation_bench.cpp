// Three-colour, four-colour, two-circle and mapped graduations, and mapped bitmap fills, on the fill benchmark's
// shapes, aliased and anti-aliased, on a 512 x 512 32-bit destination.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/bench_support.h"
#include "support/shapes.h"

namespace {

using gravure::bench::BenchContext;
using gravure::bench::FillShapes;
using gravure::bench::MakeShapes;
using gravure::bench::ShapeKind;

// Sets up one complex fill per run and times it over random shapes. CornerGraduation counts the
// painted pixels while the context still has its flat colour, prepares a colour table and a small
// bitmap, lets the switch install the fill that was asked for, and hands everything to FillShapes.
// The table and the bitmap are locals of that function, so they outlive the timed loop. The
// frame's two axes, (172, 32) and (-32, 172) pixels, are perpendicular and equally long.
constexpr int32_t Unit = 65536;  // user units per pixel

// The Lattice and Mirrored variants differ from their plain forms only in passing 2 instead of 0
// as the mode. The Mapped ones first install an ordinary fill and then bend it.
enum class Corners { Three, ThreeLattice, Four, FourMirrored, TwoCircle, MappedFourColour, MappedRadial, MappedBitmap, MappedSmoothedBitmap };

void CornerGraduation(benchmark::State& state, ShapeKind kind, Corners corners) {
    const double size = static_cast<double>(state.range(0));
    const bool antialiased = state.range(1) != 0;
    BenchContext context(512, 512);
    SetAntialiasing(context.get(), antialiased ? 1 : 0);
    context.setColour(0x00336699);
    const auto shapes = MakeShapes(kind, size, 256);
    // Uses rule 0, as the FillShapes call at the end does; the two must agree for the counts to
    // describe the shapes being timed.
    const std::vector<double> painted = context.CountPainted(shapes, 0);

    // Three header words followed by 256 colours. Storing them as uint32_t keeps the table aligned
    // for the cast below, and the first word holds the number of colours.
    std::vector<uint32_t> words(3 + 256);
    words[0] = 256;
    auto* table = reinterpret_cast<GraduationTable*>(words.data());
    BuildGraduationTable32Bpp(context.get(), 0x0000ff, 0xff8000, 0, table);
    // A rotated frame over the whole destination.
    const PathPoint p0{128 * Unit, 128 * Unit}, p1{300 * Unit, 160 * Unit}, p2{96 * Unit, 300 * Unit};
    // Puts x in the low half and y in the high half. Going through uint32_t stops a negative x
    // from sign-extending over y. The point (128, 128) in pixels becomes 0x0080000000800000.
    const auto packed = [](const PathPoint& p) { return uint64_t{uint32_t(p.x)} | uint64_t{uint32_t(p.y)} << 32; };
    // A 64 x 64 24-bit bitmap for the mapped bitmap fills.
    const BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 64, 64, 1, 24, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> texels(64 * 64 * 3);
    // A row is 64 * 3 = 192 bytes, already a multiple of four, so it needs no padding. The second
    // term adds 11 for every row: byte 192 is 7104 + 11 = 7115, which is stored as 203.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37 + i / 192 * 11);
    switch (corners) {
    case Corners::Three: SetThreeColourGraduatedFill(context.get(), 0, 0xff, 0xff00, 0xff0000, &p0, &p1, &p2); break;
    case Corners::ThreeLattice:
        SetThreeColourGraduatedFill(context.get(), 2, 0xff, 0xff00, 0xff0000, &p0, &p1, &p2);
        break;
    case Corners::Four: SetFourColourGraduatedFill(context.get(), 0, 0xff, 0xff00, 0xff0000, 0xffffff, &p0, &p1, &p2); break;
    case Corners::FourMirrored:
        SetFourColourGraduatedFill(context.get(), 2, 0xff, 0xff00, 0xff0000, 0xffffff, &p0, &p1, &p2);
        break;
    case Corners::TwoCircle:
        SetTwoCircleGraduatedFill(context.get(), 7 << 8, table, packed(p0), packed(p1), packed(p2),
                                  packed({200 * Unit, 200 * Unit}), packed({200 * Unit, 420 * Unit}));
        break;
    case Corners::MappedFourColour:
    case Corners::MappedRadial:
    case Corners::MappedBitmap:
    case Corners::MappedSmoothedBitmap: {
        // Saved, then bent onto a general quadrilateral over the destination (both parameters quadratic).
        if (corners == Corners::MappedRadial) {
            SetGraduatedFill(context.get(), 1, table, &p0, &p1, &p2);
        } else if (corners == Corners::MappedBitmap || corners == Corners::MappedSmoothedBitmap) {
            const bool smoothed = corners == Corners::MappedSmoothedBitmap;
            // Chosen before the bitmap fill is installed. The smoothed run also takes tile style 3
            // where the plain one takes 2, so the two differ in more than smoothing.
            SetBitmapSmoothing(context.get(), smoothed ? 1 : 0);
            SetBitmapFill(context.get(), &header, texels.data(), smoothed ? 3 : 2, &p0, &p1, &p2, 0, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
        } else {
            SetFourColourGraduatedFill(context.get(), 2, 0xff, 0xff00, 0xff0000, 0xffffff, &p0, &p1, &p2);
        }
        // Has to come after the base fill is set and before SetMappedFill, because the saved style
        // is the one that gets bent.
        SaveFillStyle(context.get());
        // The far corner makes this a general quadrilateral: a parallelogram on the other three
        // would end at (540, 530), but the corner given is (480, 530).
        const CornerMappingRecord mapping = {{{0, 0}, {520.0 * Unit, 30.0 * Unit}, {20.0 * Unit, 500.0 * Unit}, {480.0 * Unit, 530.0 * Unit}},
                                             {{0, 0}, {2, 0}, {0, 2}}};
        SetMappedFill(context.get(), &mapping);
        break;
    }
    }

    FillShapes(state, context.get(), shapes, painted, 0);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "aa"});
    // Eight runs per entry. Size comes first and anti-aliasing second, matching the state.range
    // calls above.
    for (int antialiased : {0, 1})
        for (int size : {8, 32, 128, 256}) bench->Args({size, antialiased});
}

BENCHMARK_CAPTURE(CornerGraduation, ThreeColourRectangle, ShapeKind::Rectangle, Corners::Three)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, ThreeColourPolygon10, ShapeKind::Polygon10, Corners::Three)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, ThreeColourLatticeRectangle, ShapeKind::Rectangle, Corners::ThreeLattice)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, FourColourRectangle, ShapeKind::Rectangle, Corners::Four)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, FourColourPolygon10, ShapeKind::Polygon10, Corners::Four)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, FourColourMirroredRectangle, ShapeKind::Rectangle, Corners::FourMirrored)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, MappedFourColourRectangle, ShapeKind::Rectangle, Corners::MappedFourColour)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, MappedFourColourPolygon10, ShapeKind::Polygon10, Corners::MappedFourColour)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, MappedRadialRectangle, ShapeKind::Rectangle, Corners::MappedRadial)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, MappedBitmapRectangle, ShapeKind::Rectangle, Corners::MappedBitmap)->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, MappedSmoothedBitmapRectangle, ShapeKind::Rectangle, Corners::MappedSmoothedBitmap)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(CornerGraduation, TwoCircleMixRectangle, ShapeKind::Rectangle, Corners::TwoCircle)->Apply(Sizes);

}  // namespace
