/*
 * Prepares graduated fills and transparencies that blend three or four corner values over a
 * parallelogram or a four-point perspective frame, or run a table between two circles. The
 * exported functions pack their arguments and work inside RunExport; the helpers check parameters,
 * build the frame in the fill or transparency slot of the context, and record the index or kind
 * that selects the drawing routine. Fills mark the fill style undefined first and set the span
 * style last, so a set-up broken off by an error never looks ready. Perspective set-ups must load
 * the corners, compute the mapping and store it before the approximate flag or slot terms are
 * read. Three-point frames without area fall back to one flat colour or value.
 */
#include "graduation/multi_colour_setup.h"

#include <cmath>

#include "bitmapfill/fill_frames.h"
#include "blend/transparency_types.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "graduation/graduated_fill_setup.h"
#include "raster/matrix.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

constexpr double MultiColourEntries = 256.0;  // u = 256 at p1, v = 256 at p2

// Takes the sub-kind from byte 0 alone; the higher bytes carry other settings in the fills and do
// not affect the check. Values 0 to 3 pass, though 2 and 3 later select the same routine.
uint32_t CheckedSubKind(Context& context, uint32_t style) {
    const uint32_t subKind = style & 0xff;
    if (subKind > 3) RaiseError(context, ErrorBadGraduationStyle);
    return subKind;
}

// 0xTTBBGGRR from the host becomes the PixelColour 0x00RRGGBB.
uint32_t ToPixelColour(uint32_t host) {
    // Swaps the red and blue bytes and drops the top byte: 0x00112233 becomes 0x00332211.
    return (host & 0xff) << 16 | (host & 0xff00) | ((host >> 16) & 0xff);
}

// The origin and the steps written by SetUpSquareSteps describe one frame, so both must go to the
// same slot. Fill and transparency have separate slots and can therefore be set independently.
void StoreSlotOrigin(Context& context, uint32_t slot, const ParallelogramFrame& frame) {
    context.slots.slotOrigins[slot][0] = frame.origin[0];
    context.slots.slotOrigins[slot][1] = frame.origin[1];
}

// Byte 1 the transparency type, byte 2 its value, byte 3 the recolouring of the three- and four-colour fills.
void StoreColourFillStyle(Context& context, uint32_t style) {
    // The type is checked before it is stored, so a rejected one never reaches the context.
    CheckTransparencyStyle(context, (style >> 8) & 0xff);
    context.transparencyStyle = (style >> 8) & 0xff;
    context.transparencyValue = static_cast<uint8_t>(style >> 16);
    const uint32_t recolouring = style >> 24;
    // Bits 0-1 of this byte are the separation mode, bit 2 its switch, bits 3-4 the cube selector.
    // With 0x14 separation is on in mode 0 and the selector is 2, giving cube mode 1 if a lookup
    // table is present.
    context.separationEnabled = (recolouring >> 2) & 1;
    context.separationMode = recolouring & 3;
    const uint32_t cube = (recolouring >> 3) & 3;
    context.colourCubeEnabled = context.colourLookupTable != nullptr && cube != 0;
    // Selector 0 means off, so modes 0 to 2 are stored from selectors 1 to 3. When the cube is off
    // the old mode stays and must not be read.
    if (context.colourCubeEnabled != 0) context.colourCubeMode = cube - 1;
}

// Colours in host byte order, converted only when stored. With a count of 3 the fourth entry is a
// filler that no loop reads.
struct CornerColours {
    uint32_t colours[4];
    uint32_t count;
};

// Must be the last step of a fill set-up, because it also switches the fill style from undefined
// to span. With three corners the fourth stored colour keeps its earlier value.
void StoreCornerColours(Context& context, const CornerColours& corners) {
    for (uint32_t i = 0; i < corners.count; ++i) context.multiColour.cornerColours[i] = ToPixelColour(corners.colours[i]);
    context.fillStyle = FillStyleSpan;
}

