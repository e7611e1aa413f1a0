// The arithmetic of the three- and four-colour graduations and their value transparencies: frame coordinates
// with 256 per frame unit, the weights of the corner colours and the byte rules of the values.
//
// A colour term c·W is, per channel, the high 16 bits of (257·c) × W with W(i) = 257·i and W̄(i) = 257·(255 - i);
// an index of 256 counts as W = 255·257, W̄ = 0. A value term round(i·d / 255) comes from the interpolation
// table's row i. Both are reached by the weight's level: i for W, 255 - i for W̄.
#pragma once

#include <cstdint>

#include "tables/interpolation_tables.h"
#include "tables/weight_tables.h"

namespace gravure {

// The weight levels 0..255 of W and W̄ for an index i (256 counts as 255 and -1 as 0).
constexpr uint32_t Level(int64_t i) { return i >= 255 ? 255u : i <= 0 ? 0u : static_cast<uint32_t>(i); }
constexpr uint32_t InverseLevel(int64_t i) { return 255u - Level(i); }

constexpr uint32_t Channel(uint32_t colour, uint32_t j) { return (colour >> (8 * j)) & 0xff; }
constexpr uint32_t HighProduct(uint32_t word, uint32_t weight) { return (word * weight) >> 16; }
constexpr uint32_t ColourTerm(uint32_t colour, uint32_t j, uint32_t level) {
    return HighProduct(257 * Channel(colour, j), ColourWeightTable[level][0]);
}

// The sum of three weighted colours, shifted and saturated per channel; the fourth byte 0.
constexpr uint32_t BlendThree(uint32_t a, uint32_t la, uint32_t b, uint32_t lb, uint32_t c, uint32_t lc) {
    uint32_t pixel = 0;
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t sum = (ColourTerm(a, j, la) + ColourTerm(b, j, lb) + ColourTerm(c, j, lc)) >> 8;
        pixel |= (sum > 255 ? 255 : sum) << (8 * j);
    }
    return pixel;
}

// round(l·d / 255) for a level l and d = -255..255, mod 256.
inline uint8_t ScaledByte(uint32_t level, int32_t d) { return static_cast<uint8_t>(InterpolationRowTable[level][d]); }

// A clamp of a coordinate to 0..255, as the edge rules take it.
constexpr int32_t ClampCoordinate(int64_t x) { return x < 0 ? 0 : x > 255 ? 255 : static_cast<int32_t>(x); }

// The blend along an edge from a to b that the edge-extending rule continues outside: mean, half difference
// (as its interpolation row) and the direction from b to a.
struct EdgeBlend {
    uint8_t mean;
    uint8_t half;
    uint8_t add;  // a >= b
};

constexpr EdgeBlend MakeEdgeBlend(uint32_t a, uint32_t b) {
    return {static_cast<uint8_t>((a + b + 1) / 2), static_cast<uint8_t>((a > b ? a - b : b - a) >> 1),
            static_cast<uint8_t>(a >= b ? 1 : 0)};
}

// The edge's byte at d = clamp(x) - clamp(y), -255..255.
inline uint8_t ApplyEdgeBlend(const EdgeBlend& edge, int32_t d) {
    const uint8_t r = ScaledByte(edge.half, d);
    return static_cast<uint8_t>(edge.add != 0 ? edge.mean + r : edge.mean - r);
}

// The lattice point (k, l) of the triangle tiling carries corner (k + 2·l) mod 3.
constexpr uint32_t LatticeCorner(uint32_t k, uint32_t l) { return (k + 2 * l) % 3; }

// Floor modulo 768: three cells of 256 per lattice period.
constexpr int32_t ReduceLattice(int64_t x) {
    const int64_t r = x % 768;
    return static_cast<int32_t>(r < 0 ? r + 768 : r);
}

// The mirrored fold of the four-colour fills: a triangle wave of period 512.
constexpr int32_t MirrorFold(int64_t x) {
    const int32_t i = static_cast<int32_t>(static_cast<uint64_t>(x) & 0x1ff);
    return i < 256 ? i : 511 - i;
}

}  // namespace gravure
