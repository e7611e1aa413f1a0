// Bitmap conversion: any pair of headers, bits sized exactly as the headers say, every method byte with and without
// continuation, conversion palettes of any count, and the settings conversion reads, in any order.
#include <cstring>
#include <limits>
#include <memory>

#include "fuzz_host.h"

using namespace gravure;

namespace {

constexpr uint16_t Depths[] = {32, 24, 16, 8, 4, 1};
// The methods from 32 to 24 bits whose destination rows are padded to 2 bytes.
constexpr uint32_t CopyWordRows = 9;
constexpr uint32_t SwapRedBlueWordRows = 11;
// Larger bitmaps than the sizes below make at 32 bits (1.3 MB: 5 wide, 65541 high) get no bits at all: only a depth
// beyond 32 bits reaches them, and a conversion that accepted one would fault. Filling and copying such bitmaps
// (up to 64 MB, when the bound was that) took most of the target's time.
constexpr uint64_t MaxBitmapBytes = uint64_t{2} << 20;

struct Conversions {
    // The context keeps the conversion palette and the current palette by pointer: both stay mapped.
    std::vector<std::unique_ptr<fuzz::GuardedArray<uint8_t>>> palettes;
    bool paletteSet = false;
};

uint16_t Depth(fuzz::Host& h) {
    if (h.input.ConsumeIntegralInRange<int>(0, 15) == 0) return h.input.ConsumeIntegral<uint16_t>();
    return h.input.PickValueInArray(Depths);
}

// Mostly small; now and then at the width and height limits (with the other side small), or not positive.
void Size(fuzz::Host& h, int32_t& width, int32_t& height) {
    switch (h.input.ConsumeIntegralInRange<int>(0, 127)) {
    case 0:
        width = h.input.ConsumeIntegralInRange<int32_t>(16380, 16388);
        height = h.input.ConsumeIntegralInRange<int32_t>(1, 2);
        break;
    case 1:
        width = 1;
        height = h.input.ConsumeIntegralInRange<int32_t>(65535, 65537);
        break;
    case 2:
        width = h.input.PickValueInArray({0, -1, 1, std::numeric_limits<int32_t>::min()});
        height = h.input.PickValueInArray({0, -1, 1, std::numeric_limits<int32_t>::max()});
        break;
    default:
        width = h.input.ConsumeIntegralInRange<int32_t>(1, 40);
        height = h.input.ConsumeIntegralInRange<int32_t>(1, 12);
        break;
    }
}

// The bytes a conversion may touch: rows padded to 4 bytes, or to 2 for the 24-bit word-row methods; none for a size
// that is not positive or too large.
size_t BitmapBytes(int32_t width, int32_t height, uint32_t depth, uint32_t alignment) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t unit = uint64_t{alignment} * 8;
    const uint64_t rowBytes = (uint64_t(width) * depth + unit - 1) / unit * alignment;
    const uint64_t bytes = rowBytes * uint64_t(height);
    return bytes > MaxBitmapBytes ? 0 : static_cast<size_t>(bytes);
}

void FillBits(fuzz::Host& h, uint8_t* bits, size_t size) {
    if (size == 0) return;
    switch (h.input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: std::memset(bits, h.input.ConsumeIntegral<uint8_t>(), size); break;
    case 1: {
        const std::vector<uint8_t> pattern = h.input.ConsumeBytes<uint8_t>(h.input.ConsumeIntegralInRange(1, 64));
        const size_t period = pattern.size() < size ? pattern.size() : size;
        if (period != 0) std::memcpy(bits, pattern.data(), period);
        fuzz::RepeatPattern(bits, size, period);
        break;
    }
    default:
        for (size_t i = 0; i < size && i < 61; ++i) bits[i] = static_cast<uint8_t>(i * 0x9e3779b1u >> 13);
        fuzz::RepeatPattern(bits, size, 61);
        break;
    }
}

uint32_t Method(fuzz::Host& h) {
    if (h.input.ConsumeIntegralInRange<int>(0, 15) == 0) return h.input.ConsumeIntegral<uint32_t>();
    const uint32_t method = h.input.ConsumeIntegralInRange<uint32_t>(0, 13);
    return h.input.ConsumeBool() ? method : method | uint32_t{h.input.ConsumeIntegralInRange<uint8_t>(1, 255)} << 8;
}

