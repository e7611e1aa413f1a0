/*
 * Records the visible area of a path as a region in the host's buffer, by running an ordinary fill
 * whose routines write bytes instead of pixels. MakeRegion points context.regionBuffer at the
 * host's memory, switches the fill style and runs FillPath nested. The installed routines then
 * share that buffer state: a start routine writes the header, row or sub-row routines add the
 * body, and an end routine sets dataEnd, from which the result's byte count is taken. Whole-pixel
 * rows can share the run list of the row before; sub-rows are stored as lists, deltas or repeat
 * counts. The record grows only after Reserve has found room for the new bytes.
 */
#include "raster/regions.h"

#include <algorithm>
#include <cstring>

#include "context/context.h"
#include "context/export_frame.h"
#include "context/fill_style.h"

namespace gravure {
namespace {

inline void Write32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }
inline void Write16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof(value)); }

inline void Write24(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
}

// Room for `bytes` more at `at`, counted without forming pointers past the limit.
inline bool Fits(const RegionBuffer& buffer, const uint8_t* at, uint64_t bytes) {
    // Needs `at` to be no further than the limit: a negative distance would turn into a huge
    // unsigned room.
    return bytes <= static_cast<uint64_t>(buffer.limit - at);
}

// Only checks; the caller moves writePosition itself. Code after a call relies on RaiseError not
// coming back.
inline void Reserve(Context& context, const uint8_t* at, uint64_t bytes) {
    if (!Fits(context.regionBuffer, at, bytes)) RaiseError(context, ErrorBufferFull);
}

void WriteHeader(uint8_t* start, uint32_t type, const IntRect& bounds) {
    const uint32_t words[5] = {type, static_cast<uint32_t>(bounds.x0), static_cast<uint32_t>(bounds.y0),
                               static_cast<uint32_t>(bounds.x1), static_cast<uint32_t>(bounds.y1)};
    std::memcpy(start, words, sizeof(words));
}

// A row offset is 24 bits wide: a record whose runs lie further from their offset cannot be written.
void WriteRowOffset(Context& context, uint8_t* slot, const uint8_t* runs) {
    const uint64_t offset = static_cast<uint64_t>(runs - slot);
    if (offset > RegionRowOffsetLimit) RaiseError(context, ErrorBufferFull);
    Write24(slot, static_cast<uint32_t>(offset));
}

// firstX must leave bit 15 clear, because RegionRowEnd later puts the last-run mark there.
void AppendRun(Context& context, uint16_t firstX, uint16_t endX) {
    RegionBuffer& buffer = context.regionBuffer;
    Reserve(context, buffer.writePosition, RegionRunBytes);
    Write16(buffer.writePosition, firstX);
    Write16(buffer.writePosition + 2, endX);
    buffer.writePosition += RegionRunBytes;
    ++buffer.rowRunCount;
}

// The runs of the current row so far equal the first runs of the row before and were held back; from now
// on the row has runs of its own.
void WriteMatchedRuns(Context& context) {
    RegionBuffer& buffer = context.regionBuffer;
    // Cleared first, so that the row's later runs go straight to AppendRun. Nothing was written
    // while the row matched, so the copies land exactly at rowRuns. The last-run mark is stripped
    // from them, as this row may end on another run.
    buffer.rowMatching = 0;
    for (uint32_t i = 0; i < buffer.matchedRunCount; ++i) {
        const uint8_t* run = buffer.previousRuns + RegionRunBytes * i;
        AppendRun(context, static_cast<uint16_t>(ReadRegion16(run) & ~RegionLastRunBit), ReadRegion16(run + 2));
    }
}

// The sub-row buffers hold x start, x end, Δx start, Δx end per span.
inline int32_t SlotValue(const uint8_t* buffer, uint32_t span, uint32_t field) {
    return static_cast<int32_t>(ReadRegion32(buffer + SubRowSlotBytes * span + 4 * field));
}
inline void SetSlotValue(uint8_t* buffer, uint32_t span, uint32_t field, int32_t value) {
    Write32(buffer + SubRowSlotBytes * span + 4 * field, static_cast<uint32_t>(value));
}

