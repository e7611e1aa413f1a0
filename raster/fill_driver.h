// The fill driver: a path becomes edges, the edges become spans by the winding rule, and the spans go to
// the routines the plot set-up installed.
#pragma once

#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/edge_store.h"

namespace gravure {

enum WindingRule : uint8_t {
    WindingEvenOdd = 0,
    WindingNonZero = 1,
    WindingInverseEvenOdd = 2,
    WindingInverseNonZero = 3,
    WindingRectangle = 4,  // the box fills' own rule on the sub-pixel region road
};
inline constexpr uint8_t WindingInverseBit = 2;

// Walks rows fillBounds.y0 .. y1 - 1 from the first row the fill start gave, painting within `clip`.
using WindingRuleWalker = void (*)(Context& context, RowCursor first, const IntRect& clip);
extern const WindingRuleWalker WindingRuleWalkerTable[4];

// The clip rectangle as far as it lies on the bitmap: nothing is painted outside it, whatever a clip
// rectangle taken from a region says.
IntRect GetPaintingBounds(const Context& context);

// Device units to a pixel boundary, halves rounding up.
inline int32_t RoundToPixel(int32_t device) { return (device >> 14) + ((device >> 13) & 1); }

inline bool IsEmpty(const IntRect& box) { return box.x0 >= box.x1 || box.y0 >= box.y1; }

inline IntRect Intersect(const IntRect& a, const IntRect& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

// The changed box grows to include `box` (minimum of the lower, maximum of the upper values).
inline void IncludeInChangedBox(IntRect& changedBox, const IntRect& box) {
    if (box.x0 < changedBox.x0) changedBox.x0 = box.x0;
    if (box.y0 < changedBox.y0) changedBox.y0 = box.y0;
    if (box.x1 > changedBox.x1) changedBox.x1 = box.x1;
    if (box.y1 > changedBox.y1) changedBox.y1 = box.y1;
}

// Region records and hit tests keep the changed box to themselves.
bool GrowsChangedBox(const Context& context);

// The type word that starts a clip region record; 0 without a clip region.
inline uint32_t GetClipRegionType(const Context& context) {
    if (context.clipRegion == nullptr) return 0;
    uint32_t type;
    std::memcpy(&type, context.clipRegion, sizeof(type));
    return type;
}

constexpr bool IsInverseRule(uint8_t rule) { return (rule & WindingInverseBit) != 0; }

// The edges of one inside run of the active list: a pair under even-odd; under non-zero, from an edge to
// the edge after which the directions sum to 0 (or the last edge, when the list runs out first). The sum
// is 8 bits wide on every road.
template <bool nonZero>
struct WindingRunReader {
    EdgeRecord* const* next;

    bool Read(Context& context, const EdgeRecord*& left, const EdgeRecord*& right) {
        const EdgeRecord* first = next[0];
        if (first == nullptr) return false;
        const EdgeRecord* second = next[1];
        if (second == nullptr) RaiseError(context, ErrorCorruptEdgeTable);
        next += 2;
        if constexpr (nonZero) {
            uint8_t sum = static_cast<uint8_t>(Direction(*first) + Direction(*second));
            while (sum != 0 && next[0] != nullptr) {
                if (next[1] == nullptr) RaiseError(context, ErrorCorruptEdgeTable);
                sum = static_cast<uint8_t>(sum + Direction(*next[0]) + Direction(*next[1]));
                second = next[1];
                next += 2;
            }
        }
        left = first;
        right = second;
        return true;
    }
};

// Hands the runs of the active edges, cut to [x0, x1), to `emit` in increasing x: the inside runs, or
// under an inverse rule the runs between them. `position` turns an edge into a run end (a rounded pixel
// boundary on the whole-pixel road, the exact x on the anti-aliased one).
template <uint8_t rule, class Position, class Emit>
void EmitWindingRuns(Context& context, int32_t x0, int32_t x1, Position position, Emit emit) {
    WindingRunReader<(rule & 1) != 0> runs{context.activeEdges};
    const EdgeRecord *leftEdge, *rightEdge;
    if constexpr (IsInverseRule(rule)) {
        int32_t start = x0;
        while (runs.Read(context, leftEdge, rightEdge)) {
            const int32_t left = position(*leftEdge);
            if (left >= x1) break;
            if (start < left) emit(start, left);
            const int32_t right = position(*rightEdge);
            if (right >= x1) return;
            start = right > x0 ? right : x0;
        }
        if (start < x1) emit(start, x1);
    } else {
        while (runs.Read(context, leftEdge, rightEdge)) {
            int32_t left = position(*leftEdge);
            if (left >= x1) return;
            if (left < x0) left = x0;
            const int32_t right = position(*rightEdge);
            if (right >= x1) {
                emit(left, x1);
                return;
            }
            if (left < right) emit(left, right);
        }
    }
}

// The inverse rules with nothing to cut out: the whole clip rectangle, by the box fill.
void FillClipRectangle(Context& context);

// The road after the path walk, shared with the stroke and edge-list drivers: bounds, changed box, plot
// set-up and the scan.
void FillBuiltEdges(Context& context, int32_t edgeCount);

}  // namespace gravure