// A LOGPALETTE of the count it says, ending at an inaccessible page.
const LOGPALETTE* Palette(fuzz::Host& h, Conversions& conversions, uint16_t usualMaximum = 300) {
    if (h.input.ConsumeIntegralInRange<int>(0, 7) == 0) return nullptr;
    const uint16_t count =
        h.input.ConsumeIntegralInRange<int>(0, 7) == 0
            ? h.input.ConsumeIntegral<uint16_t>()
            : h.input.PickValueInArray<uint16_t>(
                  {0, 1, 2, 3, 15, 16, 17, 255, 256, 257, h.input.ConsumeIntegralInRange<uint16_t>(0, usualMaximum)});
    const size_t bytes = offsetof(LOGPALETTE, palPalEntry) + sizeof(PALETTEENTRY) * size_t{count};
    auto block = std::make_unique<fuzz::GuardedArray<uint8_t>>(bytes);
    LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(block->data);
    palette->palVersion = 0x300;
    palette->palNumEntries = count;
    uint8_t* entries = block->data + offsetof(LOGPALETTE, palPalEntry);
    // Any entries, a grey ramp, or pure colours (each channel 0 or 255), as the two-colour forms want.
    const int kind = h.input.ConsumeIntegralInRange<int>(0, 2);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = entries + 4 * size_t{i};
        const uint32_t value = h.input.remaining_bytes() >= 4 ? h.input.ConsumeIntegral<uint32_t>() : i * 0x10307u;
        if (kind == 0) {
            std::memcpy(entry, &value, 4);
        } else if (kind == 1) {
            entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
            entry[3] = 0;
        } else {
            for (int channel = 0; channel < 3; ++channel) entry[channel] = (value >> channel) & 1 ? 255 : 0;
            entry[3] = static_cast<uint8_t>(value >> 24) & 0x80;
        }
    }
    conversions.palettes.push_back(std::move(block));
    return palette;
}

