// A small host for the triangle tests: a destination under the identity matrix (user units are device units,
// y upwards from row 0), vertices given in pixels, and one-call batches.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "support/test_support.h"

namespace gravure::test {

inline constexpr int32_t Distance = 1024;

inline TriangleVertex Vertex(double x, double y, double z = 0.0) { return {x * 16384.0, y * 16384.0, z}; }
inline VertexColour Colour(double red, double green, double blue) {
    const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    return {fixed(red), fixed(green), fixed(blue), 0};
}

// The signed area term the renderer culls by: a triangle is kept when it is negative.
inline double Facing(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

struct Canvas {
    Canvas(int32_t width, int32_t height, uint16_t bits = 32) : bitmap(width, height, bits) {
        ResetCounts();
        EXPECT_EQ(bitmap.attach(context), 0);
        SetDeviceMatrix(context);
    }
    int32_t Begin(uint32_t background, uint8_t transparency = 0, uint8_t boundsOnly = 0) {
        return BeginTriangleBatch(context, boundsOnly, Distance, background, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                  nullptr, nullptr, 0, 0, 0, 0, transparency);
    }
    // Adds a flat triangle in whichever winding the renderer keeps.
    int32_t AddFlat(TriangleVertex a, TriangleVertex b, TriangleVertex c, uint32_t hostColour) {
        if (Facing(a, b, c) > 0) std::swap(b, c);
        const VertexColour colour = Colour(hostColour & 255, (hostColour >> 8) & 255, (hostColour >> 16) & 255);
        return AddFlatTriangle(context, &a, &b, &c, &colour, 1);
    }
    uint32_t At(int32_t x, int32_t y) { return bitmap.pixel(x, y) & 0x00ffffff; }

    TestContext context;
    TestBitmap bitmap;
};

// PixelColour (blue low) of a HostColour (red low).
inline constexpr uint32_t Pixel(uint32_t host) {
    return ((host & 255) << 16) | (host & 0xff00) | ((host >> 16) & 255);
}

}  // namespace gravure::test
