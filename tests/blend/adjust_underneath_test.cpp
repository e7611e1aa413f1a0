/*
 * Compares the routines that adjust the pixels beneath a fill with a plain reference, and checks
 * the tables they use. CheckMembers runs each routine over a random scene through RunMember and
 * compares every pixel with Expected, which adjusts the destination through an Adjustment and
 * mixes it back by the transparency. Before members are run directly, the tone settings are made
 * on the context and BuildAdjustUnderneathChain is called, in that order, so that the chain
 * reflects them. Further tests fill through the public functions, check that the chain leaves the
 * fill's own tables alone, and look for placeholder routines.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <random>
#include <vector>
#include <xmmintrin.h>

#include "blend/adjust_underneath.h"
#include "blend/blend_harness.h"
#include "blend/transparency_span_table.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "blend/blend_kinds.h"
#include "raster/placeholders.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Byte;
using test::DrawScene;
using test::Pack;
using test::RunMember;
using test::Scene;
using test::TestContext;

// Rounds k * i / 255 to the nearest integer for signed k by mirroring the negative side, so -k
// gives exactly -R(k, i). R(-100, 128) is -(25855 / 510) = -50. Ties cannot occur, since 2 * k * i
// is even and an odd multiple of 255 is odd.
int32_t R(int32_t k, int32_t i) { return k < 0 ? -((-2 * k * i + 255) / 510) : (2 * k * i + 255) / 510; }

// The members, where their transparency comes from, and whether coverage is folded in.
enum class Source { Colour, Value, Entry };
// One routine with what Expected needs to predict it: source selects the transparency, coverage
// folds the scene's coverage into it, and masked keeps a pixel whose entry has a fourth byte of
// 128 or more. runsGenerator is the expected generator call, which the coverage form by
// transparency fill does not make although it reads entries.
struct AdjustMember {
    const char* name;
    SpanRoutine routine;
    Source source;
    bool coverage;
    bool masked;
    bool runsGenerator;
};
// FlatFillThroughThePublicHeader takes the plain flat member as Members[0], so the first row has
// to stay first.
const AdjustMember Members[] = {
    {"Flat", BlendAdjustFlat, Source::Colour, false, false, false},
    {"SpanUniform", BlendAdjustSpanUniform, Source::Value, false, false, false},
    {"FlatByTransparencyFill", BlendAdjustFlatByTransparencyFill, Source::Entry, false, false, true},
    {"FlatCoverage", BlendAdjustFlatCoverage, Source::Colour, true, false, false},
    {"CoverageUniform", BlendAdjustCoverageUniform, Source::Value, true, false, false},
    {"CoverageUniformMasked", BlendAdjustCoverageUniformMasked, Source::Value, true, true, false},
    {"FlatCoverageByTransparencyFill", BlendAdjustFlatCoverageByTransparencyFill, Source::Entry, true, false, false},
};

// The pixel fully adjusted: the host's tone curves, then (with a hue shift) the hue stage.
struct Adjustment {
    // Ordered from the pixel's third byte down: curves[0] serves byte 2, curves[1] byte 1 and
    // curves[2] byte 0. The fourth byte passes through without a lookup.
    uint8_t curves[4][256];
    bool hue;
    uint32_t operator()(const Context& c, uint32_t d) const {
        uint32_t bytes[4] = {curves[2][Byte(d, 0)], curves[1][Byte(d, 1)], curves[0][Byte(d, 2)], Byte(d, 3)};
        uint32_t adjusted = Pack(bytes);
        // The hue stage works in place on the packed bytes and has to see the curves' output, so
        // it comes after the lookups.
        if (hue) ShiftPixelHue(c, reinterpret_cast<uint8_t*>(&adjusted));
        return adjusted;
    }
};

// Transparency 0 gives the adjusted pixel and 255 the old one. Coverage shrinks the effect:
// coverage 128 with t 55 gives R(128, 200) = 100, so t becomes 155, while coverage 255 leaves t as
// it was. A masked entry forces 255 whatever the coverage.
uint32_t Expected(const Context& c, const Adjustment& adjust, const AdjustMember& m, uint32_t d, uint32_t entry,
                  uint32_t coverage, uint32_t colour, uint32_t value) {
    uint32_t t = m.source == Source::Colour ? colour >> 24 : m.source == Source::Value ? value : entry >> 24;
    if (m.coverage) {
        if (coverage == 0) return d;
        t = m.masked && entry >> 24 >= 128 ? 255 : 255 - R(static_cast<int32_t>(coverage), static_cast<int32_t>(255 - t));
    }
    if (t == 255) return d;
    const uint32_t a = adjust(c, d);
    uint32_t out[4] = {0, 0, 0, Byte(d, 3)};
    for (int i = 0; i < 3; ++i) {
        const int32_t ai = static_cast<int32_t>(Byte(a, i));
        // Starts at the adjusted channel and goes back toward the destination by t. With d 200, a
        // 100 and t 64 the step is R(100, 64) = 25, giving 125; the difference may be negative,
        // hence the signed types.
        out[i] = static_cast<uint32_t>(ai + R(static_cast<int32_t>(Byte(d, i)) - ai, static_cast<int32_t>(t)));
    }
    return Pack(out);
}

// The eight runs start at 0 to 3 and end at 33 down to 26, so their lengths, 33 down to 23, are
// all odd and leave a remainder after any grouping by four. Pixels outside the run are compared
// too, which catches a write beyond either end.
void CheckMembers(Context& c, const Adjustment& adjust, std::mt19937& random) {
    for (const AdjustMember& m : Members) {
        SCOPED_TRACE(m.name);
        for (int round = 0; round < 8; ++round) {
            const Scene scene = DrawScene(random, 33);
            const int32_t firstX = round % 4, endX = 33 - round;
            const std::vector<uint32_t> row = RunMember(c, m.routine, m.coverage, scene, firstX, endX);
            // The count is expected afresh in each round, so it has to be the number of calls of
            // one run, not a total.
            EXPECT_EQ(test::generator.calls, m.runsGenerator ? 1 : 0);
            for (int32_t x = 0; x < 33; ++x) {
                const bool inside = x >= firstX && x < endX;
                ASSERT_EQ(row[x], inside ? Expected(c, adjust, m, scene.row[x], scene.source[x], scene.coverage[x],
                                                    scene.colour, scene.value)
                                         : scene.row[x])
                    << "x " << x << std::hex << " d " << scene.row[x] << " s " << scene.source[x];
            }
        }
    }
}

// Reads the curves back from the context, so the reference follows whatever settings were made
// before the call. It uses EXPECT_EQ because the ASSERT macros return without a value and cannot
// stand in a function that returns one.
Adjustment CurrentAdjustment(Context* context, bool hue) {
    Adjustment adjust{{}, hue};
    EXPECT_EQ(GetToneCurves(context, nullptr, nullptr, nullptr, nullptr, adjust.curves[0], adjust.curves[1],
                            adjust.curves[2], adjust.curves[3]),
              0);
    return adjust;
}

TEST(AdjustUnderneath, MembersMixTheAdjustedPixelByTheirTransparency) {
    std::mt19937 random(124);
    {
        // No adjustment at all: identity tables, no stage, every pixel stays.
        TestContext context;
        Context& c = *context.get();
        BuildAdjustUnderneathChain(c);
        EXPECT_EQ(c.adjustUnderneath.chained, 0);
        Adjustment identity{{}, false};
        // Three curves are enough: Adjustment carries byte 3 over, so curves[3] can stay zero.
        for (uint32_t v = 0; v < 256; ++v) identity.curves[0][v] = identity.curves[1][v] = identity.curves[2][v] = static_cast<uint8_t>(v);
        CheckMembers(c, identity, random);
    }
    {
        // Tone settings alone: the table path.
        TestContext context;
        Context& c = *context.get();
        ASSERT_EQ(SetBrightness(context, 0.3), 0);
        ASSERT_EQ(SetContrast(context, 0.4), 0);
        // Setting gamma on a single channel makes the curves differ from each other, so a routine
        // that swapped channels would be noticed.
        ASSERT_EQ(SetChannelGamma(context, 1, 1.7), 0);
        BuildAdjustUnderneathChain(c);
        EXPECT_EQ(c.adjustUnderneath.chained, 0);
        CheckMembers(c, CurrentAdjustment(context, false), random);
    }
    {
        // With a hue shift the pixels go through the stages after the tables.
        TestContext context;
        Context& c = *context.get();
        ASSERT_EQ(SetBrightness(context, -0.2), 0);
        ASSERT_EQ(SetHueShift(context, 120.0), 0);
        BuildAdjustUnderneathChain(c);
        EXPECT_EQ(c.adjustUnderneath.chained, 1);
        CheckMembers(c, CurrentAdjustment(context, true), random);
    }
}

// The chain has tables of its own: the current fill's adjustment state and stage flags stay as its set-up
// left them.
TEST(AdjustUnderneath, ChainKeepsTheFillsOwnTables) {
    TestContext context;
    Context& c = *context.get();
    ASSERT_EQ(SetBrightness(context, 0.5), 0);
    ASSERT_EQ(SetSaturation(context, 0.5), 0);
    // Recognisable values are planted in the fill's tables, flag and mode before the build.
    // Brightness and saturation are set as well, so the build has results to store, and any of
    // them landing in the fill's state would overwrite a planted value.
    for (uint32_t v = 0; v < 256; ++v) {
        c.colourAdjustment.redChannelTable[v] = 7;
        c.colourAdjustment.adjustedPalette[v] = 0x01020304;
    }
    c.colourAdjustFlags[AdjustHue] = 9;
    c.luminanceGraduationMode = 2;
    BuildAdjustUnderneathChain(c);
    for (uint32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(c.colourAdjustment.redChannelTable[v], 7);
        ASSERT_EQ(c.colourAdjustment.adjustedPalette[v], 0x01020304u);
    }
    EXPECT_EQ(c.colourAdjustFlags[AdjustHue], 9);
    // The saturation stage has to show up in the chain's flags alone, so the fill's flag is
    // expected to stay 0 while the chain's is 1.
    EXPECT_EQ(c.colourAdjustFlags[AdjustSaturation], 0);
    EXPECT_EQ(c.luminanceGraduationMode, 2);
    EXPECT_EQ(c.adjustUnderneath.flags[AdjustSaturation], 1);
    EXPECT_EQ(c.adjustUnderneath.flags[AdjustHue], 0);
    EXPECT_GT(c.adjustUnderneath.lookupTables[0][100], 100);  // brightened, with no luminance graduation
}

// Type 34 as a flat fill through the public header, whole pixels and anti-aliased, with every exception
// unmasked: the covered pixels are adjusted by the colour's transparency, the rest stay.
TEST(AdjustUnderneath, FlatFillThroughThePublicHeader) {
    std::mt19937 random(34);
    for (uint64_t antialias : {0u, 1u}) {
        for (uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
            TestContext context;
            test::TestBitmap bitmap(8, 8, 32, compression);
            for (uint8_t& byte : bitmap.bits) byte = static_cast<uint8_t>(random());
            const std::vector<uint8_t> before = bitmap.bits;
            ASSERT_EQ(bitmap.attach(context), 0);
            test::SetDeviceMatrix(context);
            ASSERT_EQ(SetAntialiasing(context, antialias), 0);
            ASSERT_EQ(SetContrast(context, 1.0), 0);
            ASSERT_EQ(SetTransparentColour(context, 0x40123456, 34), 0);
            const test::Path path = test::PixelBox(2, 2, 6, 6);
            const uint32_t saved = _mm_getcsr();
            // Old exception flags are cleared before unmasking, since a pending x87 flag would
            // otherwise trap at a later floating-point instruction. The control word is read again
            // before the exceptions are masked, because masking changes it.
            feclearexcept(FE_ALL_EXCEPT);
            feenableexcept(FE_ALL_EXCEPT);
            const uint32_t host = _mm_getcsr();
            const int32_t result = FillPath(context, path.points.data(), path.types.data(), path.count(), 0);
            const uint32_t after = _mm_getcsr();
            fedisableexcept(FE_ALL_EXCEPT);
            _mm_setcsr(saved);
            // Checked only after the saved control word is back, so that a failure is reported in
            // the normal floating-point environment.
            ASSERT_EQ(result, 0);
            EXPECT_EQ(after, host);
            EXPECT_NE(bitmap.bits, before);
            const Adjustment adjust = CurrentAdjustment(context, false);
            test::TestBitmap original(8, 8, 32, compression);
            original.bits = before;
            const AdjustMember& flat = Members[0];
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    const uint32_t d = original.pixel(x, y);
                    const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
                    // The box lies on whole pixel edges, x and y from 2 to 5, so anti-aliasing has
                    // no partial pixels and the plain flat member predicts both modes. Only the
                    // top byte of the colour, transparency 0x40, matters to Expected.
                    ASSERT_EQ(bitmap.pixel(x, y), inside ? Expected(*context.get(), adjust, flat, d, 0, 255, 0x40000000, 0) : d)
                        << x << ", " << y;
                }
            }
        }
    }
}

// Every transparency type paints or is refused: no routine of the span table or the flat-blend styles is
// still a placeholder.
TEST(AdjustUnderneath, NoBlendRoutineIsLeftUnimplemented) {
    for (uint32_t k = 0; k < TransparencySubTableCount; ++k) {
        for (uint32_t type = 0; type < TransparencyTypeCount; ++type) {
            EXPECT_FALSE(IsUnimplemented(TransparencySpanTable[k][type])) << k << " " << type;
        }
    }
    for (const FlatBlendMembers& m : FlatBlendMemberTable) {
        for (const SpanRoutine routine : {m.flat, m.flatAlpha, m.flatCoverage, m.flatCoverageAlpha, m.flatByTransparencyFill,
                                          m.flatByTransparencyFillAlpha, m.flatCoverageByTransparencyFill,
                                          m.flatCoverageByTransparencyFillAlpha}) {
            EXPECT_FALSE(IsUnimplemented(routine));
        }
    }
}

}  // namespace
}  // namespace gravure
