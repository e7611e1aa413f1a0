#include "raster/row_routines.h"

#include "context/destination.h"

namespace gravure {

RowCursor GetRowAddress(Context& context) {
    const int32_t y = context.fillBounds.y0;
    return RowCursor{GetRowAddressOf(context, y), y};
}

uint8_t* AdvanceRow(Context& context, RowCursor cursor) {
    // In address arithmetic: the step after the last row may leave the bitmap and is never painted.
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(cursor.address) +
                                      static_cast<uint64_t>(context.bitmapStride));
}

}  // namespace gravure
