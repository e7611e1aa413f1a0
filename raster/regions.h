// Region recording: a fill scan-converted into a RegionRecord in the host's buffer instead of painted.
// Without anti-aliasing the record holds whole-pixel runs per row; with it, the spans of every sub-row,
// each sub-row compressed against the one before.
#pragma once

#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// The record: a 20-byte header (u32 type, i32 x0, y0, x1, y1 in pixels), then the body of its type.
enum RegionType : uint32_t {
    RegionTypeWholePixel = 0,  // row table, padding, runs
    RegionTypeFiveSubRows = 1,
    RegionTypeElevenSubRows = 2,
};
inline constexpr uint32_t RegionHeaderBytes = 20;

// Type 0: a 3-byte row offset per row, counted from its own first byte (0: no runs), and 4-byte runs
// (u16 x start, u16 x end) whose x start carries the row's last-run mark.
inline constexpr uint32_t RegionRowOffsetBytes = 3;
inline constexpr uint32_t RegionRowOffsetLimit = 0xffffff;
inline constexpr uint32_t RegionRunBytes = 4;
inline constexpr uint16_t RegionLastRunBit = 0x8000;

// Types 1 and 2: sub-row records. A first word with bit 31 clear starts a whole list of (i32, i32) pairs
// whose last x end carries bit 31; otherwise it is a marker of k + 1 sub-rows (k in bits 0-29), without
// spans when bit 30 is set, else adding the pairs of deltas that follow.
inline constexpr uint32_t SubRowMarkerBit = 0x80000000;
inline constexpr uint32_t SubRowEmptyBit = 0x40000000;
inline constexpr uint32_t SubRowRepeatMask = 0x3fffffff;
inline constexpr uint32_t SubRowDeltaMarker = SubRowMarkerBit;
inline constexpr uint32_t SubRowEmptyMarker = SubRowMarkerBit | SubRowEmptyBit;
inline constexpr uint32_t SubRowEndMarker = 0xffffffff;
inline constexpr uint32_t SubRowPairBytes = 8;

// The recording sub-row buffers hold 16 bytes per span: x start, x end, then the deltas to the sub-row
// before. transparencySpanBuffer, the smaller of the two areas, bounds both.
inline constexpr uint32_t SubRowSlotBytes = 16;
inline constexpr uint32_t SubRowBufferSpans = 4096;

// The record's fields, read at any byte position without alignment.
inline uint16_t ReadRegion16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
inline uint32_t ReadRegion24(const uint8_t* at) { return at[0] | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16; }
inline uint32_t ReadRegion32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Fill-style set-ups of FillStyleRegion, without and with anti-aliasing.
void SetUpRegionFillStyle(Context& context, uint32_t pixelFormat);
void SetUpSubRegionFillStyle(Context& context, uint32_t pixelFormat);

// Whole-pixel recording: the slots of the fill start, line start, span, line end and fill end.
RowCursor RegionStart(Context& context);
void RegionRowStart(Context& context, RowCursor cursor);
void RegionAddRun(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
uint8_t* RegionRowEnd(Context& context, RowCursor cursor);
void RegionEnd(Context& context);

// Sub-pixel recording: fill start and end, and the sub-row advance, coverage-add and sub-row end slots.
RowCursor SubRegionStart(Context& context);
void SubRegionRowBuffer(Context& context, int32_t subRow);
void SubRegionAddSpan(Context& context, int32_t start, int32_t end);
void SubRegionRowEnd(Context& context, int32_t subRow);
void SubRegionEnd(Context& context);

}  // namespace gravure
