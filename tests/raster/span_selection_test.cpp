/*
 * Checks how the routines that paint a fill's rows and spans are chosen. The first tests read the
 * real tables by index; the next run the selection on copies of those tables in which fakes log a
 * letter, so the logged string shows which wrappers were installed and in what order; the last go
 * through the plot set-up with the real tables. The fakes report through file-scope variables,
 * which constructing a SelectionFixture resets, so build the fixture first, then select, then
 * paint. Expected errors are provoked inside RunExport, which returns -1 and leaves the code on
 * the context.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "blend/mix_blend.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_span_table.h"
#include "graduation/linear_spans.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "raster/format_converters.h"
#include "raster/placeholders.h"
#include "raster/plot_setup.h"
#include "raster/recolouring.h"
#include "raster/span_selection.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

// ---- Fakes that leave a trace: each writes its letter to the log, outermost first, then calls its inner slot.

std::string traceLog;

void FillSpan(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t) {
    traceLog += 'F';
    // A colour the blends can read: opaque grey.
    for (int32_t x = firstX; x < endX; ++x) reinterpret_cast<uint32_t*>(row)[x] = 0x00808080u;
}
// Stands for a routine left over from an earlier request: a G in the log, or no error where one is
// due, would mean the old codeBufferRoutine survived the selection.
void OtherFillSpan(Context&, uint8_t*, int32_t, int32_t, int32_t) { traceLog += 'G'; }
void ChosenSpecialisation(Context&, uint8_t*, int32_t, int32_t, int32_t) { traceLog += 'X'; }

void Mask1Span(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += '1';
    c.maskNextSpanRoutine1(c, row, firstX, endX, y);
}
void Mask2Span(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += '2';
    c.maskNextSpanRoutine2(c, row, firstX, endX, y);
}
// Differs from FakeFillStart only in being another function, so a test can tell by address whose
// fill start ended up in the slot.
RowCursor MaskFillStart(Context&) { return RowCursor{nullptr, 0}; }
// Replaces the fill start in both the live and the saved slot, while InstallMask2 leaves them
// alone. The selection must therefore store the table's fill start before it installs masks, or
// this one would be overwritten.
SpanRoutine InstallMask1(Context& c, SpanRoutine inner) {
    c.maskNextSpanRoutine1 = inner;
    c.fillStartRoutine = c.savedFillStartRoutine = MaskFillStart;
    return Mask1Span;
}
SpanRoutine InstallMask2(Context& c, SpanRoutine inner) {
    c.maskNextSpanRoutine2 = inner;
    return Mask2Span;
}

// The mode is a template argument so that each table entry is a function of its own, and the log
// tells which entry was picked: entry 3 writes "S3". The cube wrappers and converters work the
// same way.
template <char mode>
void SeparationWrapper(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += 'S';
    traceLog += mode;
    c.separatedSpanRoutine(c, row, firstX, endX, y);
}
template <char mode>
void CubeWrapper(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += 'C';
    traceLog += mode;
    c.cubeMappedSpanRoutine(c, row, firstX, endX, y);
}
template <char format>
void Converter(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += 'V';
    traceLog += format;
    // The inner routine gets spanBuffer in place of the destination row, because it writes 32-bit
    // colours and a row below 32 bits has no room for them. The fake stops there and converts
    // nothing back into the row.
    c.convertedSpanRoutine(c, reinterpret_cast<uint8_t*>(c.spanBuffer), firstX, endX, y);
    (void)row;
}
// Counts its calls in scratchPoint[0], which SelectionFixture sets to 0, so a test can see that
// the preparation ran exactly once for a 16-bit converter and not at all otherwise.
void PrepareDither16(Context& c) { c.scratchPoint[0] += 1; }

// The blend choice: records what it was given.
SpanRoutine blendColourRoutine;
uint32_t blendType;
int blendCalls;
void FakeBlend(Context& c, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    traceLog += 'B';
    c.colourGeneratorRoutine(c, row, firstX, endX, y);
}
// Takes the place of the blend choice: the routine built so far moves to colourGeneratorRoutine
// and FakeBlend becomes the span routine, so a blend shows as a leading B in the trace. The type
// is stored as passed in, which lets tests see a remapped type.
void SelectFakeBlend(Context& c, SpanRoutine colourRoutine, uint32_t type) {
    blendColourRoutine = colourRoutine;
    blendType = type;
    ++blendCalls;
    c.colourGeneratorRoutine = colourRoutine;
    c.spanRoutine = FakeBlend;
}

// The span set-up: sees the slots as the selection left them.
SpanRoutine spanAtSetUp;
// Leaves codeBufferRoutine untouched, unlike ChoosingSetup, so it can also play a set-up that
// chose no code for a generated entry.
void RecordingSetup(Context& c) { spanAtSetUp = c.spanRoutine; }
void ChoosingSetup(Context& c) {
    spanAtSetUp = c.spanRoutine;
    c.codeBufferRoutine = ChosenSpecialisation;
}

// The three row fakes are compared by address and not called by the tests here, so their bodies
// need no real behaviour.
RowCursor FakeFillStart(Context&) { return RowCursor{nullptr, 1}; }
void FakeLineStart(Context&, RowCursor) {}
uint8_t* FakeLineEnd(Context&, RowCursor cursor) { return cursor.address; }

// The flag values in these four lines decide which wrappers apply. As the traces below show, 1
// marks a routine that produces 32-bit colours and so needs a converter at lower depths, and 2
// marks one that may be masked; 3 is both and 0 is neither.
constexpr uint32_t GraduationIndex = SpanBaseLinear + 6;      // flags 0
constexpr uint32_t BitmapIndex = SpanBaseBitmap + 32 + 3;     // flags 3
constexpr uint32_t GeneratedIndex = SpanBaseBitmapExact + 7;  // the marker
constexpr uint32_t TwoCircleIndex = SpanBaseTwoCircle + 1;    // flags 1
// The one fill kind whose row routines are replaced by fakes; SelectionFixture selects it for its
// requests.
constexpr uint32_t FakeKind = 4;

// Copies of the real tables with fakes at the indices under test.
struct FakeTables {
    std::array<FillStartRoutine, FillKindCount> fillStarts;
    std::array<LineStartRoutine, FillKindCount> lineStarts;
    std::array<LineEndRoutine, FillKindCount> lineEnds;
    std::array<SpanRoutine, SpanIndexCount> spans;
    std::array<SpanSetupRoutine, SpanIndexCount> setups;
    std::array<uint8_t, SpanIndexCount> flags;
    SpanRoutine separation[4] = {SeparationWrapper<'0'>, SeparationWrapper<'1'>, SeparationWrapper<'2'>,
                                 SeparationWrapper<'3'>};
    SpanRoutine cube[3] = {CubeWrapper<'0'>, CubeWrapper<'1'>, CubeWrapper<'2'>};
    SpanRoutine converters[6] = {Converter<'0'>, Converter<'1'>, Converter<'2'>,
                                 Converter<'3'>, Converter<'4'>, Converter<'5'>};
    // Holds plain pointers into the arrays above. A test may therefore change an entry after
    // construction and the next selection sees it, but a copied FakeTables would still point at
    // the arrays of the one it was copied from.
    SpanSelectionSources sources;

    // The blend choice is a parameter so that one test can pass the real SelectTransparencyBlend
    // while the others record what the selection hands over.
    explicit FakeTables(BlendSelectRoutine selectBlend = SelectFakeBlend) {
        for (uint32_t k = 0; k < FillKindCount; ++k) {
            fillStarts[k] = FillStartTable[k];
            lineStarts[k] = LineStartTable[k];
            lineEnds[k] = LineEndTable[k];
        }
        fillStarts[FakeKind] = FakeFillStart;
        lineStarts[FakeKind] = FakeLineStart;
        lineEnds[FakeKind] = FakeLineEnd;
        for (uint32_t s = 0; s < SpanIndexCount; ++s) {
            spans[s] = SpanRoutineTable[s];
            setups[s] = SpanSetupTable[s];
            flags[s] = SpanFlagTable[s];
        }
        // GeneratedIndex is missing here on purpose: its span entry must stay the real
        // GeneratedCodeMarker, since the selection's treatment of that marker is what the
        // generated-code tests check. Only its set-up is replaced, below.
        for (uint32_t s : {GraduationIndex, BitmapIndex, TwoCircleIndex}) {
            spans[s] = FillSpan;
            setups[s] = RecordingSetup;
        }
        setups[GeneratedIndex] = ChoosingSetup;
        // The order must follow the members of SpanSelectionSources, as the values are matched by
        // position.
        sources = {fillStarts.data(), lineStarts.data(), lineEnds.data(), spans.data(), setups.data(),
                   flags.data(),      InstallMask1,      InstallMask2,    separation,   cube,
                   converters,        PrepareDither16,   selectBlend};
    }
};

// A context ready for a span fill.
struct SelectionFixture {
    TestContext context;
    FakeTables tables;
    // Clears the shared records, so a second fixture in the same test also wipes what the first
    // one left. blendType keeps its last value, so it says something only after a selection that
    // chose a blend. Style 0 means no blend until a test sets another.
    explicit SelectionFixture(uint32_t pixelFormat, uint32_t spanIndex, BlendSelectRoutine selectBlend = SelectFakeBlend)
        : tables(selectBlend) {
        Context& c = *context.get();
        c.pixelFormat = pixelFormat;
        c.spanIndex = spanIndex;
        c.fillKind = FakeKind;
        c.transparencyStyle = 0;
        c.scratchPoint[0] = 0;
        traceLog.clear();
        blendCalls = 0;
        blendColourRoutine = nullptr;
        spanAtSetUp = nullptr;
    }
    Context& c() { return *context.get(); }
    // The selection inside an export frame: 0, or the error code it raised.
    int32_t Select() {
        // The frame is needed because the selection can raise an error instead of returning. If it
        // does, the return 0 is not reached, RunExport gives -1 and the code is read from the
        // context.
        const int32_t result = RunExport(context.get(), [this](Context& inner) {
            SelectSpanRoutinesFrom(inner, inner.pixelFormat, tables.sources);
            return 0;
        });
        return result == 0 ? 0 : context.error();
    }
    // The installed span routine over one pixel of spanBuffer: the trace it leaves.
    std::string Paint() {
        // Emptying the log first limits the trace to this one call. The call is made outside an
        // export frame, so it suits chains that raise no error; tests that expect a failure call
        // spanRoutine through RunExport instead.
        traceLog.clear();
        Context& inner = c();
        inner.spanRoutine(inner, reinterpret_cast<uint8_t*>(inner.transparencySpanBuffer), 0, 1, 0);
        return traceLog;
    }
};

// ---- The tables.

TEST(SpanSelectionTables, GraduationRangesHaveNoRoutineAtTwoBitsAndNoSetUp) {
    // These ranges hold runs of eight entries, one for each pixel format, so the remainder by 8 is
    // the format and 1 is the 2-bit one. Index 97 is 96 + 1 and so has no routine, as do 193 and
    // 289 in the test of failing entries.
    for (uint32_t s = 0; s < SpanBaseBitmap; ++s) {
        SCOPED_TRACE(s);
        const bool twoBits = s % 8 == 1;
        // Comparing two truth values checks both directions: the 2-bit entries raise the error,
        // and no other entry in the ranges does.
        EXPECT_EQ(SpanRoutineTable[s] == RaiseInvalidBitmapDepth<SpanRoutine>, twoBits);
        EXPECT_EQ(SpanSetupTable[s], DoNothingFillEnd);
        EXPECT_EQ(SpanFlagTable[s], 0);
    }
}

TEST(SpanSelectionTables, FlagsPerRangeAndSourceFormat) {
    const std::set<uint32_t> fifteen = {5, 10, 15, 20};
    const std::set<uint32_t> seven = {23, 24, 25, 29, 30, 31};
    for (uint32_t s = SpanBaseBitmap; s < SpanBaseThreeColour; ++s) {
        // From index 296 on, the source format repeats every 32 entries. Index 525 gives 229 % 32
        // = 5, which is in the first set, so its flags are 15; index 319 gives 23 and flags 7;
        // index 898 gives 602 % 32 = 26, in neither set, so 3.
        const uint32_t format = (s - 296) % 32;
        const uint8_t expected = fifteen.count(format) ? 15 : seven.count(format) ? 7 : 3;
        EXPECT_EQ(SpanFlagTable[s], expected) << s;
    }
    for (uint32_t s = SpanBaseThreeColour; s < SpanIndexCount; ++s) EXPECT_EQ(SpanFlagTable[s], 1) << s;
    // A few by hand: the first and last of the bitmap ranges, and format 5 of the last tile style.
    const std::pair<uint32_t, uint8_t> spots[] = {{296, 3}, {301, 15}, {319, 7}, {327, 7}, {424 + 96 + 5, 15},
                                                  {808 + 64 + 26, 3}, {1063, 7}, {1064, 1}, {1090, 1}};
    // The spot values are written out by hand, so a mistake in the formula above cannot hide
    // behind the same mistake in the table.
    for (const auto& [index, value] : spots) EXPECT_EQ(SpanFlagTable[index], value) << index;
}

TEST(SpanSelectionTables, GeneratedCodeMarkerSitsInTheTwoHundredAndSixtyPerRequestEntries) {
    std::vector<uint32_t> markers;
    for (uint32_t s = 0; s < SpanIndexCount; ++s) {
        if (SpanRoutineTable[s] == GeneratedCodeMarker) markers.push_back(s);
    }
    std::vector<uint32_t> expected;
    // 424 to 679 makes 256 entries, and the four single indices bring the total to 260. Both lists
    // are in ascending order, so they can be compared directly.
    for (uint32_t s = 424; s < 680; ++s) expected.push_back(s);
    for (uint32_t s : {1067u, 1068u, 1071u, 1076u}) expected.push_back(s);
    EXPECT_EQ(markers, expected);
    EXPECT_EQ(markers.size(), 260u);
    // The two must be different functions, because the marker is recognised by its address and
    // RunCodeBuffer is what the selection installs in its place.
    EXPECT_NE(GeneratedCodeMarker, RunCodeBuffer);
}

TEST(SpanSelectionTables, EntriesThatMustFailRaiseTheirErrorWhenCalled) {
    TestContext context;
    uint8_t row[16] = {};
    struct Case {
        const char* what;
        std::function<void(Context&)> call;
        int32_t error;
    };
    // Each case calls its entry directly with arguments that would be harmless to a routine that
    // returned. The table entries are real functions rather than null pointers, so choosing one
    // succeeds and the error comes only when it runs.
    const std::vector<Case> cases = {
        {"span 1 (linear, 2 bits)", [&](Context& c) { SpanRoutineTable[1](c, row, 0, 1, 0); }, ErrorInvalidBitmapDepth},
        {"span 97 (radial, 2 bits)", [&](Context& c) { SpanRoutineTable[97](c, row, 0, 1, 0); }, ErrorInvalidBitmapDepth},
        {"span 193 (conical)", [&](Context& c) { SpanRoutineTable[193](c, row, 0, 1, 0); }, ErrorInvalidBitmapDepth},
        {"span 289 (square)", [&](Context& c) { SpanRoutineTable[289](c, row, 0, 1, 0); }, ErrorInvalidBitmapDepth},
        {"span 1089", [&](Context& c) { SpanRoutineTable[1089](c, row, 0, 1, 0); }, ErrorInvalidScanlineRoutine},
        {"span 1090", [&](Context& c) { SpanRoutineTable[1090](c, row, 0, 1, 0); }, ErrorInvalidScanlineRoutine},
        {"fill start 37", [](Context& c) { FillStartTable[37](c); }, ErrorInvalidScanlineRoutine},
        {"line start 38", [](Context& c) { LineStartTable[38](c, RowCursor{nullptr, 0}); }, ErrorInvalidScanlineRoutine},
        {"line end 37", [](Context& c) { LineEndTable[37](c, RowCursor{nullptr, 0}); }, ErrorInvalidScanlineRoutine},
        {"transparency kind 0", [](Context& c) { TransparencySetupTable[0](c); }, ErrorInvalidScanlineRoutine},
    };
    for (const Case& expected : cases) {
        // The lambda returns 0 if the entry comes back normally, so -1 proves that the entry
        // raised an error. The same context serves all cases; each one has to set its own code for
        // the check that follows.
        EXPECT_EQ(RunExport(context.get(),
                            [&](Context& c) {
                                expected.call(c);
                                return 0;
                            }),
                  -1)
            << expected.what;
        EXPECT_EQ(context.error(), expected.error) << expected.what;
    }
    // The set-ups of 1089 and 1090 do nothing; the failure comes at the first span.
    EXPECT_EQ(SpanSetupTable[1089], DoNothingFillEnd);
    EXPECT_EQ(SpanSetupTable[1090], DoNothingFillEnd);
}

TEST(SpanSelectionTables, FillKindRowRoutines) {
    // The four-point exact kinds but linear share one triple.
    for (uint32_t k : {5u, 8u, 11u, 14u, 18u, 21u, 26u, 29u, 32u}) {
        EXPECT_EQ(FillStartTable[k], StartPerspectiveFill) << k;
        EXPECT_EQ(LineStartTable[k], DoNothingLineStart) << k;
        EXPECT_EQ(LineEndTable[k], StepPerspectiveFill) << k;
    }
    // The affine kinds do their work at fill start and line end, so their line start is the empty
    // routine. The approximated kinds below also need a set-up for each row.
    for (uint32_t k : {16u, 19u, 24u, 27u}) {
        EXPECT_EQ(FillStartTable[k], StartAffineBitmapFill) << k;
        EXPECT_EQ(LineStartTable[k], DoNothingLineStart) << k;
        EXPECT_EQ(LineEndTable[k], StepAffineBitmapFill) << k;
    }
    for (uint32_t k : {17u, 20u, 25u, 28u, 31u}) {
        EXPECT_EQ(FillStartTable[k], StartApproximatedBitmapFill) << k;
        EXPECT_EQ(LineEndTable[k], StepApproximatedBitmapFill) << k;
        // Kind 31 shares the start and step of the approximated kinds but not necessarily their
        // row set-up, so its line start is left unchecked.
        if (k != 31) {
            EXPECT_EQ(LineStartTable[k], SetUpApproximatedBitmapRow) << k;
        }
    }
    EXPECT_EQ(FillStartTable[0], StartLinearFill);
    EXPECT_EQ(LineEndTable[0], StepLinearFill);
    EXPECT_EQ(FillStartTable[1], StartApproximatedLinearFill);
    EXPECT_EQ(LineStartTable[1], SetUpApproximatedLinearFillRow);
    EXPECT_EQ(LineEndTable[1], AdvanceApproximatedLinearRow);
    for (uint32_t k : {37u, 38u}) {
        EXPECT_EQ(FillStartTable[k], RaiseInvalidScanlineRoutine<FillStartRoutine>);
        EXPECT_EQ(LineStartTable[k], RaiseInvalidScanlineRoutine<LineStartRoutine>);
        EXPECT_EQ(LineEndTable[k], RaiseInvalidScanlineRoutine<LineEndRoutine>);
    }
    EXPECT_EQ(LineStartTable[0], DoNothingLineStart);
}

// ---- The selection, with fakes that show the order of the wrappers.

TEST(SpanSelection, RowRoutinesGoIntoTheSlotsAndTheSavedSlots) {
    // With style 0 and the adjustments left off, nothing wraps the fill, so every slot can be
    // compared with the table entry itself. The live and the saved slot of each row routine must
    // receive the same function.
    SelectionFixture fixture(PixelFormat32Bit, GraduationIndex);
    ASSERT_EQ(fixture.Select(), 0);
    const Context& c = fixture.c();
    EXPECT_EQ(c.fillStartRoutine, FakeFillStart);
    EXPECT_EQ(c.savedFillStartRoutine, FakeFillStart);
    EXPECT_EQ(c.lineStartRoutine, FakeLineStart);
    EXPECT_EQ(c.savedLineStartRoutine, FakeLineStart);
    EXPECT_EQ(c.lineEndRoutine, FakeLineEnd);
    EXPECT_EQ(c.savedLineEndRoutine, FakeLineEnd);
    EXPECT_EQ(c.spanRoutine, FillSpan);
    // The set-up runs last and sees the final span slot.
    EXPECT_EQ(spanAtSetUp, FillSpan);
    EXPECT_EQ(blendCalls, 0);
}

struct WrapperCase {
    uint32_t pixelFormat;
    uint32_t spanIndex;
    uint32_t transparencyStyle;
    std::string trace;  // outermost first
    // How often the 16-bit dither preparation is expected to run: 1 only where a converter is
    // installed at 16 bits, not for a graduation that writes 16-bit pixels itself.
    int dither16;
};

TEST(SpanSelection, WrapperOrderByFormatAndFlags) {
    // Read the trace as calls from the outside in. "V0C2S321F" is converter 0, cube mode 2,
    // separation mode 3, mask 2, mask 1, then the fill: the digit after V, C or S belongs to that
    // letter, while a further 2 or 1 is a mask. In "C2S3F" the 3 is the separation mode and no
    // mask ran.
    const WrapperCase cases[] = {
        // Bitmap-like (32-bit colours, maskable): masks, separation, cube, then the format's converter.
        {PixelFormat1Bit, BitmapIndex, 0, "V0C2S321F", 0},
        {PixelFormat8BitPaletted, BitmapIndex, 0, "V3C2S321F", 0},
        {PixelFormat16Bit, BitmapIndex, 0, "V5C2S321F", 1},
        {PixelFormat32Bit, BitmapIndex, 0, "C2S321F", 0},
        // Below 32 bits the transparency style is not used.
        {PixelFormat8BitGrey, BitmapIndex, 4, "V4C2S321F", 0},
        // At 32 bits the blend goes around the recoloured routine.
        {PixelFormat32BitTransparency, BitmapIndex, 4, "BC2S321F", 0},
        // Native graduation routines: nothing below 32 bits; recoloured at 32 bits; never masked.
        {PixelFormat8BitPaletted, GraduationIndex, 0, "F", 0},
        {PixelFormat16Bit, GraduationIndex, 4, "F", 0},
        {PixelFormat32Bit, GraduationIndex, 0, "C2S3F", 0},
        {PixelFormat32Bit, GraduationIndex, 4, "BC2S3F", 0},
        // 32-bit colours without the mask bit: recoloured and converted, not masked.
        {PixelFormat4Bit, TwoCircleIndex, 0, "V2C2S3F", 0},
        {PixelFormat32Bit, TwoCircleIndex, 0, "C2S3F", 0},
    };
    for (const WrapperCase& expected : cases) {
        SCOPED_TRACE(testing::Message() << "format " << expected.pixelFormat << " index " << expected.spanIndex
                                        << " style " << expected.transparencyStyle);
        SelectionFixture fixture(expected.pixelFormat, expected.spanIndex);
        Context& c = fixture.c();
        // Every switch is on in every case, so a letter missing from a trace is due to the pixel
        // format or the entry's flags and not to a setting that was off.
        c.colourAdjustFlags[AdjustMask1] = 1;
        c.colourAdjustFlags[AdjustMask2] = 1;
        c.separationEnabled = 1;
        c.separationMode = 3;
        c.colourCubeEnabled = 1;
        c.colourCubeMode = 2;
        c.transparencyStyle = expected.transparencyStyle;
        ASSERT_EQ(fixture.Select(), 0);
        EXPECT_EQ(fixture.Paint(), expected.trace);
        EXPECT_EQ(c.scratchPoint[0], expected.dither16);
        // A blend is chosen once, and only at the 32-bit formats with a non-zero style. The lower
        // formats must skip the choice even when a style is set.
        EXPECT_EQ(blendCalls, expected.pixelFormat >= PixelFormat32Bit && expected.transparencyStyle != 0 ? 1 : 0);
        // The set-up has to run after all wrapping; were it run earlier, it would have recorded an
        // inner routine here instead of the installed one.
        EXPECT_EQ(spanAtSetUp, c.spanRoutine);
    }
}

TEST(SpanSelection, EachWrapperKeepsTheRoutineItWraps) {
    SelectionFixture fixture(PixelFormat8BitPaletted, BitmapIndex);
    Context& c = fixture.c();
    c.colourAdjustFlags[AdjustMask1] = 1;
    c.separationEnabled = 1;
    c.separationMode = 1;
    c.colourCubeEnabled = 1;
    c.colourCubeMode = 0;
    ASSERT_EQ(fixture.Select(), 0);
    // Follows the chain from the inside out through the slots. Each wrapper has a slot of its own
    // for what it wraps, so none overwrites another's: fill, mask 1, separation 1, cube 0,
    // converter 3. With mask 2 off, separation wraps mask 1 directly.
    EXPECT_EQ(c.maskNextSpanRoutine1, FillSpan);
    EXPECT_EQ(c.separatedSpanRoutine, Mask1Span);
    EXPECT_EQ(c.cubeMappedSpanRoutine, SeparationWrapper<'1'>);
    EXPECT_EQ(c.convertedSpanRoutine, CubeWrapper<'0'>);
    EXPECT_EQ(c.spanRoutine, Converter<'3'>);
    // The mask installer's own fill start stays in the slot.
    EXPECT_EQ(c.fillStartRoutine, MaskFillStart);
}

TEST(SpanSelection, SwitchesOffLeaveTheFillRoutineAlone) {
    // Format 1, the 2-bit one, is in neither list. The entry's flags are 3, yet no mask appears,
    // because a mask needs its adjustment switch as well as the flag.
    for (uint32_t pixelFormat : {0u, 2u, 3u, 4u, 5u}) {
        SelectionFixture fixture(pixelFormat, BitmapIndex);
        ASSERT_EQ(fixture.Select(), 0);
        EXPECT_EQ(fixture.Paint(), std::string("V") + char('0' + pixelFormat) + "F") << pixelFormat;
    }
    for (uint32_t pixelFormat : {6u, 7u}) {
        SelectionFixture fixture(pixelFormat, BitmapIndex);
        ASSERT_EQ(fixture.Select(), 0);
        EXPECT_EQ(fixture.c().spanRoutine, FillSpan) << pixelFormat;
    }
}

TEST(SpanSelection, GeneratedEntriesRunWhatTheSetUpChose) {
    SelectionFixture fixture(PixelFormat32Bit, GeneratedIndex);
    Context& c = fixture.c();
    // Must not survive the selection. The set-up replaces it with ChosenSpecialisation, so
    // painting has to log X and not G.
    c.codeBufferRoutine = OtherFillSpan;  // left by an earlier request
    ASSERT_EQ(fixture.Select(), 0);
    // The marker is already swapped for RunCodeBuffer when the set-up runs. RunCodeBuffer looks up
    // codeBufferRoutine when it is called, which is why the set-up may choose the code after the
    // span slot is filled.
    EXPECT_EQ(spanAtSetUp, RunCodeBuffer);
    EXPECT_EQ(c.spanRoutine, RunCodeBuffer);
    EXPECT_EQ(fixture.Paint(), "X");
    // The marker itself, if ever called, continues there too.
    traceLog.clear();
    GeneratedCodeMarker(c, reinterpret_cast<uint8_t*>(c.spanBuffer), 0, 1, 0);
    EXPECT_EQ(traceLog, "X");
    // Behind a converter the same.
    SelectionFixture converted(PixelFormat8BitGrey, GeneratedIndex);
    ASSERT_EQ(converted.Select(), 0);
    // The swap also has to come before the converter is wrapped around the routine; otherwise the
    // converter's slot would hold the marker.
    EXPECT_EQ(converted.c().convertedSpanRoutine, RunCodeBuffer);
    EXPECT_EQ(converted.Paint(), "V4X");
}

TEST(SpanSelection, GeneratedEntryWhoseSetUpChoseNothingFailsAtTheFirstSpan) {
    SelectionFixture fixture(PixelFormat32Bit, GeneratedIndex);
    Context& c = fixture.c();
    c.codeBufferRoutine = OtherFillSpan;
    // Swaps in a set-up that chooses nothing. The selection still succeeds, but it must have
    // cleared the old codeBufferRoutine: if it had not, OtherFillSpan would run without an error
    // and the call below would return 0.
    fixture.tables.setups[GeneratedIndex] = RecordingSetup;
    ASSERT_EQ(fixture.Select(), 0);
    EXPECT_EQ(RunExport(fixture.context.get(),
                        [](Context& inner) {
                            inner.spanRoutine(inner, reinterpret_cast<uint8_t*>(inner.spanBuffer), 0, 1, 0);
                            return 0;
                        }),
              -1);
    EXPECT_EQ(fixture.context.error(), ErrorInvalidScanlineRoutine);
}

TEST(SpanSelection, PerPixelTypeWithoutTransparencyFillBecomesItsUniformFormAtEveryFormat) {
    for (uint32_t pixelFormat = 0; pixelFormat < 8; ++pixelFormat) {
        for (uint32_t kind : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << "format " << pixelFormat << " transparency kind " << kind);
            SelectionFixture fixture(pixelFormat, GraduationIndex);
            Context& c = fixture.c();
            c.transparencyStyle = 9;
            c.transparencyKind = kind;
            // The two values differ so that the copy can be seen. With transparency kind 0 the
            // graduation's own value, 0xc4, becomes the uniform value; with kind 3 there is a
            // transparency fill and 0x11 must stay.
            c.transparencyValue = 0x11;
            c.graduationTransparencyValue = 0xc4;
            ASSERT_EQ(fixture.Select(), 0);
            EXPECT_EQ(c.transparencyValue, kind == 0 ? 0xc4 : 0x11);
            EXPECT_EQ(c.transparencyStyle, 9u);  // the stored style keeps its type
            // The value is copied at every format, but a blend is chosen only from 32 bits up.
            // There type 9 reaches the blend choice as 6 if the kind is 0, and unchanged as 9 if
            // it is 3.
            if (pixelFormat >= PixelFormat32Bit) {
                ASSERT_EQ(blendCalls, 1);
                EXPECT_EQ(blendType, kind == 0 ? 6u : 9u);
                EXPECT_EQ(blendColourRoutine, FillSpan);
            } else {
                EXPECT_EQ(blendCalls, 0);
                EXPECT_EQ(c.spanRoutine, FillSpan);
            }
        }
    }
    // Other per-pixel types: 60 (colour burn) and 39 (tone) to their uniform forms.
    for (const auto& [type, uniform] : {std::pair{60u, 59u}, {39u, 38u}, {7u, 4u}, {59u, 59u}, {3u, 3u}}) {
        // Types 59 and 3 are passed through unchanged, which shows that only per-pixel types are
        // remapped: 60 becomes 59, 39 becomes 38 and 7 becomes 4.
        SelectionFixture fixture(PixelFormat32Bit, GraduationIndex);
        fixture.c().transparencyStyle = type;
        ASSERT_EQ(fixture.Select(), 0);
        EXPECT_EQ(blendType, uniform) << type;
    }
}

// The histogram types count 32-bit colours only.
TEST(SpanSelection, HistogramTypesBelow32BitsFail) {
    for (uint32_t pixelFormat = 0; pixelFormat < 8; ++pixelFormat) {
        SelectionFixture fixture(pixelFormat, GraduationIndex);
        // Gives each format a different type from 64 to 71, so formats 0 to 5 are refused with
        // types 64 to 69, while 6 and 7 accept 70 and 71. The refusal comes from the selection
        // itself, even though this entry has its own routine for lower depths.
        fixture.c().transparencyStyle = 64 + pixelFormat % 8;
        const int32_t expected = pixelFormat >= PixelFormat32Bit ? 0 : int32_t{ErrorMustBe32BitsPerPixel};
        EXPECT_EQ(fixture.Select(), expected) << pixelFormat;
    }
}

TEST(SpanSelection, WithTheRealBlendChoiceTheRemappedTypePicksItsBlend) {
    for (bool antialiased : {false, true}) {
        SelectionFixture fixture(PixelFormat32Bit, GraduationIndex, SelectTransparencyBlend);
        Context& c = fixture.c();
        c.antialiasActive = antialiased ? 1 : 0;
        c.transparencyStyle = 9;
        c.graduationTransparencyValue = 0x40;
        ASSERT_EQ(fixture.Select(), 0);
        EXPECT_EQ(c.transparencyValue, 0x40);
        // With anti-aliasing the fill stays in the span slot and the blend goes into the coverage
        // slot; with whole pixels the blend is the span routine and calls the fill as its colour
        // generator. The second table index is 6 in both cases, the uniform form of type 9.
        if (antialiased) {
            EXPECT_EQ(c.spanRoutine, FillSpan);
            EXPECT_EQ(c.coveragePlotRoutine, TransparencySpanTable[6][6]);
        } else {
            EXPECT_EQ(c.colourGeneratorRoutine, FillSpan);
            EXPECT_EQ(c.spanRoutine, TransparencySpanTable[0][6]);
        }
    }
}

// ---- Through the plot set-up with the real tables.

struct PlotFixture {
    TestContext context;
    // Sixteen 32-bit pixels by four rows, so a row is 64 bytes, the stride set below. bitmapBits
    // points into this vector, which must not be reallocated while the context uses it.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(16 * 4);
    PlotFixture(uint32_t pixelFormat, uint32_t fillKind, uint32_t spanIndex, uint32_t transparencyStyle,
                bool antialiased) {
        Context& c = *context.get();
        c.bitmapBits = reinterpret_cast<uint8_t*>(pixels.data());
        c.bitmapStride = 64;
        c.pixelFormat = pixelFormat;
        // Directs the plot set-up to the span selection; fillKind and spanIndex then pick the
        // entries in the real tables.
        c.fillStyle = FillStyleSpan;
        c.fillKind = fillKind;
        c.spanIndex = spanIndex;
        c.transparencyStyle = transparencyStyle;
        c.antialiasActive = antialiased ? 1 : 0;
    }
    Context& c() { return *context.get(); }
    // Gives 0 or the raised error code, so a test can compare directly with an error constant. The
    // body returns nothing; if it finishes, the wrapper reports success.
    int32_t Run(const std::function<void(Context&)>& body) {
        const int32_t result = RunExport(context.get(), [&](Context& inner) {
            body(inner);
            return 0;
        });
        return result == 0 ? 0 : context.error();
    }
};

TEST(SpanSelection, LinearGraduationWithUniformMixAtThirtyTwoBits) {
    constexpr uint32_t index = SpanBaseLinear + PixelFormat32Bit;  // three points, 256 entries, clamped
    for (bool antialiased : {false, true}) {
        SCOPED_TRACE(antialiased ? "anti-aliased" : "whole pixels");
        PlotFixture fixture(PixelFormat32Bit, 0, index, 4, antialiased);
        ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
        const Context& c = fixture.c();
        EXPECT_EQ(c.fillStartRoutine, FillStartTable[0]);
        EXPECT_EQ(c.lineStartRoutine, DoNothingLineStart);
        EXPECT_EQ(c.lineEndRoutine, LineEndTable[0]);
        EXPECT_EQ(c.fillEndRoutine, DoNothingFillEnd);
        // The same split as with the fake tables, now with the real linear routine: it fills
        // either the span slot or the generator slot, depending on where the uniform mix blend
        // sits.
        if (antialiased) {
            EXPECT_EQ(c.spanRoutine, SpanRoutineTable[index]);
            EXPECT_EQ(c.coveragePlotRoutine, BlendMixCoverageUniform);
        } else {
            EXPECT_EQ(c.colourGeneratorRoutine, SpanRoutineTable[index]);
            EXPECT_EQ(c.spanRoutine, BlendMixSpanUniform);
        }
    }
}

TEST(SpanSelection, RealConvertersAndRecolouringBelowThirtyTwoBits) {
    // A graduation's own 16-bit routine: no converter.
    {
        PlotFixture fixture(PixelFormat16Bit, 0, SpanBaseLinear + 5, 0, false);
        ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
        EXPECT_EQ(fixture.c().spanRoutine, SpanRoutineTable[5]);
    }
    // 32-bit colours at 16 bits: behind the 16-bit converter, whose writer is prepared for the layout.
    for (uint32_t layout = 0; layout < 4; ++layout) {
        PlotFixture fixture(PixelFormat16Bit, 0, SpanBaseTwoCircle, 0, false);
        fixture.c().pixel16Layout = layout;
        // Cleared first, so the writer found afterwards must have been stored by this set-up. The
        // expected writer changes with the layout while the converter stays the same.
        fixture.c().outputCode = nullptr;
        ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
        const Context& c = fixture.c();
        EXPECT_EQ(c.spanRoutine, FormatConverterTable[PixelFormat16Bit]);
        EXPECT_EQ(c.convertedSpanRoutine, SpanRoutineTable[SpanBaseTwoCircle]);
        EXPECT_EQ(c.outputCode, Dither16WriterTable[layout]) << layout;
    }
    // At 8 bits a separation plate comes first, then the converter; the transparency type is ignored.
    PlotFixture fixture(PixelFormat8BitPaletted, 0, SpanBaseTwoCircle, 4, false);
    Context& c = fixture.c();
    c.separationEnabled = 1;
    c.separationMode = 2;
    // Starts as null so that the last check can show no blend was set up: style 4 is requested,
    // but at 8 bits it has no effect.
    c.colourGeneratorRoutine = nullptr;
    ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
    EXPECT_EQ(c.spanRoutine, FormatConverterTable[PixelFormat8BitPaletted]);
    EXPECT_EQ(c.convertedSpanRoutine, SeparateYellowSpan);
    EXPECT_EQ(c.separatedSpanRoutine, SpanRoutineTable[SpanBaseTwoCircle]);
    EXPECT_EQ(c.colourGeneratorRoutine, nullptr);
}

TEST(SpanSelection, NoRoutineIndexFailsAtTheFirstSpan) {
    // Below 32 bits behind the converter (or the 2-bit slot without one).
    for (uint32_t pixelFormat = 0; pixelFormat < 6; ++pixelFormat) {
        // Entry 1089 has flags 1 and so is treated as producing 32-bit colours. Below 32 bits it
        // therefore sits behind the converter, and the error must pass through it before anything
        // is written.
        PlotFixture fixture(pixelFormat, 0, 1089, 0, false);
        ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0) << pixelFormat;
        // A known pattern makes any write visible. Assigning the same number of elements keeps the
        // vector's storage, so bitmapBits stays valid.
        fixture.pixels.assign(fixture.pixels.size(), 0x12345678u);
        EXPECT_EQ(fixture.Run([](Context& c) { c.spanRoutine(c, c.bitmapBits, 2, 5, 0); }),
                  ErrorInvalidScanlineRoutine)
            << pixelFormat;
        for (uint32_t pixel : fixture.pixels) EXPECT_EQ(pixel, 0x12345678u);
    }
    // At 32 bits directly, and behind the uniform mix blend, whose span routine runs the generator first.
    for (uint32_t transparencyStyle : {0u, 4u}) {
        // Style 4 puts the uniform mix blend outside the failing routine. The pixels must still be
        // unchanged, so the blend may not write before its colour generator has returned.
        for (uint32_t pixelFormat : {6u, 7u}) {
            for (uint32_t index : {1089u, 1090u}) {
                SCOPED_TRACE(testing::Message() << "style " << transparencyStyle << " format " << pixelFormat
                                                << " index " << index);
                PlotFixture fixture(pixelFormat, 0, index, transparencyStyle, false);
                ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
                fixture.pixels.assign(fixture.pixels.size(), 0x12345678u);
                EXPECT_EQ(fixture.Run([](Context& c) { c.spanRoutine(c, c.bitmapBits, 2, 5, 0); }),
                          ErrorInvalidScanlineRoutine);
                for (uint32_t pixel : fixture.pixels) EXPECT_EQ(pixel, 0x12345678u);
            }
        }
    }
}

TEST(SpanSelection, FillKindsWithoutRoutinesFailAtTheFirstRow) {
    for (uint32_t kind : {37u, 38u}) {
        // The set-up only stores the routines, so it succeeds even for kinds that have none; the
        // raising function fails when the first row asks for it.
        PlotFixture fixture(PixelFormat32Bit, kind, GraduationIndex, 0, false);
        ASSERT_EQ(fixture.Run(SetUpPlotRoutines), 0);
        EXPECT_EQ(fixture.Run([](Context& c) { c.fillStartRoutine(c); }), ErrorInvalidScanlineRoutine) << kind;
    }
}

TEST(SpanSelection, AdjustUnderneathTypesBuildTheirChain) {
    // The chain is built for the stored type, whatever the format; other types do not build it. A hue shift
    // puts the pixels underneath through the stages.
    for (uint32_t pixelFormat : {3u, 6u}) {
        // Types 33 and 37 lie just outside the range 34 to 36 that builds the chain, so both ends
        // of the range are checked.
        for (uint32_t type : {33u, 34u, 35u, 36u, 37u}) {
            PlotFixture fixture(pixelFormat, 0, SpanBaseLinear + pixelFormat, type, false);
            // Has to come before the set-up, because the chain is built there from the hue shift
            // in force. The adjustment must reach only the flags for the pixels underneath.
            ASSERT_EQ(SetHueShift(fixture.context, 90.0f), 0);
            const bool adjust = type >= 34 && type <= 36;
            EXPECT_EQ(fixture.Run(SetUpPlotRoutines), 0) << "format " << pixelFormat << " type " << type;
            EXPECT_EQ(fixture.c().adjustUnderneath.chained, adjust ? 1 : 0);
            EXPECT_EQ(fixture.c().adjustUnderneath.flags[AdjustHue], adjust ? 1 : 0);
            EXPECT_EQ(fixture.c().colourAdjustFlags[AdjustHue], 0);  // the fill's own flags stay
        }
    }
}

TEST(SpanSelection, SetUpWrittenIndicesBeyondTheirTablesNeverIndexThem) {
    struct Case {
        const char* what;
        std::function<void(Context&)> set;
        int32_t error;
    };
    // Each value is the first one past the end of its table: the separation table has four
    // entries, so mode 4 is out of range, and the cube table has three, so mode 3 is. The
    // selection has to test the value before it reads the table.
    const std::vector<Case> cases = {
        {"fill kind", [](Context& c) { c.fillKind = FillKindCount; }, ErrorInvalidScanlineRoutine},
        {"span index", [](Context& c) { c.spanIndex = SpanIndexCount; }, ErrorInvalidScanlineRoutine},
        {"type byte", [](Context& c) { c.transparencyStyle = TransparencyTypeCount; }, ErrorInvalidScanlineRoutine},
        {"separation mode", [](Context& c) {
             c.separationEnabled = 1;
             c.separationMode = 4;
         },
         ErrorInvalidScanlineRoutine},
        {"colour cube mode", [](Context& c) {
             c.colourCubeEnabled = 1;
             c.colourCubeMode = 3;
         },
         ErrorInvalidScanlineRoutine},
    };
    for (const Case& expected : cases) {
        // A fresh fixture for each case keeps the other indices valid, so the error can come only
        // from the one value changed. The change is made after construction, which would otherwise
        // overwrite it.
        SelectionFixture fixture(PixelFormat32Bit, GraduationIndex);
        expected.set(fixture.c());
        EXPECT_EQ(fixture.Select(), expected.error) << expected.what;
    }
    // An unset pixel format never indexes a per-format table.
    SelectionFixture fixture(8, GraduationIndex);
    // Format 8 is one past the last format, 7, and is reported as a bad depth rather than with the
    // routine error used for the other indices.
    EXPECT_EQ(fixture.Select(), ErrorInvalidBitmapDepth);
}

}  // namespace
}  // namespace gravure
