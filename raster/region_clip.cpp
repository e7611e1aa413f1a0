#include "raster/region_clip.h"

#include <algorithm>
#include <cstring>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/regions.h"

namespace gravure {
namespace {

inline const uint8_t* RegionBytes(const Context& context) {
    return reinterpret_cast<const uint8_t*>(context.clipRegion);
}

struct RegionRows {
    int32_t y0;
    uint64_t count;  // rows y0 .. y1 - 1; none when the bounds are inverted
};

RegionRows GetRegionRows(const Context& context) {
    const uint8_t* region = RegionBytes(context);
    const int32_t y0 = static_cast<int32_t>(ReadRegion32(region + 8));
    const int32_t y1 = static_cast<int32_t>(ReadRegion32(region + 16));
    return {y0, y1 > y0 ? static_cast<uint64_t>(int64_t{y1} - y0) : 0};
}

uint32_t SubRowsPerRow(const Context& context) { return context.fineAntialias != 0 ? 11 : 5; }

int32_t* WorkList(Context& context) { return context.regionWorkArea; }

void ClearList(Context& context) {
    context.regionClip.listCount = 0;
    WorkList(context)[0] = SubRowListEnd;
}

// Adds the remembered deltas `times` over (wrapping, as repeated additions would).
void AddDeltas(Context& context, uint32_t times) {
    RegionClipState& clip = context.regionClip;
    int32_t* list = WorkList(context);
    for (uint32_t i = 0; i < 2 * clip.listCount; ++i) {
        const uint32_t delta = ReadRegion32(clip.deltas + 4 * i);
        list[i] = static_cast<int32_t>(static_cast<uint32_t>(list[i]) + delta * times);
    }
}

void ReadSubRowRecord(Context& context) {
    RegionClipState& clip = context.regionClip;
    const uint32_t word = ReadRegion32(clip.stream);
    if ((word & SubRowMarkerBit) == 0) {
        // A whole list, up to the pair whose x end carries bit 31.
        int32_t* list = WorkList(context);
        uint32_t count = 0;
        for (;;) {
            if (count == SubRowListCapacity) RaiseError(context, ErrorBufferFull);
            const uint8_t* pair = clip.stream + SubRowPairBytes * count;
            const uint32_t end = ReadRegion32(pair + 4);
            list[2 * count] = static_cast<int32_t>(ReadRegion32(pair));
            list[2 * count + 1] = static_cast<int32_t>(end & ~SubRowMarkerBit);
            ++count;
            if ((end & SubRowMarkerBit) != 0) break;
        }
        list[2 * count] = SubRowListEnd;
        clip.listCount = count;
        clip.stream += SubRowPairBytes * count;
        clip.repeatWord = 0;
        return;
    }
    clip.repeatWord = word;
    if ((word & SubRowEmptyBit) != 0) {
        ClearList(context);
        // The end marker stays where it is: every later sub-row reads it again, and nothing past it.
        if (word != SubRowEndMarker) clip.stream += 4;
        return;
    }
    clip.deltas = clip.stream + 4;
    clip.stream = clip.deltas + SubRowPairBytes * clip.listCount;
    AddDeltas(context, 1);
}

// Decodes `count` sub-rows and leaves the last of them in the work list. A repeated marker is taken in one
// step however many sub-rows it covers.
void DecodeSubRows(Context& context, uint64_t count) {
    RegionClipState& clip = context.regionClip;
    while (count > 0) {
        if (clip.subRowsBefore > 0) {
            const uint64_t taken = std::min(count, clip.subRowsBefore);
            clip.subRowsBefore -= taken;
            count -= taken;
            ClearList(context);
            continue;
        }
        if (clip.subRowsLeft == 0) {
            // Below the region's last row nothing is read.
            ClearList(context);
            break;
        }
        const uint32_t pending = clip.repeatWord & SubRowRepeatMask;
        if (pending != 0) {
            const uint32_t taken = static_cast<uint32_t>(std::min({count, uint64_t{pending}, clip.subRowsLeft}));
            clip.repeatWord -= taken;
            clip.subRowsLeft -= taken;
            count -= taken;
            if ((clip.repeatWord & SubRowEmptyBit) != 0) {
                ClearList(context);
            } else {
                AddDeltas(context, taken);
            }
            continue;
        }
        --clip.subRowsLeft;
        --count;
        ReadSubRowRecord(context);
    }
    clip.listCursor = clip.listCount != 0 ? 0 : -1;
}

}  // namespace

RowCursor RegionClipFillStart(Context& context) {
    context.regionClip.runCursor = nullptr;
    return context.clipSavedFillStartRoutine(context);
}

// Only the rows the region's bounds state are looked up in its row table.
void RegionClipLineStart(Context& context, RowCursor cursor) {
    RegionClipState& clip = context.regionClip;
    const RegionRows rows = GetRegionRows(context);
    const int64_t index = int64_t{cursor.row} - rows.y0;
    clip.runCursor = nullptr;
    if (index >= 0 && static_cast<uint64_t>(index) < rows.count) {
        const uint8_t* slot = RegionBytes(context) + RegionHeaderBytes + RegionRowOffsetBytes * index;
        const uint32_t offset = ReadRegion24(slot);
        if (offset != 0) clip.runCursor = slot + offset;
    }
    context.clipSavedLineStartRoutine(context, cursor);
}

// Every piece passed on lies inside [firstX, endX) and after the one before. Runs must come in increasing x
// and not be empty, which also bounds how far a row's runs are read.
void RegionClipSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    RegionClipState& clip = context.regionClip;
    const uint8_t* run = clip.runCursor;
    if (run == nullptr) return;
    int32_t start = firstX;
    int32_t previousEnd = 0;
    for (;;) {
        const uint16_t runStartWord = ReadRegion16(run);
        const int32_t runStart = runStartWord & ~RegionLastRunBit;
        const int32_t runEnd = ReadRegion16(run + 2);
        if (runStart < previousEnd || runEnd <= runStart) RaiseError(context, ErrorIncompatibleRegion);
        previousEnd = runEnd;
        start = std::max(start, runStart);
        if (endX <= runEnd) {
            // The row's next span may start inside this run.
            clip.runCursor = run;
            if (start < endX) context.clipSavedSpanRoutine(context, row, start, endX, y);
            return;
        }
        if (start < runEnd) {
            context.clipSavedSpanRoutine(context, row, start, runEnd, y);
            start = runEnd;
        }
        if ((runStartWord & RegionLastRunBit) != 0) {
            clip.runCursor = nullptr;
            return;
        }
        run += RegionRunBytes;
    }
}

