// The fast roads of the anti-aliased pipeline and of the box fills against their plain twins: two contexts,
// one asking for the plain roads, get the same random requests and must leave the same bytes, for every pixel
// format, winding rule, anti-aliasing mode, clip region and line interval, and grow the same changed box.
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

constexpr int32_t Width = 45, Height = 23;

struct Format {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    uint32_t mode;
};

constexpr Format Formats[] = {
    {"4 bits", 4, 0, 0},         {"8 bits paletted", 8, 0, 0}, {"8 bits grey", 8, 0, 1},
    {"16 bits 5-6-5", 16, 0, 0}, {"16 bits 6-5-5", 16, 0, 1},  {"16 bits 5-5-5", 16, 0, 2},
    {"16 bits 6-6-4", 16, 0, 3}, {"32 bits", 32, 0, 0},
    {"32 bits with transparency", 32, CompressionTransparency, 0},
};

enum class Fill { Opaque, MixUniform, MixPerPixel, Graduated };

struct Request {
    Fill fill;
    bool fine;
    bool region;
    uint32_t interval;
};

// Two contexts side by side; the second runs the plain roads.
struct Pair {
    explicit Pair(const Format& format)
        : bitmaps{TestBitmap(Width, Height, format.bits, format.compression),
                  TestBitmap(Width, Height, format.bits, format.compression)} {
        contexts[1].get()->referenceRoads = 1;
        for (int i = 0; i < 2; ++i) bitmaps[i].attach(contexts[i], format.mode);
    }
    template <class Call>
    void both(Call call) {
        for (int i = 0; i < 2; ++i) call(contexts[i].get(), i);
    }
    TestContext contexts[2];
    TestBitmap bitmaps[2];
    std::vector<uint8_t> regions[2];
    std::vector<uint32_t> graduations[2];  // room for a table of 256 entries in any layout
};

// A random figure about the bitmap, some vertices outside it: corners of a box, or a polygon.
Path RandomShape(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> x(-4 * 65536, (Width + 4) * 65536), y(-4 * 65536, (Height + 4) * 65536);
    Path path;
    const int figures = 1 + static_cast<int>(random() % 2);
    for (int f = 0; f < figures; ++f) {
        if (random() % 3 == 0) {
            const int32_t x0 = x(random), y0 = y(random), x1 = x(random), y1 = y(random);
            path.moveTo(x0, y0).lineTo(x1, y0).lineTo(x1, y1).lineTo(x0, y1).close();
            continue;
        }
        const int vertices = 3 + static_cast<int>(random() % 9);
        path.moveTo(x(random), y(random));
        for (int v = 1; v < vertices; ++v) path.lineTo(x(random), y(random));
        path.close();
    }
    return path;
}

// An upright box inside the bitmap, which the edgeless box road takes: its corners anywhere, on whole pixels
// now and then, gone round across or down first, closed or left open.
Path InsideBox(std::mt19937& random) {
    const auto coordinate = [&random](int32_t pixels) {
        const int32_t value = static_cast<int32_t>(random() % (static_cast<uint32_t>(pixels) * 65536 + 1));
        return random() % 4 == 0 ? value & ~0xffff : value;
    };
    const int32_t x0 = coordinate(Width), y0 = coordinate(Height), x1 = coordinate(Width), y1 = coordinate(Height);
    Path path;
    if (random() % 2 == 0) {
        path.moveTo(x0, y0).lineTo(x1, y0).lineTo(x1, y1).lineTo(x0, y1);
    } else {
        path.moveTo(x0, y0).lineTo(x0, y1).lineTo(x1, y1).lineTo(x1, y0);
    }
    if (random() % 2 == 0) path.close();
    return path;
}

// A small open polyline of ten vertices, as a stroke of a few pixels gives: its figures overlap and cross,
// and its edges join and leave the active part on most sub-rows.
Path SmallPolyline(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> offset(0, 8 * 65536);
    const int32_t left = static_cast<int32_t>(random() % (Width - 8)) * 65536;
    const int32_t top = static_cast<int32_t>(random() % (Height - 8)) * 65536;
    Path path;
    path.moveTo(left + offset(random), top + offset(random));
    for (int v = 1; v < 10; ++v) path.lineTo(left + offset(random), top + offset(random));
    return path;
}

