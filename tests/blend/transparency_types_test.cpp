/*
 * Checks how a transparency type and the two style flags pick a blend routine and its generator,
 * and how the helpers prepare the transparency bytes that blends read. The first tests hold the
 * type tables and the setter's refusals, and the next one compares places of TransparencySpanTable
 * with the expected members. The selection test loads the routine slots of a context with a
 * marker, runs the selection with set-ups defined here and looks at which slots changed. The last
 * tests run the wrappers and the coverage folding on the context's buffers and compare each entry
 * with rounded integer formulas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "blend/mix_blend.h"
#include "blend/transparency_span_table.h"
#include "blend/transparency_types.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "raster/placeholders.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

// ---- The type tables and the style word -----------------------------------------------------------------

// The remap column of the type table: the per-pixel rows and the uniform type each becomes.
TEST(TransparencyTypes, PerPixelTypesRemapToTheirUniformForm) {
    // Types 7, 8 and 9 step back by three, to 4, 5 and 6; from 15 on every third type steps back
    // by one, as 15 to 14 and 63 to 62. A type without an entry here has to map to itself.
    const std::map<uint32_t, uint32_t> remapped = {
        {7, 4},   {8, 5},   {9, 6},   {15, 14}, {18, 17}, {21, 20}, {24, 23}, {27, 26}, {30, 29}, {33, 32},
        {36, 35}, {39, 38}, {42, 41}, {45, 44}, {48, 47}, {51, 50}, {54, 53}, {57, 56}, {60, 59}, {63, 62},
    };
    for (uint32_t type = 0; type < TransparencyTypeCount; ++type) {
        const auto found = remapped.find(type);
        const uint32_t expected = found == remapped.end() ? type : found->second;
        EXPECT_EQ(TransparencyTypeRemapTable[type], expected) << type;
        // The remapped type is a uniform form, which is never remapped again.
        if (found != remapped.end()) {
            EXPECT_NE(TransparencyTypeFlagTable[expected] & TransparencyFlagUniform, 0) << type;
        }
    }
}

TEST(TransparencyTypes, StyleWordsASetterAccepts) {
    const uint32_t both = StyleCombineOwnTransparency | StyleMaskByOwnTransparency;
    for (uint32_t type = 0; type < 256; ++type) {
        // The gaps are 10 to 12, 40 to 42 and everything from 64 up. Either flag alone leaves this
        // answer as it is, while both flags together are refused for every type.
        const bool selectable = type <= 9 || (type >= 13 && type <= 39) || (type >= 43 && type <= 63);
        EXPECT_EQ(IsAcceptedTransparencyStyle(type), selectable) << type;
        EXPECT_EQ(IsAcceptedTransparencyStyle(type | StyleCombineOwnTransparency), selectable) << type;
        EXPECT_EQ(IsAcceptedTransparencyStyle(type | StyleMaskByOwnTransparency), selectable) << type;
        EXPECT_FALSE(IsAcceptedTransparencyStyle(type | both)) << type;
    }
    TestContext context;
    // CheckTransparencyStyle refuses by raising, so it runs inside RunExport, which turns the
    // raise into -1 and leaves the code for context.error(). For an accepted style the lambda's
    // own 0 comes back.
    const auto check = [&](uint32_t style) {
        return RunExport(context.get(), [&](Context& c) {
            CheckTransparencyStyle(c, style);
            return 0;
        });
    };
    EXPECT_EQ(check(44 | StyleMaskByOwnTransparency), 0);
    EXPECT_EQ(check(0 | both), -1);
    EXPECT_EQ(context.error(), ErrorBadTransparencyStyle);
    EXPECT_EQ(check(72), -1);
    EXPECT_EQ(context.error(), ErrorBadTransparencyStyle);
}

// Every type a host may not select, through the public setter at both 32-bit formats: refused, and the
// style word keeps its value.
TEST(TransparencyTypes, SetTransparentColourRefusesEveryUnselectableType) {
    for (uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
        TestContext context;
        TestBitmap bitmap(4, 4, 32, compression);
        ASSERT_EQ(bitmap.attach(context), 0);
        // An accepted call first gives the context a known state. The style's second byte, 0x55,
        // is taken off the stored style, which becomes 4, and replaces the colour's top byte, so
        // 0x10203040 is held as 0x55203040. The refused calls below bring another colour and must
        // change neither.
        ASSERT_EQ(SetTransparentColour(context, 0x10203040, 4 | 0x5500), 0);
        for (uint32_t type = 0; type < 256; ++type) {
            const bool selectable = type <= 9 || (type >= 13 && type <= 39) || (type >= 43 && type <= 63);
            if (selectable) continue;
            EXPECT_EQ(SetTransparentColour(context, 0x01020304, type), -1) << type;
            EXPECT_EQ(context.error(), ErrorBadTransparencyStyle) << type;
            EXPECT_EQ(context.get()->transparencyStyle, 4u) << type;
            EXPECT_EQ(context.get()->colour, 0x55203040u) << type;
        }
    }
}

// ---- The table ----------------------------------------------------------------------------------------

constexpr SpanRoutine RaiseInvalid = RaiseInvalidScanlineRoutine<SpanRoutine>;

// The mix rows as laid out for types 1 (and 7) and 4, and type 0 under the style flags.
TEST(TransparencySpanTable, MixAndMaskPlaces) {
    // Sub-tables 0 to 5 are for whole pixels and 6 to 11 for coverage. Each half has three for
    // format 6 and then three for format 7, and each three go by flag: none, own transparency
    // combined, masked by own transparency. Coverage at format 7 with the mask flag is 6 + 3 + 2 =
    // 11.
    const SpanRoutine plain[12] = {
        BlendMixSpan,          BlendMixSpan,          BlendMixSpan,          BlendMixSpan,
        BlendMixSpan,          BlendMixSpan,          BlendMixCoverage,      BlendMixCoverage,
        BlendMixCoverage,      BlendMixCoverageAlpha, BlendMixCoverageAlpha, BlendMixCoverageAlpha,
    };
    // The middle column holds the members that read each entry's top byte, because under that flag
    // a wrapper has already combined the uniform value into it. A uniform member there would pass
    // over the fill's own transparency.
    const SpanRoutine uniform[12] = {
        BlendMixSpanUniform,           BlendMixSpan,          BlendMixSpanUniformMasked,
        BlendMixSpanUniformAlpha,      BlendMixSpan,          BlendMixSpanUniformMaskedAlpha,
        BlendMixCoverageUniform,       BlendMixCoverage,      BlendMixCoverageUniformMasked,
        BlendMixCoverageUniformAlpha,  BlendMixCoverageAlpha, BlendMixCoverageUniformMaskedAlpha,
    };
    // Without a flag type 0 has no blend here, so the first column raises in all four groups. The
    // masked column holds the stamps, which have separate members for the two formats.
    const SpanRoutine none[12] = {
        RaiseInvalid, BlendMixSpan,     BlendMaskSpan,     RaiseInvalid, BlendMixSpan,          BlendMaskSpanAlpha,
        RaiseInvalid, BlendMixCoverage, BlendMaskCoverage, RaiseInvalid, BlendMixCoverageAlpha, BlendMaskCoverageAlpha,
    };
    for (uint32_t k = 0; k < TransparencySubTableCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(TransparencySpanTable[k][1], plain[k]);
        EXPECT_EQ(TransparencySpanTable[k][7], plain[k]);
        EXPECT_EQ(TransparencySpanTable[k][4], uniform[k]);
        EXPECT_EQ(TransparencySpanTable[k][0], none[k]);
    }
}

// ---- The choice of the blend ----------------------------------------------------------------------------

void ColourFill(Context&, uint8_t*, int32_t, int32_t, int32_t) {}
// The empty routines serve as addresses to compare. Kept is put into the slots beforehand, so
// finding it afterwards means that the selection did not write there.
void TransparencyGenerator(Context&, uint8_t*, int32_t, int32_t, int32_t) {}
void Kept(Context&, uint8_t*, int32_t, int32_t, int32_t) {}
RowCursor TransparencyFillStart(Context&) { return {nullptr, 0}; }
// Hands back a generator and leaves two traces for the test: a fill start routine, and a count in
// scratchCount that shows how often the set-up ran.
SpanRoutine FakeTransparencySetup(Context& context) {
    context.fillStartRoutine = TransparencyFillStart;
    context.scratchCount += 1;
    return TransparencyGenerator;
}
// Indexed by transparencyKind. Kinds 1 and 2 share the set-up above; kind 0 is for the cases whose
// type needs no transparency fill.
constexpr TransparencySetupRoutine FakeSetups[TransparencyKindCount] = {
    Unimplemented<TransparencySetupRoutine>, FakeTransparencySetup, FakeTransparencySetup};

// generator and blend name roles and not context fields, since anti-aliasing moves both to other
// slots. style and type are separate because a remapped type is passed on while the stored word
// keeps the old one: the last case stores 7 and passes 4.
struct SelectionCase {
    uint32_t style;  // as stored
    uint32_t type;   // as the span selection passes it
    uint32_t transparencyKind;
    uint32_t pixelFormat;
    bool antialiased;
    SpanRoutine generator;
    SpanRoutine blend;
    SpanRoutine fillSpan;  // Kept where not written
    SpanRoutine ownInner;
};

TEST(SelectTransparencyBlend, GeneratorAndBlendByTypeStyleAndFormat) {
    constexpr uint32_t Bit30 = StyleCombineOwnTransparency, Bit31 = StyleMaskByOwnTransparency;
    // To trace a row, take style 4 | Bit30 at format 7 with anti-aliasing: 6 for coverage, 3 for
    // the format and 1 for the flag give sub-table 10, whose type 4 place is
    // BlendMixCoverageAlpha. The wrapper becomes the generator, and the colour fill moves to
    // ownTransparencyInnerRoutine for the wrapper to call.
    const SelectionCase cases[] = {
        // A uniform type: plain, with its own transparency combined, masked by it.
        {4, 4, 0, 6, false, ColourFill, BlendMixSpanUniform, Kept, Kept},
        {4, 4, 0, 6, true, ColourFill, BlendMixCoverageUniform, Kept, Kept},
        {4, 4, 0, 7, false, ColourFill, BlendMixSpanUniformAlpha, Kept, Kept},
        {4 | Bit30, 4, 0, 6, false, CombineOwnAndStyleTransparency, BlendMixSpan, Kept, ColourFill},
        {4 | Bit30, 4, 0, 7, true, CombineOwnAndStyleTransparency, BlendMixCoverageAlpha, Kept, ColourFill},
        {4 | Bit31, 4, 0, 6, false, ColourFill, BlendMixSpanUniformMasked, Kept, Kept},
        {4 | Bit31, 4, 0, 7, true, ColourFill, BlendMixCoverageUniformMaskedAlpha, Kept, Kept},
        // A plain type is never wrapped.
        {1 | Bit30, 1, 0, 6, false, ColourFill, BlendMixSpan, Kept, Kept},
        {1, 1, 0, 6, true, ColourFill, BlendMixCoverage, Kept, Kept},
        // Type 0 under a flag: mixed by the fill's own transparency, or stamped through it.
        {Bit30, 0, 0, 7, false, ColourFill, BlendMixSpan, Kept, Kept},
        {Bit31, 0, 0, 6, false, ColourFill, BlendMaskSpan, Kept, Kept},
        {Bit31, 0, 0, 7, false, ColourFill, BlendMaskSpanAlpha, Kept, Kept},
        {Bit31, 0, 0, 7, true, ColourFill, BlendMaskCoverageAlpha, Kept, Kept},
        // A per-pixel type with a transparency fill: the fill's generator, the plain sub-table whatever the flags.
        {7, 7, 2, 6, false, TransparencyGenerator, BlendMixSpan, ColourFill, Kept},
        {7, 7, 1, 7, true, TransparencyGenerator, BlendMixCoverageAlpha, ColourFill, Kept},
        {7 | Bit31, 7, 1, 6, true, TransparencyGenerator, BlendMixCoverage, ColourFill, Kept},
        {7 | Bit30, 7, 1, 6, false, CombineOwnAndFillTransparency, BlendMixSpan, ColourFill, TransparencyGenerator},
        // The tone triple under bit 30 is served by type + 3 behind both fills.
        {39 | Bit30, 39, 1, 6, false, RunFillsIntoBothBuffers, TransparencySpanTable[0][42], ColourFill,
         TransparencyGenerator},
        {39 | Bit30, 39, 1, 7, true, RunFillsIntoBothBuffers, TransparencySpanTable[9][42], ColourFill,
         TransparencyGenerator},
        // A remapped per-pixel type arrives as its uniform form.
        {7 | Bit31, 4, 0, 6, false, ColourFill, BlendMixSpanUniformMasked, Kept, Kept},
    };
    int index = 0;
    for (const SelectionCase& expected : cases) {
        SCOPED_TRACE(index++);
        TestContext context;
        Context& c = *context.get();
        c.transparencyStyle = expected.style;
        c.transparencyKind = expected.transparencyKind;
        c.pixelFormat = expected.pixelFormat;
        c.antialiasActive = expected.antialiased ? 1 : 0;
        c.spanRoutine = Kept;
        c.coveragePlotRoutine = Kept;
        c.colourGeneratorRoutine = Kept;
        c.fillSpanRoutine = Kept;
        c.ownTransparencyInnerRoutine = Kept;
        c.fillStartRoutine = nullptr;
        c.scratchCount = 0;
        ASSERT_EQ(RunExport(context.get(),
                            [&](Context& inner) {
                                SelectTransparencyBlendFrom(inner, FakeSetups, ColourFill, expected.type);
                                return 0;
                            }),
                  0);
        // spanRoutine changes its part: for whole pixels it is the blend and
        // colourGeneratorRoutine feeds it, while under anti-aliasing it is the generator and
        // coveragePlotRoutine is the blend. The slot that a road does not use has to stay as it
        // was.
        if (expected.antialiased) {
            EXPECT_EQ(c.spanRoutine, expected.generator);
            EXPECT_EQ(c.coveragePlotRoutine, expected.blend);
            EXPECT_EQ(c.colourGeneratorRoutine, Kept);
        } else {
            EXPECT_EQ(c.colourGeneratorRoutine, expected.generator);
            EXPECT_EQ(c.spanRoutine, expected.blend);
            EXPECT_EQ(c.coveragePlotRoutine, Kept);
        }
        EXPECT_EQ(c.fillSpanRoutine, expected.fillSpan);
        EXPECT_EQ(c.ownTransparencyInnerRoutine, expected.ownInner);
        // The transparency fill's set-up runs once, for per-pixel types only, and may set row routines.
        const bool perPixel = expected.transparencyKind != 0;
        // scratchCount started at 0, so exactly 1 shows that the set-up was neither skipped nor
        // run a second time.
        EXPECT_EQ(c.scratchCount, perPixel ? 1u : 0u);
        EXPECT_EQ(c.fillStartRoutine, perPixel ? TransparencyFillStart : nullptr);
    }
}

// The library's own table of transparency-fill set-ups: kind 0 is never run, but raises if it is.
TEST(SelectTransparencyBlend, TransparencyKindWithoutSetUpRaises) {
    // Type 7 makes the selection run the set-up for transparencyKind, so with kind 0 the raise
    // comes during the selection, before there is a span to draw.
    TestContext context;
    Context& c = *context.get();
    c.transparencyStyle = 7;
    c.transparencyKind = 0;
    c.pixelFormat = 6;
    EXPECT_EQ(RunExport(context.get(),
                        [&](Context& inner) {
                            SelectTransparencyBlend(inner, ColourFill, 7);
                            return 0;
                        }),
              -1);
    EXPECT_EQ(context.error(), ErrorInvalidScanlineRoutine);
}

// The entries without a routine fail at the first span, through the failure exit: the refused types, the
// tone kinds' uniform rows outside style bit 30, type 0 without a style flag, and the histogram counters
// under anti-aliasing.
TEST(SelectTransparencyBlend, EntriesWithoutARoutineFailAtTheFirstSpan) {
    TestContext context;
    uint32_t row[4] = {};
    std::vector<std::pair<uint32_t, uint32_t>> raising;  // (sub-table, type)
    // k % 3 is the flag column and k from 6 up the coverage half, as in MixAndMaskPlaces. The
    // conditions collect 36 + 16 + 4 + 48 = 104 places.
    for (uint32_t k = 0; k < TransparencySubTableCount; ++k) {
        for (uint32_t type : {10u, 11u, 12u}) raising.emplace_back(k, type);
        if (k % 3 != 1) {
            raising.emplace_back(k, 38);
            raising.emplace_back(k, 41);
        }
        if (k % 3 == 0) raising.emplace_back(k, 0);
        for (uint32_t type = 64; k >= 6 && type <= 71; ++type) raising.emplace_back(k, type);
    }
    for (const auto& [k, type] : raising) {
        SCOPED_TRACE(testing::Message() << "sub-table " << k << " type " << type);
        // Each place gets its own RunExport, because a raise ends the call it happens in and the
        // loop has to go on to the next place.
        EXPECT_EQ(RunExport(context.get(),
                            [&](Context& c) {
                                TransparencySpanTable[k][type](c, reinterpret_cast<uint8_t*>(row), 0, 4, 0);
                                return 0;
                            }),
                  -1);
        EXPECT_EQ(context.error(), ErrorInvalidScanlineRoutine);
    }
}

// ---- Generator wrappers and coverage folding ----------------------------------------------------------

// round(k i / 255) in whole numbers: no exact halves occur.
uint32_t ScaleByte(uint32_t k, uint32_t i) { return (2 * k * i + 255) / 510; }

// Fills its buffer with colours from transparencySpanBuffer's neighbour: a fixed pattern by x.
uint32_t OwnPixel(int32_t x) { return static_cast<uint32_t>(x) * 0x9e3779b1u; }
// 37 is odd, so any 256 neighbouring x give all 256 byte values without a repeat. The range 10 to
// 266 below uses this to try each fill value once.
uint32_t FillValue(int32_t x) { return static_cast<uint32_t>(x * 37 + 11) & 255; }

struct Calls {
    int fill = 0, inner = 0;
    uint8_t* fillRow = nullptr;
    uint8_t* innerRow = nullptr;
};
// The fills are plain functions that receive only the context, the row and the range, so they
// record their calls in this shared object. A test that counts calls clears it first.
Calls calls;

void OwnColourFill(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    ++calls.fill;
    calls.fillRow = row;
    // Entries are written at absolute x from the base of the row, so a caller has to pass the
    // buffer's start and not the address of firstX.
    for (int32_t x = firstX; x < endX; ++x) reinterpret_cast<uint32_t*>(row)[x] = OwnPixel(x);
}
// A value-only transparency generator: writes fourth bytes only.
void ValueOnly(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    ++calls.inner;
    calls.innerRow = row;
    uint32_t* entries = reinterpret_cast<uint32_t*>(row);
    for (int32_t x = firstX; x < endX; ++x) entries[x] = (entries[x] & 0x00ffffffu) | FillValue(x) << 24;
}

TEST(TransparencyWrappers, CombineOwnAndStyleTransparency) {
    TestContext context;
    Context& c = *context.get();
    c.ownTransparencyInnerRoutine = OwnColourFill;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(c.spanBuffer);
    for (uint32_t value : {0u, 1u, 100u, 128u, 254u, 255u}) {
        SCOPED_TRACE(value);
        c.transparencyValue = static_cast<uint8_t>(value);
        // Words 2 and 300 lie just outside the range 3 to 300, and their marks show whether block
        // steps run over either end.
        c.spanBuffer[2] = 0x12345678;
        c.spanBuffer[300] = 0x87654321;
        calls = {};
        CombineOwnAndStyleTransparency(c, buffer, 3, 300, 5);
        EXPECT_EQ(calls.fill, 1);
        EXPECT_EQ(calls.fillRow, buffer);
        EXPECT_EQ(c.spanBuffer[2], 0x12345678u);
        EXPECT_EQ(c.spanBuffer[300], 0x87654321u);
        for (int32_t x = 3; x < 300; ++x) {
            const uint32_t own = OwnPixel(x) >> 24;
            // The style's value acts on the opacity that is left: own 100 at value 128 gives 100 +
            // round(155 * 128 / 255) = 100 + 78 = 178. The result is never below the own
            // transparency, and the ends 0 and 255 give own and 255.
            const uint32_t expected = value == 0 ? own : value == 255 ? 255 : own + ScaleByte(255 - own, value);
            ASSERT_EQ(c.spanBuffer[x], (OwnPixel(x) & 0x00ffffffu) | expected << 24) << x;
        }
    }
}

// The two fills have to go to different buffers: ValueOnly replaces top bytes, so in spanBuffer it
// would destroy the own transparency before it could be combined.
TEST(TransparencyWrappers, CombineOwnAndFillTransparencyRunsTheColourFillOnce) {
    TestContext context;
    Context& c = *context.get();
    c.fillSpanRoutine = OwnColourFill;
    c.ownTransparencyInnerRoutine = ValueOnly;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(c.spanBuffer);
    calls = {};
    CombineOwnAndFillTransparency(c, buffer, 10, 266, 1);
    EXPECT_EQ(calls.fill, 1);
    EXPECT_EQ(calls.inner, 1);
    EXPECT_EQ(calls.fillRow, buffer);
    EXPECT_EQ(calls.innerRow, reinterpret_cast<uint8_t*>(c.transparencySpanBuffer));
    for (int32_t x = 10; x < 266; ++x) {
        const uint32_t own = OwnPixel(x) >> 24;
        // At x 10 the own transparency is 46 and the fill value 125, so the entry gets 46 +
        // round(209 * 125 / 255) = 46 + 102 = 148.
        const uint32_t expected = own + ScaleByte(255 - own, FillValue(x));
        ASSERT_EQ(c.spanBuffer[x], (OwnPixel(x) & 0x00ffffffu) | expected << 24) << x;
    }
    // The words beside the range must still be 0 as in a new context, so neither the fill nor the
    // combining went past its ends.
    EXPECT_EQ(c.spanBuffer[9], 0u);
    EXPECT_EQ(c.spanBuffer[266], 0u);
}

// Here the two transparencies stay apart: spanBuffer keeps the colour fill's entries with their
// own top byte, and the fill values lie beside them in transparencySpanBuffer.
TEST(TransparencyWrappers, RunFillsIntoBothBuffersTouchesNothingElse) {
    TestContext context;
    Context& c = *context.get();
    c.fillSpanRoutine = OwnColourFill;
    c.ownTransparencyInnerRoutine = ValueOnly;
    calls = {};
    RunFillsIntoBothBuffers(c, reinterpret_cast<uint8_t*>(c.spanBuffer), 4, 9, 0);
    EXPECT_EQ(calls.fill, 1);
    EXPECT_EQ(calls.inner, 1);
    for (int32_t x = 4; x < 9; ++x) {
        EXPECT_EQ(c.spanBuffer[x], OwnPixel(x));
        // ValueOnly keeps the low three bytes it finds, so this comparison also needs
        // transparencySpanBuffer to be 0 in a new context.
        EXPECT_EQ(c.transparencySpanBuffer[x], FillValue(x) << 24);
    }
}

TEST(CoverageFolding, OpacityScaledByCoverage) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(5);
    // The range leaves entries on both sides that must not change. Its length of 997 is odd, so
    // steps of several pixels have a remainder to handle.
    const int32_t first = 3, end = 1000;
    std::vector<uint32_t> entries(1004);
    for (uint32_t& entry : entries) entry = random();
    for (int32_t x = 0; x < 1004; ++x) c.coverageBuffer[x] = static_cast<uint8_t>(random());
    // Both extremes of coverage are placed by hand, so that the checks for them further down know
    // where to look.
    c.coverageBuffer[first] = 0;
    c.coverageBuffer[first + 1] = 255;
    // Opacity is scaled by coverage and turned back into transparency: t 60 under coverage 128
    // gives 255 - round(195 * 128 / 255) = 255 - 98 = 157.
    const auto fold = [](uint32_t t, uint32_t coverage) { return 255 - ScaleByte(255 - t, coverage); };
    // These routines take no row, only a range: they rewrite the top bytes of spanBuffer in place
    // from coverageBuffer.
    struct Case {
        void (*routine)(Context&, int32_t, int32_t);
        int source;  // 0 colour, 1 value, 2 value masked, 3 the entry's own
    };
    const Case cases[] = {{FoldCoverageIntoColourTransparency, 0},
                          {FoldCoverageIntoStyleTransparency, 1},
                          {FoldCoverageIntoStyleTransparencyMasked, 2},
                          {FoldCoverageIntoPixelTransparency, 3}};
    for (const Case& fold_case : cases) {
        SCOPED_TRACE(fold_case.source);
        // The routines work in place, so the entries are put back before each case; otherwise the
        // next one would fold a transparency that is already folded.
        std::copy(entries.begin(), entries.end(), c.spanBuffer);
        c.colour = 0x9a112233;
        c.transparencyValue = 0x3c;
        fold_case.routine(c, first, end);
        for (int32_t x = 0; x < 1004; ++x) {
            const uint32_t entry = entries[x];
            uint32_t expected = entry;
            if (x >= first && x < end) {
                const uint32_t own = entry >> 24;
                const uint32_t t = fold_case.source == 0 ? 0x9a : fold_case.source == 3 ? own : 0x3c;
                uint32_t folded = fold(t, c.coverageBuffer[x]);
                // A masked entry becomes fully transparent whatever its coverage, so a later mix
                // leaves its destination alone.
                if (fold_case.source == 2 && own >= 128) folded = 255;
                expected = (entry & 0x00ffffffu) | folded << 24;
                // Coverage 0 gives 255, coverage 255 keeps t.
                const bool unfolded = fold_case.source == 2 && own >= 128;
                // Masked entries stay out of both checks, because at coverage 255 such an entry
                // gives 255 and not t.
                if (x == first && !unfolded) {
                    ASSERT_EQ(folded, 255u);
                }
                if (x == first + 1 && !unfolded) {
                    ASSERT_EQ(folded, t);
                }
            }
            ASSERT_EQ(c.spanBuffer[x], expected) << x;
        }
    }
}

}  // namespace
}  // namespace gravure