RowCursor SubRegionClipFillStart(Context& context) {
    RegionClipState& clip = context.regionClip;
    clip.stream = RegionBytes(context) + RegionHeaderBytes;
    clip.deltas = clip.stream;
    clip.repeatWord = 0;
    ClearList(context);
    clip.listCursor = -1;
    const RegionRows rows = GetRegionRows(context);
    const uint64_t perRow = SubRowsPerRow(context);
    const int64_t first = int64_t{context.fillBounds.y0} - rows.y0;
    clip.subRowsLeft = rows.count * perRow;
    clip.subRowsBefore = 0;
    if (first < 0) {
        clip.subRowsBefore = static_cast<uint64_t>(-first) * perRow;
    } else {
        DecodeSubRows(context, static_cast<uint64_t>(first) * perRow);
    }
    return context.clipSavedFillStartRoutine(context);
}

// Every piece passed on lies inside [start, end) and after the one before, whatever the list holds.
void RegionClipCoverage(Context& context, int32_t start, int32_t end) {
    RegionClipState& clip = context.regionClip;
    int32_t i = clip.listCursor;
    if (i < 0) return;
    const int32_t* list = WorkList(context);
    for (;;) {
        const int32_t runStart = list[2 * i];
        const int32_t runEnd = list[2 * i + 1];
        start = std::max(start, runStart);
        if (end <= runEnd) {
            clip.listCursor = i;
            if (start < end) context.clipCoverageAddRoutine(context, start, end);
            return;
        }
        if (start < runEnd) {
            context.clipCoverageAddRoutine(context, start, runEnd);
            start = runEnd;
        }
        if (static_cast<uint32_t>(++i) >= clip.listCount) {
            clip.listCursor = -1;
            return;
        }
    }
}

void RegionClipCoverageRounded(Context& context, int32_t start, int32_t end) {
    const auto round = [](int32_t x) { return static_cast<int32_t>((static_cast<uint32_t>(x) + 0x2000) & ~0x3fffu); };
    const int32_t roundedStart = round(start);
    const int32_t roundedEnd = round(end);
    if (roundedStart < roundedEnd) RegionClipCoverage(context, roundedStart, roundedEnd);
}

void ReadRegionSubRow(Context& context, int32_t) { DecodeSubRows(context, 1); }

void ReadRegionSubRowForRecording(Context& context, int32_t subRow) {
    ReadRegionSubRow(context, subRow);
    SubRegionRowBuffer(context, subRow);
}

}  // namespace gravure
