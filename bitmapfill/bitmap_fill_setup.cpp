// The bitmap fill set-ups: SetBitmapFill (three points), SetPerspectiveBitmapFill (four corners) and the two
// plot calls that set one up and fill its outline at once. A set-up only computes into the context; the span
// set-up of the next request composes the span from what it stores.

#include "bitmapfill/bitmap_sources.h"
#include "bitmapfill/fill_frames.h"
#include "bitmapfill/filter_kernels.h"
#include "bitmapfill/texture_stepping.h"
#include "blend/transparency_types.h"
#include "context/colour_adjustment.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "graduation/graduated_fill_setup.h"
#include "raster/span_selection.h"

namespace gravure {
namespace {

// Turns a bitmap, a packed style word and three or four points into the fill state that spans are
// later chosen from. The exported setters gather their arguments into one record and run a fixed
// sequence: decode the style, map the geometry, store the size, set up colour adjustment, then
// pick the span index. The steps communicate through the SlotFill source slot, whose sourceFormat
// is refined twice on the way, so their order matters. fillStyle is undefined until the last step,
// so a set-up that stops midway does not leave a span fill selected. The plot calls nest a setter
// and then FillPath.
constexpr uint32_t OwnCombine = 0x40;
constexpr uint32_t OwnMask = 0x80;

// Which depth classes carry a transparency of their own (palette fourth bytes, 32-bit fourth bytes).
constexpr uint8_t OwnTransparencyClassMaskTable[7] = {0xc0, 0xc0, 0xc0, 0, 0, 0xc0, 0};
// The class that reads that transparency at a 32-bit destination.
constexpr uint8_t OwnTransparencyFormatTable[7] = {23, 24, 25, 3, 4, 7, 6};

// The pointers are borrowed and the record lasts only for the set-up call. The exports fill it by
// position, so reordering fields means changing both setters.
struct BitmapFillArguments {
    const BITMAPINFOHEADER* header;
    const void* bits;
    uint32_t style;
    uint32_t outsideColour;  // HostColour: red in the low byte, transparency in the high byte
    const RGBQUAD* palette;
    const uint8_t* channelTables[4];
};

constexpr uint32_t ToPixelColour(uint32_t hostColour) {
    // Red and blue change places while green and the high byte stay: 0x40112233 becomes
    // 0x40332211.
    return (hostColour & 0xff00ff00u) | (hostColour & 0xff) << 16 | (hostColour >> 16 & 0xff);
}

// Steps 3 to 12 of both set-ups: the source, the transparency style and the output options. Returns the
// format the set-up stores.
uint32_t DecodeBitmapFillStyle(Context& context, const BitmapFillArguments& arguments, bool perspective) {
    // The class indexes the seven-entry tables above, so it must be from 0 to 6.
    const uint32_t depthClass = CheckSourceHeader(context, arguments.header, arguments.bits);
    // The four-corner set-up stores the class before the style checks, so it remains in the slot
    // when one of them raises. The three-point set-up writes the slot only after the transparency
    // checks.
    if (perspective) context.slots.sourceSlots[SlotFill].sourceFormat = static_cast<int32_t>(depthClass);

    // From the low byte up, the style holds the tile style, the transparency type with two
    // own-transparency bits on top, the transparency value and the output options. For example
    // 0x00804102 means tile style 2, type 1, OwnCombine and value 128.
    const uint32_t style = arguments.style;
    const uint32_t tileStyle = style & 0xff;
    const uint32_t type = (style >> 8) & 63;
    if ((TransparencyTypeFlagTable[type] & TransparencyFlagAccepted) == 0) RaiseError(context, ErrorBadTransparencyStyle);
    uint32_t own = (style >> 8) & 0xc0;
    const uint32_t outsideTransparency = arguments.outsideColour >> 24;
    // A single tile with a transparent outside colour needs the own-transparency path even when
    // the style did not ask for it. An outside transparency of 0x80 gives OwnCombine and 0xff
    // gives OwnMask, while a request for OwnCombine is kept.
    if (tileStyle == TileSingle && outsideTransparency != 0 && own != OwnCombine) {
        own = outsideTransparency == 0xff ? OwnMask : OwnCombine;
    }
    // Classes 3, 4 and 6 have no transparency of their own, so the bits are dropped silently. This
    // comes before the next check, so having both bits set is an error only for classes that could
    // use them.
    own &= OwnTransparencyClassMaskTable[depthClass];
    if (own == (OwnCombine | OwnMask)) RaiseError(context, ErrorBadTransparencyStyle);
    // Under filtering or smoothing the three-point set-up replaces OwnMask with OwnCombine. It
    // must happen before transparencyStyle is stored.
    if (!perspective && own == OwnMask && (context.bitmapFiltering != 0 || context.bitmapSmoothing != 0)) own = OwnCombine;
    context.transparencyStyle = own << 24 | type;

    uint32_t format = depthClass;
    const uint8_t flags = TransparencyTypeFlagTable[type];
    // A non-zero type that is neither uniform nor per-pixel also selects the own-transparency
    // format at 32 bits, even with no own bits left. An 8-bit source (class 2) then becomes format
    // 25, while classes 3, 4 and 6 map to themselves.
    const bool plainType = type != 0 && (flags & (TransparencyFlagUniform | TransparencyFlagPerPixel)) == 0;
    if (context.pixelFormat >= PixelFormat32Bit && (own != 0 || plainType)) format = OwnTransparencyFormatTable[depthClass];
    context.slots.sourceSlots[SlotFill].sourceFormat = static_cast<int32_t>(format);

    context.transparencyValue = static_cast<uint8_t>(style >> 16);
    // Bits 0-1 are the separation mode, bit 2 enables it, and bits 3-4 choose the cube, where 0 is
    // off and 1 to 3 become modes 0 to 2. An output byte of 0x14 enables separation in mode 0 and,
    // if a lookup table is set, the cube in mode 1.
    const uint32_t output = style >> 24;
    context.separationMode = output & 3;
    context.separationEnabled = (output >> 2) & 1;
    const uint32_t cube = (output >> 3) & 3;
    const bool cubeOn = cube != 0 && context.colourLookupTable != nullptr;
    context.colourCubeMode = cubeOn ? cube - 1 : 0;
    context.colourCubeEnabled = cubeOn ? 1 : 0;

    // This check comes last, so a bad tile style raises after the transparency and output options
    // have already been stored in the context.
    if (tileStyle > TileMirror) RaiseError(context, ErrorBadTileStyle);
    return format;
}

// Step 17: the row table, the stage flags and tables, and the variant of the format.
void SetUpFillColourAdjustment(Context& context, const BitmapFillArguments& arguments) {
    // The format comes from DecodeBitmapFillStyle and the size from the slot, so both must be
    // stored before this runs.
    SourceSlot& source = context.slots.sourceSlots[SlotFill];
    const uint32_t format = static_cast<uint32_t>(source.sourceFormat);
    const ColourSource colourSource{
        .bits = static_cast<const uint8_t*>(arguments.bits),
        .palette = arguments.palette,
        .paletteCount = PaletteSizeTable[format],
        .channelTables = {arguments.channelTables[0], arguments.channelTables[1], arguments.channelTables[2],
                          arguments.channelTables[3]},
        .width = static_cast<uint32_t>(source.width),
        .height = static_cast<uint32_t>(source.height),
        .sourceFormat = format,
        .rowTable = context.slotRowTables[SlotFill],
    };
    // The returned variant replaces the format in the slot. Callers must read sourceFormat again
    // after this, because the span index depends on the variant.
    source.sourceFormat = static_cast<int32_t>(SetUpColourAdjustment(context, colourSource));
}

// Step 18's palette: each entry as four 16-bit words b x 257, premultiplied by opacity for the formats with
// their own transparency. The area holds 256 wide entries; widening from the top keeps unread entries whole.
void WidenAdjustedPalette(Context& context, uint32_t format) {
    uint32_t* palette = context.colourAdjustment.adjustedPalette;
    // Entry i moves to words 2i and 2i + 1, so entry 3 fills words 6 and 7. A format with a
    // palette size of 0 makes no pass.
    for (uint32_t i = PaletteSizeTable[format]; i-- > 0;) {
        const uint32_t entry = palette[i];
        uint16_t words[4];
        const uint32_t transparency = (entry >> 24) * 257;
        for (uint32_t c = 0; c < 4; ++c) {
            // Multiplying by 257 maps 255 to 65535 exactly. The products below stay within 32
            // bits, since 65535 * 65535 is 4294836225.
            const uint32_t wide = ((entry >> (8 * c)) & 0xff) * 257;
            if (format < PaletteTransparencyVariant) {
                words[c] = static_cast<uint16_t>(wide);
            } else if (c < 3) {
                // With a channel of 255 and transparency 128, wide is 65535, transparency is 32896
                // and the word becomes 32638. At transparency 0 the same channel gives 65534,
                // because the shift divides by 65536.
                words[c] = static_cast<uint16_t>((wide * (65535 - transparency)) >> 16);
            } else {
                words[c] = static_cast<uint16_t>((transparency * 65535u) >> 16);
            }
        }
        palette[2 * i] = words[0] | uint32_t{words[1]} << 16;
        palette[2 * i + 1] = words[2] | uint32_t{words[3]} << 16;
    }
}

int32_t SetUpBitmapFill(Context& context, const BitmapFillArguments& arguments, const PathPoint* const points[3]) {
    if (points[0] == nullptr || points[1] == nullptr || points[2] == nullptr) RaiseError(context, ErrorBadParameters);
    context.fillStyle = FillStyleUndefined;
    DecodeBitmapFillStyle(context, arguments, false);
    const uint32_t tileStyle = arguments.style & 0xff;

    ParallelogramFrame frame;
    if (!SetUpParallelogram(context, points, frame)) {
        // When no parallelogram mapping can be set up, the outside colour becomes a plain fill and
        // the call still succeeds. It is passed in host byte order, without ToPixelColour, and no
        // span index is chosen here.
        CallNested(context, [&] { return SetTransparentColour(&context, arguments.outsideColour, 0); });
        return 0;
    }
    SourceSlot& source = context.slots.sourceSlots[SlotFill];
    source.tileStyle = static_cast<int32_t>(tileStyle);
    StoreSlotSize(context, SlotFill, *arguments.header);
    SetUpFillBitmapSteps(context, frame);
    context.bitmapFill.slotOutsideColour = ToPixelColour(arguments.outsideColour);
    context.fillSharpness = context.bitmapSharpness;
    SetUpFillColourAdjustment(context, arguments);

    const uint32_t format = static_cast<uint32_t>(source.sourceFormat);
    // Each tile style owns a block of 32 span entries, so the format must stay below 32. Tile
    // style 2 with format 25 gives offset 89.
    const uint32_t offset = 32 * tileStyle + format;
    // Filtering takes precedence: when it is on, the smoothing setting does not affect the choice
    // of span.
    if (context.bitmapFiltering != 0) {
        BuildFillFilterKernels(context);
        for (uint32_t c = 0; c < 4; ++c) {
            // The outside colour gets the same 257 scaling as the palette words, but without
            // premultiplication.
            context.bitmapFill.slotOutsideColourWide[c] =
                static_cast<uint16_t>(((context.bitmapFill.slotOutsideColour >> (8 * c)) & 0xff) * 257);
        }
        // This has to follow the colour adjustment and is confined to the filtered road.
        // FetchColour reads one 32-bit entry per index, whereas the widened layout uses two.
        WidenAdjustedPalette(context, format);
        context.fillKind = FillBitmap + 4;
        context.spanIndex = (context.fillSharpness > 0 ? SpanBaseBitmapSharpened : SpanBaseBitmapFiltered) + offset;
    } else if (context.bitmapSmoothing != 0) {
        context.fillKind = FillBitmap + 3;
        context.spanIndex = SpanBaseBitmapSmoothed + offset;
    } else {
        context.fillKind = FillBitmap;
        context.spanIndex = SpanBaseBitmap + offset;
    }
    context.fillStyle = FillStyleSpan;
    return 0;
}

int32_t SetUpPerspectiveBitmapFill(Context& context, const BitmapFillArguments& arguments,
                                   const PathPoint* const corners[4]) {
    for (uint32_t k = 0; k < 4; ++k) {
        if (corners[k] == nullptr) RaiseError(context, ErrorBadParameters);
    }
    context.fillStyle = FillStyleUndefined;
    DecodeBitmapFillStyle(context, arguments, true);
    const uint32_t tileStyle = arguments.style & 0xff;

    LoadFillQuadrilateral(context, corners);
    SetUpPerspectiveMapping(context);
    const double width = arguments.header->biWidth;
    const double height = arguments.header->biHeight;
    StoreFillPerspective(context, width, height);
    StoreSlotSize(context, SlotFill, *arguments.header);
    context.bitmapFill.slotOutsideColour = ToPixelColour(arguments.outsideColour);
    // As in the three-point set-up, this follows the size and precedes the span index, which needs
    // the final format variant.
    SetUpFillColourAdjustment(context, arguments);

    const uint32_t approximate = context.slots.fourPointApproximate;
    const uint32_t offset = 32 * tileStyle + static_cast<uint32_t>(context.slots.sourceSlots[SlotFill].sourceFormat);
    // The approximate and exact roads differ in both fill kind and span base, and the two must be
    // switched together. Filtering and smoothing are not consulted here.
    context.fillKind = approximate != 0 ? FillBitmap + 1 : FillBitmap + 2;
    context.spanIndex = (approximate != 0 ? SpanBaseBitmapApproximated : SpanBaseBitmapExact) + offset;
    context.fillStyle = FillStyleSpan;
    return 0;
}

// The parallelogram's outline: the fourth corner p1 + p2 - p0 wraps in 32 bits.
constexpr uint8_t ParallelogramPathTypeTable[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};

int32_t WrapAdd(int32_t a, int32_t b, int32_t c) {
    // Unsigned arithmetic avoids signed overflow, which is undefined. An intermediate overflow
    // cancels out: 2000000000 + 2000000000 - 1900000000 still gives 2100000000.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) - static_cast<uint32_t>(c));
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetBitmapFill(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                      const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, uint32_t outsideColour,
                      const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable,
                      const uint8_t* blueTable, const uint8_t* fourthTable) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* points[3] = {p0, p1, p2};
        return SetUpBitmapFill(c, {header, bits, style, outsideColour, palette, {redTable, greenTable, blueTable, fourthTable}},
                               points);
    });
}

