// The error-diffusion engine of the 8-, 4- and 1-bit conversions, and the index writers they share.
//
// Rows are visited in memory order, serpentine (even rows of the call left to right). Each channel carries
// its error sideways in `carry` and down in the error rows of the context, in units of 1/Unit level. Per
// pixel, every channel's carry is clamped to the target's limit and added to the source value; the target
// chooses an index from the three (or one) values and names the levels it stands for; each channel's error
// is then spread by the kernel, which also advances the noise state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context/context.h"
#include "convert/conversion.h"

namespace gravure {

// Quarters of a level: the error goes to the pixel ahead and to the one below in proportions the noise
// chooses. The noise is a 32-bit Galois shift register with feedback 0x65, stepped once, and a second time
// when the first step shifted out 0: out 1 gives 2:2; 0 then 1 gives ahead 3, below 1; 0 then 0 gives ahead
// 1, below 3. Both steps' outcomes are read off the top two bits at once. `slot` is the pixel's own slot,
// `ahead` the step to the next pixel's.
struct TwoNeighbourKernel {
    static constexpr int32_t UnitShift = 2;
    struct Steps {
        int32_t ahead, below;
        uint32_t shift, feedback;
    };
    static constexpr Steps StepsTable[4] = {
        {1, 3, 2, 0x00},  // 0, 0
        {3, 1, 2, 0x65},  // 0, 1
        {2, 2, 1, 0x65},  // 1
        {2, 2, 1, 0x65},
    };
    using PixelNoise = int32_t;  // each channel steps the register itself, red, green, blue
    static PixelNoise StartPixel(uint32_t&) { return 0; }
    static void Spread(int32_t error, int32_t& carry, int32_t* slot, ptrdiff_t ahead, uint32_t& noise, PixelNoise) {
        const Steps& steps = StepsTable[noise >> 30];
        noise = (noise << steps.shift) ^ steps.feedback;
        slot[0] = steps.below * error;
        carry = steps.ahead * error + slot[ahead];
    }
};

// Sixteenths of a level, over ahead, below-behind, below and below-ahead, chosen by bits 30 and 29 of the
// noise as it stands before the pixel: the choice holds for all of the pixel's channels, and the state moves
// on two bits once per pixel (where the two-neighbour kernel steps it per channel). The below-ahead slot
// still holds what the row before sent the ahead pixel: it joins the carry and the share replaces it.
struct FourNeighbourKernel {
    static constexpr int32_t UnitShift = 4;
    struct Shares {
        int32_t ahead, belowBehind, below, belowAhead;
        uint32_t feedback;
    };
    static constexpr Shares SharesTable[4] = {
        {8, 3, 4, 1, 0x00},
        {8, 2, 4, 2, 0x65},
        {6, 3, 6, 1, 0xca},
        {6, 2, 6, 2, 0xaf},
    };
    using PixelNoise = const Shares*;
    static PixelNoise StartPixel(uint32_t& noise) {
        const Shares* shares = &SharesTable[(noise >> 29) & 3];
        noise = (noise << 2) ^ shares->feedback;
        return shares;
    }
    static void Spread(int32_t error, int32_t& carry, int32_t* slot, ptrdiff_t ahead, uint32_t&, PixelNoise shares) {
        slot[0] += shares->below * error;
        slot[-ahead] += shares->belowBehind * error;
        const int32_t sentDown = slot[ahead];
        slot[ahead] = shares->belowAhead * error;
        carry = shares->ahead * error + sentDown;
    }
};

// How indices go into a destination row: a byte, a nibble (even x high) or a bit (first pixel in bit 7).
// Rows below 8 bits are cleared first, so an odd or short last byte keeps zeros in its unused part.
template <uint32_t BitsPerPixel>
struct IndexWriter {
    static void Clear(uint8_t* row, int32_t width) {
        if constexpr (BitsPerPixel < 8)
            std::memset(row, 0, static_cast<size_t>(GetPaddedRowBytes(width, BitsPerPixel, 1)));
    }
    static void Put(uint8_t* row, int32_t x, uint32_t index) {
        if constexpr (BitsPerPixel == 8) {
            row[x] = static_cast<uint8_t>(index);
        } else if constexpr (BitsPerPixel == 4) {
            row[x >> 1] |= static_cast<uint8_t>(index << ((~x & 1) * 4));
        } else {
            row[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
        }
    }
};

// Writes index(pixel) into every pixel of the destination whose index is not negative; a negative index
// leaves an 8-bit pixel as it was (and a cleared one below 8 bits).
template <uint32_t BitsPerPixel, class Index>
void ConvertEachPixel(const ConversionRequest& request, Index&& index) {
    using Writer = IndexWriter<BitsPerPixel>;
    ForEachRow(request, 32, BitsPerPixel, [&](const uint8_t* source, uint8_t* destination, int32_t) {
        Writer::Clear(destination, request.width);
        for (int32_t x = 0; x < request.width; ++x) {
            const int32_t value = index(source + 4 * static_cast<ptrdiff_t>(x));
            if (value >= 0) Writer::Put(destination, x, static_cast<uint32_t>(value));
        }
    });
}

inline int32_t ClampLevel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Target: Channels (1 or 3), limit (largest carry magnitude, or negative for none), Read(pixel, values) and
// Choose(values, targets) returning the index.
template <class Kernel, uint32_t BitsPerPixel, class Target>
void RunErrorDiffusion(Context& context, const ConversionRequest& request, Target& target) {
    constexpr int32_t Channels = Target::Channels;
    constexpr int32_t Half = 1 << (Kernel::UnitShift - 1);
    using Writer = IndexWriter<BitsPerPixel>;
    int32_t(&rows)[3][ErrorRowSlots] = context.conversionState.conversionErrorRows;
    const int32_t width = request.width;
    if (!KeepsErrorState(request)) {
        for (int32_t channel = 0; channel < Channels; ++channel) {
            std::memset(rows[channel], 0, sizeof(int32_t) * static_cast<size_t>(width + 2));
        }
    }
    const int32_t limit = target.limit;
    int32_t carry[Channels] = {};
    uint32_t noise = context.ditherNoiseState;
    ForEachRow(request, 32, BitsPerPixel, [&](const uint8_t* source, uint8_t* destination, int32_t k) {
        Writer::Clear(destination, width);
        const ptrdiff_t ahead = (k & 1) == 0 ? 1 : -1;
        int32_t x = ahead > 0 ? 0 : width - 1;
        for (int32_t channel = 0; channel < Channels; ++channel) {
            carry[channel] += rows[channel][x + 1];
            rows[channel][x + 1] = 0;
        }
        for (int32_t i = 0; i < width; ++i, x += static_cast<int32_t>(ahead)) {
            int32_t values[Channels];
            target.Read(source + 4 * static_cast<ptrdiff_t>(x), values);
            for (int32_t channel = 0; channel < Channels; ++channel) {
                int32_t carried = carry[channel];
                if (limit >= 0) carried = carried > limit ? limit : carried < -limit ? -limit : carried;
                values[channel] = ClampLevel(values[channel] + ((carried + Half) >> Kernel::UnitShift));
            }
            int32_t targets[Channels];
            Writer::Put(destination, x, target.Choose(values, targets));
            const typename Kernel::PixelNoise pixelNoise = Kernel::StartPixel(noise);
            for (int32_t channel = 0; channel < Channels; ++channel) {
                Kernel::Spread(values[channel] - targets[channel], carry[channel], &rows[channel][x + 1], ahead, noise,
                               pixelNoise);
            }
        }
    });
    context.ditherNoiseState = noise;
}

}  // namespace gravure
