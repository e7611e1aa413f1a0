// The fused anti-aliased scan (no clip region, edges stepped per sub-row) against the plain walkers: wide rows
// and tall shapes, so that edges stay quiet for many sub-rows, lone pairs run long in registers and rows hold
// many coverage words, painted into two bitmaps of which one asks for the plain roads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;

constexpr int32_t Width = 260, Height = 90;

// Positions in 16.16 pixels over the bitmap and a little beyond it.
int32_t Coordinate(std::mt19937& random, int32_t pixels) {
    // Spreads over pixels + 16 and then moves back by 8, so a width of 260 gives positions from -8
    // up to, but not including, 268 pixels.
    return static_cast<int32_t>(random() % (static_cast<uint32_t>(pixels + 16) * 65536)) - 8 * 65536;
}

// The failure text prints these as numbers, from 0 for Triangle to 5 for Polyline. Polyline is
// stroked and the others are filled.
enum class Shape { Triangle, RotatedBox, Polygon40, Star, Rounded, Polyline };

// Takes its numbers from the caller's generator, so a shape depends on all the draws before it.
// Adding or removing a draw changes each later shape of the test.
Path MakeShape(Shape shape, std::mt19937& random) {
    Path path;
    switch (shape) {
    case Shape::Triangle:
        path.moveTo(Coordinate(random, Width), Coordinate(random, Height));
        for (int v = 0; v < 2; ++v) path.lineTo(Coordinate(random, Width), Coordinate(random, Height));
        return path.close();
    case Shape::RotatedBox: {
        const int32_t cx = Coordinate(random, Width), cy = Coordinate(random, Height);
        const int32_t ax = Coordinate(random, Width) / 3, ay = Coordinate(random, Height) / 3;
        // The second half-axis is half as long as the first, so the box is twice as long as it is
        // wide. The corners are the centre plus or minus both half-axes.
        const int32_t bx = -ay / 2, by = ax / 2;  // at right angles to (ax, ay)
        path.moveTo(cx - ax - bx, cy - ay - by).lineTo(cx + ax - bx, cy + ay - by);
        return path.lineTo(cx + ax + bx, cy + ay + by).lineTo(cx - ax + bx, cy - ay + by).close();
    }
    case Shape::Polygon40:
    case Shape::Star: {
        // Vertices round a centre at random radii; the star takes every seventh, so its sides cross.
        const int count = shape == Shape::Star ? 11 : 40;
        const int32_t cx = Coordinate(random, Width), cy = Coordinate(random, Height);
        std::vector<PathPoint> ring;
        for (int v = 0; v < count; ++v) {
            const double angle = 6.283185307179586 * v / count;
            // Radii run from 10 to 129 pixels. The sine is halved below because the bitmap is far
            // wider than it is tall.
            const double radius = 65536.0 * (10 + static_cast<int>(random() % 120));
            ring.push_back({cx + static_cast<int32_t>(radius * std::cos(angle)),
                            cy + static_cast<int32_t>(radius * std::sin(angle) / 2)});
        }
        // 7 and 11 share no factor, so the star visits each vertex once, in the order 0, 7, 3, 10,
        // 6, 2, 9, 5, 1, 8, 4.
        const int stride = shape == Shape::Star ? 7 : 1;
        path.moveTo(ring[0].x, ring[0].y);
        for (int v = 1; v < count; ++v) path.lineTo(ring[(v * stride) % count].x, ring[(v * stride) % count].y);
        return path.close();
    }
    case Shape::Rounded: {
        const int32_t x0 = Coordinate(random, Width), y0 = Coordinate(random, Height);
        const int32_t x1 = x0 + 65536 * (20 + static_cast<int32_t>(random() % 200));
        const int32_t y1 = y0 + 65536 * (10 + static_cast<int32_t>(random() % 70));
        // The radius is 2 to 9 pixels. In a box 10 pixels high with a radius of 9, the right side
        // runs from y0 + 9 back up to y0 + 1, so the outline crosses itself.
        const int32_t r = 65536 * (2 + static_cast<int32_t>(random() % 8));
        // Each corner is a curve with both control points on the sharp corner, which pulls it
        // tighter than a circular arc.
        path.moveTo(x0 + r, y0).lineTo(x1 - r, y0).curveTo(x1, y0, x1, y0, x1, y0 + r).lineTo(x1, y1 - r);
        path.curveTo(x1, y1, x1, y1, x1 - r, y1).lineTo(x0 + r, y1).curveTo(x0, y1, x0, y1, x0, y1 - r);
        return path.lineTo(x0, y0 + r).curveTo(x0, y0, x0, y0, x0 + r, y0).close();
    }
    // Left open, so the stroke has two ends as well as joins.
    case Shape::Polyline:
        path.moveTo(Coordinate(random, Width), Coordinate(random, Height));
        for (int v = 1; v < 10; ++v) path.lineTo(Coordinate(random, Width), Coordinate(random, Height));
        return path;
    }
    return path;
}

