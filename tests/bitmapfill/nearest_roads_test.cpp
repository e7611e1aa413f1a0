// The fast form of the nearest-texel bitmap road (runs inside the tile without the tile test, a whole row of
// texels at one-texel steps) against its plain twin: two contexts, one asking for the plain roads, get the
// same random fills and shapes and must leave the same bytes, for every tile style, source depth, frame
// (identity, scaled, mirrored, rotated, minified, a per-row trapezoid), with channel tables or a mask stage,
// mixed with a uniform transparency or through a nearest-texel transparency bitmap, into each destination.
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

// Each pass of the nested loops draws one random set of texels, tables, corners and background,
// then builds two contexts from it that differ only in referenceRoads. PaintTwinShapes paints
// shapes on both and compares the destinations, adding to the painted count. The setup's draws all
// come before the loop over the two contexts; a draw inside it would give them different input and
// make the comparison meaningless. One generator serves the whole run, so each case depends on the
// draws before it. Coordinates are 16.16 fixed point, 65536 to a pixel.
constexpr int32_t Width = 61, Height = 23, Unit = 65536;

struct Source {
    const char* name;
    uint16_t bits;
    uint32_t compression;
};
constexpr Source Sources[] = {{"1 bit", 1, 0},   {"4 bits", 4, 0},   {"8 bits", 8, 0},
                              {"16 bits", 16, 0}, {"24 bits", 24, 0}, {"32 bits", 32, 0},
                              {"32 bits with transparency", 32, CompressionTransparency}};

// The failure text prints frames and treatments as numbers in declaration order: frame 5 is
// Trapezoid, treatment 2 is Masked. A new enumerator must also go into the array the loops walk,
// or it is not painted.
enum class Frame { Identity, Scaled, Mirrored, Rotated, Minified, Trapezoid };
constexpr Frame Frames[] = {Frame::Identity, Frame::Scaled, Frame::Mirrored, Frame::Rotated, Frame::Minified, Frame::Trapezoid};
enum class Treatment { Alone, ChannelTables, Masked, MixUniform, TransparencyBitmap };
constexpr Treatment Treatments[] = {Treatment::Alone, Treatment::ChannelTables, Treatment::Masked, Treatment::MixUniform,
                                    Treatment::TransparencyBitmap};

// The frame's corners in pixels times Unit: origin, the ends of the two axes, and the fourth corner.
struct Corners {
    // For Trapezoid the points go round the outline, so p2 lies opposite p0 and p3 ends the left
    // side. For the other frames p2 ends the second axis and p3 is the opposite corner, which the
    // three-point call does not take.
    PathPoint p0, p1, p2, p3;
};

// Identity places texel (0, 0) at a whole or fractional point, one texel a pixel: u steps by exactly one.
Corners RandomCorners(Frame frame, int32_t texelsAcross, int32_t texelsDown, std::mt19937& random) {
    std::uniform_int_distribution<int32_t> place(-8 * Unit, (Width + 8) * Unit), length(3 * Unit, 60 * Unit);
    // The remainder keeps the sign of its left operand, so y runs from -8 pixels to just under
    // Height: a draw of 30 pixels becomes 7, while -5 stays -5.
    const PathPoint p0{place(random), place(random) % (Height * Unit)};
    const int32_t across = length(random), down = length(random) / 2;
    switch (frame) {
    case Frame::Identity: {
        // Clearing the low 16 bits rounds down for negative values too: -1.5 pixels, -98304,
        // becomes -131072, which is -2. About half the draws keep their fraction.
        const PathPoint q0 = random() % 2 == 0 ? PathPoint{p0.x & -Unit, p0.y & -Unit} : p0;
        const PathPoint q1{q0.x + texelsAcross * Unit, q0.y}, q2{q0.x, q0.y + texelsDown * Unit};
        return {q0, q1, q2, {q1.x, q2.y}};
    }
    case Frame::Scaled: return {p0, {p0.x + across, p0.y}, {p0.x, p0.y + down}, {p0.x + across, p0.y + down}};
    case Frame::Mirrored: return {p0, {p0.x - across, p0.y}, {p0.x, p0.y - down}, {p0.x - across, p0.y - down}};
    case Frame::Minified:
        // The axes shrink to between 3/16 and 3.75 pixels, so a source of 12 texels or more steps
        // over at least 3.2 texels per pixel across.
        return {p0, {p0.x + across / 16, p0.y}, {p0.x, p0.y + down / 8}, {p0.x + across / 16, p0.y + down / 8}};
    case Frame::Trapezoid: {
        const int32_t lean = static_cast<int32_t>(random() % (8 * Unit)) - 4 * Unit;
        // Top and bottom stay horizontal, which keeps the perspective divisor constant along a
        // row. With across 10 and lean 2 pixels the top is 10 wide and the bottom 14.
        return {p0, {p0.x + across, p0.y}, {p0.x + across + lean, p0.y + down}, {p0.x - lean, p0.y + down}};
    }
    case Frame::Rotated: break;
    }
    // The cast comes before the subtraction so that small draws go negative: 0 gives -4 pixels.
    // The axes are slanted but seldom at right angles, since p2 moves back by half the tilt
    // whatever the two lengths are.
    const int32_t tilt = static_cast<int32_t>(random() % (8 * Unit)) - 4 * Unit;
    return {p0, {p0.x + across, p0.y + tilt}, {p0.x - tilt / 2, p0.y + down}, {p0.x + across - tilt / 2, p0.y + tilt + down}};
}