// Three-corner fills have three routines per mapping variant, four-corner fills two. Variant 0 is
// the parallelogram, 1 the approximate and 2 the exact perspective form. Three corners with
// sub-kind 3 in the exact form give base + 3 * 2 + 2 = base + 8; four corners with the same
// settings give base + 2 * 2 + 1 = base + 5.
uint32_t SpanIndexOf(uint32_t corners, uint32_t subKind, uint32_t mappingVariant) {
    if (corners == 3) return SpanBaseThreeColour + 3 * mappingVariant + (subKind < 2 ? subKind : 2);
    return SpanBaseFourColour + 2 * mappingVariant + (subKind >= 2 ? 1 : 0);
}

// Gives the parallelogram kind; the perspective set-up adds 1 for the approximate or 2 for the
// exact form.
uint32_t FillKindOf(uint32_t corners) { return corners == 3 ? FillThreeColour : FillFourColour; }

// Three-point set-up shared by the three- and four-colour fills. The three points fix the
// parallelogram, so even four colours need no fourth point.
int32_t SetUpMultiColourFill(Context& context, uint32_t style, const CornerColours& corners,
                             const PathPoint* const points[3]) {
    if (points[0] == nullptr || points[1] == nullptr || points[2] == nullptr) RaiseError(context, ErrorBadParameters);
    // From here until StoreCornerColours the context holds a mixture of old and new settings; the
    // undefined style keeps that from passing as a usable fill.
    context.fillStyle = FillStyleUndefined;
    const uint32_t subKind = CheckedSubKind(context, style);
    StoreColourFillStyle(context, style);
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        // A frame that cannot be inverted is replaced by a flat fill in the first colour. The
        // colour goes on in host order, and the shift drops the sub-kind byte so that the
        // transparency type arrives in byte 0 and its value in byte 1.
        CallNested(context, [&] { return SetTransparentColour(&context, corners.colours[0], style >> 8); });
        return 0;
    }
    StoreSlotOrigin(context, SlotFill, frame);
    SetUpSquareSteps(context, SlotFill, MultiColourEntries, frame.determinant);
    context.fillKind = FillKindOf(corners.count);
    context.spanIndex = SpanIndexOf(corners.count, subKind, 0);
    StoreCornerColours(context, corners);
    return 0;
}

// Four-point counterpart of SetUpMultiColourFill. There is no flat-colour branch here; the frame
// comes wholly from the perspective helpers, which have to run in this order because each works on
// what the previous one left in the context.
int32_t SetUpPerspectiveMultiColourFill(Context& context, uint32_t style, const CornerColours& corners,
                                        const PathPoint* const points[4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (points[i] == nullptr) RaiseError(context, ErrorBadParameters);
    }
    context.fillStyle = FillStyleUndefined;
    const uint32_t subKind = CheckedSubKind(context, style);
    StoreColourFillStyle(context, style);
    LoadFillQuadrilateral(context, points);
    SetUpPerspectiveMapping(context);
    StoreFillPerspective(context, MultiColourEntries, MultiColourEntries);
    // Used as a number below, so it has to be 0 or 1: 2 - approximate gives variant 1 for the
    // approximate and 2 for the exact form.
    const uint32_t approximate = context.slots.fourPointApproximate;
    context.fillKind = FillKindOf(corners.count) + 2 - approximate;
    context.spanIndex = SpanIndexOf(corners.count, subKind, 2 - approximate);
    StoreCornerColours(context, corners);
    return 0;
}

// Transparency counterpart of CornerColours; each value is cut to its low byte when stored.
struct CornerValues {
    uint32_t values[4];
    uint32_t count;
};

