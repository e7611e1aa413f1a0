// What the fast-road tests of the bitmap fills share: two contexts, the second asking for the plain roads,
// get the same random shapes and must leave the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure::test {

struct TwinDestination {
    const char* name;
    uint16_t bits;
    uint32_t compression;
};
inline constexpr TwinDestination TwinDestinations[] = {
    {"32 bits", 32, 0}, {"32 bits with transparency", 32, CompressionTransparency}, {"16 bits", 16, 0}};

// A box (through FillRectangle or as a path) or a polygon about a width x height destination.
struct TwinShape {
    bool box;
    PathPoint corners[2];
    Path path;
};

inline TwinShape RandomTwinShape(std::mt19937& random, int32_t width, int32_t height) {
    constexpr int32_t unit = 65536;
    std::uniform_int_distribution<int32_t> x(-4 * unit, (width + 4) * unit), y(-4 * unit, (height + 4) * unit);
    TwinShape shape{random() % 3 == 0, {{x(random), y(random)}, {x(random), y(random)}}, {}};
    if (random() % 2 == 0) {
        const auto [x0, y0] = shape.corners[0];
        const auto [x1, y1] = shape.corners[1];
        shape.path.moveTo(x0, y0).lineTo(x1, y0).lineTo(x1, y1).lineTo(x0, y1).close();
        return shape;
    }
    const int vertices = 3 + static_cast<int>(random() % 6);
    shape.path.moveTo(x(random), y(random));
    for (int v = 1; v < vertices; ++v) shape.path.lineTo(x(random), y(random));
    shape.path.close();
    return shape;
}

// Four random shapes into both contexts, anti-aliased or not, even-odd or non-zero; counts those painted.
inline void PaintTwinShapes(TestContext (&contexts)[2], const TestBitmap (&bitmaps)[2], std::mt19937& random,
                            int32_t width, int32_t height, const std::string& what, int& painted) {
    for (int k = 0; k < 4; ++k) {
        const TwinShape shape = RandomTwinShape(random, width, height);
        const bool smooth = random() % 4 != 0;
        int32_t results[2];
        for (int i = 0; i < 2; ++i) {
            Context* context = contexts[i].get();
            SetAntialiasing(context, smooth ? 1 : 0);
            results[i] = shape.box ? FillRectangle(context, shape.corners)
                                   : FillPath(context, shape.path.points.data(), shape.path.types.data(),
                                              shape.path.count(), k % 2);
        }
        ASSERT_EQ(results[0], results[1]) << what << " shape " << k;
        ASSERT_EQ(bitmaps[0].bits, bitmaps[1].bits) << what << " shape " << k;
        painted += results[0] == 0;
    }
}

}  // namespace gravure::test
