/*
 * Turns three or four points, a style word and a table into the state that the span routines read
 * for graduated fills and graduated transparencies. Each set-up checks its input, stores the table
 * and flags, maps the points to a frame and then writes the terms of the linear, radial, square or
 * conical shape. It ends by choosing a kind number, and for fills a span index, in which table
 * size, repetition and mapping form are coded. The geometry calls work backwards from that kind to
 * renew the terms for new points. Order matters throughout: the term functions read the axes from
 * context.slots, and the index arithmetic reads flags stored earlier.
 */
#include "graduation/graduated_fill_setup.h"

#include <cmath>

#include "bitmapfill/fill_frames.h"
#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "context/float_conversion.h"
#include "graduation/graduation_state.h"
#include "raster/matrix.h"
#include "raster/span_selection.h"
#include "tables/arctangent_table.h"

namespace gravure {
namespace {

// The entry index across the frame: entry 0 on the line through p0 and p1, entries at p2.
void SetLinearTerms(const Context& context, LinearTerms& terms, double entries, double determinant) {
    // The gradient is perpendicular to a1, so the index does not change along that axis. With a1 =
    // (4, 0), a2 = (0, 2) and determinant 8, the gradient is (0, entries * FixedPerMapUnit / 2),
    // and the 2 units to p2 gain the full entries.
    const double (&a1)[2] = context.slots.fillPoints[0];
    const double k = entries * FixedPerMapUnit / determinant;
    terms.gradient[0] = -a1[1] * k;
    terms.gradient[1] = a1[0] * k;
    // There are 1024 map units in a pixel, so this turns the gradient per map unit into steps per
    // pixel.
    terms.steps[0] = ConvertToInt64(terms.gradient[0] * 1024.0);
    terms.steps[1] = ConvertToInt64(terms.gradient[1] * 1024.0);
}

// u along the first axis, v along the second, both `entries` at the axis's end.
void SetSquareSteps(Context& context, uint32_t slot, double entries, double determinant) {
    // Inverts the 2x2 matrix of the two axes by Cramer's rule. Moving by a1 adds determinant * k
    // to u and nothing to v, and moving by a2 does the reverse. The determinant keeps its sign, so
    // a mirrored frame needs no case of its own; it must not be 0.
    const double (&a1)[2] = context.slots.fillPoints[0];
    const double (&a2)[2] = context.slots.fillPoints[1];
    const double k = entries * FixedPerMapUnit / determinant;
    // The arguments run du/dx, dv/dx, du/dy, dv/dy: both x steps come before the y steps.
    StoreSlotSteps(context, slot, a2[1] * k, -a1[1] * k, -a2[0] * k, a1[0] * k);
}

// Rows are chords of the ellipse with conjugate half-axes a1 and a2: with S = a1y^2 + a2y^2 (not 0 for a
// frame that is not degenerate), the centre moves B / S pixels per row. The repeating terms carry the factor
// 64 = 8^2 of the long table; the clamped ones are the same for both sizes.
void SetRadialTerms(const Context& context, RadialTerms& terms, double determinant, bool repeat, bool longTable) {
    // The ratio b / s is the chord centre's shift per row, and determinant^2 / s is the squared
    // half-width of the chord through the centre. For a1 = (20, 0) and a2 = (0, 10), s = 100, b =
    // 0 and the determinant is 200, which gives 400 = 20^2. With a1 = (10, 0) and a2 = (5, 10), b
    // / s = 50 / 100, so the centre moves half a pixel per row.
    const double (&a1)[2] = context.slots.fillPoints[0];
    const double (&a2)[2] = context.slots.fillPoints[1];
    const double s = a1[1] * a1[1] + a2[1] * a2[1];
    const double b = a1[0] * a1[1] + a2[0] * a2[1];
    const double d = 0x1p32 * (determinant * determinant) / s;
    terms.centreStep = ConvertToInt64(b * 0x1p32 / s);
    // The two forms fill different fields: the clamped one also sets widthScale and
    // secondDifference, which the repeating one leaves untouched. A change between clamped and
    // repeating therefore needs this function to run again.
    if (!repeat) {
        terms.rowScale = 0.25 * std::sqrt(0x1p32 / s);
        terms.widthScale = d * 0x1p-16;
        terms.slopeScale = 0x1p49 / d;
        // The 1 is added in unsigned arithmetic, so a converted value at the top of the range
        // wraps instead of overflowing a signed integer.
        terms.secondDifference = static_cast<int64_t>(static_cast<uint64_t>(ConvertToInt64(terms.slopeScale * 0x1p32)) + 1);
        return;
    }
    const double factor = longTable ? 64.0 : 1.0;
    terms.rowScale = 0x1p32 / s * 0x1p-36 * factor;
    terms.slopeScale = 0x1p49 / d * factor + 0x1p-32;
}

// The angle of p1 seen from p0 in 2^-32 turn, and p0 in whole pixels (rounded half up) as the slot's origin.
uint32_t SetUpConicalFrame(Context& context, uint32_t slot, const PathPoint& p0, const PathPoint& p1) {
    const PathPoint from = TransformPointToMapUnits(context, p0);
    const PathPoint to = TransformPointToMapUnits(context, p1);
    // Adding half a pixel before the arithmetic shift rounds half up for both signs: 1536 becomes
    // 2 and -512 becomes 0. The addition is unsigned so that a coordinate near the limit cannot
    // cause signed overflow.
    context.slots.slotOrigins[slot][0] = static_cast<int32_t>(static_cast<uint32_t>(from.x) + 512u) >> 10;
    context.slots.slotOrigins[slot][1] = static_cast<int32_t>(static_cast<uint32_t>(from.y) + 512u) >> 10;
    // The differences are taken in 64 bits because two 32-bit coordinates can lie further apart
    // than 32 bits hold. If both points coincide, atan2(0, 0) is 0 and so is the reference angle.
    const float dy = static_cast<float>(int64_t{to.y} - int64_t{from.y});
    const float dx = static_cast<float>(int64_t{to.x} - int64_t{from.x});
    // The factor is close to 2^32 / (2 * pi), so a full turn spans the 32-bit range. Going through
    // int64_t and then cutting to 32 bits maps negative angles modulo one turn: a quarter turn
    // backwards, about -2^30, becomes about 0xC0000000.
    return static_cast<uint32_t>(ConvertToInt64(std::atan2(dy, dx) * 683565248.0f));
}

// Four quarter-turn tables of the folded angular distance from the reference angle, as table indices (or
// what `value` makes of them): 0 in the reference direction, the last index opposite it.
template <class Entry, class Value>
void BuildConicalTables(Entry (&tables)[4][ConicalAngleEntries], uint32_t reference, bool longTable, Value value) {
    // Folding leaves 31 bits of angle, so a shift of 20 gives indices 0..2047 and a shift of 23
    // gives 0..255, matching the two table sizes.
    const uint32_t shift = longTable ? 20 : 23;
    const auto fold = [shift](uint32_t angle) {
        // The sign bit becomes a mask of ones that complements angles of half a turn or more, so
        // both sides of the reference direction run over the same indices. For the short table
        // 0x40000000 gives 128, 0xC0000000 gives 127 and 0xFFFFFFFF gives 0.
        return (angle ^ static_cast<uint32_t>(static_cast<int32_t>(angle) >> 31)) >> shift;
    };
    constexpr uint32_t quarter = 1u << 30;
    // Unsigned wraparound is the modulo of a full turn here, so none of these offsets needs a
    // range check.
    const uint32_t offsets[4] = {reference - quarter, reference, reference + quarter, reference - 2 * quarter};
    // Each table receives 2050 neighbouring entries, from ConicalAngleMiddle - 1025 to
    // ConicalAngleMiddle + 1024. The angle of k = 0 is written on both sides of the middle, so a
    // lookup just below the middle has an entry of its own.
    for (uint32_t k = 0; k <= 1024; ++k) {
        const uint32_t t = ArctangentTable[k];
        for (uint32_t table = 0; table < 4; ++table) {
            // Table 1 runs the other way round.
            const uint32_t plus = value(fold(t + offsets[table])), minus = value(fold(0u - t + offsets[table]));
            tables[table][ConicalAngleMiddle + k] = static_cast<Entry>(table == 1 ? minus : plus);
            tables[table][ConicalAngleMiddle - 1 - k] = static_cast<Entry>(table == 1 ? plus : minus);
        }
    }
}

void SetUpConicalFill(Context& context, const PathPoint& p0, const PathPoint& p1) {
    // Relies on graduationTableLong being set already: SetUpGraduatedFill stores it first, and
    // SetFillGeometry reuses the flag of the current fill. The angle tables hold indices, not
    // colours.
    const uint32_t reference = SetUpConicalFrame(context, SlotFill, p0, p1);
    BuildConicalTables(context.graduation.conicalAngleTables, reference, context.graduation.graduationTableLong != 0,
                       [](uint32_t index) { return index; });
    context.spanIndex = SpanBaseConical + context.pixelFormat;
    context.fillKind = FillConical;
}

void SetUpConicalTransparency(Context& context, const PathPoint& p0, const PathPoint& p1) {
    // The looked-up bytes themselves are stored, so all 256 or 2048 table bytes must be readable
    // now, and a different table takes effect only when these angle tables are built again. Both
    // the table pointer and transparencyTableLong have to be stored before this call.
    const uint32_t reference = SetUpConicalFrame(context, SlotTransparency, p0, p1);
    const uint8_t* table = context.graduation.transparencyGraduationTable;
    BuildConicalTables(context.graduation.conicalTransparencyAngleTables, reference,
                       context.graduation.transparencyTableLong != 0, [table](uint32_t index) { return table[index]; });
    context.transparencyKind = TransparencyKindConical;
}

void StoreOrigin(Context& context, uint32_t slot, const ParallelogramFrame& frame) {
    context.slots.slotOrigins[slot][0] = frame.origin[0];
    context.slots.slotOrigins[slot][1] = frame.origin[1];
}

uint32_t TableEntries(bool longTable) { return longTable ? LongGraduationTableEntries : GraduationTableEntries; }

// The table, transparency type and value of a colour graduation, checked in the set-ups' order.
void StoreTableAndTransparency(Context& context, uint32_t style, const GraduationTable* table) {
    // The count is checked before the style, so a request that is wrong in both raises the table
    // error. Callers count on RaiseError not returning, as the code that follows uses the checked
    // values directly.
    const uint32_t count = table->count;
    context.graduation.graduationTableLong = count != GraduationTableEntries;
    if (count != GraduationTableEntries && count != LongGraduationTableEntries) {
        RaiseError(context, ErrorBadGraduationTable);
    }
    context.graduation.graduationTable = table->entries;
    // Bits 8-15 of the style are the transparency type and bits 16-23 its value: 0x00800100 means
    // type 1 with value 128. The bound is tested first, which keeps the flag lookup inside its
    // table.
    const uint32_t type = (style >> 8) & 0xff;
    if (type >= TransparencyTypeCount || (TransparencyTypeFlagTable[type] & TransparencyFlagAccepted) == 0) {
        RaiseError(context, ErrorBadTransparencyStyle);
    }
    context.transparencyStyle = type;
    context.transparencyValue = static_cast<uint8_t>(style >> 16);
}

// Graduations are never separated or mapped through the colour cube.
void ClearRecolouring(Context& context) {
    context.separationEnabled = 0;
    context.colourCubeEnabled = 0;
}

uint32_t CheckedGraduationStyle(Context& context, uint32_t style) {
    // GraduationSquare serves as the highest shape number. Callers test for the other shapes by
    // name and treat whatever is left as square, so a new shape needs both this bound and those
    // branches changed.
    if (style > GraduationSquare) RaiseError(context, ErrorBadGraduationStyle);
    return style;
}

// The style word of a graduated transparency once decoded. The two flags are held as exactly 0 or
// 1 because the kind numbers are formed by multiplying them by 3 and 6.
struct TransparencyStyleWord {
    uint32_t shape;
    uint32_t longTable;  // 2048 bytes
    uint32_t repeat;
};

// Stores the table and reads the style word; a conical style (which has no four-point form) is set up at
// once on p0 and p1, and the result is true.
bool BeginGraduatedTransparency(Context& context, uint32_t style, const uint8_t* table, const PathPoint& p0,
                                const PathPoint& p1, TransparencyStyleWord& word) {
    // The three low bytes of this style are shape, long table and repeat, unlike the colour style,
    // which keeps its repeat flag beside the shape. For example 0x00010100 selects shape 0 with a
    // long, repeating table.
    context.graduation.transparencyGraduationTable = table;
    word.shape = CheckedGraduationStyle(context, style & 0xff);
    word.longTable = ((style >> 8) & 0xff) != 0 ? 1 : 0;
    word.repeat = ((style >> 16) & 0xff) != 0 ? 1 : 0;
    // Every shape records the size of the table it replaces the last one with: a saved transparency mapped
    // later reads the latest table, and must know whether it is long.
    context.graduation.transparencyTableLong = static_cast<uint8_t>(word.longTable);
    if (word.shape != GraduationConical) return false;
    // The table and its size are already in the context at this point, and building the angle
    // tables reads both. The repeat flag plays no part in the conical form.
    SetUpConicalTransparency(context, p0, p1);
    return true;
}

// Packs four choices into one offset: 8 pixel formats, 3 mapping variants, 2 table sizes and 2
// repeat modes. Format 3, variant 2, long and repeating gives 3 + 16 + 24 + 48 = 91. The flags
// come from the context, so they must be stored before this is called.
uint32_t VariantOffset(const Context& context, uint32_t mappingVariant) {
    return context.pixelFormat + 8 * mappingVariant + 24 * uint32_t{context.graduation.graduationTableLong} +
           48 * uint32_t{context.graduation.graduationRepeats};
}

int32_t SetUpGraduatedFill(Context& context, uint32_t style, const GraduationTable* table, const PathPoint* p0,
                           const PathPoint* p1, const PathPoint* p2) {
    if (table == nullptr || p0 == nullptr || p1 == nullptr || p2 == nullptr) RaiseError(context, ErrorBadParameters);
    // The style stays undefined until the set-up has succeeded, so an error raised on the way does
    // not leave a half-written fill marked as usable.
    context.fillStyle = FillStyleUndefined;
    StoreTableAndTransparency(context, style, table);
    ClearRecolouring(context);
    context.graduation.graduationRepeats = (style & GraduationRepeat) != 0;
    const uint32_t shape = CheckedGraduationStyle(context, style & 0x7f);
    if (shape == GraduationConical) {
        // p2 is checked but not read, and the frame is never degenerate.
        SetUpConicalFill(context, *p0, *p1);
        context.fillStyle = FillStyleSpan;
        return 0;
    }
    const PathPoint* points[3] = {p0, p1, p2};
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        // A degenerate frame paints the table's end colour, flat, under the requested transparency.
        CallNested(context, [&] { return SetTransparentColour(&context, table->endColour, style >> 8); });
        return 0;
    }
    StoreOrigin(context, SlotFill, frame);
    const double entries = TableEntries(context.graduation.graduationTableLong != 0);
    // Kept for SetFillGeometry, which has no table at hand and rescales linear and square fills
    // from this number.
    context.graduation.graduationScale = entries;
    const bool longTable = context.graduation.graduationTableLong != 0;
    const bool repeat = context.graduation.graduationRepeats != 0;
    if (shape == GraduationLinear) {
        SetLinearTerms(context, context.graduation.linearFillTerms, entries, frame.determinant);
        context.spanIndex = SpanBaseLinear + VariantOffset(context, 0);
        context.fillKind = FillLinear;
    } else if (shape == GraduationRadial) {
        SetRadialTerms(context, context.graduation.radialFillTerms, frame.determinant, repeat, longTable);
        context.spanIndex = SpanBaseRadial + VariantOffset(context, 0);
        // Radial kinds carry size and repetition, 3 for the long table and 6 for repeating, so a
        // long repeating fill is 3 + 3 + 6 = 12. SetFillGeometry decodes the same numbers in its
        // switch.
        context.fillKind = FillRadial + 3 * longTable + 6 * repeat;
    } else {
        SetSquareSteps(context, SlotFill, entries, frame.determinant);
        context.spanIndex = SpanBaseSquare + VariantOffset(context, 0);
        context.fillKind = FillSquare;
    }
    context.fillStyle = FillStyleSpan;
    return 0;
}

}  // namespace