TEST(FusedScan, PaintsAsThePlainWalkers) {
    struct Format {
        const char* name;
        uint16_t bits;
        uint32_t compression;
    } formats[] = {
        {"4 bits", 4, 0},
        {"8 bits", 8, 0},
        {"16 bits", 16, 0},
        {"32 bits with transparency", 32, CompressionTransparency},
    };
    const Shape shapes[] = {Shape::Triangle, Shape::RotatedBox, Shape::Polygon40,
                            Shape::Star,     Shape::Rounded,    Shape::Polyline};
    // One generator with a fixed seed serves all the combinations, so each paints different shapes
    // while a failure can be repeated.
    std::mt19937 random(2101);
    int painted = 0;
    for (const Format& format : formats) {
        for (const bool fine : {false, true}) {
            for (const uint32_t interval : {1u, 2u}) {
                for (uint32_t rule = 0; rule < 4; ++rule) {
                    // Both pairs live through all the shapes of a combination, so later shapes
                    // blend over earlier ones. A difference stops the test at the shape that
                    // caused it, before others cover it.
                    TestContext contexts[2];
                    TestBitmap bitmaps[2] = {TestBitmap(Width, Height, format.bits, format.compression),
                                             TestBitmap(Width, Height, format.bits, format.compression)};
                    // Random bytes under the shapes make a pixel blended wrongly, or touched
                    // outside the shape, show up; on an even background it could go unseen.
                    std::vector<uint8_t> background(bitmaps[0].bits.size());
                    for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
                    // Set before any painting: the second context takes the plain roads and serves
                    // as the reference for the first.
                    contexts[1].get()->referenceRoads = 1;
                    for (int i = 0; i < 2; ++i) {
                        bitmaps[i].attach(contexts[i], format.bits == 8 ? 1 : 0);
                        bitmaps[i].bits = background;
                        SetAntialiasing(contexts[i], 1);
                        SetFineAntialiasing(contexts[i], fine);
                        if (interval > 1) SetLineInterval(contexts[i], interval, 1);
                        SetTransparentColour(contexts[i], 0x30a05a1e, TransparencyTypeMix);
                    }
                    for (const Shape shape : shapes) {
                        // Made once and handed to both contexts; making it inside the loop would
                        // draw new random numbers for the second.
                        const Path path = MakeShape(shape, random);
                        const std::string what = std::string(format.name) + (fine ? " fine" : " coarse") +
                                                 " interval " + std::to_string(interval) + " rule " +
                                                 std::to_string(rule) + " shape " +
                                                 std::to_string(static_cast<int>(shape));
                        int32_t results[2];
                        for (int i = 0; i < 2; ++i) {
                            results[i] = shape == Shape::Polyline
                                             ? StrokePath(contexts[i], path.points.data(), path.types.data(),
                                                          path.count(), 0, 5 * 65536, 0, 2, nullptr)
                                             : FillPath(contexts[i], path.points.data(), path.types.data(),
                                                        path.count(), rule);
                        }
                        // Compared with each other and not with 0, because some combinations are
                        // refused. Both roads must then refuse them with the same code and leave
                        // equal bitmaps.
                        ASSERT_EQ(results[0], results[1]) << what;
                        painted += results[0] == 0;
                        ASSERT_EQ(bitmaps[0].bits, bitmaps[1].bits) << what;
                    }
                }
            }
        }
    }
    // There are 4 * 2 * 2 * 4 * 6 = 384 requests. The fine ones at 4 bits are 48 of them, which
    // leaves 336, so the bound catches a run where both roads fail together and compare equal
    // without painting.
    EXPECT_GT(painted, 300);  // fine requests below 8 bits fail alike
}