int32_t SetPerspectiveBitmapFill(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                                 const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3,
                                 uint32_t outsideColour, const RGBQUAD* palette, const uint8_t* redTable,
                                 const uint8_t* greenTable, const uint8_t* blueTable, const uint8_t* fourthTable) {
    return RunExport(context, [&](Context& c) {
        const PathPoint* corners[4] = {p0, p1, p2, p3};
        return SetUpPerspectiveBitmapFill(
            c, {header, bits, style, outsideColour, palette, {redTable, greenTable, blueTable, fourthTable}}, corners);
    });
}

int32_t PlotBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                   const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette,
                   const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable,
                   const uint8_t* fourthTable) {
    return RunExport(context, [&](Context& c) {
        // The points are dereferenced for the outline below, so null is rejected here, before the
        // nested call touches the current fill.
        if (p0 == nullptr || p1 == nullptr || p2 == nullptr) RaiseError(c, ErrorBadParameters);
        CallNested(c, [&] {
            // The plot style has no tile byte, so the shift supplies tile style 0 and discards the
            // caller's top byte: 0x8001 becomes 0x800100, which is type 1 with value 128. The
            // outside colour of 0 keeps the outside-transparency rule from applying.
            return SetBitmapFill(&c, header, bits, style << 8, p0, p1, p2, 0, palette, redTable, greenTable, blueTable,
                                 fourthTable);
        });
        // The computed corner goes between p1 and p2 so that the path follows the perimeter
        // instead of crossing itself. Points (0,0), (10,0) and (0,5) give (10,5).
        const PathPoint outline[4] = {*p0, *p1, {WrapAdd(p1->x, p2->x, p0->x), WrapAdd(p1->y, p2->y, p0->y)}, *p2};
        CallNested(c, [&] { return FillPath(&c, outline, ParallelogramPathTypeTable, 4, 0); });
        return 0;
    });
}

int32_t PlotPerspectiveBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style,
                              const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3,
                              const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable,
                              const uint8_t* blueTable, const uint8_t* fourthTable) {
    return RunExport(context, [&](Context& c) {
        if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) RaiseError(c, ErrorBadParameters);
        CallNested(c, [&] {
            return SetPerspectiveBitmapFill(&c, header, bits, style << 8, p0, p1, p2, p3, 0, palette, redTable,
                                            greenTable, blueTable, fourthTable);
        });
        // The corners are used in the order given, so the caller must list them around the
        // perimeter. The parallelogram's type table serves any closed four-point figure.
        const PathPoint outline[4] = {*p0, *p1, *p2, *p3};
        CallNested(c, [&] { return FillPath(&c, outline, ParallelogramPathTypeTable, 4, 0); });
        return 0;
    });
}

}  // extern "C"