// Subtracts modulo 2^32, which avoids signed overflow; adding the delta back the same way gives
// the exact value again.
inline int32_t Difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The host's settings come back on every way out of the request, failures included.
class RegionRequestScope {
public:
    // The initialisers copy the host's settings before the body overwrites them. The clip fields
    // are put back only for an unclipped request, the only kind that changes them here.
    RegionRequestScope(Context& context, bool unclipped)
        : context_(context),
          unclipped_(unclipped),
          fillStyle_(context.fillStyle),
          clipRect_(context.clipRect),
          clipRectFixed_(context.clipRectFixed),
          clipRegion_(context.clipRegion) {
        context.fillStyle = FillStyleRegion;
        // Pixel and device-unit rectangles are opened together so that they describe the same
        // area, and the clip region is dropped, so the host's clipping leaves no trace in the
        // record.
        if (unclipped) {
            context.clipRect = {0, 0, MaxBitmapWidth, MaxBitmapHeight};
            context.clipRectFixed = {0, 0, MaxBitmapWidth * DeviceUnitsPerPixel,
                                     MaxBitmapHeight * DeviceUnitsPerPixel};
            context.clipRegion = nullptr;
        }
    }
    ~RegionRequestScope() {
        context_.fillStyle = fillStyle_;
        if (unclipped_) {
            context_.clipRect = clipRect_;
            context_.clipRectFixed = clipRectFixed_;
            context_.clipRegion = clipRegion_;
        }
    }
    RegionRequestScope(const RegionRequestScope&) = delete;
    RegionRequestScope& operator=(const RegionRequestScope&) = delete;

private:
    Context& context_;
    const bool unclipped_;
    const uint32_t fillStyle_;
    const IntRect clipRect_;
    const IntRect clipRectFixed_;
    const RegionRecord* const clipRegion_;
};

// `size` is the byte count as the export reads it. The result is an i32 count, so no record longer than it
// can report is written.
int32_t MakeRegion(Context& context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t rule,
                   RegionRecord* region, int64_t size, bool unclipped) {
    // Tested before the pointer, so a request with both wrong reports the full buffer. Past this
    // line the header alone is sure to fit.
    if (size < int64_t{RegionHeaderBytes}) RaiseError(context, ErrorBufferFull);
    if (region == nullptr) RaiseError(context, ErrorBadParameters);
    RegionBuffer& buffer = context.regionBuffer;
    buffer.start = reinterpret_cast<uint8_t*>(region);
    buffer.limit = buffer.start + std::min<int64_t>(size, INT32_MAX);
    // Null stands for a fill end that never ran, as when nothing of the path is visible.
    buffer.dataEnd = nullptr;
    {
        // The inner block ends the scope right after the fill, so the host's fill style and clip
        // are back before the result is worked out.
        RegionRequestScope scope(context, unclipped);
        CallNested(context, [&] { return FillPath(&context, points, types, count, rule); });
    }
    if (buffer.dataEnd == nullptr) {
        // Nothing was recorded: the header alone, of the type the fill would have recorded.
        const uint32_t type = context.antialiasActive != 0 ? context.fineAntialias + 1u : RegionTypeWholePixel;
        WriteHeader(buffer.start, type, {0, 0, 0, 0});
        return static_cast<int32_t>(RegionHeaderBytes);
    }
    // Fits an int32_t because the limit lies at most INT32_MAX bytes past the start.
    return static_cast<int32_t>(buffer.dataEnd - buffer.start);
}

}  // namespace

// The pixel format is ignored: runs hold coordinates only, whatever the destination looks like.
void SetUpRegionFillStyle(Context& context, uint32_t) {
    context.fillStartRoutine = RegionStart;
    context.lineStartRoutine = RegionRowStart;
    context.lineEndRoutine = RegionRowEnd;
    context.spanRoutine = RegionAddRun;
    context.fillEndRoutine = RegionEnd;
}

// The anti-aliased scan installs the sub-row routines itself.
void SetUpSubRegionFillStyle(Context& context, uint32_t) {
    context.fillStartRoutine = SubRegionStart;
    context.fillEndRoutine = SubRegionEnd;
}