// Opens the square steps to set-ups outside this unnamed namespace; the axes in context.slots must
// be loaded first.
void SetUpSquareSteps(Context& context, uint32_t slot, double entries, double determinant) {
    SetSquareSteps(context, slot, entries, determinant);
}

// Shares the table and style checks with other set-ups, including the errors they raise.
void StoreGraduationTableAndTransparency(Context& context, uint32_t style, const GraduationTable* table) {
    StoreTableAndTransparency(context, style, table);
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, const PathPoint* p0,
                         const PathPoint* p1, const PathPoint* p2) {
    return RunExport(context, [&](Context& c) { return SetUpGraduatedFill(c, style, table, p0, p1, p2); });
}

int32_t SetPerspectiveGraduatedFill(Context* context, uint32_t style, const GraduationTable* table,
                                    const PathPoint* p0, const PathPoint* p1, const PathPoint* p2,
                                    const PathPoint* p3) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr || p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) {
            RaiseError(c, ErrorBadParameters);
        }
        c.fillStyle = FillStyleUndefined;
        // The conical style has no four-point form: it is the three-point one on p0 and p1.
        if ((style & 0x7f) == GraduationConical) return SetUpGraduatedFill(c, style, table, p0, p1, p1);
        StoreTableAndTransparency(c, style, table);
        const uint32_t shape = CheckedGraduationStyle(c, style & 0x7f);
        const PathPoint* corners[4] = {p0, p1, p2, p3};
        LoadFillQuadrilateral(c, corners);
        // Works on the corners loaded just before, and fourPointApproximate is read after it to
        // pick between the per-row and the exact form.
        SetUpPerspectiveMapping(c);
        const uint32_t approximate = c.slots.fourPointApproximate;
        ClearRecolouring(c);
        c.graduation.graduationRepeats = (style & GraduationRepeat) != 0;
        const bool longTable = c.graduation.graduationTableLong != 0;
        const bool repeat = c.graduation.graduationRepeats != 0;
        // Radial terms are scaled for the long table only when it repeats.
        const double entries = TableEntries(shape == GraduationRadial ? longTable && repeat : longTable);
        StoreFillPerspective(c, entries, entries);
        // The approximate flag must be 0 or 1: it gives variant 1 for the per-row form and 2 for
        // the exact one, with 0 left to three points. The fill kinds below use the same order, per
        // row directly before exact.
        const uint32_t variant = 2 - approximate;
        if (shape == GraduationLinear) {
            c.spanIndex = SpanBaseLinear + VariantOffset(c, variant);
            c.fillKind = FillLinearExact - approximate;
        } else if (shape == GraduationRadial) {
            c.spanIndex = SpanBaseRadial + VariantOffset(c, variant);
            c.fillKind = FillRadial + 2 - approximate + 3 * longTable + 6 * repeat;
        } else {
            c.spanIndex = SpanBaseSquare + VariantOffset(c, variant);
            c.fillKind = FillSquareExact - approximate;
        }
        c.fillStyle = FillStyleSpan;
        return 0;
    });
}