void Prepare(Pair& pair, const Format& format, const Request& request, std::mt19937& random) {
    std::vector<uint8_t> background(pair.bitmaps[0].bits.size());
    for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
    const Path clip = RandomShape(random);
    pair.both([&](Context* context, int i) {
        pair.bitmaps[i].bits = background;
        SetAntialiasing(context, 1);
        SetFineAntialiasing(context, request.fine);
        if (request.region) {
            pair.regions[i].assign(65536, 0);
            const int32_t made = MakeRegionFromPath(context, clip.points.data(), clip.types.data(), clip.count(), 1,
                                                    reinterpret_cast<RegionRecord*>(pair.regions[i].data()),
                                                    static_cast<int32_t>(pair.regions[i].size()));
            if (made > 0) SetClipRegion(context, reinterpret_cast<const RegionRecord*>(pair.regions[i].data()));
        }
        if (request.interval > 1) SetLineInterval(context, request.interval, 1);
        const uint32_t colour = 0x00a05a1e ^ static_cast<uint32_t>(format.bits) << 16;
        switch (request.fill) {
        case Fill::Opaque:
            SetColour(context, colour);
            break;
        case Fill::MixUniform:
            SetTransparentColour(context, colour, TransparencyTypeMixUniform | 0x6600);
            break;
        case Fill::MixPerPixel:
            SetTransparentColour(context, colour | 0x70000000, TransparencyTypeMix);
            break;
        case Fill::Graduated: {
            // A linear graduation across the bitmap: a span fill, its colours in spanBuffer.
            pair.graduations[i].assign(2048, 0);
            auto* table = reinterpret_cast<GraduationTable*>(pair.graduations[i].data());
            table->count = 256;
            BuildGraduationTable(context, colour, 0x00204080, 0, table);
            const PathPoint p0{0, 0}, p1{Width * 65536, Height * 65536 / 2}, p2{-Height * 65536 / 2, Width * 65536};
            SetGraduatedFill(context, 0, table, &p0, &p1, &p2);
            break;
        }
        }
    });
}

std::string Describe(const Format& format, const Request& request, uint32_t rule, int shape) {
    return std::string(format.name) + " fill " + std::to_string(static_cast<int>(request.fill)) +
           (request.fine ? " fine" : " coarse") + (request.region ? " region" : "") + " interval " +
           std::to_string(request.interval) + " rule " + std::to_string(rule) + " shape " + std::to_string(shape);
}

TEST(FastRoads, PaintAsThePlainRoads) {
    const Request requests[] = {
        {Fill::Opaque, false, false, 1},     {Fill::Opaque, true, false, 1},      {Fill::Opaque, false, true, 1},
        {Fill::Opaque, true, true, 1},       {Fill::Opaque, false, false, 3},     {Fill::Opaque, true, true, 2},
        {Fill::MixUniform, false, false, 1}, {Fill::MixUniform, true, true, 1},   {Fill::MixUniform, false, true, 3},
        {Fill::MixPerPixel, true, false, 1}, {Fill::MixPerPixel, false, true, 1},
        {Fill::Graduated, false, false, 1},  {Fill::Graduated, false, false, 2},
    };
    std::mt19937 random(21);
    int painted = 0;
    for (const Format& format : Formats) {
        for (const Request& request : requests) {
            for (uint32_t rule = 0; rule < 4; ++rule) {
                Pair pair(format);
                Prepare(pair, format, request, random);
                for (int shape = 0; shape < 10; ++shape) {
                    const Path path = shape == 9 ? SmallPolyline(random) : shape >= 7 ? InsideBox(random) : RandomShape(random);
                    const bool stroke = shape == 5 || shape == 9;
                    const int32_t width = shape == 9 ? 2 * 65536 : 3 * 65536 / 2;
                    const uint32_t join = shape == 9 ? 2 : 1;
                    // A box through FillRectangle: its first point and the one two on, whatever the shape.
                    const bool box = shape == 6;
                    int32_t results[2];
                    pair.both([&](Context* context, int i) {
                        if (box) {
                            const PathPoint corners[2] = {path.points[0], path.points[2]};
                            results[i] = FillRectangle(context, corners);
                        } else if (stroke) {
                            results[i] = StrokePath(context, path.points.data(), path.types.data(), path.count(), 0,
                                                    width, 0, join, nullptr);
                        } else {
                            results[i] = FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
                        }
                    });
                    ASSERT_EQ(results[0], results[1])
                        << Describe(format, request, rule, shape) << ": " << GetErrorText(pair.contexts[0].get())
                        << " beside " << GetErrorText(pair.contexts[1].get());
                    painted += results[0] == 0;
                    ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << Describe(format, request, rule, shape);
                    IntRect changed[2];
                    pair.both([&](Context* context, int i) { GetChangedBox(context, &changed[i]); });
                    ASSERT_EQ(std::memcmp(&changed[0], &changed[1], sizeof(IntRect)), 0)
                        << Describe(format, request, rule, shape) << ": changed box " << changed[0].x0 << ' '
                        << changed[0].y0 << ' ' << changed[0].x1 << ' ' << changed[0].y1;
                }
            }
        }
    }
    EXPECT_GT(painted, 2250);  // most requests paint; the rest fail alike (fine mode below 8 bits, ...)
}

