// Bitmap fills: small sources of every format and header the host might hand over, every tile style, with
// smoothing and filtering on or off, on random frames (three points, four corners), as the colour fill, the
// transparency fill and the masks, then painted.
#include <cstring>
#include <memory>

#include "fuzz_host.h"

using namespace gravure;

namespace {

// Drives the bitmap fill calls with headers, pixels, points and styles drawn from the fuzzer's
// input. The entry point fills the lookup tables, then hands the host a step that changes a
// resampling setting, sets up a new fill or mask, or paints with whatever fill is current. All
// steps share one context and one Sources, which keeps each source alive because a fill goes on
// borrowing it after the call. Values are read from the input in sequence, so adding or moving a
// draw changes what an existing input means.
constexpr uint16_t SourceBitCounts[] = {1, 2, 4, 8, 16, 24, 32, 32, 32, 0, 3, 64};

// A source the fills borrow: it lives until the program ends, its bits between guard pages, as many as a
// 32-bit source of its size needs (so a wrong depth class never reads past what the header promised).
struct Source {
    BITMAPINFOHEADER header{};
    // Stays null when the header is too large to back or, on a coin toss, when it has no pixels.
    std::unique_ptr<fuzz::GuardedArray<uint8_t>> bits;
    RGBQUAD palette[256] = {};
};

// Each Source is allocated on its own, so growing the vector does not move the header and palette
// that fills already point to.
struct Sources {
    std::vector<std::unique_ptr<Source>> all;
    std::unique_ptr<fuzz::GuardedArray<uint8_t>> tables;  // four 256-byte tables
};

Source& MakeSource(fuzz::Host& h, Sources& sources) {
    auto source = std::make_unique<Source>();
    BITMAPINFOHEADER& header = source->header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<int32_t>()
                                                                      : h.input.ConsumeIntegralInRange<int32_t>(1, 12);
    header.biHeight = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<int32_t>()
                                                                       : h.input.ConsumeIntegralInRange<int32_t>(1, 12);
    header.biPlanes = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<uint16_t>() : 1;
    const size_t format = h.input.ConsumeIntegralInRange<size_t>(0, std::size(SourceBitCounts) - 1);
    header.biBitCount = SourceBitCounts[format];
    // The three 32-bit entries of SourceBitCounts differ only here: index 6 stays at 0, index 7 is
    // the transparency form and index 8 is CMYK.
    header.biCompression = format == 7 ? CompressionTransparency : format == 8 ? CompressionCmyk : 0;
    if (h.input.ConsumeIntegralInRange<int>(0, 31) == 0) header.biCompression = h.input.ConsumeIntegral<uint32_t>();
    header.biClrUsed = h.input.ConsumeIntegralInRange<uint32_t>(0, 256);
    // Bits only for a header a host could honestly back, since the library takes the size from the header; an
    // empty block for a header with no pixels at all, and none for a large one.
    const bool sized = header.biWidth >= 1 && header.biWidth <= 64 && header.biHeight >= 1 && header.biHeight <= 64;
    const bool empty = header.biWidth < 1 || header.biHeight == 0;
    // Sized at 32 bits per pixel whatever biBitCount says: 3 by 2 pixels need (96 + 31) / 32 * 4 *
    // 2 = 24 bytes. At most 64 by 64 pass, so the block never exceeds 16384 bytes.
    const size_t bytes = sized ? (static_cast<size_t>(header.biWidth) * 32 + 31) / 32 * 4 * header.biHeight : 0;
    if (sized || (empty && h.input.ConsumeBool())) {
        source->bits = std::make_unique<fuzz::GuardedArray<uint8_t>>(bytes);
        const std::vector<uint8_t> pattern = h.input.ConsumeBytes<uint8_t>(24);
        if (!pattern.empty() && bytes > 0) {
            std::memcpy(source->bits->data, pattern.data(), std::min(pattern.size(), bytes));
            fuzz::RepeatPattern(source->bits->data, bytes, std::min(pattern.size(), bytes));
        }
    }
    const std::vector<uint8_t> colours = h.input.ConsumeBytes<uint8_t>(16);
    if (!colours.empty()) {
        // Sixteen bytes make four colours, repeated over all 256 entries. If the input has run
        // out, the palette stays zero.
        std::memcpy(source->palette, colours.data(), colours.size());
        fuzz::RepeatPattern(reinterpret_cast<uint8_t*>(source->palette), sizeof(source->palette), colours.size());
    }
    sources.all.push_back(std::move(source));
    return *sources.all.back();
}

// Style: the tile style (sometimes out of range), the transparency type with the combine and mask bits, its
// value and the output options.
uint32_t FillStyle(fuzz::Host& h) {
    const uint32_t tile = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? h.input.ConsumeIntegral<uint8_t>()
                                                                          : h.input.ConsumeIntegralInRange<uint32_t>(0, 4);
    const uint32_t type = h.input.ConsumeBool() ? 0 : h.input.ConsumeIntegral<uint8_t>();
    // Widening to 32 bits before the shift matters for the top byte, which as a plain int would be
    // shifted into the sign bit.
    return tile | type << 8 | uint32_t{h.input.ConsumeIntegral<uint8_t>()} << 16 |
           uint32_t{h.input.ConsumeIntegral<uint8_t>()} << 24;
}

void SetUp(fuzz::Host& h, Sources& sources) {
    Context* const c = h.context();
    Source& s = MakeSource(h, sources);
    const BITMAPINFOHEADER* const header = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : &s.header;
    const void* const bits = s.bits ? s.bits->data : nullptr;
    PathPoint p[4];
    // After the first, about one point in eight repeats the one before it, which gives frames with
    // edges of no length.
    for (int i = 0; i < 4; ++i) p[i] = i > 0 && h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? p[i - 1] : h.Point();
    const RGBQUAD* const palette = h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : s.palette;
    const uint8_t* tables[4];
    // Each table is either absent or its own 256-byte slice of the shared block.
    for (int i = 0; i < 4; ++i) tables[i] = h.input.ConsumeBool() ? nullptr : sources.tables->data + 256 * i;
    const uint32_t outside = h.input.ConsumeIntegral<uint32_t>();
    // SetBitmapFill has two of the nine values and so comes up twice as often as the others. The
    // source, points and tables above are drawn whichever case is taken.
    switch (h.input.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
    case 1:
        h.Request([&] {
            return SetBitmapFill(c, header, bits, FillStyle(h), &p[0], &p[1], &p[2], outside, palette, tables[0],
                                 tables[1], tables[2], tables[3]);
        });
        break;
    case 2:
        h.Request([&] {
            return SetPerspectiveBitmapFill(c, header, bits, FillStyle(h), &p[0], &p[1], &p[2], &p[3], outside, palette,
                                            tables[0], tables[1], tables[2], tables[3]);
        });
        break;
    case 3:
        h.Request([&] {
            return PlotBitmap(c, header, bits, FillStyle(h) & 0xffffff, &p[0], &p[1], &p[2], palette, tables[0],
                              tables[1], tables[2], tables[3]);
        });
        break;
    case 4:
        h.Request([&] {
            return PlotPerspectiveBitmap(c, header, bits, FillStyle(h) & 0xffffff, &p[0], &p[1], &p[2], &p[3], palette,
                                         tables[0], tables[1], tables[2], tables[3]);
        });
        break;
    case 5: {
        // Keeps the tile style byte and bit 15, the top bit of the type byte; the other type bits
        // and the upper two bytes are dropped.
        const uint32_t style = FillStyle(h) & 0x80ff;
        h.Request([&] {
            return SetBitmapTransparency(c, header, bits, style, &p[0], &p[1], &p[2], static_cast<uint8_t>(outside),
                                         tables[0]);
        });
        break;
    }
    case 6: {
        const uint32_t style = FillStyle(h) & 0x80ff;
        h.Request([&] {
            return SetPerspectiveBitmapTransparency(c, header, bits, style, &p[0], &p[1], &p[2], &p[3],
                                                    static_cast<uint8_t>(outside), tables[0]);
        });
        break;
    }
    case 7: {
        const uint32_t style = FillStyle(h) & 0x80ff;
        const bool lighten = h.input.ConsumeBool();
        h.Request([&] {
            return lighten ? SetLightenMaskBitmap(c, header, bits, style, &p[0], &p[1], &p[2], palette)
                           : SetDarkenMaskBitmap(c, header, bits, style, &p[0], &p[1], &p[2], palette);
        });
        break;
    }
    default: {
        int32_t amount = 0;
        const uint32_t width = h.input.ConsumeIntegral<uint32_t>(), height = h.input.ConsumeIntegral<uint32_t>();
        // Takes only sizes and three points, so the source made above goes unused in this case.
        h.Request([&] { return GetBitmapFilterPasses(c, width, height, &p[0], &p[1], &p[2], &amount); });
        break;
    }
    }
}

void ChangeResampling(fuzz::Host& h) {
    Context* const c = h.context();
    switch (h.input.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: h.Request([&] { return SetBitmapSmoothing(c, h.input.ConsumeBool()); }); break;
    case 1: h.Request([&] { return SetBitmapFiltering(c, h.input.ConsumeIntegralInRange<int>(0, 7) == 0); }); break;
    // The range takes in zero and negative counts as well as ordinary ones.
    case 2: h.Request([&] { return SetMaxFilterTaps(c, h.input.ConsumeIntegralInRange<int32_t>(-4, 80)); }); break;
    case 3: h.Request([&] { return SetBitmapSharpness(c, h.input.ConsumeIntegral<int32_t>()); }); break;
    default: h.Request([&] { return SetBitmapBlur(c, h.input.ConsumeIntegralInRange<int32_t>(-200, 200)); }); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared before the host so that it is destroyed after it: the host's context may still
    // point to these bitmaps and tables.
    Sources sources;
    fuzz::Host host(data, size);
    sources.tables = std::make_unique<fuzz::GuardedArray<uint8_t>>(4 * 256);
    const std::vector<uint8_t> pattern = host.input.ConsumeBytes<uint8_t>(8);
    if (!pattern.empty()) {
        std::memcpy(sources.tables->data, pattern.data(), pattern.size());
        // The pattern repeats across all four tables as one block. A full 8 bytes divides 256
        // evenly, so the tables then hold the same values; a shorter pattern can start each one at
        // a different place.
        fuzz::RepeatPattern(sources.tables->data, 4 * 256, pattern.size());
    }
    host.Run([&sources](fuzz::Host& h) {
        // Of six values, one changes resampling, two set up a fill and three paint. A paint can
        // come before the first set-up and then uses the fill the context started with.
        switch (h.input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: ChangeResampling(h); break;
        case 1:
        case 2: SetUp(h, sources); break;
        default: h.PaintWithCurrentFill(12); break;
        }
    });
    return 0;
}
