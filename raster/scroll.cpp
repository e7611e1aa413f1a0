#include "raster/scroll.h"

#include <cstring>

#include "context/context.h"
#include "context/destination.h"
#include "context/export_frame.h"

namespace gravure {
namespace {

uint32_t Magnitude(int32_t amount) {
    return amount < 0 ? 0u - static_cast<uint32_t>(amount) : static_cast<uint32_t>(amount);
}

// The row's bit string moves `shift` bits (below 8 * length) towards its end; bytes 0 .. s - 1 keep theirs.
// From the end backwards, so no byte is read after it was written.
void ShiftRowTowardsEnd(uint8_t* row, uint32_t length, uint32_t shift) {
    const uint32_t s = shift / 8;
    const uint32_t r = shift % 8;
    if (r == 0) {
        std::memmove(row + s, row, length - s);
        return;
    }
    for (uint32_t k = length - 1; k > s; --k) {
        const uint32_t pair = (uint32_t{row[k - s - 1]} << 8) | row[k - s];
        row[k] = static_cast<uint8_t>(pair >> r);
    }
    row[s] = static_cast<uint8_t>(row[0] >> r);
}

// The row's bit string moves `shift` bits towards its start; bytes L - s .. L - 1 keep theirs, so the
// padding at the row's end moves into its last pixels.
void ShiftRowTowardsStart(uint8_t* row, uint32_t length, uint32_t shift) {
    const uint32_t s = shift / 8;
    const uint32_t r = shift % 8;
    if (r == 0) {
        std::memmove(row, row + s, length - s);
        return;
    }
    const uint32_t last = length - 1 - s;
    for (uint32_t k = 0; k < last; ++k) {
        const uint32_t pair = (uint32_t{row[k + s]} << 8) | row[k + s + 1];
        row[k] = static_cast<uint8_t>(pair << r >> 8);
    }
    row[last] = static_cast<uint8_t>(row[length - 1] << r);
}

// Amounts that reach the row length or the height leave nothing on the bitmap to move: only the dither
// origin moves, and nothing outside the bitmap is read or written.
void MoveRowsHorizontally(Context& context, int32_t dx) {
    const uint32_t length = context.bitmapRowBytes;
    const uint64_t shift = uint64_t{Magnitude(dx)} << BitsPerPixelShiftTable[context.pixelFormat];
    if (shift >= uint64_t{length} * 8) return;
    const int32_t height = context.bitmapSize[2];
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetRowAddressOf(context, y);
        if (dx > 0) {
            ShiftRowTowardsEnd(row, length, static_cast<uint32_t>(shift));
        } else {
            ShiftRowTowardsStart(row, length, static_cast<uint32_t>(shift));
        }
    }
}

// Rows are stepped by the stride, so a top-down destination moves the same device rows as a bottom-up one.
void MoveRowsVertically(Context& context, int32_t dy) {
    const int32_t height = context.bitmapSize[2];
    const uint32_t n = Magnitude(dy);
    if (height <= 0 || n >= static_cast<uint32_t>(height)) return;
    const int32_t moved = height - static_cast<int32_t>(n);
    const size_t length = context.bitmapRowBytes;
    if (dy > 0) {
        for (int32_t y = 0; y < moved; ++y) {
            std::memmove(GetRowAddressOf(context, y), GetRowAddressOf(context, y + static_cast<int32_t>(n)), length);
        }
    } else {
        for (int32_t y = height - 1; y >= static_cast<int32_t>(n); --y) {
            std::memmove(GetRowAddressOf(context, y), GetRowAddressOf(context, y - static_cast<int32_t>(n)), length);
        }
    }
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t ScrollDestinationBitmap(Context* context, int32_t dx, int32_t dy) {
    return RunExport(context, [&](Context& c) {
        if (c.bitmapBits == nullptr) RaiseError(c, ErrorNoBitmap);
        // Set only together with the bits, so this is a guard against a corrupt record.
        if (c.pixelFormat > PixelFormat32BitTransparency) RaiseError(c, ErrorInvalidBitmapDepth);
        c.ditherOrigin[0] = static_cast<int32_t>(static_cast<uint32_t>(c.ditherOrigin[0]) + static_cast<uint32_t>(dx));
        if (dx != 0) MoveRowsHorizontally(c, dx);
        c.ditherOrigin[1] = static_cast<int32_t>(static_cast<uint32_t>(c.ditherOrigin[1]) + static_cast<uint32_t>(dy));
        if (dy != 0) MoveRowsVertically(c, dy);
        return 0;
    });
}

}  // extern "C"