// Wide upright boxes on the edgeless road: the rows all sub-rows cover split into part-covered sides and a
// full run, the sides widened into the run; each split must paint as the edge walk does.
TEST(FastRoads, WideBoxesPaintAsThePlainRoads) {
    struct Box {
        double x0, y0, x1, y1;  // pixels
    };
    const Box boxes[] = {
        {0.3, 0.3, 44.7, 22.7},   // both sides part-covered, the whole bitmap
        {2.0, 1.0, 30.0, 9.0},    // both sides on whole pixels
        {2.0, 1.6, 22.5, 9.2},    // the left side whole, the right part-covered
        {2.25, 1.6, 40.0, 9.2},   // the right side whole
        {1.5, 3.1, 18.5, 11.9},   // a full run of sixteen: the sides widened to four each
        {1.5, 3.1, 17.25, 11.9},  // fifteen: the rows go to the plotter whole
        {0.9, 0.5, 21.1, 5.5},    // sides of a tenth
        {3.99, 7.0, 40.01, 7.9},  // no row that all sub-rows cover
        {5.5, 2.2, 26.5, 20.8},   // a full run of twenty: the widened sides meet in the middle rows' run
        // A flat 32-bit plot's rows of four pixels a side about a run of sixteen or more take one prepared mix.
        {3.5, 1.2, 26.5, 8.8},    // a run of sixteen, the narrowest such rows
        {3.5, 12.2, 25.5, 18.8},  // fifteen: the sides and run as before
        {2.0, 14.0, 26.0, 22.0},  // sides on whole pixels, fully covered
        {3.99, 1.0, 40.01, 9.0},  // sides of a hundredth, at coverage 0
        {0.05, 12.3, 44.95, 20.6},  // sides of a twentieth across the whole bitmap
    };
    const Request requests[] = {
        {Fill::Opaque, false, false, 1},
        {Fill::MixUniform, false, false, 1},
        {Fill::MixPerPixel, false, false, 1},
        {Fill::Graduated, false, false, 1},
        {Fill::MixUniform, false, false, 2},
        {Fill::Opaque, false, false, 2},
    };
    std::mt19937 random(2121);
    // With and without the processor's eight-pixel forms, whose rows take other roads.
    for (const bool withoutAvx2 : {false, true}) {
        for (const Format& format : Formats) {
            for (const Request& request : requests) {
                Pair pair(format);
                if (withoutAvx2) pair.contexts[0].get()->cpuFeaturesLeaf7Ebx &= ~Avx2Bit;
                Prepare(pair, format, request, random);
                for (const Box& box : boxes) {
                    const auto units = [](double pixels) { return static_cast<int32_t>(pixels * 65536); };
                    Path path;
                    path.moveTo(units(box.x0), units(box.y0)).lineTo(units(box.x1), units(box.y0));
                    path.lineTo(units(box.x1), units(box.y1)).lineTo(units(box.x0), units(box.y1)).close();
                    int32_t results[2];
                    pair.both([&](Context* context, int i) {
                        results[i] = FillPath(context, path.points.data(), path.types.data(), path.count(), 1);
                    });
                    const std::string where = Describe(format, request, 1, 0) + " box at " + std::to_string(box.x0) +
                                              ' ' + std::to_string(box.y0) + (withoutAvx2 ? " without AVX2" : "");
                    ASSERT_EQ(results[0], results[1]) << where;
                    ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << where;
                }
            }
        }
    }
}

