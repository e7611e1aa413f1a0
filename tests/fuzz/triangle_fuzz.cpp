// Triangle batches: openings with any background, mask and pattern, textures of every depth and addressing, adds of
// every kind with hostile vertices, bounds, renders, all in any order and between other requests.
#include <cstring>
#include <limits>
#include <memory>

#include "context/context.h"
#include "fuzz_host.h"

using namespace gravure;

namespace {

// Drives the triangle batch through openings, textures, adds, bounds queries and renders in
// whatever order the input picks, so calls also arrive with no batch open or no texture set.
// Bitmaps, palettes and patterns are built in guarded blocks that Batch keeps until the program
// ends, because later requests may still read them. Begin also leaves its distance in Batch, and
// Add uses it to place vertices at the eye. Sizes go through RowBytes, FitRows and BitmapBytes in
// that order, so a header and its memory agree.
constexpr uint16_t SourceDepths[] = {1, 4, 8, 16, 24, 32};
// Unlike the source bitmaps, textures also come with 2 bits per pixel.
constexpr uint16_t TextureDepths[] = {1, 2, 4, 8, 16, 24, 32};
constexpr uint16_t PalettedDepths[] = {2, 4, 8};
// The opening call receives this pattern without any size, so the block has to be exactly this
// large for an overrun to show.
constexpr size_t ShadePatternBytes = 96 * 96;
// The SSSE3 bit of the processor features (leaf 1, ECX): cleared, the renderer takes its plain span forms.
constexpr uint32_t Ssse3FeatureBit = 1u << 9;

// Everything the batch borrows stays mapped for the whole program.
struct Batch {
    int32_t distance = 1024;  // of the last opening, where "at the eye" lies
    std::vector<std::unique_ptr<fuzz::GuardedArray<uint8_t>>> kept;
    // Blocks are zeroed and never move, and a request for 0 bytes still gives a real pointer at
    // the guard page.
    uint8_t* Keep(size_t bytes) {
        kept.push_back(std::make_unique<fuzz::GuardedArray<uint8_t>>(bytes));
        return kept.back()->data;
    }
};

// A seeded pattern of 61 bytes, repeated.
void FillBytes(fuzz::Host& h, uint8_t* bytes, size_t size) {
    // One word drives the whole pattern: it offsets the index, and its low four bits choose the
    // shift. It is read even when there are no bytes to fill.
    const uint32_t start = h.input.ConsumeIntegral<uint32_t>();
    for (size_t i = 0; i < size && i < 61; ++i)
        bytes[i] = static_cast<uint8_t>((i + start) * 0x9e3779b1u >> (start & 15));
    // Since 61 is odd and bitmap rows are usually multiples of four bytes long, successive rows
    // start at different places in the pattern and a mixed-up row changes the picture.
    fuzz::RepeatPattern(bytes, size, 61);
}

// One time in 32 the extent is an edge value: empty, negative, either side of the 16-bit limit, or
// the most negative integer, whose negation does not fit.
int32_t Extent(fuzz::Host& h, int32_t maximum) {
    if (h.input.ConsumeIntegralInRange<int>(0, 31) == 0) {
        return h.input.PickValueInArray({0, -1, 65535, 65536, std::numeric_limits<int32_t>::min()});
    }
    return h.input.ConsumeIntegralInRange<int32_t>(1, maximum);
}

// 16 MiB, or 16777216 bytes, for any one bitmap.
constexpr int64_t MaxBitmapBytes = int64_t{16} << 20;

// Bytes of a bitmap of `rows` rows `rowBytes` apart, the last one `lastRowBytes` long; none when not positive, nor
// when even one row is larger than any the library takes (a depth of thousands of bits): filling half a gigabyte
// the library never reads made the whole resident peak of a run, and a call that accepted such a bitmap faults
// on the guard page all the same.
size_t BitmapBytes(int64_t rows, int64_t rowBytes, int64_t lastRowBytes) {
    if (rows <= 0 || rowBytes <= 0 || lastRowBytes <= 0) return 0;
    // The last row may be shorter than the spacing, so the block ends with the last pixel byte: 3
    // rows 12 apart with a last row of 10 bytes need 2 * 12 + 10 = 34.
    const int64_t bytes = (rows - 1) * rowBytes + lastRowBytes;
    return bytes > MaxBitmapBytes ? 0 : static_cast<size_t>(bytes);
}

// Rows round up to four bytes: width 5 at 24 bits takes 15, so 16, and width 33 at 1 bit takes 8.
// The 64-bit arithmetic matters because a width of 65536 at an arbitrary depth can pass 32 bits.
// Non-positive widths give no positive length, which BitmapBytes turns into an empty block.
int64_t RowBytes(int32_t width, uint32_t bits) {
    const int64_t w = width;
    return bits == 24 ? (3 * w + 3) & ~int64_t{3} : (w * bits + 31) / 32 * 4;
}

// A bitmap too large to map keeps one row, so every size the library accepts has all its bytes.
void FitRows(int32_t& rows, int64_t rowBytes) {
    // The caller's own height is changed, so this must run before the bytes are counted. For
    // example 65535 rows of 320 bytes are 20971200, over the limit, and become 1 row. Zero and
    // negative heights are left as they are.
    if (rows > 0 && rowBytes > 0 && rows * rowBytes > MaxBitmapBytes) rows = 1;
}

const RGBQUAD* Palette(fuzz::Host& h, Batch& batch, uint32_t bits) {
    // The depth can be any 16-bit value, so depths above 8 must leave here before the shift below.
    if (h.input.ConsumeIntegralInRange<int>(0, 15) == 0 || bits > 8) return nullptr;
    // Four bytes for each of the 2^bits colours: 64 bytes at 4 bits, 1024 at 8. An index beyond
    // the palette therefore reaches the guard page.
    const size_t bytes = sizeof(RGBQUAD) << bits;
    uint8_t* palette = batch.Keep(bytes);
    FillBytes(h, palette, bytes);
    return reinterpret_cast<const RGBQUAD*>(palette);
}

// A header of any size, its depth mostly one of `depths`, and bits for every row it says it has.
template <size_t Count>
const uint8_t* SourceBitmap(fuzz::Host& h, Batch& batch, BITMAPINFOHEADER& header, int32_t maxWidth, int32_t maxHeight,
                            const uint16_t (&depths)[Count]) {
    header.biSize = sizeof(header);
    header.biWidth = Extent(h, maxWidth);
    header.biHeight = Extent(h, maxHeight);
    header.biPlanes = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? 0 : 1;
    // Even an arbitrary depth is used for the sizes below, so the block matches what the header
    // claims unless one row alone is over the limit.
    header.biBitCount = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<uint16_t>()
                                                                        : h.input.PickValueInArray(depths);
    const int64_t rowBytes = RowBytes(header.biWidth, header.biBitCount);
    FitRows(header.biHeight, rowBytes);
    // A zero or negative height gives an empty block, so a library that reads rows for such a
    // header faults at once.
    const size_t bytes = BitmapBytes(header.biHeight, rowBytes, rowBytes);
    uint8_t* bits = batch.Keep(bytes);
    FillBytes(h, bits, bytes);
    return bits;
}

uint32_t Colour(fuzz::Host& h) { return h.input.ConsumeIntegral<uint32_t>(); }

// Background, shade pattern and mask are each chosen independently, and every pointer starts out
// null, so any combination of them can reach the opening call.
void Begin(fuzz::Host& h, Batch& batch) {
    Context* const c = h.context();
    const uint8_t boundsOnly = h.input.ConsumeIntegralInRange<int>(0, 7) == 0;
    const int32_t distance = h.input.ConsumeBool() ? h.input.PickValueInArray({1024, 1, -1, 0, 1 << 30})
                                                   : h.input.ConsumeIntegral<int32_t>();
    const uint32_t backgroundColour = Colour(h);

    BITMAPINFOHEADER background{};
    const BITMAPINFOHEADER* backgroundHeader = nullptr;
    const void* backgroundBits = nullptr;
    const RGBQUAD* backgroundPalette = nullptr;
    int32_t offsetX = 0, offsetY = 0;
    if (h.input.ConsumeIntegralInRange<int>(0, 2) == 0) {
        const uint8_t* bits = SourceBitmap(h, batch, background, 90, 50, SourceDepths);
        backgroundHeader = &background;
        // One time in sixteen a header arrives with no bits behind it.
        backgroundBits = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : bits;
        backgroundPalette = Palette(h, batch, background.biBitCount);
        // Seven times in eight both offsets point inside the background; otherwise they are any
        // 32-bit values.
        const bool inside = h.input.ConsumeIntegralInRange<int>(0, 7) != 0;
        // An empty or negative width falls back to the range 0 to 0, because
        // ConsumeIntegralInRange aborts when its minimum is above its maximum.
        offsetX = inside
                      ? h.input.ConsumeIntegralInRange<int32_t>(0, background.biWidth > 0 ? background.biWidth - 1 : 0)
                      : h.input.ConsumeIntegral<int32_t>();
        offsetY =
            inside ? h.input.ConsumeIntegralInRange<int32_t>(0, background.biHeight > 0 ? background.biHeight - 1 : 0)
                   : h.input.ConsumeIntegral<int32_t>();
    }

    const uint8_t* shadePattern = nullptr;
    if (h.input.ConsumeIntegralInRange<int>(0, 3) == 0) {
        uint8_t* pattern = batch.Keep(ShadePatternBytes);
        const uint32_t codes = h.input.ConsumeIntegralInRange<uint32_t>(1, 256);
        const uint32_t start = h.input.ConsumeIntegral<uint32_t>();
        // Each value is cut to a byte before the modulo, so the codes lie in 0 to codes - 1: a
        // codes of 64 gives 0 to 63, 1 gives all zeros, and 256 leaves the bytes as they are.
        for (size_t i = 0; i < ShadePatternBytes; ++i)
            pattern[i] = static_cast<uint8_t>((i * 2654435761u + start) >> 11) % codes;
        shadePattern = pattern;
    }

    BITMAPINFOHEADER mask{};
    const BITMAPINFOHEADER* maskHeader = nullptr;
    const void* maskBits = nullptr;
    if (h.input.ConsumeIntegralInRange<int>(0, 2) == 0) {
        mask.biSize = sizeof(mask);
        // Mostly the mask is the size of the destination or up to 5 larger each way; otherwise its
        // extents are unrelated and may be too small.
        const bool fits = h.input.ConsumeIntegralInRange<int>(0, 7) != 0;
        mask.biWidth = fits ? h.width() + h.input.ConsumeIntegralInRange<int32_t>(0, 5) : Extent(h, 90);
        mask.biHeight = fits ? h.height() + h.input.ConsumeIntegralInRange<int32_t>(0, 5) : Extent(h, 50);
        mask.biPlanes = 1;
        // The rare 4-bit mask still gets rows of one byte per pixel, which is more than it needs.
        mask.biBitCount = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? 4 : 8;
        const int64_t rowBytes = (int64_t{mask.biWidth} + 3) & ~int64_t{3};
        FitRows(mask.biHeight, rowBytes);
        const size_t bytes = BitmapBytes(mask.biHeight, rowBytes, rowBytes);
        uint8_t* bits = batch.Keep(bytes);
        FillBytes(h, bits, bytes);
        maskHeader = &mask;
        maskBits = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : bits;
    }
    const uint32_t maskColour = Colour(h);
    const int32_t opaqueBackground = h.input.ConsumeBool();
    const int32_t coverageAlpha = h.input.ConsumeBool();
    const uint64_t patternAlpha = h.input.ConsumeBool();
    // Recorded whether or not the opening is accepted, so after a refusal the vertices may sit at
    // a distance the open batch does not use.
    batch.distance = distance;
    // Half the values are the extremes, their neighbours and the middle, where blending shortcuts
    // tend to differ.
    const uint8_t transparency = h.input.ConsumeBool() ? h.input.PickValueInArray<uint8_t>({0, 255, 1, 254, 128})
                                                       : h.input.ConsumeIntegral<uint8_t>();
    h.Request([&] {
        return BeginTriangleBatch(c, boundsOnly, distance, backgroundColour, backgroundHeader, backgroundBits,
                                  backgroundPalette, offsetX, offsetY, shadePattern, maskHeader, maskBits, maskColour,
                                  opaqueBackground, coverageAlpha, patternAlpha, transparency);
    });
}

void Texture(fuzz::Host& h, Batch& batch) {
    Context* const c = h.context();
    if (h.input.ConsumeIntegralInRange<int>(0, 15) == 0) {
        // A null record is a request of its own, made about one time in sixteen.
        h.Request([&] { return SetTriangleTexture(c, nullptr, 0, 0); });
        return;
    }
    // The record itself lives in a kept block, not on the stack, so a context that holds on to its
    // address stays valid.
    TextureRecord* record = reinterpret_cast<TextureRecord*>(batch.Keep(sizeof(TextureRecord)));
    record->type = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? 1 : 0;
    record->width = Extent(h, 40);
    record->height = Extent(h, 40);
    record->planes = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? 0 : 1;
    record->bitsPerPixel = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? h.input.ConsumeIntegral<uint16_t>()
                                                                           : h.input.PickValueInArray(TextureDepths);
    // Up to 9 bytes are added to this length below, so texture rows need not be multiples of four
    // bytes apart.
    const int64_t naturalRow = RowBytes(record->width, record->bitsPerPixel);
    // The row length is the host's: any that holds a row.
    const int64_t rowBytes = naturalRow + h.input.ConsumeIntegralInRange<int64_t>(0, 9);
    record->rowBytes = static_cast<int32_t>(rowBytes);
    FitRows(record->height, rowBytes);
    // The last row is counted without padding: width 5 at 4 bits is 20 bits, so 3 bytes, although
    // the rows are at least 4 apart. Reading the padding after the last row faults.
    const int64_t rowLength = (int64_t{record->width} * record->bitsPerPixel + 7) / 8;
    const size_t bytes = BitmapBytes(record->height, rowBytes, rowLength);
    uint8_t* bits = batch.Keep(bytes);
    FillBytes(h, bits, bytes);
    record->bits = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : bits;
    record->palette = Palette(h, batch, record->bitsPerPixel);
    const uint64_t repeat = h.input.ConsumeBool();
    // Mostly the border setting the depth takes (2 bits only with a border; 1, 16, 24 and 32 bits only without).
    const uint16_t depth = record->bitsPerPixel;
    // One time in eight the setting ignores the depth, so combinations the library does not take
    // are tried too.
    const bool borderless = h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? h.input.ConsumeBool()
                            : depth == 4 || depth == 8                     ? h.input.ConsumeBool()
                                                                           : depth != 2;
    // The flag is a single bit anywhere in the 64-bit argument, so the call is tested on how much
    // of that argument it looks at.
    const uint64_t noBorder = borderless ? uint64_t{1} << h.input.ConsumeIntegralInRange(0, 63) : 0;
    h.Request([&] { return SetTriangleTexture(c, record, repeat, noBorder); });
}

// The texture comes as a bitmap header with separate bits and palette, and SourceBitmap picks from
// the 2, 4 and 8 bit depths most of the time.
void PalettedTexture(fuzz::Host& h, Batch& batch) {
    Context* const c = h.context();
    BITMAPINFOHEADER header{};
    const uint8_t* bits = SourceBitmap(h, batch, header, 40, 40, PalettedDepths);
    const void* bitsArgument = h.input.ConsumeIntegralInRange<int>(0, 31) == 0 ? nullptr : bits;
    const RGBQUAD* palette = Palette(h, batch, header.biBitCount);
    const int32_t tint = h.input.ConsumeBool();
    // Half the time the tint is white, which makes the tint flag meet a colour that may change
    // nothing.
    const uint32_t tintColour = h.input.ConsumeBool() ? 0x00ffffffu : Colour(h);
    h.Request([&] { return SetTrianglePalettedTexture(c, &header, bitsArgument, palette, tint, tintColour); });
}

// Reinterpreting raw bits reaches NaNs, infinities and denormals, which ConsumeFloatingPoint does
// not produce.
double AnyDouble(fuzz::Host& h) {
    const uint64_t bits = h.input.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Besides the special values, 9.3e18 lies just beyond the 64-bit signed range, which ends near
// 9.22e18, and 4.0e9 beyond the 32-bit signed one, so conversions to integers overflow.
double Hostile(fuzz::Host& h) {
    return h.input.PickValueInArray({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0, -0.0,
                                     std::numeric_limits<double>::denorm_min(), 9.3e18, -9.3e18, 4.0e9});
}

// Mostly in pixels (16384 units) over the destination, sometimes anything.
double Coordinate(fuzz::Host& h) {
    switch (h.input.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return Hostile(h);
    case 1: return AnyDouble(h);
    case 2: return h.input.ConsumeIntegralInRange<int32_t>(-(1 << 30), 1 << 30);
    // Thirteen times in sixteen the value lies from 8 pixels before the origin to 90 after it,
    // that is -131072 to 1474560.
    default: return h.input.ConsumeIntegralInRange<int32_t>(-8 * 16384, 90 * 16384);
    }
}

TriangleVertex Vertex(fuzz::Host& h, int32_t distance) {
    // Depth starts at 0 and stays there three times in eight, which keeps many triangles flat.
    TriangleVertex vertex{Coordinate(h), Coordinate(h), 0.0};
    switch (h.input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: vertex.z = distance; break;  // at the eye
    // These values surround 1024, the distance most worth testing closely, and are near the eye
    // only when the batch was opened with it.
    case 1: vertex.z = h.input.PickValueInArray({1023.0, 1024.0, 1025.0, 1023.9999999, -1e6}); break;
    case 2: vertex.z = Hostile(h); break;
    case 3: vertex.z = AnyDouble(h); break;
    // Whole depths that all stay in front of a distance of 1024.
    case 4: vertex.z = h.input.ConsumeIntegralInRange<int32_t>(-2048, 1023); break;
    default: break;
    }
    return vertex;
}

// Seven times in eight a channel lies between 0 and 255 * 65536, otherwise anywhere in 32 bits.
// The fourth member is always arbitrary.
VertexColour VertexColourOf(fuzz::Host& h) {
    const auto channel = [&] {
        return h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? h.input.ConsumeIntegral<int32_t>()
                                                              : h.input.ConsumeIntegralInRange<int32_t>(0, 0x00ff0000);
    };
    return {channel(), channel(), channel(), h.input.ConsumeIntegral<int32_t>()};
}

TexturePoint Point(fuzz::Host& h) {
    // Every branch has to return double, since a lambda with a deduced return type allows only
    // one; hence the casts.
    const auto coordinate = [&] {
        switch (h.input.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return Hostile(h);
        case 1: return AnyDouble(h);
        case 2: return static_cast<double>(h.input.ConsumeIntegral<int32_t>());
        default: return static_cast<double>(h.input.ConsumeIntegralInRange<int32_t>(-4 << 16, 48 << 16));
        }
    };
    return {coordinate(), coordinate()};
}

// All the vertices, colours and texture points are read for every kind of add, and the kind only
// last, so each add uses the input in the same order.
void Add(fuzz::Host& h, const Batch& batch) {
    Context* const c = h.context();
    const int32_t distance = batch.distance;
    TriangleVertex v[3] = {Vertex(h, distance), Vertex(h, distance), Vertex(h, distance)};
    // The third vertex becomes a copy of one of the other two, which leaves a triangle without
    // area.
    if (h.input.ConsumeIntegralInRange<int>(0, 7) == 0) v[2] = v[h.input.ConsumeIntegralInRange(0, 1)];  // degenerate
    VertexColour k[3] = {VertexColourOf(h), VertexColourOf(h), VertexColourOf(h)};
    VertexColour s[3] = {VertexColourOf(h), VertexColourOf(h), VertexColourOf(h)};
    if (h.input.ConsumeBool()) s[0] = s[1] = s[2] = VertexColour{};  // the black added colour
    TexturePoint t[3] = {Point(h), Point(h), Point(h)};
    // A second set of texture points, used only by the two paletted adds.
    TexturePoint p[3] = {Point(h), Point(h), Point(h)};
    const int32_t order =
        h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange(0, 1) : h.input.ConsumeIntegral<int32_t>();
    // Now and then one pointer is null.
    const TriangleVertex* vp[3] = {&v[0], &v[1], &v[2]};
    // Only a vertex pointer can become null; the colour and texture pointers passed below are
    // real.
    if (h.input.ConsumeIntegralInRange<int>(0, 31) == 0) vp[h.input.ConsumeIntegralInRange(0, 2)] = nullptr;
    switch (h.input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: h.Request([&] { return AddShadedTriangle(c, vp[0], vp[1], vp[2], &k[0], &k[1], &k[2], order); }); break;
    // The flat forms take the colours of the first vertex alone.
    case 1: h.Request([&] { return AddFlatTriangle(c, vp[0], vp[1], vp[2], &k[0], order); }); break;
    case 2:
        h.Request([&] {
            return AddShadedTexturedTriangle(c, vp[0], vp[1], vp[2], &k[0], &k[1], &k[2], &s[0], &s[1], &s[2], &t[0],
                                             &t[1], &t[2], order);
        });
        break;
    case 3:
        h.Request(
            [&] { return AddFlatTexturedTriangle(c, vp[0], vp[1], vp[2], &k[0], &s[0], &t[0], &t[1], &t[2], order); });
        break;
    case 4:
        h.Request([&] {
            return AddShadedPalettedTexturedTriangle(c, vp[0], vp[1], vp[2], &k[0], &k[1], &k[2], &s[0], &s[1], &s[2],
                                                     &t[0], &t[1], &t[2], &p[0], &p[1], &p[2], order);
        });
        break;
    default:
        h.Request([&] {
            return AddFlatPalettedTexturedTriangle(c, vp[0], vp[1], vp[2], &k[0], &s[0], &t[0], &t[1], &t[2], &p[0],
                                                   &p[1], &p[2], order);
        });
        break;
    }
}

void Bounds(fuzz::Host& h) {
    Context* const c = h.context();
    // One time in sixteen the result pointer is null, for the integer form and the exact form
    // alike.
    const bool null = h.input.ConsumeIntegralInRange<int>(0, 15) == 0;
    if (h.input.ConsumeBool()) {
        IntRect bounds{};
        h.Request([&] { return GetTriangleBatchBounds(c, null ? nullptr : &bounds); });
    } else {
        double bounds[4] = {};
        h.Request([&] { return GetTriangleBatchBoundsExact(c, null ? nullptr : bounds); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    // Done before the first request, so one program keeps to one span form. The bit is only ever
    // cleared, never set, so no instruction is used that the processor lacks.
    if (host.input.ConsumeBool()) host.context()->cpuFeaturesEcx &= ~Ssse3FeatureBit;
    Batch batch;
    host.Run([&batch](fuzz::Host& h) {
        Context* const c = h.context();
        // Nine of the 22 values, 11 to 19, add a triangle, so batches usually collect several
        // before one of the two render values comes up.
        switch (h.input.ConsumeIntegralInRange<int>(0, 21)) {
        case 0:
        case 1: Begin(h, batch); break;
        case 2:
        case 20: Texture(h, batch); break;
        case 3:
        case 21: PalettedTexture(h, batch); break;
        case 4: {
            // Slot 0 half the time, otherwise any 32-bit number, negative ones included.
            const int32_t slot = h.input.ConsumeBool() ? h.input.ConsumeIntegral<int32_t>() : 0;
            h.Request([&] { return SelectPalettedTextureSlot(c, slot); });
            break;
        }
        case 5: {
            const int32_t flag = h.input.ConsumeBool();
            h.Request([&] { return SetTrianglePerspectiveCorrection(c, flag); });
            break;
        }
        case 6: Bounds(h); break;
        case 7:
        // Rendering is not tied to an opening, so it can also come first or twice in a row.
        case 8: h.Request([&] { return RenderTriangleBatch(c); }); break;
        case 9: {
            float channels[3];
            for (float& channel : channels) {
                const uint32_t bits = h.input.ConsumeIntegral<uint32_t>();
                // Copying the bits gives NaNs and infinities as well, and does so without a float
                // conversion that could alter them.
                std::memcpy(&channel, &bits, sizeof(channel));
            }
            VertexColour colour{};
            h.Request([&] { return ConvertVertexColour(channels, &colour); });
            break;
        }
        case 10: {
            // Another request between the adds: it takes the edge store the batch lives in.
            const PathPoint corners[2] = {h.Point(), h.Point()};
            h.Request([&] { return FillRectangle(c, corners); });
            break;
        }
        default: Add(h, batch); break;
        }
    });
    return 0;
}
