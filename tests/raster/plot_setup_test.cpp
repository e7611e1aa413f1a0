/*
 * Checks which routines the plot set-up puts into a context's slots for a fill style, pixel format
 * and anti-aliasing state. A fixture writes those inputs directly into the context and loads some
 * slots with marker functions, so a slot the set-up leaves alone can be told from one it writes.
 * The set-up then runs inside an export frame, which turns a raised error into a return value, and
 * the test compares function addresses. Flat blends are also tested against a table of fake
 * members, which shows which member each combination takes.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "blend/mix_blend.h"
#include "blend/stained_glass_blends.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "raster/coverage_plotters.h"
#include "raster/coverage_adders.h"
#include "raster/flat_plotters.h"
#include "raster/placeholders.h"
#include "raster/plot_setup.h"
#include "raster/region_clip.h"
#include "raster/row_routines.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

// Values a slot keeps when the set-up does not write it.
void KeptCoverageAdd(Context&, int32_t, int32_t) {}
// The markers do nothing when called; only their addresses matter to the comparisons.
void KeptCoveragePlot(Context&, uint8_t*, int32_t, int32_t, int32_t) {}
void KeptSpan(Context&, uint8_t*, int32_t, int32_t, int32_t) {}

// Gives the expected tables one short name for the span-typed version of the routine. It also
// appears in the coverage plot column, for anti-aliased flat fills at 2 bits per pixel.
constexpr SpanRoutine RaiseInvalidBitmapDepthSpan =
    RaiseInvalidBitmapDepth<SpanRoutine>;

// Formats 3 and 4 share 8 bits, and 6 and 7 share 32. The index is not checked, so only formats 0
// to 7 may be passed; the deliberately unset format 9 used further down must not reach this.
uint32_t BitsOf(uint32_t pixelFormat) {
    constexpr uint32_t bits[] = {1, 2, 4, 8, 8, 16, 32, 32};
    return bits[pixelFormat];
}

// A context with a destination of the format and the style, ready for the plot set-up.
struct PlotFixture {
    TestContext context;
    // Four rows of 16 pixels at 4 bytes, 256 bytes in all, which matches the stride of 64 set
    // below. Narrower formats use the same buffer and simply fit more pixels into a row.
    std::vector<uint8_t> bits = std::vector<uint8_t>(4 * 16 * 4);
    explicit PlotFixture(uint32_t pixelFormat, uint32_t style, bool antialiased) {
        Context& c = *context.get();
        c.bitmapBits = bits.data();
        c.bitmapStride = 64;
        // Assigned without any check, which lets a test ask for combinations such as an unknown
        // style or format 9.
        c.pixelFormat = pixelFormat;
        c.fillStyle = style;
        c.antialiasActive = antialiased ? 1 : 0;
        // The markers go in before the set-up runs. Afterwards a slot still holding its marker was
        // not written, while a null or another address shows that it was.
        c.coverageAddRoutine = KeptCoverageAdd;
        c.coveragePlotRoutine = KeptCoveragePlot;
        c.clipSavedSpanRoutine = KeptSpan;
        c.maskNextSpanRoutine1 = KeptSpan;
        c.maskNextSpanRoutine2 = KeptSpan;
    }
    Context& c() { return *context.get(); }
    // The set-up inside an export frame: 0, or the error code it raised.
    int32_t SetUp() {
        // The callback returns 0 after a normal set-up, so any other result means an error was
        // raised, and its code is then fetched from the context.
        const int32_t result = RunExport(context.get(), [](Context& inner) {
            SetUpPlotRoutines(inner);
            return 0;
        });
        return result == 0 ? 0 : context.error();
    }
};

// One row of the table: three inputs, then the four slots that vary with them. Slots that come out
// the same for every row are checked in the loop instead.
struct SlotCase {
    uint32_t style;
    uint32_t pixelFormat;
    bool antialiased;
    FillStartRoutine fillStart;
    SpanRoutine span;
    CoverageAddRoutine coverageAdd;
    CoveragePlotRoutine coveragePlot;
};

TEST(PlotSetup, SlotsByStyleFormatAndAntialiasing) {
    // Three patterns run through the rows. Whole-pixel fills leave both coverage slots at their
    // markers. Anti-aliased fills take AddCoverage5 at formats 1 to 3 and AddCoverage51 from
    // format 4 up. Where the coverage plotter is a flat or blend one, the span slot is
    // DoNothingSpan.
    const SlotCase cases[] = {
        // Flat, whole pixels: the pattern filler; the coverage slots keep what they held.
        {FillStyleFlat, 0, false, GetRowAddress, FillPatternSpan1Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 1, false, GetRowAddress, FillPatternSpan2Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 2, false, GetRowAddress, FillPatternSpan4Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 3, false, GetRowAddress, FillPatternSpan8Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 4, false, GetRowAddress, FillPatternSpan8Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 5, false, GetRowAddress, FillPatternSpan16Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 6, false, GetRowAddress, FillPatternSpan32Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 7, false, GetRowAddress, FillPatternSpan32Bpp, KeptCoverageAdd, KeptCoveragePlot},
        // Flat, anti-aliased (1 bit per pixel stays on the whole-pixel road).
        {FillStyleFlat, 0, true, GetRowAddress, FillPatternSpan1Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleFlat, 1, true, GetRowAddress, FillPatternSpan2Bpp, AddCoverage5, RaiseInvalidBitmapDepthSpan},
        {FillStyleFlat, 2, true, GetRowAddress, FillPatternSpan4Bpp, AddCoverage5, PlotCoverage4Bpp},
        {FillStyleFlat, 3, true, GetRowAddress, DoNothingSpan, AddCoverage5, PlotFlatCoverage8Bpp},
        {FillStyleFlat, 4, true, GetRowAddress, FillPatternSpan8Bpp, AddCoverage51, PlotCoverageGrey},
        {FillStyleFlat, 5, true, GetRowAddress, FillPatternSpan16Bpp, AddCoverage51, PlotCoverage16Bpp565},
        {FillStyleFlat, 6, true, GetRowAddress, DoNothingSpan, AddCoverage51, PlotFlatCoverage32Bpp},
        {FillStyleFlat, 7, true, GetRowAddress, DoNothingSpan, AddCoverage51, PlotFlatCoverage32BppAlpha},
        // XOR: whole pixels only; none at 2 bits per pixel.
        {FillStyleXor, 0, false, GetRowAddress, XorSpan1Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 1, false, GetRowAddress, RaiseInvalidBitmapDepthSpan, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 2, false, GetRowAddress, XorSpan4Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 3, false, GetRowAddress, XorSpan8Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 4, false, GetRowAddress, XorSpan8Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 5, false, GetRowAddress, XorSpan16Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 6, false, GetRowAddress, XorSpan32Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 7, false, GetRowAddress, XorSpan32Bpp, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleXor, 0, true, GetRowAddress, XorSpan1Bpp, KeptCoverageAdd, KeptCoveragePlot},
        // Flat blends; at format 7 multiply and screen prepare their rows in the fill start.
        {FillStyleBlend, 6, false, GetRowAddress, BlendMixFlat, KeptCoverageAdd, KeptCoveragePlot},
        {FillStyleBlend, 7, true, GetRowAddress, DoNothingSpan, AddCoverage51, BlendMixFlatCoverageAlpha},
        {FillStyleBlend + 2, 7, false, StartBlendMultiplyFlatRowAlpha, BlendMultiplyFlatAlpha, KeptCoverageAdd,
         KeptCoveragePlot},
        {FillStyleBlend + 4, 7, true, StartBlendScreenFlatRowCoverageAlpha, DoNothingSpan, AddCoverage51,
         BlendScreenFlatCoverageAlpha},
        {FillStyleBlend + 4, 6, true, GetRowAddress, DoNothingSpan, AddCoverage51, BlendScreenFlatCoverage},
    };
    for (const SlotCase& expected : cases) {
        SCOPED_TRACE(testing::Message() << "style " << expected.style << " format " << expected.pixelFormat
                                        << (expected.antialiased ? " anti-aliased" : ""));
        // A new fixture for each row, so no slot carries over from the previous combination.
        PlotFixture fixture(expected.pixelFormat, expected.style, expected.antialiased);
        ASSERT_EQ(fixture.SetUp(), 0);
        const Context& c = fixture.c();
        EXPECT_EQ(c.fillStartRoutine, expected.fillStart);
        // The line start, line end and fill end are the same for every row of the table, whichever
        // style or format is chosen.
        EXPECT_EQ(c.lineStartRoutine, DoNothingLineStart);
        EXPECT_EQ(c.spanRoutine, expected.span);
        EXPECT_EQ(c.lineEndRoutine, AdvanceRow);
        EXPECT_EQ(c.fillEndRoutine, DoNothingFillEnd);
        EXPECT_EQ(c.coverageAddRoutine, expected.coverageAdd);
        EXPECT_EQ(c.coveragePlotRoutine, expected.coveragePlot);
        // The fixture put a marker here, so null proves that the set-up clears both mask slots and
        // does not merely skip them.
        EXPECT_EQ(c.maskNextSpanRoutine1, nullptr);
        EXPECT_EQ(c.maskNextSpanRoutine2, nullptr);
    }
}

TEST(PlotSetup, ChosenFlatRoutinePaintsOneWordOfPattern) {
    for (uint32_t pixelFormat = 0; pixelFormat < 8; ++pixelFormat) {
        SCOPED_TRACE(pixelFormat);
        PlotFixture fixture(pixelFormat, FillStyleFlat, false);
        // The flat colour is kept as one 32-bit word of pixels per pattern row. Only row 1 is set
        // here, the row the span call below asks for.
        fixture.c().colourPixels[1] = 0xffffffff;
        ASSERT_EQ(fixture.SetUp(), 0);
        Context& c = fixture.c();
        const RowCursor cursor = c.fillStartRoutine(c);
        // One word holds 32 pixels at 1 bit, 8 at 4 bits and a single one at 32 bits, so the span
        // always covers exactly four bytes.
        const uint32_t perWord = 32 / BitsOf(pixelFormat);
        // The address is that of the first row while the last argument is 1: the address decides
        // where the pixels go, and the row number only picks the pattern word.
        c.spanRoutine(c, cursor.address, 0, static_cast<int32_t>(perWord), 1);
        EXPECT_EQ(fixture.bits[0], 0xff);
        EXPECT_EQ(fixture.bits[3], 0xff);
        // The byte just after the word must stay zero, which catches a span that writes past its
        // end.
        EXPECT_EQ(fixture.bits[4], 0x00);
    }
}

TEST(PlotSetup, NoBitmapFailsExceptForRegionsAndHitTests) {
    // Each of these reports the missing bitmap, so the test for it comes before any style-specific
    // outcome.
    for (uint32_t style : {0u, 1u, 2u, 3u, 5u, 45u}) {
        PlotFixture fixture(6, style, false);
        fixture.c().bitmapBits = nullptr;
        EXPECT_EQ(fixture.SetUp(), ErrorNoBitmap) << style;
    }
    // These go on to their own set-ups.
    for (uint32_t style : {46u}) {
        // With and without anti-aliasing, since the two cases choose their set-up from different
        // tables.
        for (bool antialiased : {false, true}) {
            PlotFixture fixture(6, style, antialiased);
            fixture.c().bitmapBits = nullptr;
            EXPECT_EQ(fixture.SetUp(), 0) << style;
        }
    }
}

TEST(PlotSetup, StyleErrorsAtSetUp) {
    struct ErrorCase {
        uint32_t style;
        uint32_t pixelFormat;
        bool antialiased;
        int32_t error;
    };
    // Each entry expects the set-up itself to raise the error, before a routine is called. Besides
    // the listed cases, the loops below add whole ranges of styles and formats.
    std::vector<ErrorCase> cases = {
        {FillStyleUndefined, 6, false, ErrorUndefinedFillStyle},
        {FillStyleUndefined, 6, true, ErrorUndefinedFillStyle},
        {FillStyleUndefined, 0, true, ErrorUndefinedFillStyle},
        {FillStyleCount, 6, false, ErrorUndefinedFillStyle},  // beyond the tables
        {0xffffffff, 4, true, ErrorUndefinedFillStyle},
        {26, 6, false, ErrorInvalidScanlineRoutine},
        {27, 7, false, ErrorInvalidScanlineRoutine},
        {26, 6, true, ErrorInvalidScanlineRoutine},
        {27, 7, true, ErrorInvalidScanlineRoutine},
        {FillStyleAdd, 6, true, ErrorInvalidScanlineRoutine},
        {FillStyleSubtract, 6, true, ErrorInvalidScanlineRoutine},
        {FillStyleCombineTable, 7, true, ErrorInvalidScanlineRoutine},
        {FillStyleStatistics, 6, true, ErrorInvalidScanlineRoutine},
        {FillStyleStatistics, 5, false, ErrorMustBe32BitsPerPixel},
        {FillStyleAdd, 6, false, ErrorInvalidScanlineRoutine},  // never selected: their types are refused
        {FillStyleSubtract, 7, false, ErrorInvalidScanlineRoutine},
        {FillStyleCombineTable, 6, false, ErrorInvalidScanlineRoutine},
        {FillStyleFlat, 9, true, ErrorInvalidBitmapDepth},  // an unset format never indexes a per-format table
        {FillStyleXor, 9, false, ErrorInvalidBitmapDepth},
    };
    // XOR with anti-aliasing: every format but 1 bit per pixel.
    for (uint32_t pixelFormat = 1; pixelFormat < 8; ++pixelFormat) {
        // Format 0 is left out because XOR succeeds there even with anti-aliasing on, by way of
        // the whole-pixel routines.
        cases.push_back({FillStyleXor, pixelFormat, true, ErrorInvalidScanlineRoutine});
    }
    // Flat blends below 32 bits per pixel, both styles of every kind but tone, both tables.
    for (uint32_t style = FillStyleBlend; style < FillStyleAdd; ++style) {
        // Styles 26 and 27 fail with ErrorInvalidScanlineRoutine instead, and have entries of
        // their own above.
        if (style == 26 || style == 27) continue;
        for (uint32_t pixelFormat = 0; pixelFormat < 6; ++pixelFormat) {
            cases.push_back({style, pixelFormat, false, ErrorMustBe32BitsPerPixel});
            // At format 0 an anti-aliased fill takes the whole-pixel path, which the entry just
            // before already covers, so the anti-aliased entry starts at format 1.
            if (pixelFormat > 0) cases.push_back({style, pixelFormat, true, ErrorMustBe32BitsPerPixel});
        }
    }
    for (const ErrorCase& expected : cases) {
        PlotFixture fixture(expected.pixelFormat, expected.style, expected.antialiased);
        // The styles come from loops, so the message has to name the failing combination.
        EXPECT_EQ(fixture.SetUp(), expected.error) << "style " << expected.style << " format " << expected.pixelFormat
                                                   << (expected.antialiased ? " anti-aliased" : "");
    }
}

TEST(PlotSetup, FillAfterSetDestinationBitmapFailsWithUndefinedFillStyle) {
    TestContext context;
    test::TestBitmap bitmap(8, 8, 32);
    // Only the destination is set and no colour follows, which is what leaves the fill style
    // undefined.
    ASSERT_EQ(bitmap.attach(context), 0);
    for (uint64_t antialiased : {0u, 1u}) {
        ASSERT_EQ(SetAntialiasing(context, antialiased), 0);
        // The set-up reads antialiasActive, while SetAntialiasing records the caller's request. No
        // fill runs here to carry one over to the other, so the test sets the active flag itself.
        context.get()->antialiasActive = static_cast<uint8_t>(antialiased);
        EXPECT_EQ(RunExport(context.get(),
                            [](Context& c) {
                                SetUpPlotRoutines(c);
                                return 0;
                            }),
                  -1);
        EXPECT_EQ(context.error(), ErrorUndefinedFillStyle);
    }
}

TEST(PlotSetup, ClipRegionWrapsTheWholePixelRoutines) {
    // The tests below compare slots and run no clipped span, so a placeholder record is enough;
    // what matters is that clipRegion is not null.
    const uint32_t regionWords[8] = {};
    {
        PlotFixture fixture(6, FillStyleFlat, false);
        fixture.c().clipRegion = reinterpret_cast<const RegionRecord*>(regionWords);
        ASSERT_EQ(fixture.SetUp(), 0);
        const Context& c = fixture.c();
        // The routines the style chose move into the saved slots and the region routines take
        // their places, so a wrapper can still reach what it wraps. The line end and fill end are
        // not wrapped.
        EXPECT_EQ(c.clipSavedFillStartRoutine, GetRowAddress);
        EXPECT_EQ(c.clipSavedLineStartRoutine, DoNothingLineStart);
        EXPECT_EQ(c.clipSavedSpanRoutine, FillPatternSpan32Bpp);
        EXPECT_EQ(c.fillStartRoutine, RegionClipFillStart);
        EXPECT_EQ(c.lineStartRoutine, RegionClipLineStart);
        EXPECT_EQ(c.spanRoutine, RegionClipSpan);
        EXPECT_EQ(c.lineEndRoutine, AdvanceRow);
        EXPECT_EQ(c.fillEndRoutine, DoNothingFillEnd);
    }
    {
        // Anti-aliased: only the fill start is wrapped; the scan wraps the coverage adders.
        PlotFixture fixture(4, FillStyleFlat, true);
        fixture.c().clipRegion = reinterpret_cast<const RegionRecord*>(regionWords);
        ASSERT_EQ(fixture.SetUp(), 0);
        const Context& c = fixture.c();
        EXPECT_EQ(c.clipSavedFillStartRoutine, GetRowAddress);
        EXPECT_EQ(c.fillStartRoutine, SubRegionClipFillStart);
        EXPECT_EQ(c.spanRoutine, FillPatternSpan8Bpp);
        // Still the marker: with anti-aliasing the span routine is neither saved nor replaced.
        EXPECT_EQ(c.clipSavedSpanRoutine, KeptSpan);
        EXPECT_EQ(c.lineEndRoutine, AdvanceRow);
    }
}

TEST(PlotSetup, OddBlendStyleWithoutTransparencyFillTakesTheValueAndActsAsTheEvenStyle) {
    for (bool antialiased : {false, true}) {
        for (uint32_t pixelFormat : {6u, 7u}) {
            // Blend styles come in pairs per kind, the even one using the colour's own
            // transparency and the odd one a transparency fill. Offsets 6 and 7 are therefore the
            // same kind, (6 / 2) = 3.
            PlotFixture even(pixelFormat, FillStyleBlend + 6, antialiased);
            PlotFixture odd(pixelFormat, FillStyleBlend + 7, antialiased);
            for (PlotFixture* fixture : {&even, &odd}) {
                Context& c = fixture->c();
                c.colour = 0x11223344;
                // The four words get different top bytes, 0x00, 0x55, 0xaa and 0xff, and different
                // low bytes. After the set-up each top byte must be 0x9c with the rest untouched,
                // so a word that was missed or overwritten whole shows up.
                for (uint32_t r = 0; r < 4; ++r) c.colourPixels[r] = 0x55000000u * r + 0x00a0b0c0u + r;
                c.graduationTransparencyValue = 0x9c;
                // Kind 0 means that no transparency fill is set, so the odd style has only the
                // single transparency value to work with.
                c.transparencyKind = 0;
                ASSERT_EQ(fixture->SetUp(), 0);
            }
            const Context& c = odd.c();
            // The odd style writes the value into the colour itself, turning 0x11223344 into
            // 0x9c223344.
            EXPECT_EQ(GetColourTransparency(c), 0x9c);
            EXPECT_EQ(c.colour, 0x9c223344u);
            for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(c.colourPixels[r], 0x9ca0b0c0u + r);
            // The even style ignores the transparency value and keeps the 0x11 it was given.
            EXPECT_EQ(GetColourTransparency(even.c()), 0x11);
            // Once the value is in the colour nothing else differs, so both styles end up with the
            // same routines.
            EXPECT_EQ(c.fillStartRoutine, even.c().fillStartRoutine);
            EXPECT_EQ(c.spanRoutine, even.c().spanRoutine);
            EXPECT_EQ(c.coveragePlotRoutine, even.c().coveragePlotRoutine);
        }
    }
}

// A kind's members as distinct routines, so the test sees which one each slot took.
template <int id>
void Member(Context& context, uint8_t*, int32_t, int32_t, int32_t) {
    // Storing the id gives each instantiation a body of its own as well as an address of its own.
    context.scratchCount = id;
}
// Stands for a kind's own row preparation, the counterpart of Member for the fill start slot. Its
// cursor has no address, so it is only fit for comparing and not for drawing.
template <int id>
RowCursor RowStart(Context&) {
    return RowCursor{nullptr, id};
}
// Counts its calls in scratchPoint[0], so the test can tell that a kind's finish ran exactly once
// or not at all.
void Finish(Context& context) { context.scratchPoint[0] += 1; }
void Generator(Context& context, uint8_t*, int32_t, int32_t, int32_t) { context.scratchCount = 99; }
// Goes into the line start slot in spite of its name, as its signature with a row cursor shows.
void TransparencyFillStart(Context&, RowCursor) {}
// Mimics a transparency fill's set-up: it replaces a row routine in the context, counts its call
// in scratchPoint[1], and returns the span generator for the caller to install.
SpanRoutine TransparencySetup(Context& context) {
    context.lineStartRoutine = TransparencyFillStart;
    context.scratchPoint[1] += 1;
    return Generator;
}

// The positions carry the meaning. Members 1 and 2 are whole-pixel at formats 6 and 7, and 3 and 4
// are their coverage versions; 5 to 8 repeat that order for use with a transparency fill. Row
// starts 9 and 10 serve format 7, whole-pixel and coverage. A null row start or finish means that
// the kind has none.
constexpr FlatBlendMembers FakeMembers(bool rowStarts, bool finish) {
    return FlatBlendMembers{Member<1>,  Member<2>,  Member<3>,  Member<4>,
                            Member<5>,  Member<6>,  Member<7>,  Member<8>,
                            rowStarts ? RowStart<9> : nullptr, rowStarts ? RowStart<10> : nullptr,
                            finish ? Finish : nullptr};
}
// Indexed by blend kind. Kinds 1 and 2, multiply and screen, have row starts, and kind 10, adjust,
// has a finish, so these positions must follow the order of the kind constants.
constexpr FlatBlendMembers FakeMemberTable[BlendKindCount] = {
    FakeMembers(false, false), FakeMembers(true, false), FakeMembers(true, false), FakeMembers(false, false),
    FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, false),
    FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, true),  FakeMembers(false, false),
    FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, false),
    FakeMembers(false, false), FakeMembers(false, false), FakeMembers(false, false),
};
// Kind 0 has no set-up to run, so its entry raises an error if a blend set-up looks it up instead
// of falling back to the even style's routines.
constexpr TransparencySetupRoutine FakeTransparencySetups[TransparencyKindCount] = {
    Unimplemented<TransparencySetupRoutine>, TransparencySetup, TransparencySetup, TransparencySetup};
// Has to be a constant, because it is passed to SetUpFlatBlendStyle as a template argument.
constexpr FlatBlendSources FakeSources{FakeMemberTable, FakeTransparencySetups};

// The first three fields are the inputs and the rest is what each slot must hold afterwards;
// finishes is the number of times the kind's finish has to run.
struct BlendCase {
    FillStyleSetupRoutine setUp;
    uint32_t pixelFormat;
    uint32_t transparencyKind;
    FillStartRoutine fillStart;
    LineStartRoutine lineStart;
    SpanRoutine span;
    CoveragePlotRoutine coveragePlot;
    SpanRoutine colourGenerator;
    int finishes;
};

TEST(PlotSetup, FlatBlendSetUpsInstallTheirKindsMembers) {
    // In the template arguments below, the first flag selects the coverage members and the second
    // the odd style. Multiply stands for kinds with a row start, adjust for the one with a finish,
    // and mix for kinds with neither.
    constexpr uint32_t Mix = BlendKindMix, Multiply = BlendKindMultiply, Adjust = BlendKindAdjust;
    const BlendCase cases[] = {
        // Even styles.
        {SetUpFlatBlendStyle<FakeSources, Mix, false, false>, 6, 0, GetRowAddress, DoNothingLineStart, Member<1>,
         KeptCoveragePlot, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Mix, false, false>, 7, 0, GetRowAddress, DoNothingLineStart, Member<2>,
         KeptCoveragePlot, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Mix, true, false>, 6, 0, GetRowAddress, DoNothingLineStart, DoNothingSpan,
         Member<3>, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Mix, true, false>, 7, 0, GetRowAddress, DoNothingLineStart, DoNothingSpan,
         Member<4>, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Multiply, false, false>, 6, 0, GetRowAddress, DoNothingLineStart, Member<1>,
         KeptCoveragePlot, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Multiply, false, false>, 7, 0, RowStart<9>, DoNothingLineStart, Member<2>,
         KeptCoveragePlot, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Multiply, true, false>, 7, 0, RowStart<10>, DoNothingLineStart,
         DoNothingSpan, Member<4>, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Adjust, true, false>, 6, 0, GetRowAddress, DoNothingLineStart,
         DoNothingSpan, Member<3>, KeptSpan, 1},
        // Odd styles with a transparency fill: its generator, its row routines, then the member.
        {SetUpFlatBlendStyle<FakeSources, Mix, false, true>, 6, 2, GetRowAddress, TransparencyFillStart, Member<5>,
         KeptCoveragePlot, Generator, 0},
        {SetUpFlatBlendStyle<FakeSources, Mix, false, true>, 7, 2, GetRowAddress, TransparencyFillStart, Member<6>,
         KeptCoveragePlot, Generator, 0},
        {SetUpFlatBlendStyle<FakeSources, Mix, true, true>, 6, 1, GetRowAddress, TransparencyFillStart, Generator,
         Member<7>, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Multiply, true, true>, 7, 3, GetRowAddress, TransparencyFillStart,
         Generator, Member<8>, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Adjust, false, true>, 7, 1, GetRowAddress, TransparencyFillStart, Member<6>,
         KeptCoveragePlot, Generator, 1},
        // Odd styles without one: the even style's routines, including its row start and finish.
        {SetUpFlatBlendStyle<FakeSources, Multiply, false, true>, 7, 0, RowStart<9>, DoNothingLineStart, Member<2>,
         KeptCoveragePlot, KeptSpan, 0},
        {SetUpFlatBlendStyle<FakeSources, Adjust, true, true>, 7, 0, GetRowAddress, DoNothingLineStart,
         DoNothingSpan, Member<4>, KeptSpan, 1},
    };
    int index = 0;
    for (const BlendCase& expected : cases) {
        // The rows have no names, so a failure is traced by its position in the table.
        SCOPED_TRACE(index++);
        PlotFixture fixture(expected.pixelFormat, FillStyleBlend, false);
        Context& c = fixture.c();
        // This decides how an odd style behaves: 0 falls back to the even style, while 1 to 3 run
        // the fake transparency set-up.
        c.transparencyKind = expected.transparencyKind;
        // Markers again: only a transparency fill may replace these two slots, and the checks
        // below expect them untouched in every other case.
        c.colourGeneratorRoutine = KeptSpan;
        c.fillSpanRoutine = KeptSpan;
        c.scratchPoint[0] = 0;
        c.scratchPoint[1] = 0;
        // The plot set-up's defaults, which the style's set-up starts from.
        c.fillStartRoutine = GetRowAddress;
        c.lineStartRoutine = DoNothingLineStart;
        c.spanRoutine = DoNothingSpan;
        c.lineEndRoutine = AdvanceRow;
        ASSERT_EQ(RunExport(fixture.context.get(),
                            [&](Context& inner) {
                                // Called directly, without SetUpPlotRoutines and its tables, which
                                // would lead to the real members instead of the fakes.
                                expected.setUp(inner, expected.pixelFormat);
                                return 0;
                            }),
                  0);
        EXPECT_EQ(c.fillStartRoutine, expected.fillStart);
        EXPECT_EQ(c.lineStartRoutine, expected.lineStart);
        // For whole pixels with a transparency fill the blend member takes the span slot and the
        // generator goes to colourGeneratorRoutine. With coverage the generator is the span
        // routine and the member is the coverage plotter.
        EXPECT_EQ(c.spanRoutine, expected.span);
        EXPECT_EQ(c.lineEndRoutine, AdvanceRow);
        EXPECT_EQ(c.coveragePlotRoutine, expected.coveragePlot);
        EXPECT_EQ(c.colourGeneratorRoutine, expected.colourGenerator);
        EXPECT_EQ(c.scratchPoint[0], expected.finishes);
        if (expected.transparencyKind != 0) {
            EXPECT_EQ(c.scratchPoint[1], 1);
            EXPECT_EQ(c.fillSpanRoutine, DoNothingSpan);
            // The saved slots hold the defaults, although the transparency set-up has put its own
            // line start in place by now. The saving therefore has to happen before that set-up
            // runs.
            EXPECT_EQ(c.savedFillStartRoutine, GetRowAddress);
            EXPECT_EQ(c.savedLineStartRoutine, DoNothingLineStart);
            EXPECT_EQ(c.savedLineEndRoutine, AdvanceRow);
        } else {
            // Without a transparency fill its set-up must not be called at all, even for the odd
            // styles.
            EXPECT_EQ(c.scratchPoint[1], 0);
            EXPECT_EQ(c.fillSpanRoutine, KeptSpan);
        }
    }
}

TEST(PlotSetup, FlatBlendStylesSitInBothTablesByKind) {
    // Style 4 + 2k and 5 + 2k of kind k; compile-time kinds, so a few representative ones.
    EXPECT_EQ(FillStyleSetupTable[4], SetUpFlatBlend<BlendKindMix>);
    // The kind follows from the style number: 24 is (24 - 4) / 2 = kind 10, 28 is kind 12, and 41
    // is (41 - 5) / 2 = kind 18, the same kind as 40.
    EXPECT_EQ(FillStyleSetupTable[5], SetUpFlatBlendByTransparencyFill<BlendKindMix>);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[4], SetUpFlatBlendCoverage<BlendKindMix>);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[5], SetUpFlatBlendCoverageByTransparencyFill<BlendKindMix>);
    EXPECT_EQ(FillStyleSetupTable[24], SetUpFlatBlend<BlendKindAdjust>);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[25], SetUpFlatBlendCoverageByTransparencyFill<BlendKindAdjust>);
    EXPECT_EQ(FillStyleSetupTable[28], SetUpFlatBlend<BlendKindOverlay>);
    EXPECT_EQ(FillStyleSetupTable[41], SetUpFlatBlendByTransparencyFill<BlendKindColourDodge>);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[40], SetUpFlatBlendCoverage<BlendKindColourDodge>);
    EXPECT_EQ(FillStyleSetupTable[1], SetUpXorFillStyle);
    EXPECT_EQ(FillStyleSetupTable[2], SetUpFlatFillStyle);
    EXPECT_EQ(AntiAliasFillStyleSetupTable[2], SetUpFlatCoverageFillStyle);
    // Every blend slot holds a distinct set-up.
    std::set<FillStyleSetupRoutine> seen;
    for (uint32_t style = FillStyleBlend; style < FillStyleAdd; ++style) {
        if (style == 26 || style == 27) continue;
        // The insertion fails if the routine was seen before. One set serves both tables, so an
        // entry repeated under another kind, or a whole-pixel set-up placed in the anti-aliased
        // table, is caught too.
        EXPECT_TRUE(seen.insert(FillStyleSetupTable[style]).second) << style;
        EXPECT_TRUE(seen.insert(AntiAliasFillStyleSetupTable[style]).second) << style;
    }
}

TEST(PlotSetup, PlaceholdersFailWithUnimplemented) {
    TestContext context;
    uint8_t row[4] = {};
    EXPECT_EQ(RunExport(context.get(),
                        [&](Context& c) {
                            // The placeholder is a template over the routine type, so it is tried
                            // with two different signatures: a span routine without a result and a
                            // fill start that returns a cursor.
                            Unimplemented<SpanRoutine>(c, row, 0, 1, 0);
                            return 0;
                        }),
              -1);
    EXPECT_EQ(context.error(), ErrorUnimplemented);
    EXPECT_EQ(RunExport(context.get(),
                        [&](Context& c) {
                            Unimplemented<FillStartRoutine>(c);
                            return 0;
                        }),
              -1);
    EXPECT_EQ(context.error(), ErrorUnimplemented);
}

}  // namespace
}  // namespace gravure