// ---- Whole-pixel boxes (FillRectangle, FillPoint): the box forms of the span routines against the rows the
// plain road paints one by one, with and without the processor's eight-pixel forms.

// A corner within half a pixel of (x, y) pixels, in user units.
PathPoint CornerNear(std::mt19937& random, int32_t x, int32_t y) {
    return {x * 65536 + static_cast<int32_t>(random() % 65536) - 32768,
            y * 65536 + static_cast<int32_t>(random() % 65536) - 32768};
}

TEST(FastRoads, WholePixelBoxesPaintAsThePlainRoads) {
    enum class Extra { None, Multiply, MixPerPixel };
    struct BoxRequest {
        Request request;
        Extra extra;  // a fill set after Prepare's
    };
    const BoxRequest requests[] = {
        {{Fill::Opaque, false, false, 1}, Extra::None},      {{Fill::MixUniform, false, false, 1}, Extra::None},
        {{Fill::MixPerPixel, false, false, 1}, Extra::None}, {{Fill::Graduated, false, false, 1}, Extra::None},
        {{Fill::MixUniform, false, false, 2}, Extra::None},  {{Fill::MixUniform, false, false, 3}, Extra::None},
        {{Fill::MixUniform, false, true, 1}, Extra::None},   {{Fill::Opaque, false, true, 2}, Extra::None},
        {{Fill::Opaque, false, false, 1}, Extra::Multiply},  {{Fill::Opaque, false, false, 1}, Extra::MixPerPixel},
    };
    std::mt19937 random(2110);
    int painted = 0;
    for (const bool withoutAvx2 : {false, true}) {
        for (const Format& format : Formats) {
            for (const BoxRequest& boxRequest : requests) {
                const Request& request = boxRequest.request;
                Pair pair(format);
                if (withoutAvx2) pair.contexts[0].get()->cpuFeaturesLeaf7Ebx &= ~Avx2Bit;
                Prepare(pair, format, request, random);
                pair.both([&](Context* context, int) {
                    if (boxRequest.extra == Extra::Multiply) {
                        SetTransparentColour(context, 0x00a05a1e, TransparencyTypeMultiplyUniform | 0x4000);
                    } else if (boxRequest.extra == Extra::MixPerPixel) {
                        // No transparency fill: the uniform value stands in.
                        SetTransparentColour(context, 0x00a05a1e, TransparencyTypeMixPerPixel | 0x3000);
                    }
                });
                // Every width from 1 to 41 pixels (every length of a last block, rows of several blocks) and
                // heights from 1 to 20 (past the rows asked for ahead), anywhere, some past the bitmap's edges.
                for (int shape = 0; shape < 60; ++shape) {
                    const int32_t width = 1 + shape % 41, height = 1 + static_cast<int32_t>(random() % 20);
                    const int32_t x = static_cast<int32_t>(random() % (Width + 8)) - 4 - width / 4;
                    const int32_t y = static_cast<int32_t>(random() % (Height + 4)) - 2 - height / 4;
                    PathPoint corners[2] = {CornerNear(random, x, y), CornerNear(random, x + width, y + height)};
                    if (shape % 3 == 0) std::swap(corners[0], corners[1]);
                    const bool point = shape % 17 == 16;
                    int32_t results[2];
                    pair.both([&](Context* context, int i) {
                        results[i] = point ? FillPoint(context, corners) : FillRectangle(context, corners);
                    });
                    const std::string where = Describe(format, request, 0, shape) + " extra " +
                                              std::to_string(static_cast<int>(boxRequest.extra)) +
                                              (withoutAvx2 ? " without AVX2" : "");
                    ASSERT_EQ(results[0], results[1]) << where << ": " << GetErrorText(pair.contexts[0].get());
                    painted += results[0] == 0;
                    ASSERT_EQ(pair.bitmaps[0].bits, pair.bitmaps[1].bits) << where;
                    IntRect changed[2];
                    pair.both([&](Context* context, int i) { GetChangedBox(context, &changed[i]); });
                    ASSERT_EQ(std::memcmp(&changed[0], &changed[1], sizeof(IntRect)), 0) << where;
                }
            }
        }
    }
    // The blends fail alike below 32 bits; everything else paints.
    EXPECT_GT(painted, 5000);
}

}  // namespace
}  // namespace gravure