int32_t SetFillGeometry(Context* context, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        if (p0 == nullptr || p1 == nullptr || p2 == nullptr) RaiseError(c, ErrorBadParameters);
        // Conical fills leave before the parallelogram is computed because they need just p0 and
        // p1, and coinciding points are acceptable to them.
        if (c.fillKind == FillConical) {
            SetUpConicalFill(c, *p0, *p1);
            return 0;
        }
        const PathPoint* points[3] = {p0, p1, p2};
        ParallelogramFrame frame;
        // A degenerate frame ends the call with success before the origin or the terms are
        // written, so those keep their earlier values.
        if (!SetUpParallelogram(c, points, frame)) return 0;
        StoreOrigin(c, SlotFill, frame);
        // The kind alone decides which terms are renewed; table, repeat flag and span index stay
        // as the fill's set-up left them. Four-point radial kinds such as 4 and 5 are not listed
        // and end in the default error.
        switch (c.fillKind) {
        case FillLinear:
            SetLinearTerms(c, c.graduation.linearFillTerms, c.graduation.graduationScale, frame.determinant);
            return 0;
        case FillSquare: SetSquareSteps(c, SlotFill, c.graduation.graduationScale, frame.determinant); return 0;
        // These are the clamped radial kinds, short and long. Their terms do not depend on the
        // table size, so false is right for both.
        case 3: case 6: SetRadialTerms(c, c.graduation.radialFillTerms, frame.determinant, false, false); return 0;
        case 9: case 12:
            SetRadialTerms(c, c.graduation.radialFillTerms, frame.determinant, true, c.graduation.graduationTableLong != 0);
            return 0;
        case 19: case 22: case 23:
            SetUpFillBitmapSteps(c, frame);
            // The kernels are rebuilt after the steps have been renewed for the new frame.
            if (c.bitmapFiltering != 0) BuildFillFilterKernels(c);
            return 0;
        case FillThreeColour: case FillFourColour:
            // Corner graduations have no table; the short entry count supplies their 256
            // coordinate units per frame unit.
            SetSquareSteps(c, SlotFill, GraduationTableEntries, frame.determinant);
            return 0;
        case 20: case 21: RaiseError(c, ErrorBadTileStyle);
        default: RaiseError(c, ErrorBadGraduationStyle);
        }
    });
}