// The sub-kind is kept in a field of its own because the transparency kind does not encode it,
// whereas fills fold it into the span index. Entry 0 serves three corners with 0 to 2, entry 1
// serves four corners with 0 or 1, so sub-kind 3 is stored as 2 or as 1.
void StoreCornerValues(Context& context, const CornerValues& corners, uint32_t subKind) {
    for (uint32_t i = 0; i < corners.count; ++i) {
        context.multiColour.cornerTransparencies[i] = static_cast<uint8_t>(corners.values[i]);
    }
    if (corners.count == 3) {
        context.multiColour.graduationSubKinds[0] = static_cast<int32_t>(subKind < 2 ? subKind : 2);
    } else {
        context.multiColour.graduationSubKinds[1] = subKind >= 2 ? 1 : 0;
    }
}

uint32_t TransparencyKindOf(uint32_t corners) {
    return corners == 3 ? TransparencyKindThreeValue : TransparencyKindFourValue;
}

// Follows SetUpMultiColourFill but writes the transparency slot and leaves the fill style alone,
// so the current fill stays as it is. Only byte 0 of the style is read.
int32_t SetUpValueTransparency(Context& context, uint32_t style, const CornerValues& corners,
                               const PathPoint* const points[3]) {
    if (points[0] == nullptr || points[1] == nullptr || points[2] == nullptr) RaiseError(context, ErrorBadParameters);
    const uint32_t subKind = CheckedSubKind(context, style);
    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        // Without a usable frame the first corner's value applies everywhere, and the kind is
        // reset so that no earlier graduation stays selected.
        context.graduationTransparencyValue = static_cast<uint8_t>(corners.values[0]);
        context.transparencyKind = TransparencyKindNone;
        return 0;
    }
    StoreSlotOrigin(context, SlotTransparency, frame);
    SetUpSquareSteps(context, SlotTransparency, MultiColourEntries, frame.determinant);
    context.transparencyKind = TransparencyKindOf(corners.count);
    StoreCornerValues(context, corners, subKind);
    return 0;
}

// Both parameter checks come before the first store, so a null corner or a bad sub-kind is
// reported before the transparency slot is touched.
int32_t SetUpPerspectiveValueTransparency(Context& context, uint32_t style, const CornerValues& corners,
                                          const PathPoint* const points[4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (points[i] == nullptr) RaiseError(context, ErrorBadParameters);
    }
    const uint32_t subKind = CheckedSubKind(context, style);
    LoadTransparencyQuadrilateral(context, points);
    SetUpPerspectiveMapping(context);
    StoreTransparencyPerspective(context, MultiColourEntries, MultiColourEntries);
    // The transparency kinds list the exact form first.
    context.transparencyKind = TransparencyKindOf(corners.count) + 1 + context.slots.fourPointApproximate;
    StoreCornerValues(context, corners, subKind);
    return 0;
}

