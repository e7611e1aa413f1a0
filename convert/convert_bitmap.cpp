// ConvertBitmap: the checks, the dispatch on depths, and the conversions into direct colour (32, 24 and
// 16 bits per pixel).
#include <cstring>

#include "context/export_frame.h"
#include "convert/conversion.h"
#include "raster/format_converters.h"
#include "tables/pixel_tables.h"

namespace gravure {
namespace {

// ---- 32 bits to 32 bits ------------------------------------------------------------------------------

// Colour bytes of partly transparent pixels become 255c / a rounded, a = 255 - T; opaque and fully
// transparent pixels are copied whole, so an out-of-place conversion holds no stale colour.
void Unpremultiply(const ConversionRequest& request) {
    ForEachRow(request, 32, 32, [&](const uint8_t* source, uint8_t* destination, int32_t) {
        for (int32_t x = 0; x < request.width; ++x, source += 4, destination += 4) {
            uint8_t pixel[4];
            // The pixel is worked on in a local copy and written back whole, so source and
            // destination may be the same bitmap.
            std::memcpy(pixel, source, 4);
            const uint32_t opacity = 255u - pixel[3];
            // Opacity 0 has to be kept from the division below; at 255 the formula would return
            // the colour unchanged.
            if (opacity != 0 && opacity != 255) {
                for (int channel = 0; channel < 3; ++channel) {
                    const uint32_t c = pixel[channel];
                    // With T = 127 the opacity is 128, and a colour byte of 64 becomes (64 * 255 +
                    // 64) / 128 = 128. A byte at or above the opacity goes straight to 255, as the
                    // quotient could otherwise pass what a byte holds.
                    pixel[channel] = static_cast<uint8_t>(c >= opacity ? 255 : (c * 255 + opacity / 2) / opacity);
                }
            }
            std::memcpy(destination, pixel, 4);
        }
    });
}

// Adds the colour, weighted by each pixel's transparency, to premultiplied pixels, in place.
void CompositeOverColour(const ConversionRequest& request, uint32_t hostColour) {
    const int64_t rowBytes = GetPaddedRowBytes(request.width, 32);
    // The host's colour has red in its low byte, while pixels have blue first, hence the reversed
    // shifts. The factor 257 stretches 0..255 to 0..65535.
    const uint64_t weights[3] = {((hostColour >> 16) & 0xff) * 257u, ((hostColour >> 8) & 0xff) * 257u,
                                 (hostColour & 0xff) * 257u};  // blue, green, red
    for (int32_t k = 0; k < request.height; ++k) {
        uint8_t* pixel = GetConversionRow(request.sourceBits, rowBytes, k);
        for (int32_t x = 0; x < request.width; ++x, pixel += 4) {
            const uint64_t transparency = uint64_t{pixel[3]} * 257u;
            for (int channel = 0; channel < 3; ++channel) {
                // With T = 127, a pixel byte of 64 and a colour byte of 255, the added part is
                // 32639 * 65535 >> 16 = 32638, and (16448 + 32638) >> 8 gives 191. At T = 0 the
                // byte comes back unchanged.
                const uint64_t sum = (pixel[channel] * 257u + (transparency * weights[channel] >> 16)) >> 8;
                // The clamp matters for bytes larger than their pixel's opacity allows, where the
                // sum can pass 255. Byte 3, the transparency, is left as it was.
                pixel[channel] = static_cast<uint8_t>(sum < 255 ? sum : 255);
            }
        }
    }
}

void Convert32To32(Context& context, const ConversionRequest& request, void* destinationArgument) {
    // Between two 32-bit bitmaps the method numbers mean other operations than their names say, as
    // the notes on the cases tell.
    switch (GetMethodByte(request)) {
    case ConvertDefault:  // un-premultiply
        RequireBits(context, request);
        Unpremultiply(request);
        return;
    case ConvertOrderedDither:  // composite over a colour
        // The destination argument is a colour here, not memory, so RequireBits would wrongly
        // refuse black, which arrives as a null pointer. Just the source is checked, with a
        // different error.
        if (request.sourceBits == nullptr) RaiseError(context, ErrorBadBitmap);
        // The colour travels in the pointer's value: the cast keeps the low 32 bits, of which
        // CompositeOverColour reads the low 24.
        CompositeOverColour(request, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(destinationArgument)));
        return;
    case ConvertOrderedDitherGreys: RaiseError(context, ErrorUnimplemented);
    default: RaiseError(context, ErrorBadParameters);
    }
}

// ---- 24 and 16 bits to wider ones ---------------------------------------------------------------------

void Convert24To32(const ConversionRequest& request) {
    ForEachRow(request, 24, 32, [&](const uint8_t* source, uint8_t* destination, int32_t) {
        for (int32_t x = 0; x < request.width; ++x, source += 3, destination += 4) {
            // Byte 3 counts transparency in this library's 32-bit pixels, so 0 makes each pixel
            // opaque.
            const uint8_t pixel[4] = {source[0], source[1], source[2], 0};
            std::memcpy(destination, pixel, 4);
        }
    });
}

// 5-5-5: blue in bits 0-4, green 5-9, red 10-14; bit 15 is not read.
void Convert16To24(const ConversionRequest& request) {
    ForEachRow(request, 16, 24, [&](const uint8_t* source, uint8_t* destination, int32_t) {
        for (int32_t x = 0; x < request.width; ++x, source += 2, destination += 3) {
            // Assembling the word from bytes keeps the read independent of the row's alignment and
            // the machine's byte order.
            const uint32_t word = uint32_t{source[0]} | uint32_t{source[1]} << 8;
            // The word 0x7c00 has red 31 and the others 0, so just destination[2] receives the
            // widened full level.
            destination[0] = Expand5Table[word & 31];
            destination[1] = Expand5Table[(word >> 5) & 31];
            destination[2] = Expand5Table[(word >> 10) & 31];
        }
    });
}

// ---- 32 bits to 24 and 16 bits --------------------------------------------------------------------------

// The 2 x 2 dither into a layout's channel precisions, each level left-aligned in its byte.
inline constexpr const uint8_t (&DitherQuantise4LeftTable)[268] = DitherQuantiseStorage<uint8_t, 4, 4>.entries;
// The table has 6 entries more than the 256 byte values, room for the offset at which
// DitherRowTo24 enters it; step times unit may not exceed that.
inline constexpr const uint8_t (&DitherQuantise5LeftTable)[262] = DitherQuantiseStorage<uint8_t, 5, 3>.entries;
inline constexpr const uint8_t (&DitherQuantise6LeftTable)[259] = DitherQuantiseStorage<uint8_t, 6, 2>.entries;

struct LeftAlignedLayout {
    const uint8_t* channels[3];  // red, green, blue
};
// By row, the red, green and blue precisions are 5-6-5, 6-5-5, 5-5-5 and 6-6-4. The rows must keep
// the order of DitherQuantiseLayoutTable, since one layout number indexes both.
inline constexpr LeftAlignedLayout LeftAlignedLayoutTable[4] = {
    {{DitherQuantise5LeftTable, DitherQuantise6LeftTable, DitherQuantise5LeftTable}},
    {{DitherQuantise6LeftTable, DitherQuantise5LeftTable, DitherQuantise5LeftTable}},
    {{DitherQuantise5LeftTable, DitherQuantise5LeftTable, DitherQuantise5LeftTable}},
    {{DitherQuantise6LeftTable, DitherQuantise6LeftTable, DitherQuantise4LeftTable}},
};

// Each channel's quantiser is entered m units up, m the step of the pixel's 2 x 2 cell.
template <uint32_t Layout>
void DitherRowTo24(const Context& context, const uint8_t* source, uint8_t* destination, int32_t width, int32_t k) {
    constexpr LeftAlignedLayout layout = LeftAlignedLayoutTable[Layout];
    constexpr DitherQuantiseLayout units = DitherQuantiseLayoutTable[Layout];
    // The dither phase is cut to its lowest bit, as the pattern here repeats every two rows and,
    // below, every two columns.
    const uint32_t cellRow = GetDitherRow(context, k) & 1;
    const uint8_t* channels[2][3];
    for (uint32_t column = 0; column < 2; ++column) {
        const uint32_t step = GetDither2x2Step(column, cellRow);
        // Adding the offset to the table pointer once per row and column spares the addition at
        // each pixel, which then needs a single lookup per channel.
        for (int channel = 0; channel < 3; ++channel)
            channels[column][channel] = layout.channels[channel] + step * units.units[channel];
    }
    WalkDitherColumns<2>(0, width, GetDitherColumn(context, 0) & 1, [&](int32_t x, uint32_t column) {
        const uint8_t* pixel = source + 4 * static_cast<ptrdiff_t>(x);
        uint8_t* out = destination + 3 * static_cast<ptrdiff_t>(x);
        // The quantisers are stored red first and the pixel bytes blue first, so the indices run
        // against each other.
        out[0] = channels[column][2][pixel[0]];
        out[1] = channels[column][1][pixel[1]];
        out[2] = channels[column][0][pixel[2]];
    });
}

using DitherRowRoutine = void (*)(const Context&, const uint8_t*, uint8_t*, int32_t, int32_t);
inline constexpr DitherRowRoutine DitherRowTo24Table[4] = {DitherRowTo24<0>, DitherRowTo24<1>, DitherRowTo24<2>,
                                                           DitherRowTo24<3>};

// Copies (blue, green, red) or (red, green, blue) into rows padded to `alignment` bytes.
template <bool SwapRedBlue>
void CopyRowsTo24(const ConversionRequest& request, uint32_t alignment) {
    const auto copy = [&](const uint8_t* source, uint8_t* destination, int32_t) {
        for (int32_t x = 0; x < request.width; ++x, source += 4, destination += 3) {
            destination[0] = source[SwapRedBlue ? 2 : 0];
            destination[1] = source[1];
            destination[2] = source[SwapRedBlue ? 0 : 2];
        }
    };
    // The alignment applies to the destination rows; source rows of 32-bit pixels need no padding.
    // Three pixels take 9 bytes, padded to 12 at an alignment of 4 and to 10 at 2.
    ForEachRow(request, 32, 24, copy, alignment);
}

// The whole method value is the layout; values above 3 act as 2.
uint32_t GetDitherLayout(uint32_t method) { return method > 3 ? 2 : method; }

void Convert32To24(Context& context, const ConversionRequest& request) {
    RequireBits(context, request);
    // The whole method value is compared, not its low byte: 0x108 is not ConvertCopy but goes on
    // to the dither, with layout 2.
    switch (request.method) {
    case ConvertCopy: return CopyRowsTo24<false>(request, 4);
    case ConvertCopyWordRows: return CopyRowsTo24<false>(request, 2);
    case ConvertSwapRedBlue: return CopyRowsTo24<true>(request, 4);
    case ConvertSwapRedBlueWordRows: return CopyRowsTo24<true>(request, 2);
    default: break;
    }
    // The routine is chosen once, outside the row loop; GetDitherLayout keeps the index within the
    // table's four entries.
    const DitherRowRoutine dither = DitherRowTo24Table[GetDitherLayout(request.method)];
    ForEachRow(request, 32, 24, [&](const uint8_t* source, uint8_t* destination, int32_t k) {
        dither(context, source, destination, request.width, k);
    });
}

// The pipeline's 16-bit writer of the layout, row by row through spanBuffer.
void Convert32To16(Context& context, const ConversionRequest& request) {
    RequireBits(context, request);
    const uint32_t layout = GetDitherLayout(request.method);
    const DitherQuantiseLayout& quantisers = DitherQuantiseLayoutTable[layout];
    // The writers are handed no quantisers, just the context, the destination and the span, so the
    // layout's three are placed in the context before the first row.
    context.outputCodeState = {quantisers.red, quantisers.green, quantisers.blue};
    ForEachRow(request, 32, 16, [&](const uint8_t* source, uint8_t* destination, int32_t k) {
        // The buffer is overwritten by each row, so loading and writing have to alternate row by
        // row.
        LoadSpanBuffer(context, source, request.width);
        Dither16WriterTable[layout](context, destination, 0, request.width, k);
    });
}

void ConvertFrom32(Context& context, const ConversionRequest& request, uint32_t destinationDepth,
                   void* destinationArgument) {
    switch (destinationDepth) {
    // This is the one conversion given the raw argument, because it may hold a colour instead of
    // an address.
    case 32: return Convert32To32(context, request, destinationArgument);
    case 24: return Convert32To24(context, request);
    case 16: return Convert32To16(context, request);
    case 8: return ConvertTo8Bpp(context, request);
    case 4: return ConvertTo4Bpp(context, request);
    case 1: return ConvertTo1Bpp(context, request);
    default: RaiseError(context, ErrorBadBitmap);
    }
}

// Sizes beyond the largest bitmap the library takes are refused like sizes that are not positive.
bool IsSupportedSize(int32_t width, int32_t height) {
    // A negative height, which marks a top-down bitmap in a Windows header, is refused too; the
    // row loops count upward from 0 to the height.
    return width > 0 && height > 0 && width <= MaxBitmapWidth && height <= MaxBitmapHeight;
}

}  // namespace

