/*
 * Runs the colour-adjustment set-up on behalf of the destination pixels and keeps what it yields
 * apart from the current fill's own adjustments. BuildAdjustUnderneathChain borrows the one engine
 * state held in the context, copies the tables and flags of that run into
 * context.adjustUnderneath, and then puts the fill's state back. AdjustUnderneathPixel reads that
 * copy later, pixel by pixel, so the build has to come first in a request; the adjust row of the
 * blend kind table arranges this by naming it as finishSetup. The build may also replace
 * context.spanRoutine, so the routine a caller read before it can be out of date afterwards.
 */
#include "blend/adjust_underneath.h"

#include <cstring>
#include <iterator>

#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/filtered_fill_setup.h"
#include "context/colour_adjustment.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

// The planes are stored red, green, blue at indices 0, 1 and 2, and ApplyTables counts on that
// order. The destination is a reference to an array, so another shape does not compile; the
// sources are bare pointers and must each have 256 readable bytes.
void CopyTables(uint8_t (&destination)[3][256], const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    std::memcpy(destination[0], red, 256);
    std::memcpy(destination[1], green, 256);
    std::memcpy(destination[2], blue, 256);
}

// The tables run red, green, blue while the pixel's bytes run the other way, so byte i goes
// through table 2 - i. Bytes 10, 20, 30 become tables[2][10], tables[1][20] and tables[0][30]. The
// loop stops after three bytes, which is what keeps the fourth byte as stored. A byte cannot
// exceed 255, so the lookup needs no range check. AdjustOperator repeats the same index rule
// inline for requests without stages; the two have to change together.
void ApplyTables(const uint8_t (&tables)[3][256], uint8_t* pixel) {
    for (uint32_t i = 0; i < 3; ++i) pixel[i] = tables[2 - i][pixel[i]];
}

}  // namespace