int32_t SetGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, const PathPoint* p0,
                                 const PathPoint* p1, const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr || p0 == nullptr || p1 == nullptr || p2 == nullptr) RaiseError(c, ErrorBadParameters);
        TransparencyStyleWord word;
        // A true result means the conical transparency is complete, and nothing below applies to
        // it.
        if (BeginGraduatedTransparency(c, style, table, *p0, *p1, word)) return 0;
        const uint32_t shape = word.shape, longTable = word.longTable, repeat = word.repeat;
        const PathPoint* points[3] = {p0, p1, p2};
        ParallelogramFrame frame;
        if (!SetUpParallelogram(c, points, frame)) {
            // No transparency fill: a per-pixel type takes the table's last value everywhere.
            c.graduationTransparencyValue = table[TableEntries(longTable != 0) - 1];
            // This path still returns success, with the value from table entry 255 or 2047 in
            // place of a per-pixel fill.
            c.transparencyKind = TransparencyKindNone;
            return 0;
        }
        StoreOrigin(c, SlotTransparency, frame);
        const double entries = TableEntries(longTable != 0);
        if (shape == GraduationLinear) {
            SetLinearTerms(c, c.graduation.linearTransparencyTerms, entries, frame.determinant);
            // Each shape owns 12 consecutive kinds: 3 for the long table, 6 for repeating, and the
            // places between for the four-point forms. A long repeating linear transparency is 1 +
            // 3 + 6 = 10, one of the numbers SetTransparencyGeometry decodes.
            c.transparencyKind = TransparencyKindLinear + 3 * longTable + 6 * repeat;
        } else if (shape == GraduationRadial) {
            SetRadialTerms(c, c.graduation.radialTransparencyTerms, frame.determinant, repeat != 0, longTable != 0);
            c.transparencyKind = TransparencyKindRadial + 3 * longTable + 6 * repeat;
        } else {
            SetSquareSteps(c, SlotTransparency, entries, frame.determinant);
            c.transparencyKind = TransparencyKindSquare + 3 * longTable + 6 * repeat;
        }
        return 0;
    });
}