TEST(NearestRoads, PaintAsThePlainRoad) {
    std::mt19937 random(4711);
    int painted = 0;
    for (const test::TwinDestination& destination : test::TwinDestinations) {
        for (const Source& source : Sources) {
            for (uint32_t tile = 0; tile < 4; ++tile) {
                for (Frame frame : Frames) {
                    for (Treatment treatment : Treatments) {
                        const std::string what = std::string(destination.name) + " from " + source.name + " tile " +
                                                 std::to_string(tile) + " frame " + std::to_string(int(frame)) +
                                                 " treatment " + std::to_string(int(treatment));
                        // Narrow and wide sources: short runs and runs of several four-texel blocks.
                        const int32_t texelsAcross = random() % 2 == 0 ? 3 + int32_t(random() % 6) : 12 + int32_t(random() % 40);
                        const int32_t texelsDown = 2 + int32_t(random() % 6);
                        TestBitmap texels(texelsAcross, texelsDown, source.bits, source.compression);
                        for (uint8_t& byte : texels.bits) byte = static_cast<uint8_t>(random());
                        // The transparency bitmap, mask and tables are drawn even for treatments
                        // that leave them out, so the treatment does not change how many numbers
                        // this setup draws.
                        TestBitmap transparency(5 + int32_t(random() % 20), 3, 8);
                        for (uint8_t& byte : transparency.bits) byte = static_cast<uint8_t>(random());
                        TestBitmap mask(4, 3, 24);
                        for (uint8_t& byte : mask.bits) byte = static_cast<uint8_t>(random());
                        uint8_t tables[4][256];
                        for (auto& table : tables) {
                            for (uint8_t& entry : table) entry = static_cast<uint8_t>(random());
                        }
                        const Corners corners = RandomCorners(frame, texelsAcross, texelsDown, random);
                        const Frame otherFrame = random() % 2 == 0 ? Frame::Identity : Frame::Rotated;
                        // These corners are sized for the transparency bitmap, 5 to 24 texels
                        // wide, and serve the mask too. With Identity the bitmap keeps one texel a
                        // pixel, while the 4-texel mask is stretched across.
                        const Corners otherCorners = RandomCorners(otherFrame, transparency.header.biWidth, 3, random);
                        const uint32_t outside = static_cast<uint32_t>(random()) & 0xffffff;
                        TestContext contexts[2];
                        TestBitmap bitmaps[2] = {TestBitmap(Width, Height, destination.bits, destination.compression),
                                                 TestBitmap(Width, Height, destination.bits, destination.compression)};
                        std::vector<uint8_t> background(bitmaps[0].bits.size());
                        for (uint8_t& byte : background) byte = static_cast<uint8_t>(random());
                        for (int i = 0; i < 2; ++i) {
                            Context* context = contexts[i].get();
                            // Context 0 gets 0, the fast roads, and context 1 gets 1, the plain
                            // ones. The flag goes in before the calls that attach the destination
                            // and set the fill.
                            context->referenceRoads = static_cast<uint8_t>(i);
                            ASSERT_EQ(bitmaps[i].attach(context), 0);
                            bitmaps[i].bits = background;
                            if (treatment == Treatment::MixUniform) {
                                SetTransparentColour(context, 0x00336699, TransparencyTypeMixUniform | 0x6600);
                            }
                            if (treatment == Treatment::Masked) {
                                ASSERT_EQ(SetLightenMaskBitmap(context, &mask.header, mask.bits.data(), tile, &otherCorners.p0,
                                                               &otherCorners.p1, &otherCorners.p2, nullptr),
                                          0)
                                    << what << ": " << contexts[i].error();
                            }
                            const bool tabled = treatment == Treatment::ChannelTables;
                            const uint8_t* red = tabled ? tables[0] : nullptr;
                            const uint8_t* green = tabled ? tables[1] : nullptr;
                            const uint8_t* blue = tabled ? tables[2] : nullptr;
                            const uint8_t* fourth = tabled ? tables[3] : nullptr;
                            const int32_t set =
                                frame == Frame::Trapezoid
                                    ? SetPerspectiveBitmapFill(context, &texels.header, texels.bits.data(), tile, &corners.p0,
                                                               &corners.p1, &corners.p2, &corners.p3, outside, nullptr, red,
                                                               green, blue, fourth)
                                    : SetBitmapFill(context, &texels.header, texels.bits.data(), tile, &corners.p0, &corners.p1,
                                                    &corners.p2, outside, nullptr, red, green, blue, fourth);
                            ASSERT_EQ(set, 0) << what << ": " << contexts[i].error();
                            if (treatment == Treatment::TransparencyBitmap) {
                                // The exclusive or pairs style 0 with 1 and 2 with 3, so the
                                // transparency bitmap is never tiled like the fill.
                                ASSERT_EQ(SetBitmapTransparency(context, &transparency.header, transparency.bits.data(), tile ^ 1,
                                                                &otherCorners.p0, &otherCorners.p1, &otherCorners.p2, 40, nullptr),
                                          0)
                                    << what;
                            }
                        }
                        PaintTwinShapes(contexts, bitmaps, random, Width, Height, what, painted);
                        // A fatal failure inside PaintTwinShapes ends just that helper, so the
                        // test has to stop itself here or it would run on through the remaining
                        // cases, of which each destination has 840.
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
    EXPECT_GT(painted, 5000);  // the requests paint, not fail alike
}

}  // namespace
}  // namespace gravure
