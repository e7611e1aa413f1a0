// The fused scan's coverage cells in whole requests, against the plain road: a row's coverage words are
// written from its cells, never cleared first, so whatever another user left in the coverage buffer, and the
// cells a failed request left behind, must not show; and the cells of the widest bitmap's right end.
#include <gtest/gtest.h>

#include <cstring>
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

// A polygon of 3 to 12 vertices over [0, width) x [0, height) pixels and a little beyond, in 16.16 units.
Path RandomPolygon(std::mt19937& random, int32_t width, int32_t height) {
    const auto coordinate = [&random](int32_t pixels) {
        return static_cast<int32_t>(random() % (static_cast<uint32_t>(pixels + 8) * 65536)) - 4 * 65536;
    };
    Path path;
    const int vertices = 3 + static_cast<int>(random() % 10);
    path.moveTo(coordinate(width), coordinate(height));
    for (int v = 1; v < vertices; ++v) path.lineTo(coordinate(width), coordinate(height));
    return path.close();
}

struct Pair {
    Pair(int32_t width, int32_t height)
        : bitmaps{TestBitmap(width, height, 32, CompressionTransparency),
                  TestBitmap(width, height, 32, CompressionTransparency)} {
        contexts[1].get()->referenceRoads = 1;
        for (int i = 0; i < 2; ++i) {
            bitmaps[i].attach(contexts[i], 0);
            SetAntialiasing(contexts[i], 1);
        }
    }
    TestContext contexts[2];
    TestBitmap bitmaps[2];
};

TEST(CoverageCells, StaleCoverageAndLeftCellsDoNotShow) {
    constexpr int32_t Width = 300, Height = 40;
    std::mt19937 random(2107);
    for (const bool fine : {false, true}) {
        for (const bool opaque : {false, true}) {
            Pair pair(Width, Height);
            for (int i = 0; i < 2; ++i) {
                SetFineAntialiasing(pair.contexts[i], fine);
                if (opaque) {
                    SetColour(pair.contexts[i], 0x00a05a1e);
                } else {
                    SetTransparentColour(pair.contexts[i], 0x00a05a1e, TransparencyTypeMixUniform | 0x6600);
                }
            }
            for (int shape = 0; shape < 40; ++shape) {
                // What a recording or the triangle renderer may leave in the work area, and now and then the
                // cells of a request that failed part-way through a row.
                for (int i = 0; i < 2; ++i) {
                    Context& c = *pair.contexts[i].get();
                    std::memset(c.coverageBuffer, static_cast<int>(random() & 255), sizeof(c.coverageBuffer));
                }
                if (shape % 5 == 0) {
                    Context& c = *pair.contexts[0].get();
                    for (CoverageCell& cell : c.coverageCells) cell = {random(), random()};
                    c.coverageCellsInUse = 1;
                }
                const Path path = RandomPolygon(random, Width, Height);
                const uint32_t rule = static_cast<uint32_t>(random() % 4);
                for (int i = 0; i < 2; ++i) {
                    ASSERT_EQ(FillPath(pair.contexts[i], path.points.data(), path.types.data(), path.count(), rule), 0);
                }
                ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits)
                    << (fine ? "fine" : "coarse") << (opaque ? " opaque" : " mix") << " shape " << shape;
            }
        }
    }
}

// Spans up to the right end of a 16384-pixel row end in the cell past its last word.
TEST(CoverageCells, WidestBitmapRightEndPaintsAsThePlainRoad) {
    constexpr int32_t Width = MaxBitmapWidth, Height = 6;
    std::mt19937 random(2108);
    for (const bool fine : {false, true}) {
        Pair pair(Width, Height);
        for (int i = 0; i < 2; ++i) {
            SetFineAntialiasing(pair.contexts[i], fine);
            SetTransparentColour(pair.contexts[i], 0x00a05a1e, TransparencyTypeMixUniform | 0x6600);
        }
        for (int shape = 0; shape < 12; ++shape) {
            // A triangle with a side beyond the right end, another corner anywhere in the row's last words.
            const int32_t right = (Width + static_cast<int32_t>(random() % 8)) * 65536;
            const int32_t inside = (Width - 1 - static_cast<int32_t>(random() % 40)) * 65536 +
                                   static_cast<int32_t>(random() % 65536);
            Path path;
            path.moveTo(right, -65536).lineTo(right, (Height + 1) * 65536);
            path.lineTo(inside, static_cast<int32_t>(random() % (Height * 65536))).close();
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(FillPath(pair.contexts[i], path.points.data(), path.types.data(), path.count(), 0), 0);
            }
            ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << (fine ? "fine" : "coarse") << " shape " << shape;
        }
    }
}

}  // namespace
}  // namespace gravure