int32_t SetPerspectiveGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table,
                                            const PathPoint* p0, const PathPoint* p1, const PathPoint* p2,
                                            const PathPoint* p3) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr || p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) {
            RaiseError(c, ErrorBadParameters);
        }
        TransparencyStyleWord word;
        if (BeginGraduatedTransparency(c, style, table, *p0, *p1, word)) return 0;
        const uint32_t shape = word.shape, longTable = word.longTable, repeat = word.repeat;
        const PathPoint* corners[4] = {p0, p1, p2, p3};
        LoadTransparencyQuadrilateral(c, corners);
        SetUpPerspectiveMapping(c);
        // Applies the same radial scaling rule as the four-point fill: 2048 entries if the table
        // is both long and repeating, otherwise 256.
        const double entries = TableEntries(shape == GraduationRadial ? longTable != 0 && repeat != 0 : longTable != 0);
        StoreTransparencyPerspective(c, entries, entries);
        const uint32_t base = shape == GraduationLinear   ? TransparencyKindLinear
                              : shape == GraduationRadial ? TransparencyKindRadial
                                                          : TransparencyKindSquare;
        // The exact form comes first here, at base + 1, and the per-row form at base + 2, the
        // reverse of the order in the fill kinds. A short clamped linear transparency is thus 2
        // when exact and 3 per row.
        c.transparencyKind = base + 1 + c.slots.fourPointApproximate + 3 * longTable + 6 * repeat;
        return 0;
    });
}