// Two anti-aliased contexts painting a translucent colour into two 32-bit bitmaps, the second by the plain
// roads.
struct FastAndPlain {
    TestContext contexts[2];
    TestBitmap bitmaps[2] = {TestBitmap(Width, Height, 32, CompressionTransparency),
                             TestBitmap(Width, Height, 32, CompressionTransparency)};
    // Both contexts get the same settings apart from referenceRoads, so a difference between the
    // bitmaps comes from the road taken. An interval of 1 leaves the context's own line interval
    // alone.
    FastAndPlain(bool fine, uint32_t interval) {
        contexts[1].get()->referenceRoads = 1;
        for (int i = 0; i < 2; ++i) {
            bitmaps[i].attach(contexts[i], 0);
            SetAntialiasing(contexts[i], 1);
            SetFineAntialiasing(contexts[i], fine);
            if (interval > 1) SetLineInterval(contexts[i], interval, 1);
            SetTransparentColour(contexts[i], 0x30a05a1e, TransparencyTypeMix);
        }
    }
};

// Strokes of many short segments and small shapes of many edges: edges join and end on nearly every sub-row,
// so the fused scan's stepper takes the plain advance row after row without looking for quiet rows.
TEST(FusedScan, ShortEdgesJoiningOnEverySubRowPaintAsThePlainWalkers) {
    std::mt19937 random(2102);
    for (const bool fine : {false, true}) {
        for (const uint32_t rule : {0u, 1u}) {
            FastAndPlain roads(fine, 1);
            auto& contexts = roads.contexts;
            auto& bitmaps = roads.bitmaps;
            for (int shape = 0; shape < 24; ++shape) {
                // A zigzag a few pixels tall, or a small polygon of 30 vertices.
                const bool stroked = shape % 2 == 0;
                const int32_t x0 = Coordinate(random, Width), y0 = Coordinate(random, Height);
                Path path;
                path.moveTo(x0, y0);
                for (int v = 1; v < 30; ++v) {
                    // The fixed 20000 keeps each step above zero, at about 0.3 pixels. A zigzag
                    // multiplies dx by the vertex number and so spreads to the right, up to 67
                    // pixels at vertex 29, while a polygon stays within 12 by 6 pixels of its
                    // first point.
                    const int32_t dx = static_cast<int32_t>(random() % (stroked ? 3 : 12)) * 65536 + 20000;
                    const int32_t dy = static_cast<int32_t>(random() % (6 * 65536));
                    path.lineTo(x0 + (stroked ? v * dx : dx), y0 + dy);
                }
                if (!stroked) path.close();
                const std::string what = std::string(fine ? "fine" : "coarse") + " rule " + std::to_string(rule) +
                                         " shape " + std::to_string(shape);
                // From 1 pixel up to just under 4, so outlines of neighbouring segments overlap.
                const int32_t width = static_cast<int32_t>(65536 + random() % (3 * 65536));
                int32_t results[2];
                for (int i = 0; i < 2; ++i) {
                    results[i] = stroked ? StrokePath(contexts[i], path.points.data(), path.types.data(),
                                                      path.count(), 0, width, 0, 2, nullptr)
                                         : FillPath(contexts[i], path.points.data(), path.types.data(),
                                                    path.count(), rule);
                }
                // A 32-bit bitmap takes fine requests too, so here both roads must succeed and not
                // merely agree.
                ASSERT_EQ(results[0], 0) << what;
                ASSERT_EQ(results[1], 0) << what;
                ASSERT_EQ(bitmaps[0].bits, bitmaps[1].bits) << what;
            }
        }
    }
}