// Two-circle frames. Every point comes by value: x in the low, y in the high 32 bits.
PathPoint UnpackPoint(uint64_t packed) {
    // Cutting to 32 unsigned bits before the signed conversion keeps the halves apart and restores
    // negative coordinates: 0xFFFFFFFF00000005 is (5, -1).
    return {static_cast<int32_t>(static_cast<uint32_t>(packed)), static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
}

// A position in frame units, kept apart from DoublePoint, which holds pixels here.
struct FramePoint {
    double u, v;
};

// The axes p1 - p0 and p2 - p0, differenced in 64 bits so that far points do not wrap, in pixels.
DoublePoint AxisInPixels(const Context& context, const PathPoint& to, const PathPoint& from) {
    const double dx = static_cast<double>(int64_t{to.x} - int64_t{from.x});
    const double dy = static_cast<double>(int64_t{to.y} - int64_t{from.y});
    // _mm_set_pd takes the high lane first, so x lies in the low lane and y in the high one.
    const __m128d device = ApplyMatrixRows(context.matrix, _mm_set_pd(dy, dx));
    return StorePair(_mm_mul_pd(device, _mm_set1_pd(PixelsPerDeviceUnit)));
}

// The slot's origin and frame units per pixel (u = 1 at p1, v = 1 at p2); false for a degenerate frame.
bool SetUpTwoCircleFrame(Context& context, uint32_t slot, const PathPoint (&points)[3]) {
    const PathPoint& p0 = points[0];
    // Coinciding points are found on the integers, before any rounding by the matrix can give a
    // zero axis a small length.
    const bool same1 = points[1].x == p0.x && points[1].y == p0.y, same2 = points[2].x == p0.x && points[2].y == p0.y;
    if (same1 || same2) return false;
    const DoublePoint a1 = AxisInPixels(context, points[1], p0), a2 = AxisInPixels(context, points[2], p0);
    const double w = a1.x * a2.y - a1.y * a2.x;
    // The determinant is 0 when the axes are parallel, and NaN needs its own test because it
    // compares unequal to 0. Nothing has been written to the slot yet, so a false result leaves it
    // unchanged.
    if (w == 0.0 || std::isnan(w)) return false;
    const uint64_t origin = TransformPointToMapUnitsPacked(context, p0);
    context.slots.slotOrigins[slot][0] = static_cast<int32_t>(static_cast<uint32_t>(origin));
    context.slots.slotOrigins[slot][1] = static_cast<int32_t>(static_cast<uint32_t>(origin >> 32));
    double (&steps)[4] = context.slots.slotStepsDouble[slot];
    // The inverse of the matrix with columns a1 and a2. For a1 = (100, 0) and a2 = (0, 50), w is
    // 5000, du/dx is 50 / 5000 = 0.01 and dv/dy is 100 / 5000 = 0.02, so 100 pixels to the right
    // make u = 1.
    steps[StepDuDx] = a2.y / w;
    steps[StepDvDx] = -a1.y / w;
    steps[StepDuDy] = -a2.x / w;
    steps[StepDvDy] = a1.x / w;
    return true;
}

// Needs the steps that SetUpTwoCircleFrame stored for this slot, and the same p0 as origin. That
// origin maps to (0, 0).
FramePoint MapPointToThreePointFrame(const Context& context, uint32_t slot, const PathPoint& origin,
                                     const PathPoint& point) {
    const DoublePoint p = TransformPointToPixels(context, point), o = TransformPointToPixels(context, origin);
    const double dx = p.x - o.x, dy = p.y - o.y;
    const double (&steps)[4] = context.slots.slotStepsDouble[slot];
    return {dx * steps[StepDuDx] + dy * steps[StepDuDy], dx * steps[StepDvDx] + dy * steps[StepDvDy]};
}

// Through the slot's four-point terms as the set-up left them; a denominator of exactly 0 gives (0, 0).
FramePoint MapPointToSlotFrame(const Context& context, uint32_t slot, const PathPoint& point) {
    const DoublePoint p = TransformPointToPixels(context, point);
    const MappingBlock& m = context.slots.mappingNumerators[slot];
    double f[2];
    // The flag is shared by all slots, so points must be mapped before another quadrilateral is
    // set up. In the exact form the denominator changes with x.
    if (context.slots.fourPointApproximate == 0) {
        const double w = p.x + p.y * m.denominator[0] + m.denominator[1];
        if (w == 0.0) return {0.0, 0.0};
        for (uint32_t j = 0; j < 2; ++j) f[j] = m.termX[j] + (p.y * m.termY[j] + m.termConst[j]) / w;
    } else {
        // Here the denominator depends on y alone and is constant along a pixel row.
        const double w = p.y * m.denominator[0] + m.denominator[1];
        if (w == 0.0) return {0.0, 0.0};
        for (uint32_t j = 0; j < 2; ++j) f[j] = (p.x * m.termX[j] + p.y * m.termY[j] + m.termConst[j]) / w;
    }
    return {f[0], f[1]};
}

// The second circle's centre and rim in frame units.
TwoCircleTerms MakeTwoCircleTerms(FramePoint centre, FramePoint rim) {
    TwoCircleTerms terms;
    terms.circleCentre[0] = centre.u;
    terms.circleCentre[1] = centre.v;
    const double du = rim.u - centre.u, dv = rim.v - centre.v;
    // The first circle is the unit circle about the frame origin, so its radius is 1 and the
    // change is the second radius minus 1.
    terms.radiusChange = std::sqrt(du * du + dv * dv) - 1.0;
    // The t-squared coefficient of |p - t * centre| = 1 + t * radiusChange. A centre (3, 0) with
    // radius 2 gives 9 - 1 = 8; a centre (0.5, 0) with radius 3 gives 0.25 - 4 = -3.75, one circle
    // inside the other.
    const double q = centre.u * centre.u + centre.v * centre.v - terms.radiusChange * terms.radiusChange;
    // Circles touching from inside give 0, where the equation turns linear. Snapping removes
    // rounding noise that would otherwise be divided by, or be taken for a nested pair by its
    // sign.
    terms.quadraticCoefficient = std::fabs(q) <= 1e-8 ? 0.0 : q;
    return terms;
}

// Byte 0 non-zero: repeating; byte 1 the type, byte 2 its value. The graduation has a transparency of its own
// (clear outside the cone): combined with a type, or alone as a mask.
void BeginTwoCircleFill(Context& context, uint32_t style, const GraduationTable* table) {
    if (table == nullptr) RaiseError(context, ErrorBadParameters);
    // Stays undefined until EndTwoCircleFill, which has to follow on every path that keeps the
    // graduation.
    context.fillStyle = FillStyleUndefined;
    StoreGraduationTableAndTransparency(context, style, table);
    const uint32_t type = context.transparencyStyle;
    context.transparencyStyle = type | (type != 0 ? StyleCombineOwnTransparency : StyleMaskByOwnTransparency);
    // Serves as 0 or 1 later, when the span index is offset by three for repeating fills.
    context.graduation.graduationRepeats = (style & 0xff) != 0;
}

// Completes what BeginTwoCircleFill started; the style flags set there are corrected here because
// the terms are known only now.
void EndTwoCircleFill(Context& context, const TwoCircleTerms& terms, uint32_t spanIndex, uint32_t fillKind) {
    context.multiColour.twoCircleFillTerms = terms;
    // Second circles that hold the first or lie inside it leave no outside to combine or mask by.
    if (terms.quadraticCoefficient < 0.0) context.transparencyStyle &= TransparencyStyleTypeMask;
    context.spanIndex = spanIndex;
    context.fillKind = fillKind;
    context.fillStyle = FillStyleSpan;
}

// Byte 0 non-zero: a 2048-byte table; byte 1 non-zero: repeating.
struct TwoCircleTransparencyStyle {
    uint32_t entries;
    uint32_t repeat;
};

// The bytes differ from the two-circle fill, where byte 0 is the repeat switch. Here 0x0100 means
// 256 entries, repeating, and 0x0001 means 2048 entries, not repeating.
TwoCircleTransparencyStyle ReadTwoCircleTransparencyStyle(uint32_t style) {
    return {(style & 0xff) != 0 ? 2048u : 256u, ((style >> 8) & 0xff) != 0 ? 1u : 0u};
}

// The kind is written last, once the terms and the entry count it relies on are in place.
void EndTwoCircleTransparency(Context& context, const TwoCircleTerms& terms, const TwoCircleTransparencyStyle& word,
                              uint32_t kind) {
    context.multiColour.twoCircleTransparencyTerms = terms;
    context.multiColour.twoCircleTransparencyCount = word.entries;
    context.transparencyKind = kind;
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetThreeColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2,
                                    uint32_t colour3, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        // The 0 only fills the fourth place; the count of 3 decides how many colours are stored
        // and which routines are chosen.
        return SetUpMultiColourFill(c, style, {{colour1, colour2, colour3, 0}, 3}, points);
    });
}

