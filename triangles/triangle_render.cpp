// Rendering a batch: the background on every row, and inside the clip the records walked row by row with a
// depth row of one line, anti-aliased as four quarter rows per pixel row resolved 4 x 4.
#include <cstring>

#include "context/destination.h"
#include "context/export_frame.h"
#include "context/memory.h"
#include "raster/format_converters.h"
#include "triangles/triangle_batch.h"
#include "triangles/triangle_rows.h"
#include "triangles/triangle_spans.h"

namespace gravure {

namespace {

// The span table is chosen once per batch, and the low six kind bits of each record then index its
// 64 entries.
struct RenderRoutines {
    const std::array<TriangleSpanRoutine, 64>* spans;
};

// Resets the single depth row that successive rows share. The range is widened to whole pairs of
// columns: [3, 7) clears columns 2 to 7.
void ClearDepthRow(Context& context, int32_t firstColumn, int32_t endColumn) {
    int32_t* depthRow = context.triangleRows.depthRow;
    for (int32_t x = firstColumn & ~1; x < ((endColumn + 1) & ~1); ++x) depthRow[x] = EmptyDepth;
}

// The inverted bounds read as empty, and the first WidenExtent replaces both of them.
inline void ResetExtent(int32_t (&extent)[2]) {
    extent[0] = INT32_MAX;
    extent[1] = INT32_MIN;
}
inline bool IsExtentEmpty(const int32_t (&extent)[2]) { return extent[0] >= extent[1]; }
inline void WidenExtent(int32_t (&extent)[2], int32_t first, int32_t end) {
    if (first < extent[0]) extent[0] = first;
    if (end > extent[1]) extent[1] = end;
}

// x carries an added half column, so the floor picks the first column whose centre lies past the
// edge: an edge at 3.2 is held as 3.7 and gives 3, one at 3.6 is held as 4.1 and gives 4. Clamping
// happens in 64 bits before the narrowing, so an edge far outside the clip cannot wrap into it.
inline int32_t ColumnOf(int64_t x, int32_t low, int32_t high) {
    const int64_t column = x >> 32;
    return column < low ? low : column > high ? high : static_cast<int32_t>(column);
}

// Runs the active records on row `row` (a quarter row when anti-aliased) into the line.
void ProcessTriangleRow(Context& context, const RenderRoutines& routines, int32_t row, uint32_t* line) {
    TriangleState& state = context.triangles;
    const int32_t* clip = state.triangleClip.box;
    // The list is ordered by firstRow, so the walk ends at the first record that has not started.
    // Holding the address of the link rather than the record lets a finished record be cut out
    // without tracking its predecessor.
    TriangleRecord** link = &state.pendingTriangles;
    while (*link != nullptr && (*link)->firstRow <= row) {
        TriangleRecord& record = **link;
        // The switch comes before the columns are computed, because thirdX is not stepped here and
        // so must already hold the third edge's position on switchRow. A record with NoSwitchRow
        // keeps its two edges to the end.
        if (row == record.switchRow) {
            if (record.kind & TriangleMiddleVertexSide) {
                record.leftX = record.thirdX;
                record.leftStep = record.thirdStep;
            } else {
                record.rightX = record.thirdX;
                record.rightStep = record.thirdStep;
            }
        }
        const int32_t first = ColumnOf(record.leftX, clip[0], clip[2]);
        const int32_t end = ColumnOf(record.rightX, clip[0], clip[2]);
        // Two edges beyond the same side of the clip clamp to the same column, so such a row
        // paints nothing, yet the record is still stepped below.
        if (first < end) {
            WidenExtent(state.scratchExtent, first, end);
            (*routines.spans)[record.kind & TriangleRoutineBits](context, record, first, end, line);
        }
        // The test is for equality, so a started record has to be visited on each row down to its
        // last. The link already points at the next record after the removal and must not advance.
        if (row == record.lastRow) {
            *link = record.next;
            continue;
        }
        // Stepping follows the painting, because the record's values belong to the current row's
        // centre line. Depth is stepped here for every kind, the remaining attributes by the
        // stepper of the kind.
        record.leftX = AddWrapping(record.leftX, record.leftStep);
        record.rightX = AddWrapping(record.rightX, record.rightStep);
        record.depth = AddWrapping(record.depth, record.depthStepY);
        TriangleStepperTable[record.kind & TriangleRoutineBits](context, record);
        link = &record.next;
    }
}

// The buckets joined into one list by first row, the newest record of a row first.
void JoinBuckets(Context& context) {
    TriangleState& state = context.triangles;
    TriangleBucket* buckets = static_cast<TriangleBucket*>(context.triangleBuckets);
    TriangleRecord* list = nullptr;
    // Going from the bottom row up means the list of later rows is complete when a bucket's oldest
    // record is linked to it. With A then B added on row 2 and C on row 5, the result is B, A, C.
    for (int32_t row = state.bucketRows - 1; row >= 0; --row) {
        if (buckets[row].head == nullptr) continue;
        buckets[row].head->next = list;
        list = buckets[row].tail;
    }
    state.pendingTriangles = list;
    // The context lets go of the buckets before they are freed, so it holds no pointer to released
    // memory.
    context.triangleBuckets = nullptr;
    FreeMemory(context, buckets);
}

// Below 32 bits a row is composed in spanBuffer and converted afterwards; at 32 bits it is
// composed directly in the destination.
uint32_t* LineOfRow(Context& context, int32_t row) {
    return IsPixelFormatBelow32(context.pixelFormat) ? context.spanBuffer
                                                     : reinterpret_cast<uint32_t*>(GetRowAddressOf(context, row));
}

// Needs at least one pending record, since its first row decides how many background rows come
// before. On return `row` is the first row not yet painted, which the caller continues from.
void RenderRows(Context& context, const RenderRoutines& routines, int32_t& row) {
    TriangleState& state = context.triangles;
    const TriangleBatchFlags& flags = state.triangleBatchFlags;
    PaintBackgroundRows(context, row, state.pendingTriangles->firstRow - row);
    // A partly transparent triangle over a bitmap needs the bitmap's pixel for the mix, so the
    // triangles go to a line of their own. One clearing is enough: MixTransparentBitmapRow zeroes
    // the pixels it reads, within the extent the row touched.
    const bool separateLine = flags.batchTransparency != 0 && flags.batchTransparency != 255 && flags.backgroundBitmapSet;
    uint32_t* transparentLine = context.triangleRows.transparentLineBuffer;
    if (separateLine) std::memset(transparentLine, 0, sizeof(uint32_t) * static_cast<size_t>(context.bitmapSize[0]));
    const int32_t lastRow = state.triangleClip.box[3] - 1;
    while (state.pendingTriangles != nullptr) {
        ResetExtent(state.scratchExtent);
        uint32_t* background = LineOfRow(context, row);
        uint32_t* line = separateLine ? transparentLine : background;
        FillBackgroundRow(context, background, row);
        // At transparency 255 no record is processed or removed, so the loop paints plain
        // background until the clip's last row ends it.
        if (flags.batchTransparency != 255) {
            if (state.pendingTriangles->firstRow <= row) ProcessTriangleRow(context, routines, row, line);
            state.triangleScanlinePassRoutine(context, background, row);
        }
        if (IsPixelFormatBelow32(context.pixelFormat)) {
            WriteTriangleRow(context, row, state.scratchExtent[0], state.scratchExtent[1]);
        }
        // Only the columns touched on this row are reset, which relies on the whole clip range
        // having been cleared before the first row.
        if (!IsExtentEmpty(state.scratchExtent)) ClearDepthRow(context, state.scratchExtent[0], state.scratchExtent[1]);
        if (++row > lastRow) break;
    }
}

// Records, clip and extents are in quarter pixels here, while `row` and the destination line are
// in whole pixels.
void RenderAntialiasedRows(Context& context, const RenderRoutines& routines, int32_t& row) {
    TriangleState& state = context.triangles;
    // A first quarter row of 10 lies in pixel row 2, so rows 0 and 1 are background and sampling
    // starts at quarter row 8.
    PaintBackgroundRows(context, row, (state.pendingTriangles->firstRow >> 2) - row);
    uint32_t* previous = state.antialiasLineBuffer;
    // The field is emptied before the free and the new allocation, so a failure in between leaves
    // no stale pointer in the state.
    state.antialiasLineBuffer = nullptr;
    FreeMemory(context, previous);
    // Samples in one quarter row. Four such rows of four bytes a sample make 16 times this many
    // bytes: a width of 100 gives 400 samples and 6400 bytes.
    const size_t quarterRow = 4 * static_cast<size_t>(context.bitmapSize[0]);
    uint32_t* buffer = static_cast<uint32_t*>(AllocateMemory(context, 16 * quarterRow));
    if (buffer == nullptr) RaiseError(context, ErrorOutOfMemory);
    state.antialiasLineBuffer = buffer;
    const uint32_t fill = state.triangleBackground.bufferFill[0];
    for (size_t i = 0; i < 4 * quarterRow; ++i) buffer[i] = fill;

    const int32_t lastQuarterRow = state.triangleClip.box[3] - 1;
    int32_t quarter = 4 * row;
    bool stopped = false;
    while (!stopped) {
        uint32_t* line = LineOfRow(context, row);
        FillBackgroundRow(context, line, row);
        ResetExtent(state.antialiasExtent);
        for (int32_t q = 0; q < 4; ++q) {
            ResetExtent(state.scratchExtent);
            if (state.pendingTriangles == nullptr) {
                // The pixel row is still resolved and written after this break; its remaining
                // quarter rows hold the fill value.
                stopped = true;
                break;
            }
            if (state.pendingTriangles->firstRow <= quarter) {
                ProcessTriangleRow(context, routines, quarter, buffer + q * quarterRow);
            }
            if (!IsExtentEmpty(state.scratchExtent)) {
                WidenExtent(state.antialiasExtent, state.scratchExtent[0], state.scratchExtent[1]);
                ClearDepthRow(context, state.scratchExtent[0], state.scratchExtent[1]);
            }
            if (++quarter > lastQuarterRow) {
                stopped = true;
                break;
            }
        }
        const int32_t* extent = state.antialiasExtent;
        const bool touched = !IsExtentEmpty(state.antialiasExtent);
        // Quarter columns are taken outward to whole pixels: [5, 9) becomes pixels [1, 3).
        const int32_t first = touched ? extent[0] >> 2 : 0;
        const int32_t end = touched ? (extent[1] + 3) >> 2 : 0;
        if (touched) ResolveAntialiasedRow(context, line, first, end);
        // Every row is written, also one no triangle reached: the background is in spanBuffer alone.
        if (IsPixelFormatBelow32(context.pixelFormat)) WriteTriangleRow(context, row, first, end);
        // The samples go back to the fill value for the next pixel row, over the same column pairs
        // that ClearDepthRow resets.
        if (touched) {
            const size_t from = static_cast<size_t>(extent[0] & ~1);
            const size_t to = static_cast<size_t>((extent[1] + 1) & ~1);
            for (size_t q = 0; q < 4; ++q) {
                for (size_t x = from; x < to; ++x) buffer[q * quarterRow + x] = fill;
            }
        }
        ++row;
        quarter = 4 * row;
    }
    state.antialiasLineBuffer = nullptr;
    FreeMemory(context, buffer);
}

}  // namespace

}  // namespace gravure

