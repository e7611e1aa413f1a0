// The fast form of the smoothed bitmap road against its plain twin: two contexts, one asking for the plain
// roads, get the same random smoothed fills and shapes and must leave the same bytes, for every tile style,
// each source depth the inline road serves, scaled (one source row a span), rotated and mirrored frames, odd
// and even span lengths, and the fill alone, mixed with a uniform transparency or through a smoothed mask.
#include <gtest/gtest.h>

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

constexpr int32_t Width = 45, Height = 23, Unit = 65536;

struct Source {
    const char* name;
    uint16_t bits;
};
constexpr Source Sources[] = {{"1 bit", 1}, {"4 bits", 4}, {"8 bits", 8}, {"16 bits", 16}, {"24 bits", 24}, {"32 bits", 32}};

struct Destination {
    const char* name;
    uint16_t bits;
    uint32_t compression;
};
constexpr Destination Destinations[] = {{"32 bits", 32, 0}, {"32 bits with transparency", 32, CompressionTransparency},
                                        {"16 bits", 16, 0}};

enum class Frame { Scaled, Mirrored, Rotated, Minified };
enum class Blend { Alone, MixUniform, Mask };

// The frame's origin and the ends of its two axes, in pixels times Unit.
struct Axes {
    PathPoint p0, p1, p2;
};

Axes RandomAxes(Frame frame, std::mt19937& random) {
    std::uniform_int_distribution<int32_t> place(-8 * Unit, (Width + 8) * Unit), length(3 * Unit, 40 * Unit);
    const PathPoint p0{place(random), place(random) % (Height * Unit)};
    const int32_t across = length(random), down = length(random) / 2;
    switch (frame) {
    case Frame::Scaled: return {p0, {p0.x + across, p0.y}, {p0.x, p0.y + down}};
    case Frame::Mirrored: return {p0, {p0.x - across, p0.y}, {p0.x, p0.y - down}};
    case Frame::Minified: return {p0, {p0.x + across / 16, p0.y}, {p0.x, p0.y + down / 8}};
    case Frame::Rotated: break;
    }
    const int32_t tilt = static_cast<int32_t>(random() % (8 * Unit)) - 4 * Unit;
    return {p0, {p0.x + across, p0.y + tilt}, {p0.x - tilt / 2, p0.y + down}};
}

// A box (through FillRectangle or as a path) or a polygon about the bitmap.
struct Shape {
    bool box;
    PathPoint corners[2];
    Path path;
};

Shape RandomShape(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> x(-4 * Unit, (Width + 4) * Unit), y(-4 * Unit, (Height + 4) * Unit);
    Shape shape{random() % 3 == 0, {{x(random), y(random)}, {x(random), y(random)}}, {}};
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

TEST(SmoothedRoads, PaintAsThePlainRoad) {
    std::mt19937 random(680);
    int painted = 0;
    for (const Destination& destination : Destinations) {
        for (const Source& source : Sources) {
            for (uint32_t tile = 0; tile < 4; ++tile) {
                for (Frame frame : {Frame::Scaled, Frame::Mirrored, Frame::Rotated, Frame::Minified}) {
                    for (Blend blend : {Blend::Alone, Blend::MixUniform, Blend::Mask}) {
                        const std::string what = std::string(destination.name) + " from " + source.name + " tile " +
                                                 std::to_string(tile) + " frame " + std::to_string(int(frame)) +
                                                 " blend " + std::to_string(int(blend));
                        TestBitmap texels(3 + int32_t(random() % 6), 2 + int32_t(random() % 5), source.bits);
                        for (uint8_t& byte : texels.bits) byte = static_cast<uint8_t>(random());
                        TestBitmap mask(4, 3, 8);
                        for (uint8_t& byte : mask.bits) byte = static_cast<uint8_t>(random());
                        const Axes axes = RandomAxes(frame, random), maskAxes = RandomAxes(Frame::Rotated, random);
                        const uint32_t outside = static_cast<uint32_t>(random()) & 0xffffff;
                        TestContext contexts[2];
                        TestBitmap bitmaps[2] = {TestBitmap(Width, Height, destination.bits, destination.compression),
                                                 TestBitmap(Width, Height, destination.bits, destination.compression)};
                        std::vector<uint8_t> background(bitmaps[0].bits.size());
                        for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
                        for (int i = 0; i < 2; ++i) {
                            Context* context = contexts[i].get();
                            context->referenceRoads = static_cast<uint8_t>(i);
                            ASSERT_EQ(bitmaps[i].attach(context), 0);
                            bitmaps[i].bits = background;
                            SetAntialiasing(context, 1);
                            if (blend == Blend::MixUniform) {
                                SetTransparentColour(context, 0x00336699, TransparencyTypeMixUniform | 0x6600);
                            }
                            ASSERT_EQ(SetBitmapSmoothing(context, 1), 0);
                            ASSERT_EQ(SetBitmapFill(context, &texels.header, texels.bits.data(), tile, &axes.p0, &axes.p1,
                                                    &axes.p2, outside, nullptr, nullptr, nullptr, nullptr, nullptr),
                                      0)
                                << what << ": " << contexts[i].error();
                            if (blend == Blend::Mask) {
                                ASSERT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), tile ^ 1,
                                                                &maskAxes.p0, &maskAxes.p1, &maskAxes.p2, 40, nullptr),
                                          0)
                                    << what;
                            }
                        }
                        for (int k = 0; k < 4; ++k) {
                            const Shape shape = RandomShape(random);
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
                }
            }
        }
    }
    EXPECT_GT(painted, 1000);  // the requests paint, not fail alike
}

}  // namespace
}  // namespace gravure