RowCursor RegionStart(Context& context) {
    RegionBuffer& buffer = context.regionBuffer;
    const IntRect& bounds = context.fillBounds;
    // Widened before subtracting so that the difference cannot overflow. fillBounds must already
    // be set, with y1 not below y0.
    const uint64_t rows = static_cast<uint64_t>(int64_t{bounds.y1} - bounds.y0);
    // The runs start on the 4-byte boundary after the row table, with 1 to 4 bytes of padding.
    const uint64_t startAddress = reinterpret_cast<uintptr_t>(buffer.start);
    // The address is aligned, not the offset. With the start on a 4-byte boundary, 5 rows end the
    // table at 35 and the runs start at 36; 4 rows end it at 32 and the runs again start at 36.
    // With the start 2 bytes past a boundary, 4 rows give offset 34.
    const uint64_t tableEnd = startAddress + RegionHeaderBytes + RegionRowOffsetBytes * rows;
    const uint64_t runsOffset = ((tableEnd + 4) & ~uint64_t{3}) - startAddress;
    // Covers header, row table and padding at once, so the row slots are later written without a
    // check of their own.
    Reserve(context, buffer.start, runsOffset);
    WriteHeader(buffer.start, RegionTypeWholePixel, bounds);
    buffer.rowTableCursor = buffer.start + RegionHeaderBytes;
    buffer.runsStart = buffer.start + runsOffset;
    uint8_t* const padding = buffer.rowTableCursor + RegionRowOffsetBytes * rows;
    std::memset(padding, 0, static_cast<size_t>(buffer.runsStart - padding));
    buffer.writePosition = buffer.runsStart;
    buffer.previousRuns = nullptr;
    buffer.previousRunCount = 0;
    // There is no destination row to address; RegionRowEnd hands the null address back unchanged.
    return RowCursor{nullptr, bounds.y0};
}

void RegionRowStart(Context& context, RowCursor) {
    RegionBuffer& buffer = context.regionBuffer;
    // One offset per row of the bounds; the table ends where the padding begins.
    if (buffer.runsStart - buffer.rowTableCursor <= static_cast<ptrdiff_t>(RegionRowOffsetBytes)) {
        RaiseError(context, ErrorBufferFull);
    }
    buffer.rowSlot = buffer.rowTableCursor;
    buffer.rowTableCursor += RegionRowOffsetBytes;
    buffer.rowRuns = buffer.writePosition;
    // Provisional: the row's runs start here unless it turns out empty or equal to the row before.
    const uint64_t offset = static_cast<uint64_t>(buffer.rowRuns - buffer.rowSlot);
    // An offset too wide is no error yet, since the row may still prove empty or repeated.
    // RegionRowEnd rewrites the slot in each of its outcomes and raises the error only if the
    // final offset is too wide.
    Write24(buffer.rowSlot, offset <= RegionRowOffsetLimit ? static_cast<uint32_t>(offset) : 0);
    buffer.rowRunCount = 0;
    buffer.matchedRunCount = 0;
    // After an empty row, or on the first one, there is nothing to match and runs are written at
    // once.
    buffer.rowMatching = buffer.previousRuns != nullptr ? 1 : 0;
}

// A row that repeats the runs of the row before is held back run by run while it matches, so that it never
// needs room of its own.
void RegionAddRun(Context& context, uint8_t*, int32_t firstX, int32_t endX, int32_t) {
    RegionBuffer& buffer = context.regionBuffer;
    const uint16_t first = static_cast<uint16_t>(firstX);
    const uint16_t end = static_cast<uint16_t>(endX);
    if (buffer.rowMatching != 0) {
        const uint32_t i = buffer.matchedRunCount;
        if (i < buffer.previousRunCount) {
            const uint8_t* run = buffer.previousRuns + RegionRunBytes * i;
            // The stored x start may carry the last-run mark, so it is masked off before
            // comparing.
            if ((ReadRegion16(run) & ~RegionLastRunBit) == first && ReadRegion16(run + 2) == end) {
                ++buffer.matchedRunCount;
                return;
            }
        }
        // Reached by a run that differs or by one more than the row before had. If that row held
        // 10-20 and 30-40 and this one adds 50-60, the two held-back runs are written first, then
        // 50-60.
        WriteMatchedRuns(context);
    }
    AppendRun(context, first, end);
}