void Convert(fuzz::Host& h) {
    Context* const c = h.context();
    BITMAPINFOHEADER headers[2]{};
    for (BITMAPINFOHEADER& header : headers) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biPlanes = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<uint16_t>() : 1;
        header.biBitCount = Depth(h);
        header.biCompression = h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? h.input.ConsumeIntegral<uint32_t>() : 0;
    }
    BITMAPINFOHEADER& source = headers[0];
    BITMAPINFOHEADER& destination = headers[1];
    Size(h, source.biWidth, source.biHeight);
    destination.biWidth = source.biWidth;
    destination.biHeight = source.biHeight;
    // Now and then sizes that differ, wrapping as the host's arithmetic would.
    const auto nudge = [&](int32_t& extent) {
        if (h.input.ConsumeIntegralInRange<int>(0, 15) != 0) return;
        extent = static_cast<int32_t>(static_cast<uint32_t>(extent) + h.input.ConsumeIntegralInRange<uint32_t>(1, 4));
    };
    nudge(destination.biWidth);
    nudge(destination.biHeight);
    const uint32_t method = Method(h);
    const bool composite = source.biBitCount == 32 && destination.biBitCount == 32 && (method & 0xff) == 1;

    // Banded: the rows in bands, each band a bitmap of its own, the later ones continuing the diffusion.
    const int32_t bands = source.biHeight > 1 && source.biHeight <= 12 && h.input.ConsumeIntegralInRange(0, 3) == 0
                              ? h.input.ConsumeIntegralInRange<int32_t>(2, source.biHeight)
                              : 1;
    int32_t rowsLeft = source.biHeight;
    for (int32_t band = 0; band < bands; ++band) {
        BITMAPINFOHEADER bandHeaders[2] = {source, destination};
        if (bands > 1) {
            const int32_t rows = band + 1 == bands ? rowsLeft : rowsLeft / (bands - band);
            bandHeaders[0].biHeight = bandHeaders[1].biHeight = rows;
            rowsLeft -= rows;
        }
        const BITMAPINFOHEADER& s = bandHeaders[0];
        const BITMAPINFOHEADER& d = bandHeaders[1];
        const uint32_t bandMethod = band > 0 ? method | 0x100 : method;
        const bool wordRows = s.biBitCount == 32 && d.biBitCount == 24 &&
                              (bandMethod == CopyWordRows || bandMethod == SwapRedBlueWordRows);
        fuzz::GuardedArray<uint8_t> sourceBits(BitmapBytes(s.biWidth, s.biHeight, s.biBitCount, 4));
        fuzz::GuardedArray<uint8_t> destinationBits(BitmapBytes(d.biWidth, d.biHeight, d.biBitCount, wordRows ? 2 : 4));
        FillBits(h, sourceBits.data, sourceBits.count);
        FillBits(h, destinationBits.data, destinationBits.count);
        void* sourceArgument = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : sourceBits.data;
        void* destinationArgument = destinationBits.data;
        if (composite) {
            destinationArgument = reinterpret_cast<void*>(static_cast<uintptr_t>(h.input.ConsumeIntegral<uint32_t>()));
        } else if (h.input.ConsumeIntegralInRange<int>(0, 15) == 0) {
            destinationArgument = nullptr;
        } else if (s.biBitCount == 32 && d.biBitCount == 32 && h.input.ConsumeBool()) {
            destinationArgument = sourceArgument;  // un-premultiplied in place
        }
        const std::vector<uint8_t> destinationBefore(destinationBits.data,
                                                     destinationBits.data + destinationBits.count);
        const std::vector<uint8_t> sourceBefore(sourceBits.data, sourceBits.data + sourceBits.count);
        const int32_t result =
            h.Request([&] { return ConvertBitmap(c, &s, sourceArgument, &d, destinationArgument, bandMethod); });
        // Every check comes before the first pixel is written, and only the composite writes its source.
        if (result != 0 && !destinationBefore.empty() &&
            std::memcmp(destinationBefore.data(), destinationBits.data, destinationBefore.size()) != 0) {
            std::abort();
        }
        const bool writesSource = composite || destinationArgument == sourceArgument;
        if (!writesSource && !sourceBefore.empty() &&
            std::memcmp(sourceBefore.data(), sourceBits.data, sourceBefore.size()) != 0) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    Conversions conversions;
    host.Run([&conversions](fuzz::Host& h) {
        Context* const c = h.context();
        switch (h.input.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: {
            const LOGPALETTE* palette = Palette(h, conversions);
            h.Request([&] { return SetConversionPalette(c, palette); });
            break;
        }
        case 1: {
            const uint32_t limit = h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange<uint32_t>(0, 300)
                                                         : h.input.ConsumeIntegral<uint32_t>();
            h.Request([&] { return SetErrorDiffusionLimit(c, limit); });
            break;
        }
        case 2: {
            const int32_t x =
                h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange(-8, 8) : h.input.ConsumeIntegral<int32_t>();
            const int32_t y =
                h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange(-8, 8) : h.input.ConsumeIntegral<int32_t>();
            h.Request([&] { return SetDitherOrigin(c, x, y); });
            break;
        }
        case 3: {
            const auto weight = [&] {
                return h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange<uint32_t>(0, 300)
                                             : h.input.ConsumeIntegral<uint32_t>();
            };
            const uint32_t red = weight(), green = weight(), blue = weight();
            h.Request([&] { return SetGreyWeights(c, red, green, blue); });
            break;
        }
        case 4: {
            // A palette's colour maps take a search per 5-5-5 colour, the time of a hundred conversions: seldom,
            // once a program at most, over a few of the host's entries (palette mode 1, searched directly). One in
            // eight of these requests still gave the map a third of the target's time.
            if (conversions.paletteSet || h.input.ConsumeIntegralInRange<int>(0, 31) != 0) break;
            h.Request([&] { return GetDefaultPalette(c, 1); });
            const LOGPALETTE* palette = Palette(h, conversions, 16);
            if (palette != nullptr && palette->palNumEntries <= 16) {
                conversions.paletteSet = true;
                h.Request([&] { return SetPalette(c, palette); });
            }
            break;
        }
        case 5: {
            const uint8_t type = h.input.ConsumeIntegral<uint8_t>();
            h.Request([&] { return SetDitherType(c, type); });
            break;
        }
        default: Convert(h); break;
        }
    });
    return 0;
}
