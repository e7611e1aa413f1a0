// Bitmap conversion: one whole 32-bit (or 24- or 16-bit) bitmap into another of the same size.
//
// ConvertBitmap checks both headers and the pairing of depths and hands a request to the converter of the
// destination depth; each converter makes its own checks before it writes a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/colour_spaces.h"
#include "context/context.h"

namespace gravure {

enum ConversionMethod : uint32_t {
    ConvertDefault = 0,
    ConvertOrderedDither = 1,
    ConvertOrderedDitherGreys = 2,
    ConvertErrorDiffusion = 3,
    ConvertNearest = 4,
    ConvertGrey = 5,
    ConvertGreyErrorDiffusion = 6,
    ConvertExactColours = 7,
    ConvertCopy = 8,
    ConvertCopyWordRows = 9,
    ConvertSwapRedBlue = 10,
    ConvertSwapRedBlueWordRows = 11,
};

struct ConversionRequest {
    uint8_t* sourceBits;
    uint8_t* destinationBits;
    int32_t width;
    int32_t height;
    uint32_t method;  // as the host gave it: byte 0 the method, byte 1 keepErrorState
};

inline uint32_t GetMethodByte(const ConversionRequest& request) { return request.method & 0xff; }
inline bool KeepsErrorState(const ConversionRequest& request) { return (request.method & 0xff00) != 0; }

// Bytes of a row of `width` pixels padded to `alignment` bytes; 64 bits, so row k's offset never wraps.
inline int64_t GetPaddedRowBytes(int32_t width, uint32_t bitsPerPixel, uint32_t alignment = 4) {
    const int64_t bits = int64_t{width} * bitsPerPixel;
    const int64_t unit = int64_t{alignment} * 8;
    return (bits + unit - 1) / unit * alignment;
}

// Row k of a bitmap whose rows are `rowBytes` apart, counted from the bits pointer, whatever its alignment.
inline uint8_t* GetConversionRow(uint8_t* bits, int64_t rowBytes, int32_t k) { return bits + rowBytes * k; }

// Calls row(source, destination, k) for every row k, from the bits pointers at the padded lengths of rows of
// `sourceBits` and `destinationBits` per pixel (destination rows padded to `destinationAlignment` bytes).
template <class Row>
void ForEachRow(const ConversionRequest& request, uint32_t sourceBits, uint32_t destinationBits, Row&& row,
                uint32_t destinationAlignment = 4) {
    const int64_t sourceRowBytes = GetPaddedRowBytes(request.width, sourceBits);
    const int64_t destinationRowBytes = GetPaddedRowBytes(request.width, destinationBits, destinationAlignment);
    for (int32_t k = 0; k < request.height; ++k) {
        row(GetConversionRow(request.sourceBits, sourceRowBytes, k),
            GetConversionRow(request.destinationBits, destinationRowBytes, k), k);
    }
}

// The entries of a LOGPALETTE as the host laid them out.
struct PaletteView {
    const PALETTEENTRY* entries;
    uint32_t count;
};

inline PaletteView ViewPalette(const LOGPALETTE* palette) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(palette);
    return {reinterpret_cast<const PALETTEENTRY*>(bytes + offsetof(LOGPALETTE, palPalEntry)), palette->palNumEntries};
}

// The conversion palette for a depth that indexes at most `maxEntries` entries: "Bad parameters" when it
// holds none or more than the depth can name.
PaletteView GetConversionPalette(Context& context, uint32_t minEntries, uint32_t maxEntries);

// The entry nearest to (red, green, blue) in squared distance, flagged entries (peFlags bit 7) skipped; of
// equals the highest index; 0 when every entry is skipped.
uint32_t FindNearestEntry(PaletteView palette, int32_t red, int32_t green, int32_t blue);

// Rebuilds the grey entry map: for each level the entry whose green is nearest, as FindNearestEntry ranks.
void BuildGreyEntryMap(Context& context, PaletteView palette);

// The exact-colour list of one call: a colour's index is that of its first appearance, searched in the
// palette once; once the list is full, new colours take the first colour's index.
class ExactColourList {
public:
    ExactColourList(ConversionScratch& scratch, PaletteView palette, uint32_t capacity);
    uint32_t GetIndex(uint32_t colour);  // 0x00RRGGBB

private:
    ConversionScratch& scratch_;
    PaletteView palette_;
    uint32_t capacity_;
    uint32_t count_ = 0;
};

// The luminance 0..255 of a 32-bit pixel through the grey tables.
inline uint32_t GetPixelLuminance(const Context& context, const uint8_t* pixel) {
    return GetLuminanceLevel(context, pixel[2], pixel[1], pixel[0]);
}

inline uint32_t ReadPixel32(const uint8_t* pixel) {
    return uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
}

// Copies a source row into spanBuffer, where the painting's row writers read it.
void LoadSpanBuffer(Context& context, const uint8_t* row, int32_t width);

void ConvertTo8Bpp(Context& context, const ConversionRequest& request);
void ConvertTo4Bpp(Context& context, const ConversionRequest& request);
void ConvertTo1Bpp(Context& context, const ConversionRequest& request);

// "Bad bitmap" for a width the error rows cannot hold.
void CheckDiffusionWidth(Context& context, const ConversionRequest& request);

// Fails with "Bad parameters" when a bits pointer the conversion reads or writes through is null.
void RequireBits(Context& context, const ConversionRequest& request);

}  // namespace gravure