uint8_t* RegionRowEnd(Context& context, RowCursor cursor) {
    RegionBuffer& buffer = context.regionBuffer;
    // A row still matching with no runs held back received none at all, and falls through to the
    // empty case.
    if (buffer.rowMatching != 0 && buffer.matchedRunCount != 0) {
        if (buffer.matchedRunCount == buffer.previousRunCount) {
            // The same runs as the row before: its offset less the 3 bytes between the two offsets.
            WriteRowOffset(context, buffer.rowSlot, buffer.previousRuns);
            // previousRuns stays as it is, so a third equal row shares the same bytes.
            return cursor.address;
        }
        // The row stopped short of the one before, as with 10-20 after 10-20 and 30-40. It cannot
        // share that list, whose last-run mark sits on the later run, so it gets its own copy.
        WriteMatchedRuns(context);
    }
    if (buffer.rowRunCount == 0) {
        Write24(buffer.rowSlot, 0);
        // Forgetting the older runs makes the next row write its own, even if it equals the row
        // above the gap.
        buffer.previousRuns = nullptr;
        buffer.previousRunCount = 0;
        return cursor.address;
    }
    uint8_t* const last = buffer.writePosition - RegionRunBytes;
    Write16(last, static_cast<uint16_t>(ReadRegion16(last) | RegionLastRunBit));
    WriteRowOffset(context, buffer.rowSlot, buffer.rowRuns);
    // This row becomes the one the next is compared with; its runs stay in the record, so no copy
    // is needed.
    buffer.previousRuns = buffer.rowRuns;
    buffer.previousRunCount = buffer.rowRunCount;
    return cursor.address;
}

void RegionEnd(Context& context) { context.regionBuffer.dataEnd = context.regionBuffer.writePosition; }

RowCursor SubRegionStart(Context& context) {
    RegionBuffer& buffer = context.regionBuffer;
    Reserve(context, buffer.start, RegionHeaderBytes);
    WriteHeader(buffer.start, context.fineAntialias + 1u, context.fillBounds);
    buffer.writePosition = buffer.start + RegionHeaderBytes;
    // -1 equals no span count, so the first sub-row is written as a full list or a new empty
    // marker, and the null lastRecord is never read.
    buffer.lastSpanCount = -1;
    buffer.lastRecord = nullptr;
    buffer.subRowBuffer = reinterpret_cast<uint8_t*>(context.transparencySpanBuffer);
    buffer.previousSubRowBuffer = context.coverageBuffer;
    buffer.subRowSpanCount = 0;
    return RowCursor{nullptr, context.fillBounds.y0};
}

// The two buffers swap by parity, which keeps the previous sub-row's spans and deltas readable.
// Sub-row 7 goes to coverageBuffer while sub-row 6 is still in transparencySpanBuffer. This holds
// only if sub-rows come in consecutive order.
void SubRegionRowBuffer(Context& context, int32_t subRow) {
    RegionBuffer& buffer = context.regionBuffer;
    uint8_t* const even = reinterpret_cast<uint8_t*>(context.transparencySpanBuffer);
    uint8_t* const odd = context.coverageBuffer;
    const bool isOdd = (subRow & 1) != 0;
    buffer.subRowBuffer = isOdd ? odd : even;
    buffer.previousSubRowBuffer = isOdd ? even : odd;
    buffer.subRowSpanCount = 0;
}

void SubRegionAddSpan(Context& context, int32_t start, int32_t end) {
    RegionBuffer& buffer = context.regionBuffer;
    const uint32_t span = buffer.subRowSpanCount;
    // Checked before the write: 4096 spans of 16 bytes fill 65536 bytes. Only the two x fields are
    // set here; the delta fields keep older contents until SubRegionRowEnd fills them.
    if (span >= SubRowBufferSpans) RaiseError(context, ErrorBufferFull);
    SetSlotValue(buffer.subRowBuffer, span, 0, start);
    SetSlotValue(buffer.subRowBuffer, span, 1, end);
    buffer.subRowSpanCount = span + 1;
}