int32_t SetPerspectiveThreeColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2,
                                               uint32_t colour3, const PathPoint* c0, const PathPoint* c1,
                                               const PathPoint* c2, const PathPoint* c3) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[4] = {c0, c1, c2, c3};
        return SetUpPerspectiveMultiColourFill(c, style, {{colour1, colour2, colour3, 0}, 3}, points);
    });
}

int32_t SetFourColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2,
                                   uint32_t colour3, uint32_t colour4, const PathPoint* p0, const PathPoint* p1,
                                   const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpMultiColourFill(c, style, {{colour1, colour2, colour3, colour4}, 4}, points);
    });
}

int32_t SetPerspectiveFourColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2,
                                              uint32_t colour3, uint32_t colour4, const PathPoint* c0,
                                              const PathPoint* c1, const PathPoint* c2, const PathPoint* c3) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[4] = {c0, c1, c2, c3};
        return SetUpPerspectiveMultiColourFill(c, style, {{colour1, colour2, colour3, colour4}, 4}, points);
    });
}

int32_t SetThreeValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2,
                                           uint32_t value3, const PathPoint* p0, const PathPoint* p1,
                                           const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpValueTransparency(c, style, {{value1, value2, value3, 0}, 3}, points);
    });
}

int32_t SetPerspectiveThreeValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1,
                                                      uint32_t value2, uint32_t value3, const PathPoint* c0,
                                                      const PathPoint* c1, const PathPoint* c2, const PathPoint* c3) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[4] = {c0, c1, c2, c3};
        return SetUpPerspectiveValueTransparency(c, style, {{value1, value2, value3, 0}, 3}, points);
    });
}