void RequireBits(Context& context, const ConversionRequest& request) {
    if (request.sourceBits == nullptr || request.destinationBits == nullptr) RaiseError(context, ErrorBadParameters);
}

void CheckDiffusionWidth(Context& context, const ConversionRequest& request) {
    // The limit itself is refused, so 16383 is the widest row that can be diffused.
    if (request.width >= ErrorDiffusionWidthLimit) RaiseError(context, ErrorBadBitmap);
}

void LoadSpanBuffer(Context& context, const uint8_t* row, int32_t width) {
    // The length is not compared with the buffer here; callers pass a width that ConvertBitmap has
    // already held to MaxBitmapWidth.
    std::memcpy(context.spanBuffer, row, 4 * static_cast<size_t>(width));
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t ConvertBitmap(Context* context, const BITMAPINFOHEADER* sourceHeader, void* sourceBits,
                      const BITMAPINFOHEADER* destinationHeader, void* destinationBits, uint32_t method) {
    return RunExport(context, [&](Context& c) {
        if (sourceHeader == nullptr || destinationHeader == nullptr) RaiseError(c, ErrorBadParameters);
        const int32_t width = sourceHeader->biWidth;
        const int32_t height = sourceHeader->biHeight;
        // Comparing the sizes first lets one width and height serve both bitmaps from here on. Two
        // headers that differ report incompatible bitmaps even if one size is also unsupported.
        if (width != destinationHeader->biWidth || height != destinationHeader->biHeight) {
            RaiseError(c, ErrorIncompatibleBitmaps);
        }
        if (!IsSupportedSize(width, height)) RaiseError(c, ErrorBadBitmap);
        if (sourceHeader->biPlanes != 1 || destinationHeader->biPlanes != 1) RaiseError(c, ErrorBadBitmap);

        // The bits pointers go in unchecked, since whether the destination is an address depends
        // on the depths and the method; each conversion tests what it uses.
        const ConversionRequest request{static_cast<uint8_t*>(sourceBits), static_cast<uint8_t*>(destinationBits),
                                        width, height, method};
        const uint32_t destinationDepth = destinationHeader->biBitCount;
        switch (sourceHeader->biBitCount) {
        case 32: ConvertFrom32(c, request, destinationDepth, destinationBits); break;
        case 24:
            // From 24 bits the one way is to 32, and from 16 bits the one way is to 24; the method
            // value is not looked at in either case.
            if (destinationDepth != 32) RaiseError(c, ErrorBadBitmap);
            RequireBits(c, request);
            Convert24To32(request);
            break;
        case 16:
            if (destinationDepth != 24) RaiseError(c, ErrorBadBitmap);
            RequireBits(c, request);
            Convert16To24(request);
            break;
        default: RaiseError(c, ErrorBadBitmap);
        }
        // Failures leave through RaiseError, so reaching this line means the conversion ran
        // through all its rows.
        return 0;
    });
}

}  // extern "C"
