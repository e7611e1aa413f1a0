/*
 * Checks how a destination bitmap is described to a context and what follows from it: pixel
 * format, row length and order, default matrix, clip rectangle and region, changed box,
 * antialiasing switches and line interval. Attaching a bitmap resets the state that depends on it,
 * so the tests attach first and set clips or boxes afterwards. Clip rectangles are held twice, in
 * whole pixels and multiplied by 16384, and both forms are compared. Refused calls return -1 and
 * leave an error code in the context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "context/destination.h"
#include "support/test_support.h"

// IntRect is a global type, so this operator and PrintTo must also be in the global namespace. The
// test library finds them through argument-dependent lookup, which would not search gravure for
// them.
static bool operator==(const IntRect& a, const IntRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

static void PrintTo(const IntRect& r, std::ostream* out) {
    *out << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}

namespace gravure {
namespace {

using test::Pixels;
using test::TestBitmap;
using test::TestContext;

// The low edges hold the largest int and the high edges the smallest, so taking the minimum and
// maximum with a first point gives exactly that point. The smallest int is written as a
// subtraction because 2147483648 is not an int literal.
constexpr IntRect EmptyBox{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

// This is a plain int multiplication, so it holds only for coordinates from -131072 to 131071.
// Tests with coordinates further out spell out the expected limits instead.
IntRect Times16384(const IntRect& r) { return {r.x0 * 16384, r.y0 * 16384, r.x1 * 16384, r.y1 * 16384}; }

IntRect ClipOf(Context* context) {
    IntRect rect{};
    EXPECT_EQ(GetClipRectangle(context, &rect), 0);
    return rect;
}

IntRect ChangedBoxOf(Context* context) {
    IntRect box{};
    EXPECT_EQ(GetChangedBox(context, &box), 0);
    return box;
}

// The record without the per-call frame fields and the error code, for "nothing else changed" checks.
std::vector<uint8_t> Snapshot(const Context& context) {
    Context copy;
    // Copying raw bytes takes the padding along, which a memberwise copy need not do. Two
    // snapshots of an untouched record therefore match byte for byte.
    std::memcpy(static_cast<void*>(&copy), &context, sizeof(Context));
    copy.savedStack = 0;
    copy.savedFloatControl = 0;
    copy.errorCode = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&copy);
    return std::vector<uint8_t>(bytes, bytes + sizeof(Context));
}

// An address that is never dereferenced: large bitmaps are described without their memory.
uint8_t* const FarBits = reinterpret_cast<uint8_t*>(uintptr_t{0x100000000000});

// One plane is filled in because 0 and 2 planes are refused. The size, resolution and colour count
// fields stay zero.
BITMAPINFOHEADER Header(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0) {
    return BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, bitCount, compression, 0, 0, 0, 0, 0};
}

TEST(Destination, RefusedHeadersChangeNothing) {
    struct Case {
        const char* what;
        BITMAPINFOHEADER header;
        bool nullHeader;
        int32_t error;
    };
    // Negative heights are refused here and do not select top-down rows; the row order comes from
    // the function called. The case with an acceptable width of 50 and a refused bit count would
    // reveal a width stored before the remaining checks had passed.
    const Case cases[] = {
        {"24 bits", Header(8, 8, 24), false, ErrorBadBitmap},
        {"0 bits", Header(8, 8, 0), false, ErrorBadBitmap},
        {"3 bits", Header(8, 8, 3), false, ErrorBadBitmap},
        {"64 bits", Header(8, 8, 64), false, ErrorBadBitmap},
        {"two planes", [] { auto h = Header(8, 8, 32); h.biPlanes = 2; return h; }(), false, ErrorBadBitmap},
        {"no planes", [] { auto h = Header(8, 8, 32); h.biPlanes = 0; return h; }(), false, ErrorBadBitmap},
        {"width 16385", Header(16385, 8, 32), false, ErrorBadBitmap},
        {"height 65537", Header(8, 65537, 32), false, ErrorBadBitmap},
        {"height -1", Header(8, -1, 32), false, ErrorBadBitmap},
        {"width -1", Header(-1, 8, 8), false, ErrorBadBitmap},
        {"width ok, bit count refused", Header(50, 8, 24), false, ErrorBadBitmap},
        {"null header", Header(8, 8, 32), true, ErrorBadParameters},
    };
    for (const bool topDown : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (topDown ? ", top-down" : ""));
            TestContext context;
            TestBitmap bitmap(10, 20, 16);
            // The context first gets a bitmap, a clip, a changed box, a fill style and a colour
            // that differ from the defaults. A refused call that had already begun its reset would
            // then alter the snapshot.
            ASSERT_EQ(bitmap.attach(context, 1), 0);
            const IntRect clip{1, 2, 3, 4};
            ASSERT_EQ(SetClipRectangle(context, &clip), 0);
            const IntRect box{5, 6, 7, 8};
            ASSERT_EQ(SetChangedBox(context, &box), 0);
            context.get()->fillStyle = 3;
            context.get()->colour = 0x123456;
            const std::vector<uint8_t> before = Snapshot(*context.get());

            uint32_t bits[64] = {};
            const BITMAPINFOHEADER* header = k.nullHeader ? nullptr : &k.header;
            const int32_t result = topDown ? SetDestinationBitmapTopDown(context, header, bits, 0)
                                           : SetDestinationBitmap(context, header, bits, 0);
            EXPECT_EQ(result, -1);
            EXPECT_EQ(context.error(), k.error);
            EXPECT_TRUE(Snapshot(*context.get()) == before);
        }
    }
}

TEST(Destination, SizeLimitsAreInclusive) {
    // Both maximum dimensions together, an empty bitmap and the widest one-bit row are accepted.
    // Far fewer pixels could really be allocated, so only the description is checked.
    for (const BITMAPINFOHEADER& header : {Header(16384, 65536, 32), Header(0, 0, 8), Header(16384, 1, 1)}) {
        TestContext context;
        EXPECT_EQ(SetDestinationBitmap(context, &header, FarBits, 0), 0);
        EXPECT_EQ(context.get()->bitmapSize[0], header.biWidth);
        EXPECT_EQ(context.get()->bitmapSize[1], header.biWidth * 16384);
        EXPECT_EQ(context.get()->bitmapSize[2], header.biHeight);
        // At the limit this is 65536 * 16384 = 2^30, which still fits a signed 32-bit value.
        EXPECT_EQ(context.get()->bitmapSize[3], header.biHeight * 16384);
    }
}

// The row lengths as the library documents them, one formula per bit count.
uint32_t DocumentedRowBytes(uint16_t bitCount, uint32_t w) {
    // Each case rounds the width up to the pixels that fill whole 4-byte units and then converts
    // to bytes. At 1 bit, width 33 becomes 64 pixels or 8 bytes; at 4 bits it becomes 40 pixels or
    // 20 bytes. A 32-bit pixel fills a unit by itself and needs no rounding.
    switch (bitCount) {
    case 1: return ((w + 31) & ~31u) / 8;
    case 2: return ((w + 15) & ~15u) / 4;
    case 4: return ((w + 7) & ~7u) / 2;
    case 8: return (w + 3) & ~3u;
    case 16: return ((w + 1) & ~1u) * 2;
    default: return 4 * w;
    }
}

TEST(Destination, FormatsAndRowBytes) {
    struct Case {
        uint16_t bitCount;
        uint32_t compression;
        uint32_t mode;
        uint32_t format;
        uint32_t layout;
    };
    // At 16 bits the modes 0, 1 and 3 are stored as they are, while the larger ones tried, 4, 7
    // and 0xffffffff, become layout 2. At 8 bits mode 0 means paletted and the nonzero modes tried
    // mean grey. The transparency compression changes the format at 32 bits but not at 8.
    const Case cases[] = {
        {32, 0, 0, PixelFormat32Bit, 0},
        {32, CompressionTransparency, 0, PixelFormat32BitTransparency, 0},
        {32, CompressionCmyk, 0, PixelFormat32Bit, 0},
        {16, 0, 0, PixelFormat16Bit, 0},
        {16, 0, 1, PixelFormat16Bit, 1},
        {16, 0, 3, PixelFormat16Bit, 3},
        {16, 0, 4, PixelFormat16Bit, 2},
        {16, 0, 7, PixelFormat16Bit, 2},
        {16, 0, 0xffffffff, PixelFormat16Bit, 2},
        {8, 0, 0, PixelFormat8BitPaletted, 0},
        {8, 0, 1, PixelFormat8BitGrey, 1},
        {8, 0, 7, PixelFormat8BitGrey, 2},
        {8, CompressionTransparency, 0, PixelFormat8BitPaletted, 0},
        {4, 0, 0, PixelFormat4Bit, 0},
        {2, 0, 0, PixelFormat2Bit, 0},
        {1, 0, 0, PixelFormat1Bit, 0},
    };
    for (const Case& k : cases) {
        // The widths lie on and around the rounding steps of 2, 4, 8, 16 and 32 pixels, with zero
        // and the largest width at the ends.
        for (const int32_t width : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 16383, 16384}) {
            SCOPED_TRACE(testing::Message() << k.bitCount << " bits, mode " << k.mode << ", width " << width);
            TestContext context;
            const BITMAPINFOHEADER header = Header(width, 3, k.bitCount, k.compression);
            ASSERT_EQ(SetDestinationBitmap(context, &header, FarBits, k.mode), 0);
            const Context& c = *context.get();
            EXPECT_EQ(c.pixelFormat, k.format);
            EXPECT_EQ(c.pixel16Layout, k.layout);
            EXPECT_EQ(c.bitmapRowBytes, DocumentedRowBytes(k.bitCount, width));
            EXPECT_EQ(c.bitmapStride, int64_t{DocumentedRowBytes(k.bitCount, width)});
        }
    }
}

TEST(Destination, SettingTheBitmapResetsWhatDependsOnIt) {
    TestContext context;
    Context& c = *context.get();
    TestBitmap first(30, 40, 32);
    ASSERT_EQ(first.attach(context), 0);
    // A region starts with a 32-bit value followed by four 32-bit bounds, so 20 bytes are enough
    // for the clip rectangle to be taken from it.
    const uint8_t region[20] = {};
    ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(region)), 0);
    const IntRect box{1, 2, 3, 4};
    ASSERT_EQ(SetChangedBox(context, &box), 0);
    // These fields are written directly with values no reset would produce, so that each one left
    // over from the first bitmap is visible after the second is attached.
    c.fillStyle = 5;
    c.colour = 0xff00ff;
    for (uint32_t& pixels : c.colourPixels) pixels = 0xdeadbeef;
    c.matrixRecord = MatrixRecord{1, 2, 3, 4, 5, 6, 7, 8};

    TestBitmap bitmap(100, 200, 8);
    ASSERT_EQ(bitmap.attach(context, 1), 0);
    EXPECT_EQ(c.bitmapBits, bitmap.bits.data());
    // A width of 100 pixels at 8 bits is already a multiple of four, so the row has no padding.
    EXPECT_EQ(c.bitmapStride, 100);
    EXPECT_EQ(c.bitmapSize[0], 100);
    EXPECT_EQ(c.bitmapSize[1], 100 * 16384);
    EXPECT_EQ(c.bitmapSize[2], 200);
    EXPECT_EQ(c.bitmapSize[3], 200 * 16384);
    EXPECT_EQ(c.fillStyle, 0u);
    EXPECT_EQ(c.colour, 0u);
    for (const uint32_t pixels : c.colourPixels) EXPECT_EQ(pixels, 0u);
    EXPECT_EQ(GetClipRegion(context), nullptr);
    EXPECT_EQ(ClipOf(context), (IntRect{0, 0, 100, 200}));
    EXPECT_EQ(c.clipRectFixed, (IntRect{0, 0, 100 * 16384, 200 * 16384}));
    EXPECT_EQ(ChangedBoxOf(context), EmptyBox);

    const MatrixRecord& m = c.matrixRecord;
    // 0x4000 stands for one in the matrix, and the negative d turns y upside down, because user y
    // grows upwards from the bottom of the bitmap.
    EXPECT_EQ(m.a, 0x4000);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, -0x4000);
    EXPECT_EQ(m.e, 0);
    // User coordinates have 16 fraction bits and the matrix 14, so their products have 30. The
    // offset is the height in that scale: 200 * 2^30 here, and 65536 * 2^30 = 2^46 for the tall
    // bitmap below.
    EXPECT_EQ(m.f, int64_t{200} * (int64_t{1} << 30));
    EXPECT_EQ(m.preX, 0);
    EXPECT_EQ(m.preY, 0);

    // The tallest bitmap's offset needs more than 32 bits.
    const BITMAPINFOHEADER tall = Header(4, 65536, 32);
    ASSERT_EQ(SetDestinationBitmap(context, &tall, FarBits, 0), 0);
    EXPECT_EQ(c.matrixRecord.f, int64_t{1} << 46);
}

TEST(Destination, RowOrderBottomUpAndTopDown) {
    TestContext context;
    TestBitmap bitmap(10, 7, 32);
    uint8_t* const memory = bitmap.bits.data();
    const int64_t rowBytes = 40;

    ASSERT_EQ(bitmap.attach(context, 0, false), 0);
    EXPECT_EQ(context.get()->bitmapStride, rowBytes);
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(GetRowAddressOf(*context.get(), y), memory + y * rowBytes);

    ASSERT_EQ(bitmap.attach(context, 0, true), 0);
    EXPECT_EQ(context.get()->bitmapStride, -rowBytes);
    // Top-down order is expressed by starting at the last row in memory and stepping backwards.
    // With 7 rows of 40 bytes, row 0 is at offset 240, and row 6 at 240 - 6 * 40 = 0.
    EXPECT_EQ(context.get()->bitmapBits, memory + 6 * rowBytes);
    // The row length stays positive; only the stride carries the direction.
    EXPECT_EQ(context.get()->bitmapRowBytes, 40u);
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(GetRowAddressOf(*context.get(), y), memory + (6 - y) * rowBytes);
}

TEST(Destination, EveryRowOfTheLargestBitmapIsAddressed) {
    const BITMAPINFOHEADER header = Header(16384, 65536, 32);
    const uintptr_t base = reinterpret_cast<uintptr_t>(FarBits);
    const uintptr_t lastRow = base + uintptr_t{65535} * 65536;
    TestContext context;
    const Context& c = *context.get();

    ASSERT_EQ(SetDestinationBitmap(context, &header, FarBits, 0), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetRowAddressOf(c, 65535)), lastRow);
    // Row 32768 is the first whose offset, 32768 * 65536 = 2^31, no longer fits a signed 32-bit
    // value, so the address must be computed in 64 bits.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetRowAddressOf(c, 32768)), base + (uintptr_t{1} << 31));

    ASSERT_EQ(SetDestinationBitmapTopDown(context, &header, FarBits, 0), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.bitmapBits), lastRow);
    // The same holds for the negative stride: row 65535 has to step back by nearly 2^32 bytes to
    // reach the start of the memory.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetRowAddressOf(c, 0)), lastRow);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetRowAddressOf(c, 65535)), base);
}

TEST(Destination, TopDownWithoutBitsStaysWithoutBits) {
    TestContext context;
    const BITMAPINFOHEADER header = Header(10, 10, 32);
    ASSERT_EQ(SetDestinationBitmapTopDown(context, &header, nullptr, 0), 0);
    // A null pointer must not be moved to the last row. Adding 9 * 40 bytes would make it
    // non-null, and the context would seem to have a bitmap.
    EXPECT_EQ(context.get()->bitmapBits, nullptr);
    EXPECT_EQ(context.get()->bitmapStride, -40);
}

TEST(Destination, SetClipRectangleOrdersAndClamps) {
    struct Case {
        IntRect given;
        IntRect stored;
    };
    // Edges are ordered first, then low edges are raised to 0 and high edges lowered to the bitmap
    // size. In the first case x becomes -5 to 10 and then 0 to 10, and y becomes 20 to 300 and
    // then 20 to 200. High edges are not raised, so a rectangle wholly outside ends with a low
    // edge above its high edge, which makes it empty.
    const Case cases[] = {
        {{10, 20, -5, 300}, {0, 20, 10, 200}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{3, 4, 1, 2}, {1, 2, 3, 4}},
        {{0, 0, 100, 200}, {0, 0, 100, 200}},
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {0, 0, 100, 200}},
        {{150, 250, 120, 300}, {120, 250, 100, 200}},  // outside: clips everything away
        {{-30, -40, -10, -20}, {0, 0, -10, -20}},
        {{5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    TestContext context;
    TestBitmap bitmap(100, 200, 32);
    ASSERT_EQ(bitmap.attach(context), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.given));
        ASSERT_EQ(SetClipRectangle(context, &k.given), 0);
        EXPECT_EQ(ClipOf(context), k.stored);
        EXPECT_EQ(context.get()->clipRectFixed, Times16384(k.stored));
    }
}

// Far outside the bitmap the fixed form cannot hold the product: it must still be empty.
TEST(Destination, FixedClipOfFarRectanglesStaysEmpty) {
    TestContext context;
    TestBitmap bitmap(100, 200, 32);
    ASSERT_EQ(bitmap.attach(context), 0);
    const IntRect farRight{2147483647, 2147483000, 2147483646, 2147483001};
    ASSERT_EQ(SetClipRectangle(context, &farRight), 0);
    EXPECT_EQ(ClipOf(context), (IntRect{2147483646, 2147483000, 100, 200}));
    const IntRect& fixed = context.get()->clipRectFixed;
    // The product is limited to the int range. Kept to its low 32 bits, 2147483646 * 16384 would
    // be -32768, which is left of x1, and the empty clip would suddenly cover the bitmap.
    EXPECT_EQ(fixed.x0, 2147483647);
    EXPECT_EQ(fixed.x1, 100 * 16384);
    EXPECT_EQ(fixed.y0, 2147483647);
    EXPECT_EQ(fixed.y1, 200 * 16384);

    const IntRect farLeft{-2000000, -3000000, -1000000, -4000000};
    ASSERT_EQ(SetClipRectangle(context, &farLeft), 0);
    EXPECT_EQ(ClipOf(context), (IntRect{0, 0, -1000000, -3000000}));
    // On this side the high edges stop at the smallest int. The low 32 bits of -1000000 * 16384
    // would be 795869184, a positive edge that would open the clip in x.
    EXPECT_EQ(context.get()->clipRectFixed, (IntRect{0, 0, -2147483647 - 1, -2147483647 - 1}));
}

TEST(Destination, SetClipRectangleAlwaysRemovesTheRegion) {
    TestContext context;
    TestBitmap bitmap(100, 200, 32);
    ASSERT_EQ(bitmap.attach(context), 0);
    const int32_t record[5] = {1, 10, 20, 30, 40};
    const RegionRecord* region = reinterpret_cast<const RegionRecord*>(record);

    ASSERT_EQ(SetClipRegion(context, region), 0);
    // Even the refused call drops the region. The rectangle is left alone and keeps the bounds it
    // received from the region.
    EXPECT_EQ(SetClipRectangle(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(GetClipRegion(context), nullptr);
    EXPECT_EQ(ClipOf(context), (IntRect{10, 20, 30, 40}));

    ASSERT_EQ(SetClipRegion(context, region), 0);
    const IntRect rect{1, 2, 3, 4};
    ASSERT_EQ(SetClipRectangle(context, &rect), 0);
    EXPECT_EQ(GetClipRegion(context), nullptr);
}

TEST(Destination, ClipRegionBoundsBecomeTheClipRectangleAsStored) {
    TestContext context;
    TestBitmap bitmap(100, 200, 32);
    ASSERT_EQ(bitmap.attach(context), 0);
    const IntRect before{3, 4, 50, 60};
    ASSERT_EQ(SetClipRectangle(context, &before), 0);

    // Bounds unordered and beyond the bitmap: kept exactly.
    const int32_t record[6] = {2, -5, 300, 7, 2, 99};
    const RegionRecord* region = reinterpret_cast<const RegionRecord*>(record);
    ASSERT_EQ(SetClipRegion(context, region), 0);
    EXPECT_EQ(GetClipRegion(context), region);
    EXPECT_EQ(ClipOf(context), (IntRect{-5, 300, 7, 2}));
    EXPECT_EQ(context.get()->clipRectFixed, (IntRect{-5 * 16384, 300 * 16384, 7 * 16384, 2 * 16384}));

    // Removing the region does not bring back the rectangle set before it; the region's bounds
    // stay in force.
    ASSERT_EQ(SetClipRegion(context, nullptr), 0);
    EXPECT_EQ(GetClipRegion(context), nullptr);
    EXPECT_EQ(ClipOf(context), (IntRect{-5, 300, 7, 2}));

    // Without a context the answer is a pointer of -1, because a null pointer already means that
    // no region is set.
    EXPECT_EQ(GetClipRegion(nullptr), reinterpret_cast<const RegionRecord*>(intptr_t{-1}));
    EXPECT_EQ(GetClipRectangle(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
}

// Needs the real point transform: with the default matrix user x / 65536 is the pixel column and
// height - y / 65536 the pixel row.
TEST(Destination, IntersectClipRectangleWithTheDefaultMatrix) {
    TestContext context;
    TestBitmap bitmap(100, 200, 32);
    ASSERT_EQ(bitmap.attach(context), 0);

    // Columns 50.49 -> 50 and 10.5 -> 11; rows 200 - 20.25 = 179.75 -> 180 and 200 - 150 -> 50.
    const PathPoint corners[2] = {{Pixels(50.49), Pixels(20.25)}, {Pixels(10.5), Pixels(150)}};
    ASSERT_EQ(IntersectClipRectangle(context, corners), 0);
    EXPECT_EQ(ClipOf(context), (IntRect{11, 50, 50, 180}));
    EXPECT_EQ(context.get()->clipRectFixed, Times16384(IntRect{11, 50, 50, 180}));

    // SetClipRectangle replaces the clip, whereas the intersection can only shrink it. Columns 20
    // to 100 with 11 to 50 leave 20 to 50, and rows 0 to 100 with 50 to 180 leave 50 to 100.
    const IntRect narrower{20, 0, 100, 100};
    ASSERT_EQ(SetClipRectangle(context, &narrower), 0);
    ASSERT_EQ(IntersectClipRectangle(context, corners), 0);
    EXPECT_EQ(ClipOf(context), (IntRect{20, 50, 50, 100}));

    // Halves round up, below zero too; the region stays set.
    const int32_t record[5] = {0, -50, -50, 500, 500};
    const RegionRecord* region = reinterpret_cast<const RegionRecord*>(record);
    ASSERT_EQ(SetClipRegion(context, region), 0);
    // Columns -1.5 and -0.5 become -1 and 0. Rows 200 - 200.5 = -0.5 and 200 - 201.5 = -1.5 become
    // 0 and -1. Rounding halves away from zero would give -2 and -1 instead.
    const PathPoint negative[2] = {{Pixels(-1.5), Pixels(200.5)}, {Pixels(-0.5), Pixels(201.5)}};
    ASSERT_EQ(IntersectClipRectangle(context, negative), 0);
    EXPECT_EQ(ClipOf(context), (IntRect{-1, -1, 0, 0}));
    EXPECT_EQ(GetClipRegion(context), region);

    EXPECT_EQ(IntersectClipRectangle(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(ClipOf(context), (IntRect{-1, -1, 0, 0}));
}

TEST(Destination, ChangedBox) {
    TestContext context;
    EXPECT_EQ(ChangedBoxOf(context), EmptyBox);
    TestBitmap bitmap(10, 10, 32);
    // The box is stored as given, neither ordered nor clamped, and this works before a bitmap is
    // attached.
    const IntRect box{9, -3, -7, 2000000};
    ASSERT_EQ(SetChangedBox(context, &box), 0);
    EXPECT_EQ(ChangedBoxOf(context), box);
    ASSERT_EQ(bitmap.attach(context), 0);
    EXPECT_EQ(ChangedBoxOf(context), EmptyBox);
    ASSERT_EQ(SetChangedBox(context, &box), 0);
    ASSERT_EQ(ResetChangedBox(context), 0);
    EXPECT_EQ(ChangedBoxOf(context), EmptyBox);

    EXPECT_EQ(SetChangedBox(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    // The error code is cleared so that the next check proves the getter sets it itself.
    ClearError(context);
    EXPECT_EQ(GetChangedBox(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
}

TEST(Destination, AntialiasingSwitches) {
    TestContext context;
    Context& c = *context.get();
    ASSERT_EQ(SetAntialiasing(context, 1), 0);  // before any destination
    EXPECT_EQ(c.antialiasRequested, 1);
    // The low 32 bits of this value are zero, so the switch would turn off if the argument were
    // cut to 32 bits before being tested.
    ASSERT_EQ(SetAntialiasing(context, uint64_t{1} << 32), 0);
    EXPECT_EQ(c.antialiasRequested, 1);
    ASSERT_EQ(SetAntialiasing(context, 0), 0);
    EXPECT_EQ(c.antialiasRequested, 0);

    TestBitmap oneBit(16, 4, 1);
    ASSERT_EQ(SetAntialiasing(context, 1), 0);
    ASSERT_EQ(oneBit.attach(context), 0);
    EXPECT_EQ(c.antialiasRequested, 1);  // the format at the time of the call counts
    // With a one-bit destination in place, a request to switch on is stored as off. Attaching such
    // a bitmap does not by itself clear an earlier request.
    ASSERT_EQ(SetAntialiasing(context, 1), 0);
    EXPECT_EQ(c.antialiasRequested, 0);

    for (const uint16_t bitCount : {2, 4, 8, 16, 32}) {
        TestBitmap bitmap(16, 4, bitCount);
        ASSERT_EQ(bitmap.attach(context), 0);
        ASSERT_EQ(SetAntialiasing(context, 7), 0);
        EXPECT_EQ(c.antialiasRequested, 1) << bitCount;
        // Switching off again makes the next bit count prove that it can switch on, since
        // attaching a bitmap keeps the old setting.
        ASSERT_EQ(SetAntialiasing(context, 0), 0);
    }

    ASSERT_EQ(SetFineAntialiasing(context, uint64_t{1} << 40), 0);
    EXPECT_EQ(c.fineAntialiasOption, 1);
    ASSERT_EQ(SetFineAntialiasing(context, 0), 0);
    EXPECT_EQ(c.fineAntialiasOption, 0);
}

TEST(Destination, SetLineIntervalRefusesEmptyPatterns) {
    TestContext context;
    const Context& c = *context.get();
    ASSERT_EQ(SetLineInterval(context, 4, 3), 0);
    // The phase must be below the interval, which also rules out an interval of 0. The last pair
    // needs an unsigned comparison: read as signed, 0xffffffff would be -1 and pass as less than
    // 1.
    for (const auto& [interval, phase] : {std::pair<uint32_t, uint32_t>{0, 0}, {0, 1}, {3, 3}, {3, 5}, {1, 0xffffffff}}) {
        ClearError(context);
        EXPECT_EQ(SetLineInterval(context, interval, phase), -1) << interval << " " << phase;
        EXPECT_EQ(context.error(), ErrorBadParameters);
        EXPECT_EQ(c.scanlineInterleave.interval, 4u);
        EXPECT_EQ(c.scanlineInterleave.phase, 3u);
    }
    ASSERT_EQ(SetLineInterval(context, 0xffffffff, 0xfffffffe), 0);
    EXPECT_EQ(c.scanlineInterleave.interval, 0xffffffffu);
    EXPECT_EQ(c.scanlineInterleave.phase, 0xfffffffeu);
}

// The counter is the number of rows up to and including the first row the pattern paints.
TEST(Destination, LineIntervalCounter) {
    TestContext context;
    Context& c = *context.get();
    const std::pair<uint32_t, uint32_t> patterns[] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {5, 4}, {7, 0}};
    for (const auto& [interval, phase] : patterns) {
        ASSERT_EQ(SetLineInterval(context, interval, phase), 0);
        for (int32_t firstRow = -20; firstRow <= 20; ++firstRow) {
            // The expected row is found by stepping forward one row at a time, independently of
            // the formula under test. The remainder is taken twice because in C++ it is negative
            // for a negative row.
            int32_t painted = firstRow;
            while (((static_cast<int64_t>(painted) - phase) % interval + interval) % interval != 0) ++painted;
            ResetLineIntervalCounter(c, firstRow);
            EXPECT_EQ(c.lineIntervalCounter, painted - firstRow + 1) << interval << " " << phase << " " << firstRow;
        }
    }

    ASSERT_EQ(SetLineInterval(context, 3, 1), 0);
    // Interval 3 and phase 1 paint rows 1, 4 and 7. Row 0 counts rows 0 and 1, giving 2; row 1 is
    // painted itself, giving 1; row 2 counts up to row 4, giving 3.
    const int32_t expected[] = {2, 1, 3, 2, 1, 3};
    for (int32_t y = 0; y < 6; ++y) {
        ResetLineIntervalCounter(c, y);
        EXPECT_EQ(c.lineIntervalCounter, expected[y]);
    }

    // Extreme rows and intervals: the count is exact, as an unsigned bit pattern where it needs 32 bits.
    ASSERT_EQ(SetLineInterval(context, 0xffffffff, 0xfffffffe), 0);
    ResetLineIntervalCounter(c, 0);
    EXPECT_EQ(static_cast<uint32_t>(c.lineIntervalCounter), 0xffffffffu);
    ResetLineIntervalCounter(c, -2147483647 - 1);
    // The distance is 6442450942 rows, which leaves 2147483647 after division by the interval, so
    // the count is 0x80000000. The sum needs 64 bits.
    EXPECT_EQ(static_cast<uint32_t>(c.lineIntervalCounter), (uint64_t{0xfffffffe} + 0x80000000u) % 0xffffffffu + 1);
    ASSERT_EQ(SetLineInterval(context, 1000, 999), 0);
    ResetLineIntervalCounter(c, 2147483647);
    // The remainder of 999 - 2147483647 is -648, which becomes 352, so the count is 353. The
    // painted row itself would be 2147483999, beyond the int range, so the count cannot be found
    // by computing that row in 32 bits.
    EXPECT_EQ(c.lineIntervalCounter, static_cast<int32_t>((999 - int64_t{2147483647}) % 1000 + 1000) % 1000 + 1);
}

}  // namespace
}  // namespace gravure