int32_t SetFourValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2,
                                          uint32_t value3, uint32_t value4, const PathPoint* p0, const PathPoint* p1,
                                          const PathPoint* p2) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpValueTransparency(c, style, {{value1, value2, value3, value4}, 4}, points);
    });
}

int32_t SetPerspectiveFourValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1,
                                                     uint32_t value2, uint32_t value3, uint32_t value4,
                                                     const PathPoint* c0, const PathPoint* c1, const PathPoint* c2,
                                                     const PathPoint* c3) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[4] = {c0, c1, c2, c3};
        return SetUpPerspectiveValueTransparency(c, style, {{value1, value2, value3, value4}, 4}, points);
    });
}

// The points come by value, so the table is the only pointer argument to check for null.
int32_t SetTwoCircleGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, uint64_t p0,
                                  uint64_t p1, uint64_t p2, uint64_t centre, uint64_t rim) {
    return RunExport(context, [&](Context& c) {
        BeginTwoCircleFill(c, style, table);
        const PathPoint points[3] = {UnpackPoint(p0), UnpackPoint(p1), UnpackPoint(p2)};
        if (!SetUpTwoCircleFrame(c, SlotFill, points)) {
            // With no area to graduate over, the table's end colour fills everything, with type
            // and value moved down to bytes 0 and 1. The slot and the two-circle terms are not
            // written.
            CallNested(c, [&] { return SetTransparentColour(&c, table->endColour, style >> 8); });
            return 0;
        }
        const TwoCircleTerms terms =
            MakeTwoCircleTerms(MapPointToThreePointFrame(c, SlotFill, points[0], UnpackPoint(centre)),
                               MapPointToThreePointFrame(c, SlotFill, points[0], UnpackPoint(rim)));
        // Repeating fills use the second group of three span indices, while the fill kind is the
        // same for both.
        EndTwoCircleFill(c, terms, SpanBaseTwoCircle + 3 * c.graduation.graduationRepeats, FillTwoCircle);
        return 0;
    });
}