int32_t SetTransparencyGeometry(Context* context, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        if (p0 == nullptr || p1 == nullptr || p2 == nullptr) RaiseError(c, ErrorBadParameters);
        if (c.transparencyKind == TransparencyKindConical) {
            // Rebuilds the angle tables from the stored transparency table, so that table must
            // still be readable when the geometry changes.
            SetUpConicalTransparency(c, *p0, *p1);
            return 0;
        }
        const PathPoint* points[3] = {p0, p1, p2};
        ParallelogramFrame frame;
        if (!SetUpParallelogram(c, points, frame)) return 0;
        StoreOrigin(c, SlotTransparency, frame);
        LinearTerms& linear = c.graduation.linearTransparencyTerms;
        switch (c.transparencyKind) {
        // Linear and square transparencies have no stored scale like the fill's graduationScale;
        // the entry count follows from the kind, 1 and 7 being short and 4 and 10 long.
        case 1: case 7: SetLinearTerms(c, linear, GraduationTableEntries, frame.determinant); return 0;
        case 4: case 10: SetLinearTerms(c, linear, LongGraduationTableEntries, frame.determinant); return 0;
        // Kinds 25 and 31 are the short square tables; 38 and 41 are the three-point forms of the
        // corner values, which also run 256 units per frame unit.
        case 25: case 31: case 38: case 41:
            SetSquareSteps(c, SlotTransparency, GraduationTableEntries, frame.determinant);
            return 0;
        case 28: case 34: SetSquareSteps(c, SlotTransparency, LongGraduationTableEntries, frame.determinant); return 0;
        case 13: case 16: SetRadialTerms(c, c.graduation.radialTransparencyTerms, frame.determinant, false, false); return 0;
        // Unlike the clamped kinds 13 and 16, the repeating terms depend on the table size, which
        // is taken from the stored flag.
        case 19: case 22:
            SetRadialTerms(c, c.graduation.radialTransparencyTerms, frame.determinant, true,
                           c.graduation.transparencyTableLong != 0);
            return 0;
        case 50: case 53: case 54:
            SetUpTransparencyBitmapSteps(c, frame);
            // As for fills, the kernel is built after the new steps.
            if (c.bitmapFiltering != 0) BuildTransparencyFilterKernel(c);
            return 0;
        case 51: case 52: RaiseError(c, ErrorBadTileStyle);
        default: RaiseError(c, ErrorBadGraduationStyle);
        }
    });
}

}  // extern "C"
