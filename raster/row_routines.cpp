/*
 * Walks the destination's rows: the first address is computed from fillBounds.y0, each later one
 * from the address before.
 */
#include "raster/row_routines.h"

#include "context/destination.h"

namespace gravure {

RowCursor GetRowAddress(Context& context) {
    const int32_t y = context.fillBounds.y0;
    return RowCursor{GetRowAddressOf(context, y), y};
}

uint8_t* AdvanceRow(Context& context, RowCursor cursor) { return NextRowAddress(context, cursor.address); }

}  // namespace gravure