// Picks the shortest form the sub-row allows: raise the count of the last marker, add a new marker
// with or without deltas, or write a whole list. lastRecord and lastSpanCount must always describe
// the record written last, since the next choice rests on them.
void SubRegionRowEnd(Context& context, int32_t) {
    RegionBuffer& buffer = context.regionBuffer;
    const uint32_t n = buffer.subRowSpanCount;
    uint8_t* const spans = buffer.subRowBuffer;
    const uint8_t* const previous = buffer.previousSubRowBuffer;
    // A reference, so moving `at` moves writePosition itself.
    uint8_t*& at = buffer.writePosition;

    if (n == 0) {
        if (buffer.lastSpanCount == 0) {
            // Another sub-row of the empty marker written last.
            Write32(buffer.lastRecord, ReadRegion32(buffer.lastRecord) + 1);
            return;
        }
        Reserve(context, at, 4);
        Write32(at, SubRowEmptyMarker);
        buffer.lastRecord = at;
        at += 4;
        buffer.lastSpanCount = 0;
        return;
    }

    // Deltas pair spans by index, so they need equal counts; a changed count, also after an empty
    // sub-row, starts a whole list. Its first x start must have bit 31 clear, or it would read as
    // a marker.
    if (static_cast<int32_t>(n) != buffer.lastSpanCount) {
        Reserve(context, at, uint64_t{SubRowPairBytes} * n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t endMark = i + 1 == n ? SubRowMarkerBit : 0;
            Write32(at + SubRowPairBytes * i, static_cast<uint32_t>(SlotValue(spans, i, 0)));
            Write32(at + SubRowPairBytes * i + 4, static_cast<uint32_t>(SlotValue(spans, i, 1)) | endMark);
        }
        buffer.lastRecord = at;
        at += SubRowPairBytes * n;
        buffer.lastSpanCount = static_cast<int32_t>(n);
        return;
    }

    // After a whole list the previous buffer's delta fields were never filled, so they may be
    // compared only if the last record is a delta marker.
    bool repeatsDeltas = (ReadRegion32(buffer.lastRecord) & (SubRowMarkerBit | SubRowEmptyBit)) == SubRowDeltaMarker;
    // Runs through every span even once a delta differs: the deltas are needed for the record
    // below and for the next sub-row's comparison.
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t startDelta = Difference(SlotValue(spans, i, 0), SlotValue(previous, i, 0));
        const int32_t endDelta = Difference(SlotValue(spans, i, 1), SlotValue(previous, i, 1));
        SetSlotValue(spans, i, 2, startDelta);
        SetSlotValue(spans, i, 3, endDelta);
        repeatsDeltas =
            repeatsDeltas && startDelta == SlotValue(previous, i, 2) && endDelta == SlotValue(previous, i, 3);
    }
    if (repeatsDeltas) {
        // For spans 100-200, 98-203 and 96-206 the first is a list, the second a marker 0x80000000
        // with deltas -2 and 3, and the third only raises that marker to 0x80000001, meaning two
        // sub-rows.
        Write32(buffer.lastRecord, ReadRegion32(buffer.lastRecord) + 1);
        return;
    }
    Reserve(context, at, 4 + uint64_t{SubRowPairBytes} * n);
    Write32(at, SubRowDeltaMarker);
    for (uint32_t i = 0; i < n; ++i) {
        Write32(at + 4 + SubRowPairBytes * i, static_cast<uint32_t>(SlotValue(spans, i, 2)));
        Write32(at + 8 + SubRowPairBytes * i, static_cast<uint32_t>(SlotValue(spans, i, 3)));
    }
    buffer.lastRecord = at;
    at += 4 + SubRowPairBytes * n;
}

void SubRegionEnd(Context& context) {
    RegionBuffer& buffer = context.regionBuffer;
    Reserve(context, buffer.writePosition, 4);
    // The end marker has bits 31 and 30 set like an empty marker, so only its whole value tells
    // the two apart.
    Write32(buffer.writePosition, SubRowEndMarker);
    buffer.writePosition += 4;
    buffer.dataEnd = buffer.writePosition;
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t MakeRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                           uint32_t windingRule, RegionRecord* region, int32_t size) {
    // The size stays signed here: a negative one is below the header size and raises
    // ErrorBufferFull.
    return RunExport(context, [&](Context& c) {
        return MakeRegion(c, points, types, count, windingRule, region, size, false);
    });
}

int32_t MakeUnclippedRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                                    uint32_t windingRule, RegionRecord* region, int32_t size) {
    // The size is read as unsigned here: -1 becomes 4294967295, which MakeRegion cuts to
    // INT32_MAX.
    return RunExport(context, [&](Context& c) {
        return MakeRegion(c, points, types, count, windingRule, region, static_cast<uint32_t>(size), true);
    });
}

int32_t RaiseUnimplemented61(Context* context) {
    // The return type is spelled out because the body returns no value to deduce it from.
    return RunExport(context, [](Context& c) -> int32_t { RaiseError(c, ErrorUnimplemented); });
}

int32_t RaiseUnimplemented106(Context* context) {
    return RunExport(context, [](Context& c) -> int32_t { RaiseError(c, ErrorUnimplemented); });
}

}  // extern "C"