using namespace gravure;

extern "C" {

// Checks the destination against the one the batch was opened for, then paints rows from 0 down:
// background, triangle rows, background. The checks precede any change to the batch, so a refused
// call leaves its records in place.
int32_t RenderTriangleBatch(Context* context) {
    return RunExport(context, [](Context& c) {
        TriangleState& state = c.triangles;
        if (!IsTriangleBatchOpen(c)) RaiseError(c, ErrorBadParameters);
        if (c.bitmapBits == nullptr) RaiseError(c, ErrorNoBitmap);
        // The buckets, the clip and the row writer were made for the destination of the opening.
        if (c.bitmapSize[0] != state.openedSize[0] || c.bitmapSize[2] != state.openedSize[1] ||
            c.pixelFormat != state.openedFormat || c.bitmapRowBytes != state.openedRowBytes) {
            RaiseError(c, ErrorIncompatibleBitmaps);
        }
        // A bounds-only batch has no row writer or fill units below 32 bits.
        if (state.triangleBatchFlags.boundsOnly && IsPixelFormatBelow32(c.pixelFormat)) {
            RaiseError(c, ErrorInvalidScanlineRoutine);
        }
        int32_t row = 0;
        // An empty batch paints the background over the whole bitmap and returns with batchOpen
        // and the buckets unchanged.
        if (state.triangleCount == 0) {
            PaintBackgroundRows(c, row, c.bitmapSize[2]);
            return 0;
        }
        // Cleared before JoinBuckets dismantles the buckets, so a failure during rendering does
        // not leave the batch marked open without them.
        state.batchOpen = 0;
        const RenderRoutines routines{&TriangleSpanTable[SelectTriangleSpanForm(c, state.perspectiveCorrection)]};
        JoinBuckets(c);
        state.triangleCount = 0;
        ClearDepthRow(c, state.triangleClip.box[0], state.triangleClip.box[2]);
        if (state.antialiased) {
            RenderAntialiasedRows(c, routines, row);
        } else {
            RenderRows(c, routines, row);
        }
        PaintBackgroundRows(c, row, c.bitmapSize[2] - row);
        FreeEdgeBlocks(c);
        return 0;
    });
}

}  // extern "C"
