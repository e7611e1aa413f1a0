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
#include "twin_roads.h"

namespace gravure {
namespace {

using test::PaintTwinShapes;
using test::TestBitmap;
using test::TestContext;

// A random source, mask, axes, outside colour and background are drawn once and then given to two
// contexts. Each context gets its destination and background first, then antialiasing and
// smoothing, then the fill and, for Blend::Mask, the transparency bitmap. PaintTwinShapes paints
// on both and compares them, with the same generator passed on to it. That shared generator ties
// each case to the draws before it, so one added draw changes the later cases.
constexpr int32_t Width = 45, Height = 23, Unit = 65536;

struct Source {
    const char* name;
    uint16_t bits;
};
constexpr Source Sources[] = {{"1 bit", 1}, {"4 bits", 4}, {"8 bits", 8}, {"16 bits", 16}, {"24 bits", 24}, {"32 bits", 32}};

enum class Frame { Scaled, Mirrored, Rotated, Minified };
enum class Blend { Alone, MixUniform, Mask };

// The frame's origin and the ends of its two axes, in pixels times Unit.
struct Axes {
    PathPoint p0, p1, p2;
};

// The origin and both lengths are drawn before the frame is looked at, across from 3 to 40 pixels
// and down from 1.5 to 20. Rotated leaves the switch to draw a tilt as well, and so moves the
// generator further than the other frames do.
Axes RandomAxes(Frame frame, std::mt19937& random) {
    std::uniform_int_distribution<int32_t> place(-8 * Unit, (Width + 8) * Unit), length(3 * Unit, 40 * Unit);
    const PathPoint p0{place(random), place(random) % (Height * Unit)};
    const int32_t across = length(random), down = length(random) / 2;
    switch (frame) {
    case Frame::Scaled: return {p0, {p0.x + across, p0.y}, {p0.x, p0.y + down}};
    case Frame::Mirrored: return {p0, {p0.x - across, p0.y}, {p0.x, p0.y - down}};
    // This is at most 40 / 16 = 2.5 pixels across for at least 3 texels, so each pixel steps over
    // 1.2 texels or more.
    case Frame::Minified: return {p0, {p0.x + across / 16, p0.y}, {p0.x, p0.y + down / 8}};
    case Frame::Rotated: break;
    }
    const int32_t tilt = static_cast<int32_t>(random() % (8 * Unit)) - 4 * Unit;
    // With a tilt of 2 pixels the first axis ends 2 pixels lower and the second 1 pixel to the
    // left, so both texel coordinates change along a row.
    return {p0, {p0.x + across, p0.y + tilt}, {p0.x - tilt / 2, p0.y + down}};
}

TEST(SmoothedRoads, PaintAsThePlainRoad) {
    std::mt19937 random(680);
    int painted = 0;
    for (const test::TwinDestination& destination : test::TwinDestinations) {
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
                        // The mask gets a Rotated frame in each case, so its samples can move
                        // between mask rows along a span even where the fill stays on one source
                        // row. Its axes are drawn for the other blends as well.
                        const Axes axes = RandomAxes(frame, random), maskAxes = RandomAxes(Frame::Rotated, random);
                        const uint32_t outside = static_cast<uint32_t>(random()) & 0xffffff;
                        TestContext contexts[2];
                        TestBitmap bitmaps[2] = {TestBitmap(Width, Height, destination.bits, destination.compression),
                                                 TestBitmap(Width, Height, destination.bits, destination.compression)};
                        std::vector<uint8_t> background(bitmaps[0].bits.size());
                        for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
                        for (int i = 0; i < 2; ++i) {
                            Context* context = contexts[i].get();
                            // This is the one setting in which the contexts differ: 0 asks for the
                            // fast form, 1 for the plain one.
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
                                // Flipping the lowest bit swaps styles 0 and 1, and 2 and 3, so
                                // fill and mask never share a tile style.
                                ASSERT_EQ(SetBitmapTransparency(context, &mask.header, mask.bits.data(), tile ^ 1,
                                                                &maskAxes.p0, &maskAxes.p1, &maskAxes.p2, 40, nullptr),
                                          0)
                                    << what;
                            }
                        }
                        PaintTwinShapes(contexts, bitmaps, random, Width, Height, what, painted);
                        // A fatal assertion in the helper returns from the helper alone, so the
                        // loops are ended here instead of running on after a mismatch.
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
    EXPECT_GT(painted, 1000);  // the requests paint, not fail alike
}

}  // namespace
}  // namespace gravure
