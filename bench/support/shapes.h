// Random shapes for the fill benchmarks, in user units of the default matrix (65536 per pixel).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gravure/gravure.h"

namespace gravure::bench {

// Generates repeatable lists of closed figures, one kind per list, as parallel arrays of points
// and point types. MakeShapes picks a random origin for each figure, and its local add helper
// turns pixel offsets from that origin into user units and keeps both arrays the same length.
enum class ShapeKind { Rectangle, RotatedRectangle, Triangle, Polygon10, Polygon40, RoundedRectangle };

struct Shape {
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
};

// Shapes of about `size` pixels across, placed at random on a 512 x 512 destination.
inline std::vector<Shape> MakeShapes(ShapeKind kind, double size, int count, uint32_t randomStart = 7) {
    std::mt19937 random(randomStart);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto user = [](double pixels) { return static_cast<int32_t>(pixels * 65536.0); };
    std::vector<Shape> shapes;
    for (int n = 0; n < count; ++n) {
        Shape shape;
        // The origin leaves room for a box of `size` pixels: with size 100 it is at most 412. A
        // size above 512 would make the range negative.
        const double x0 = unit(random) * (512 - size), y0 = unit(random) * (512 - size);
        const auto add = [&](double x, double y, uint8_t type) {
            shape.points.push_back({user(x0 + x), user(y0 + y)});
            shape.types.push_back(type);
        };
        switch (kind) {
        case ShapeKind::Rectangle: {
            const double w = size * (0.5 + unit(random) / 2), h = size * (0.5 + unit(random) / 2);
            add(0, 0, PT_MOVETO), add(w, 0, PT_LINETO), add(w, h, PT_LINETO), add(0, h, PT_LINETO);
            break;
        }
        case ShapeKind::RotatedRectangle: {
            const double angle = unit(random) * 3.14159265358979, c = std::cos(angle), s = std::sin(angle);
            // Half sides run from size / 4 to size / 2 about the box centre m. Turned corners can
            // leave the box: with size 100 and both halves 50, a corner is 70.7 pixels from the
            // centre.
            const double hw = size * (0.25 + unit(random) / 4), hh = size * (0.25 + unit(random) / 4), m = size / 2;
            const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
            for (int i = 0; i < 4; ++i) {
                add(m + corners[i][0] * c - corners[i][1] * s, m + corners[i][0] * s + corners[i][1] * c,
                    i ? PT_LINETO : PT_MOVETO);
            }
            break;
        }
        case ShapeKind::Triangle:
            // One vertex lies on each of three box sides (y = 0, x = size, y = size), so the
            // triangle always spans the full height.
            add(unit(random) * size, 0, PT_MOVETO);
            add(size, unit(random) * size, PT_LINETO);
            add(unit(random) * size, size, PT_LINETO);
            break;
        case ShapeKind::Polygon10:
        case ShapeKind::Polygon40: {
            const int vertices = kind == ShapeKind::Polygon10 ? 10 : 40;
            // Vertices are independent, so edges may cross and the fill rule can change what is
            // painted.
            for (int i = 0; i < vertices; ++i) add(unit(random) * size, unit(random) * size, i ? PT_LINETO : PT_MOVETO);
            break;
        }
        case ShapeKind::RoundedRectangle: {
            // 0.5523 is the usual control-point ratio for approximating a quarter circle by one
            // cubic. Size 64 gives r = 16 and k of about 8.84.
            const double w = size, h = size, r = size / 4, k = r * 0.5523;
            add(r, 0, PT_MOVETO);
            add(w - r, 0, PT_LINETO);
            add(w - r + k, 0, PT_BEZIERTO), add(w, r - k, PT_BEZIERTO), add(w, r, PT_BEZIERTO);
            add(w, h - r, PT_LINETO);
            add(w, h - r + k, PT_BEZIERTO), add(w - r + k, h, PT_BEZIERTO), add(w - r, h, PT_BEZIERTO);
            add(r, h, PT_LINETO);
            add(r - k, h, PT_BEZIERTO), add(0, h - r + k, PT_BEZIERTO), add(0, h - r, PT_BEZIERTO);
            add(0, r, PT_LINETO);
            add(0, r - k, PT_BEZIERTO), add(r - k, 0, PT_BEZIERTO), add(r, 0, PT_BEZIERTO);
            break;
        }
        }
        // The close flag is combined with the last point's type, so it works after a line or a
        // curve. It needs at least one point, which every kind adds.
        shape.types.back() |= PT_CLOSEFIGURE;
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

}  // namespace gravure::bench
