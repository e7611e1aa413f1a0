// The triangle renderer's state in the context: the open batch, its background, mask, textures and the work
// areas of one render. This header stays light: the context record holds what it declares.
#pragma once

#include <cstdint>

#include "gravure/gravure.h"

namespace gravure {

struct Context;
struct TriangleRecord;

// Writes the background columns [firstColumn, firstColumn + count) of the current background row, from
// background column `sourceColumn` on, into line[firstColumn...] as PixelColours.
using TriangleBackgroundReader = void (*)(Context& context, uint32_t* line, int32_t sourceColumn, int32_t count);
// Runs over a finished line of destination row `row` (mask, shade pattern, transparency mix).
using TriangleLinePass = void (*)(Context& context, uint32_t* line, int32_t row);
// The row writers of the pixel formats below 32 bits: spanBuffer [firstX, endX) into the destination row.
using TriangleRowWriter = void (*)(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);

// The fields of a texture the spans read, checked when it was set.
struct TriangleTextureView {
    const uint8_t* bits;
    const uint32_t* palette;  // RGBQUADs as PixelColours
    int32_t width;            // 1..65535
    int32_t height;           // 1..65535
    int64_t rowBytes;
};

struct TriangleBatchFlags {
    uint8_t opaqueBackground;
    uint8_t coverageAlpha;
    uint8_t backgroundBitmapSet;
    uint8_t patternAlpha;
    uint8_t palettedSlot;
    uint8_t boundsOnly;
    uint8_t batchTransparency;
};

struct TriangleBackground {
    uint32_t rowFill[2];     // the first pair: what a row without a bitmap is filled with
    uint32_t bufferFill[2];  // the second pair: what antialiasLineBuffer is filled with
    const uint32_t* palette;
    int32_t offsetX;
    int32_t rowsRemaining;  // before the bitmap repeats from its top row
    int32_t width;
    int32_t height;
    int64_t rowBytes;
    const uint8_t* topRow;  // the last row in memory
    const uint8_t* currentRow;
};

struct TriangleMask {
    const uint8_t* topRow;
    int64_t rowBytes;
    int32_t height;
    uint32_t colour;  // PixelColour; its fourth byte is the strength
};

struct TriangleTextures {
    uint8_t triangleTexture1Set;
    uint8_t trianglePalettedTextureSet;
    uint8_t trianglePalettedTextureMode;  // 2 once slot 1 has a tint
    uint32_t triangleTexture1Kind;        // TriangleTextureKind x 4
    const TextureRecord* triangleTexture1;
    TriangleTextureView texture1;
    uint32_t palettedTextureSize[2];  // width x 65536, height x 65536
    TriangleTextureView palettedTexture;
    uint32_t palettedTextureDepth;  // 0, 1, 2 for 2, 4, 8 bits per pixel
    uint8_t slotTinted[2];
    uint16_t tintColours[2][4];  // 257 x each byte of the slot's tint PixelColour
    uint32_t palettedTexturePalette[256];
};

struct TriangleClip {
    int32_t box[4];      // x0, y0, x1, y1 in (quarter) pixels
    double centres[4];   // the box's pixel-centre bounds in device units
};

struct TriangleState {
    TriangleBatchFlags triangleBatchFlags;
    uint8_t batchOpen;
    uint8_t antialiased;  // the batch's anti-aliasing, fixed when it opens
    uint8_t perspectiveCorrection;
    uint8_t triangleVertexLayout;
    TriangleBackground triangleBackground;
    TriangleBackgroundReader triangleBackgroundRoutine;
    TriangleMask triangleMask;
    TriangleLinePass triangleRowFinishRoutine;
    TriangleLinePass triangleScanlinePassRoutine;
    const uint8_t* shadePattern;  // 96 rows of 96 shade codes
    double viewDistance[2];       // d, 1 / d
    double projectionTerms[4];    // A, D, E, F
    TriangleClip triangleClip;
    double triangleBounds[4];  // min x, min y, max x, max y
    uint32_t triangleCount;
    int32_t bucketRows;
    // The destination the batch was opened on: the buckets, clip and row writer are sized by it.
    int32_t openedSize[2];
    uint32_t openedFormat;
    uint32_t openedRowBytes;
    uint8_t* openedStoreCursor;  // the edge store's cursor after the batch's last record
    TriangleRowWriter triangleRowWriterRoutine;
    uint32_t backgroundFillUnits[4];
    uint16_t backgroundMixWeights[4];  // W2 of blue, green, red, then W1
    uint16_t backgroundMixWeight3;
    uint8_t coverageOpacityRamp[17];
    TriangleTextures textures;
    // One render
    TriangleRecord* pendingTriangles;
    int32_t scratchExtent[2];
    int32_t antialiasExtent[2];
    uint32_t* antialiasLineBuffer;
};

// The large rows of a render, apart from every other work area.
struct TriangleRowAreas {
    alignas(16) int32_t depthRow[65536];
    alignas(16) uint32_t transparentLineBuffer[16384];
};

}  // namespace gravure