// The order is: save, run, copy out, restore, wrap. Whatever the context holds on entry is taken
// to be the fill's finished state and is what comes back, so the fill's own set-up must be over by
// then. Between the run and the restore the context describes the pixels underneath, and code
// added there would not see the fill's values.
void BuildAdjustUnderneathChain(Context& context) {
    // The engine writes the fill's adjustment state; all of it that depends on the fill's source comes back
    // afterwards. What follows from the settings alone (saturation and mask curves) is the same for both.
    ColourAdjustmentState& engine = context.colourAdjustment;
    // A copy by value, not a second reference: engine names the object inside the context that the
    // run below overwrites, so a reference would show the new contents and nothing would be left
    // to restore.
    const ColourAdjustmentState fillState = engine;
    // The flags and the graduation mode sit in the context itself, outside ColourAdjustmentState,
    // so the structure copy above does not cover them and they are saved one by one.
    uint8_t fillFlags[7];
    std::memcpy(fillFlags, context.colourAdjustFlags, sizeof(fillFlags));
    const uint8_t fillGraduationMode = context.luminanceGraduationMode;

    // This has to precede the set-up call, which is handed the whole context. A fill that uses the
    // mode gets it back at the end of the restore.
    context.luminanceGraduationMode = 0;
    const uint8_t* rowTable[1];
    // A stand-alone source of one by one pixel that gives the set-up a size and a depth to work
    // from. Its leading pointers are null, so it has no pixel data to offer; the real pixels
    // arrive one at a time in AdjustUnderneathPixel.
    const ColourSource underneath{nullptr, nullptr, 0, {}, 1, 1, SourceDepth24Bpp, rowTable};
    SetUpColourAdjustment(context, underneath);

    AdjustUnderneathState& state = context.adjustUnderneath;
    // Both sets of tables and the flags must be taken out here, before engine is assigned from
    // fillState, because that assignment overwrites the tables with the fill's.
    CopyTables(state.lookupTables, engine.redChannelTable, engine.greenChannelTable, engine.blueChannelTable);
    CopyTables(state.postMaskTables, engine.postMaskRedTable, engine.postMaskGreenTable, engine.postMaskBlueTable);
    std::memcpy(state.flags, context.colourAdjustFlags, sizeof(state.flags));
    state.chained = 0;
    // The flags are folded into one byte, so that a pixel needs a single test: flags 0, 0, 1, 0,
    // 0, 0, 0 give 1, and seven zeros give 0. At 0 AdjustOperator looks the bytes up directly and
    // never calls AdjustUnderneathPixel. The reset to 0 just before matters, as the OR would
    // otherwise keep a bit from an earlier request.
    for (const uint8_t flag : state.flags) state.chained |= flag;

    // From here the parts that are to outlive the restore are put aside. Only the pointer is kept
    // for this one, not the entries it points to, whereas the luminance table and the mask curves
    // are copied in full because they lie inside the state about to be overwritten.
    const int8_t* const desaturateRow = engine.desaturateRow;
    // Sized from the engine's own table, so a change of its length carries over to this copy and
    // to both memcpy calls.
    int32_t luminanceTable[std::size(engine.luminanceTable)];
    std::memcpy(luminanceTable, engine.luminanceTable, sizeof(luminanceTable));
    uint8_t maskCurves[2][256];
    std::memcpy(maskCurves[0], engine.mask1Curve, 256);
    std::memcpy(maskCurves[1], engine.mask2Curve, 256);
    // Brings back every field of the fill's state, including the four that were just put aside,
    // which is why they are written again below. Done the other way round, this assignment would
    // wipe them out.
    engine = fillState;
    engine.desaturateRow = desaturateRow;
    std::memcpy(engine.luminanceTable, luminanceTable, sizeof(luminanceTable));
    std::memcpy(engine.mask1Curve, maskCurves[0], 256);
    std::memcpy(engine.mask2Curve, maskCurves[1], 256);
    // The two values outside the structure complete the restore. From this point
    // context.colourAdjustFlags speaks for the fill again, and only state.flags tells which stages
    // apply underneath.
    std::memcpy(context.colourAdjustFlags, fillFlags, sizeof(fillFlags));
    context.luminanceGraduationMode = fillGraduationMode;

    // Both pointers must be null: if either mask stage is already in place the span routine is
    // left as it is, even when the flag of the other mask is set underneath. Without the test a
    // routine that is already wrapped would be wrapped again.
    if (context.maskNextSpanRoutine1 == nullptr && context.maskNextSpanRoutine2 == nullptr) {
        // The flags tested are those kept for the pixels underneath, since the context's own were
        // restored above. Each installer is given the current span routine and its result takes
        // that place, so with both masks in force the second installer receives what the first one
        // returned. Swapping the two lines would change how the stages nest.
        if (state.flags[AdjustMask1] != 0) context.spanRoutine = InstallMask1Routines(context, context.spanRoutine);
        if (state.flags[AdjustMask2] != 0) context.spanRoutine = InstallMask2Routines(context, context.spanRoutine);
    }
}

// Works from the copy in context.adjustUnderneath, so BuildAdjustUnderneathChain must have run for
// this request. The pixel is changed in place and each step takes the bytes the step before it
// left; the caller therefore keeps its own copy of the original, which AdjustOperator needs for
// mixing back.
void AdjustUnderneathPixel(const Context& context, uint8_t* pixel) {
    const AdjustUnderneathState& state = context.adjustUnderneath;
    ApplyTables(state.lookupTables, pixel);
    // With a mask the engine leaves the tone curves for after the mask stages, whose installers wrapped the
    // span routine above.
    if (state.flags[AdjustMask1] != 0 || state.flags[AdjustMask2] != 0) ApplyTables(state.postMaskTables, pixel);
    // The flags are passed explicitly because context.colourAdjustFlags holds the fill's stages by
    // now; using those would put the fill's adjustments on the destination.
    ApplyColourStages(context, state.flags, pixel);
}

}  // namespace gravure
