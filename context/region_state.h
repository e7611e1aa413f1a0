// The region code's state in the context: recording into the host's buffer, and reading the clip region.
#pragma once

#include <cstdint>

namespace gravure {

// The recording state of one request.
struct RegionBuffer {
    uint8_t* start;
    uint8_t* limit;    // start + size
    uint8_t* dataEnd;  // null until a recording ends
    uint8_t* writePosition;  // type 0: the next run; types 1, 2: the next sub-row record
    // Type 0.
    uint8_t* rowTableCursor;  // the next row's offset
    uint8_t* runsStart;       // the first run; the row table and padding lie below it
    uint8_t* rowSlot;         // the current row's offset
    uint8_t* rowRuns;         // the current row's first run
    uint8_t* previousRuns;    // the runs of the row before, null when it had none
    uint32_t previousRunCount;
    uint32_t rowRunCount;      // runs of the current row written so far
    uint32_t matchedRunCount;  // runs of the current row equal to the row before's so far, not yet written
    uint8_t rowMatching;       // nothing of the current row written: it may still share the runs before
    // Types 1 and 2.
    int32_t lastSpanCount;  // spans of the last sub-row; -1 before the first
    uint8_t* lastRecord;
    uint8_t* subRowBuffer;  // this sub-row's spans
    uint8_t* previousSubRowBuffer;
    uint32_t subRowSpanCount;
};

// The decoded sub-row in regionWorkArea: (x start, x end) pairs in device units, then a terminator.
inline constexpr int32_t SubRowListEnd = INT32_MIN;
inline constexpr uint32_t RegionWorkAreaBytes = 66560;
inline constexpr uint32_t SubRowListCapacity = RegionWorkAreaBytes / 8 - 1;  // pairs, the terminator aside

struct RegionClipState {
    const uint8_t* runCursor;  // type 0: the run the row's next span starts at; null: nothing more visible
    const uint8_t* stream;     // types 1, 2: the next sub-row record
    const uint8_t* deltas;     // the deltas a pending delta marker adds again
    uint32_t repeatWord;       // the marker being repeated; bits 0-29 count the sub-rows still pending
    uint64_t subRowsBefore;    // sub-rows above the region's first row: no spans
    uint64_t subRowsLeft;      // sub-rows the region's bounds still hold
    uint32_t listCount;        // pairs of the decoded sub-row
    int32_t listCursor;        // the pair the sub-row's next span starts at; -1: nothing more visible
};

}  // namespace gravure
