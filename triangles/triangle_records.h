// The triangle renderer's inner records and routine kinds: one added triangle, its kind bits, and the routines
// a render reaches through the kind (span routines and attribute steppers) and through the texture mode.
#pragma once

#include <cstdint>

#include "context/context.h"

namespace gravure {

// TriangleKind: the low six bits choose the span routine and the attribute stepper.
enum TriangleKindBit : uint8_t {
    TriangleVaryingRed = 1,
    TriangleVaryingGreen = 2,
    TriangleVaryingBlue = 4,
    TriangleVaryingChannels = 7,
    TriangleTextured = 8,
    TrianglePalettedTexture = 16,
    TriangleBlackModulation = 32,
    TriangleRoutineBits = 63,
    TriangleMiddleVertexSide = 128,  // the third edge replaces the left edge
};

inline constexpr int32_t NoSwitchRow = 0x7fffffff;
inline constexpr int32_t EmptyDepth = INT32_MIN;

// One added triangle, filed under its first row. Rows and columns are pixels (quarter pixels when the batch
// is anti-aliased); every attribute is held at the centre of (referenceColumn, firstRow) and stepped down
// the rows. Channel triples are blue, green, red; point pairs u, v in 16.16 texels.
struct TriangleRecord {
    TriangleRecord* next;
    int32_t referenceColumn;
    int32_t firstRow;
    int32_t switchRow;
    int32_t lastRow;
    int64_t leftX;  // 32.32, columns + 0.5, at the current row's centre line
    int64_t rightX;
    int64_t leftStep;
    int64_t rightStep;
    int64_t thirdX;
    int64_t thirdStep;
    uint8_t flatColour[3];
    uint8_t kind;
    int32_t depth;
    int32_t depthStepX;
    int32_t depthStepY;
    int32_t gouraudColour[3];
    int32_t gouraudStepX[3];
    int32_t gouraudStepY[3];
    uint8_t addedColour[3];
    uint8_t textureMode;  // 4 x texture kind, + 2 with slot 1's tint, + the paletted slot
    TriangleTextureView texture;
    int32_t texturePoint[2];
    int32_t textureStepX[2];
    int32_t textureStepY[2];
    int32_t addedValue[3];
    int32_t addedStepX[3];
    int32_t addedStepY[3];
    int32_t palettedPoint[2];
    int32_t palettedStepX[2];
    int32_t palettedStepY[2];
};

struct TriangleBucket {
    TriangleRecord* head;  // the oldest record of the row
    TriangleRecord* tail;  // the newest
};

// Paints columns [firstColumn, endColumn) of one row of a record into the line, by the depth test.
using TriangleSpanRoutine = void (*)(Context& context, TriangleRecord& record, int32_t firstColumn,
                                     int32_t endColumn, uint32_t* line);
// Advances a record's attribute blocks by one row.
using TriangleStepRoutine = void (*)(Context& context, TriangleRecord& record);

// Wrapping 32-bit and 64-bit arithmetic, as the fixed-point steps need it.
inline int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t MultiplyWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int64_t AddWrapping(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline bool IsPixelFormatBelow32(uint32_t format) { return format < PixelFormat32Bit; }

}  // namespace gravure