// Shapes whose active lists the fused scan steps in a copy: combs of so many teeth that the list outgrows the
// copy, and polygons reaching far beyond the bitmap with nearly level sides, whose steps overflow the copy's
// vector adds.
TEST(FusedScan, CopiedListsPaintAsThePlainWalkers) {
    std::mt19937 random(2103);
    for (const bool fine : {false, true}) {
        for (const uint32_t interval : {1u, 3u}) {
            for (uint32_t rule = 0; rule < 4; ++rule) {
                FastAndPlain roads(fine, interval);
                auto& contexts = roads.contexts;
                auto& bitmaps = roads.bitmaps;
                for (int shape = 0; shape < 6; ++shape) {
                    Path path;
                    // Even numbers make combs and odd ones make rings, three of each per
                    // combination.
                    if (shape % 2 == 0) {
                        // Teeth hanging down from a top side: a list of two edges a tooth.
                        const int teeth = 40 + static_cast<int>(random() % 160);
                        const int32_t top = Coordinate(random, Height / 2), x0 = -4 * 65536;
                        // The comb runs from 4 pixels left of the bitmap to at most 4 beyond its
                        // right side. With 40 teeth the pitch is 6.7 pixels, with 199 about 1.3,
                        // so neighbouring edges often share a pixel.
                        const int32_t pitch = (Width + 8) * 65536 / teeth;
                        path.moveTo(x0, top);
                        for (int t = 0; t < teeth; ++t) {
                            const int32_t depth = static_cast<int32_t>(random() % (Height * 65536u));
                            // The tooth's first point hangs at its full depth a third of the way
                            // along; the second lies near half that depth at two thirds. The edges
                            // therefore do not return to the top between teeth and many stay
                            // active on the same rows.
                            path.lineTo(x0 + t * pitch + pitch / 3, top + depth);
                            path.lineTo(x0 + t * pitch + 2 * pitch / 3, top + depth / 2 + static_cast<int32_t>(random() % 65536));
                        }
                        path.lineTo(x0 + teeth * pitch, top).close();
                    } else {
                        // A ring of vertices, some thousands of pixels away, joined by nearly level sides.
                        const int count = 30 + static_cast<int>(random() % 30);
                        path.moveTo(Coordinate(random, Width), Coordinate(random, Height));
                        for (int v = 1; v < count; ++v) {
                            const bool far = random() % 4 == 0;
                            // 20000 * 65536 is 1310720000, which still fits an int32_t, but a side
                            // from one far end to the other spans twice that, 2621440000, which
                            // does not.
                            const int32_t x = far ? static_cast<int32_t>(random() % 2 ? 1 : -1) * 20000 * 65536
                                                  : Coordinate(random, Width);
                            // Heights stay within 106 pixels while a side may cross 40000 pixels
                            // in x, so its x moves by hundreds of pixels or more for each row.
                            path.lineTo(x, Coordinate(random, Height));
                        }
                        path.close();
                    }
                    const std::string what = std::string(fine ? "fine" : "coarse") + " interval " +
                                             std::to_string(interval) + " rule " + std::to_string(rule) + " shape " +
                                             std::to_string(shape);
                    int32_t results[2];
                    for (int i = 0; i < 2; ++i) {
                        results[i] = FillPath(contexts[i], path.points.data(), path.types.data(), path.count(), rule);
                    }
                    ASSERT_EQ(results[0], 0) << what;
                    ASSERT_EQ(results[1], 0) << what;
                    // Compared after each shape, since the next one paints over the same pixels.
                    ASSERT_EQ(bitmaps[0].bits, bitmaps[1].bits) << what;
                }
            }
        }
    }
}

}  // namespace
}  // namespace gravure
