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
    return static_cast<int32_t>(random() % (static_cast<uint32_t>(pixels + 16) * 65536)) - 8 * 65536;
}

enum class Shape { Triangle, RotatedBox, Polygon40, Star, Rounded, Polyline };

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
            const double radius = 65536.0 * (10 + static_cast<int>(random() % 120));
            ring.push_back({cx + static_cast<int32_t>(radius * std::cos(angle)),
                            cy + static_cast<int32_t>(radius * std::sin(angle) / 2)});
        }
        const int stride = shape == Shape::Star ? 7 : 1;
        path.moveTo(ring[0].x, ring[0].y);
        for (int v = 1; v < count; ++v) path.lineTo(ring[(v * stride) % count].x, ring[(v * stride) % count].y);
        return path.close();
    }
    case Shape::Rounded: {
        const int32_t x0 = Coordinate(random, Width), y0 = Coordinate(random, Height);
        const int32_t x1 = x0 + 65536 * (20 + static_cast<int32_t>(random() % 200));
        const int32_t y1 = y0 + 65536 * (10 + static_cast<int32_t>(random() % 70));
        const int32_t r = 65536 * (2 + static_cast<int32_t>(random() % 8));
        path.moveTo(x0 + r, y0).lineTo(x1 - r, y0).curveTo(x1, y0, x1, y0, x1, y0 + r).lineTo(x1, y1 - r);
        path.curveTo(x1, y1, x1, y1, x1 - r, y1).lineTo(x0 + r, y1).curveTo(x0, y1, x0, y1, x0, y1 - r);
        return path.lineTo(x0, y0 + r).curveTo(x0, y0, x0, y0, x0 + r, y0).close();
    }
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
    std::mt19937 random(2101);
    int painted = 0;
    for (const Format& format : formats) {
        for (const bool fine : {false, true}) {
            for (const uint32_t interval : {1u, 2u}) {
                for (uint32_t rule = 0; rule < 4; ++rule) {
                    TestContext contexts[2];
                    TestBitmap bitmaps[2] = {TestBitmap(Width, Height, format.bits, format.compression),
                                             TestBitmap(Width, Height, format.bits, format.compression)};
                    std::vector<uint8_t> background(bitmaps[0].bits.size());
                    for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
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
                        ASSERT_EQ(results[0], results[1]) << what;
                        painted += results[0] == 0;
                        ASSERT_EQ(bitmaps[0].bits, bitmaps[1].bits) << what;
                    }
                }
            }
        }
    }
    EXPECT_GT(painted, 300);  // fine requests below 8 bits fail alike
}

}  // namespace
}  // namespace gravure