int32_t SetPerspectiveTwoCircleGraduatedFill(Context* context, uint32_t style, const GraduationTable* table,
                                             uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t centre,
                                             uint64_t rim) {
    return RunExport(context, [&](Context& c) {
        BeginTwoCircleFill(c, style, table);
        const PathPoint corners[4] = {UnpackPoint(c0), UnpackPoint(c1), UnpackPoint(c2), UnpackPoint(c3)};
        const PathPoint* points[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
        LoadFillQuadrilateral(c, points);
        SetUpPerspectiveMapping(c);
        // A scale of 1 keeps the frame in the units MakeTwoCircleTerms expects, with a first
        // radius of 1; the corner fills use 256. The slot must be filled before the centre and rim
        // are mapped through it.
        StoreFillPerspective(c, 1.0, 1.0);
        const TwoCircleTerms terms = MakeTwoCircleTerms(MapPointToSlotFrame(c, SlotFill, UnpackPoint(centre)),
                                                        MapPointToSlotFrame(c, SlotFill, UnpackPoint(rim)));
        const uint32_t approximate = c.slots.fourPointApproximate;
        // The mapping variant counts within each group of three: a repeating approximate fill is
        // base + 2 - 1 + 3 = base + 4.
        EndTwoCircleFill(c, terms, SpanBaseTwoCircle + 2 - approximate + 3 * c.graduation.graduationRepeats,
                         FillTwoCircle + 2 - approximate);
        return 0;
    });
}

int32_t SetTwoCircleGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, uint64_t p0,
                                          uint64_t p1, uint64_t p2, uint64_t centre, uint64_t rim) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr) RaiseError(c, ErrorBadParameters);
        const TwoCircleTransparencyStyle word = ReadTwoCircleTransparencyStyle(style);
        const PathPoint points[3] = {UnpackPoint(p0), UnpackPoint(p1), UnpackPoint(p2)};
        if (!SetUpTwoCircleFrame(c, SlotTransparency, points)) {
            // The last entry, index 255 or 2047, stands for the whole area, matching the end
            // colour used by the fill. The table must therefore really have the length that the
            // style announces.
            c.graduationTransparencyValue = table[word.entries - 1];
            c.transparencyKind = TransparencyKindNone;
            return 0;
        }
        // Only the pointer is kept, not the entries, so the table has to stay valid as long as
        // this transparency is in use.
        c.graduation.transparencyGraduationTable = table;
        const TwoCircleTerms terms =
            MakeTwoCircleTerms(MapPointToThreePointFrame(c, SlotTransparency, points[0], UnpackPoint(centre)),
                               MapPointToThreePointFrame(c, SlotTransparency, points[0], UnpackPoint(rim)));
        EndTwoCircleTransparency(c, terms, word, TransparencyKindTwoCircle + 3 * word.repeat);
        return 0;
    });
}

// Mirrors the perspective fill but works in the transparency slot and has no single-value branch
// of its own.
int32_t SetPerspectiveTwoCircleGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table,
                                                     uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3,
                                                     uint64_t centre, uint64_t rim) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr) RaiseError(c, ErrorBadParameters);
        const TwoCircleTransparencyStyle word = ReadTwoCircleTransparencyStyle(style);
        c.graduation.transparencyGraduationTable = table;
        const PathPoint corners[4] = {UnpackPoint(c0), UnpackPoint(c1), UnpackPoint(c2), UnpackPoint(c3)};
        const PathPoint* points[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
        LoadTransparencyQuadrilateral(c, points);
        SetUpPerspectiveMapping(c);
        StoreTransparencyPerspective(c, 1.0, 1.0);
        const TwoCircleTerms terms = MakeTwoCircleTerms(MapPointToSlotFrame(c, SlotTransparency, UnpackPoint(centre)),
                                                        MapPointToSlotFrame(c, SlotTransparency, UnpackPoint(rim)));
        // Exact is 1 and approximate 2 within each group of three, so a repeating approximate
        // graduation is base + 1 + 1 + 3 = base + 5.
        EndTwoCircleTransparency(c, terms, word,
                                 TransparencyKindTwoCircle + 1 + c.slots.fourPointApproximate + 3 * word.repeat);
        return 0;
    });
}

}  // extern "C"
