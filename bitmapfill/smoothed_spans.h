// The smoothed bitmap road: each pixel blends the four texels around the point its centre maps to, by the
// point's position between the texel centres, then runs the colour stages of the request. One span routine
// per tile style drives the fetcher, blend and stage chain the span set-up keeps in the context; for six
// common formats without adjustment a specialisation of the same routine fetches and blends inline, and
// its fast form (off under referenceRoads) blends two pixels at once in 16-bit lanes, reads a scaled span's
// source rows once, and walks runs inside the tile (or beyond a clamped edge) without the tile test.
#pragma once

#include <array>
#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// The blends of the four colour cells: opaque (fourth byte 0), four channels alike (inks), and through each
// texel's opacity (own transparency); the transparency blends store or OR the fourth byte.
void BlendTexelsOpaque(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);
void BlendTexelsFourChannel(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);
void BlendTexelsPremultiplied(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);
void BlendTexelTransparency(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);
void BlendTexelTransparencyOr(Context& context, uint32_t fu, uint32_t fv, uint8_t* pixel);
// The scalar blends need no constants per span; the slot is kept for the order of calls.
void PrepareTexelBlend(Context& context);

// By SourceFormat: the colour fetcher (1, 4, 8, 16, 24 or 32 bits), the blend, and the blend preparation.
extern const std::array<TexelFetchRoutine, 32> TileFetchTable;
extern const std::array<TexelBlendRoutine, 32> TileBlendTable;
extern const std::array<TexelBlendPrepareRoutine, 32> TileBlendPrepareTable;
// The transparency fetchers by SourceDepthClass (through transparencyMap); class 6 (inks) fails with
// "Invalid scanline routine".
extern const std::array<TransparencyTexelFetchRoutine, 8> TransparencyTexelFetchTable;

// The head of the colour-stage chain over `inner` for a source format: inner itself when no stage applies.
// One chain exists at a time.
TexelBlendRoutine BuildColourStageChain(Context& context, TexelBlendRoutine inner, uint32_t format);
// The stages alone, for a road that runs them after its own output routine; returns their count.
uint32_t BuildColourStageList(Context& context, uint32_t format);

// The texel routines of a source format (fetch, blend preparation, blend behind its stage chain) into the
// request's slots, where the general span routines and the mapped fills find them.
void InstallTexelRoutines(Context& context, uint32_t format);
// The colour fetch of a palette format whose palette a filtered fill's set-up widened to 16-bit words: the
// texel TileFetchTable's fetch gives from the unwidened palette. Null for direct formats.
TexelFetchRoutine GetWidePaletteFetch(uint32_t format);
// The head of the colour-stage chain over the plain (unsmoothed) fetch of a source format, which applies
// the format's tables itself; the chain's (fu, fv) are then the texel's column and row, inside the bitmap.
TexelBlendRoutine BuildPlainTexelChain(Context& context, uint32_t format);

// The four texels of a sample: columns left and right, rows top and bottom, inside the bitmap but for a
// single tile's, which may lie outside it.
struct TexelSquare {
    int32_t left, right, top, bottom;
};
// One sample through the request's routines: the four texels into their cells (a single tile's outside
// ones keep the outside value), then the blend into the pixel (colour; or its fourth byte).
void SampleColourTexels(Context& context, const TexelSquare& square, bool singleTile, uint32_t fu, uint32_t fv,
                        uint8_t* pixel);
void SampleTransparencyTexels(Context& context, const TexelSquare& square, bool singleTile, uint32_t fu, uint32_t fv,
                              uint8_t* pixel);

// Fill kind 22: the first row with slot 0's row start less half a texel.
RowCursor StartSmoothedBitmapFill(Context& context);
RowCursor StartSmoothedTransparency(Context& context);

// Span set-up of span indices 680-807: the routine of the tile style into bitmapInnerRoutine and the
// fetcher, blend and chain of the format.
void SelectTileSpanRoutine(Context& context);
// Transparency kind 53.
SpanRoutine SetUpSmoothedBitmapTransparency(Context& context);

}  // namespace gravure
