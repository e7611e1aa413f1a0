#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::Pixels;
using test::TestBitmap;
using test::TestContext;

constexpr size_t GuardBytes = 64;
constexpr uint8_t GuardValue = 0xa5;

// A destination inside a larger buffer whose guard bytes before and after must survive every scroll.
struct GuardedBitmap {
    GuardedBitmap(int32_t width, int32_t height, uint16_t bitCount, bool topDown)
        : shape(width, height, bitCount), topDown(topDown) {
        buffer.assign(GuardBytes + shape.bits.size() + GuardBytes, GuardValue);
        // Every byte differs from its neighbours, so any wrong move shows.
        for (size_t i = 0; i < shape.bits.size(); ++i) buffer[GuardBytes + i] = static_cast<uint8_t>(i * 37 + 11);
    }
    uint8_t* bits() { return buffer.data() + GuardBytes; }
    int32_t attach(Context* context) {
        return topDown ? SetDestinationBitmapTopDown(context, &shape.header, bits(), 0)
                       : SetDestinationBitmap(context, &shape.header, bits(), 0);
    }
    TestBitmap shape;  // the header and the row length; its own bits are not used
    bool topDown;
    std::vector<uint8_t> buffer;
};

// The expected buffer, computed bit by bit on device rows (row y at bits + y * stride, rows with their
// padding, the most significant bit of a byte first).
std::vector<uint8_t> ExpectedScroll(const GuardedBitmap& bitmap, int32_t dx, int32_t dy) {
    std::vector<uint8_t> expected = bitmap.buffer;
    const int64_t length = bitmap.shape.rowBytes();
    const int64_t height = bitmap.shape.height();
    const int64_t bitsPerPixel = bitmap.shape.header.biBitCount;
    auto rowStart = [&](int64_t y) {
        const int64_t memoryRow = bitmap.topDown ? height - 1 - y : y;
        return static_cast<size_t>(GuardBytes + memoryRow * length);
    };
    auto bitOf = [](const std::vector<uint8_t>& bytes, size_t start, int64_t i) {
        return (bytes[start + static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1;
    };
    auto setBit = [](std::vector<uint8_t>& bytes, size_t start, int64_t i, int bit) {
        uint8_t& byte = bytes[start + static_cast<size_t>(i / 8)];
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (i % 8));
        byte = static_cast<uint8_t>(bit ? byte | mask : byte & ~mask);
    };

    const int64_t shift = (dx < 0 ? -int64_t{dx} : int64_t{dx}) * bitsPerPixel;
    const int64_t totalBits = 8 * length;
    if (dx != 0 && shift < totalBits) {
        const int64_t wholeBytes = shift / 8;
        const std::vector<uint8_t> before = expected;
        for (int64_t y = 0; y < height; ++y) {
            const size_t start = rowStart(y);
            for (int64_t i = 0; i < totalBits; ++i) {
                int bit;
                if (dx > 0) {
                    // Bytes 0 .. s - 1 keep theirs; the bits the move vacates in byte s become 0.
                    bit = i < 8 * wholeBytes ? bitOf(before, start, i) : i < shift ? 0 : bitOf(before, start, i - shift);
                } else {
                    // Bytes L - s .. L - 1 keep theirs; the bits vacated in byte L - 1 - s become 0.
                    bit = i >= totalBits - 8 * wholeBytes ? bitOf(before, start, i)
                          : i + shift < totalBits          ? bitOf(before, start, i + shift)
                                                           : 0;
                }
                setBit(expected, start, i, bit);
            }
        }
    }
    const int64_t rows = dy < 0 ? -int64_t{dy} : int64_t{dy};
    if (dy != 0 && rows < height) {
        const std::vector<uint8_t> before = expected;
        for (int64_t y = 0; y < height; ++y) {
            const int64_t from = y + dy;  // the row whose contents row y receives
            if (from < 0 || from >= height) continue;
            for (int64_t b = 0; b < length; ++b) expected[rowStart(y) + b] = before[rowStart(from) + b];
        }
    }
    return expected;
}

struct ScrollCase {
    int32_t width, height;
    uint16_t bitCount;
};

// Every format, with whole and partial bytes, row padding, both directions on both axes, and amounts at,
// just inside and beyond the bitmap; the guard bytes show nothing outside the bitmap is touched.
TEST(ScrollDestinationBitmap, MovesEveryFormatLikeTheBitModel) {
    const ScrollCase shapes[] = {
        {13, 5, 1}, {40, 3, 1}, {7, 4, 2}, {9, 4, 4}, {3, 4, 8}, {6, 3, 8}, {5, 4, 16}, {4, 5, 32},
    };
    for (const ScrollCase& shape : shapes) {
        const int32_t w = shape.width, h = shape.height;
        const int32_t rowPixels = static_cast<int32_t>(TestBitmap(w, h, shape.bitCount).rowBytes() * 8 / shape.bitCount);
        const std::vector<int32_t> dxs = {0,  1,  -1, 2,  -2, 3,         -3,        5,        -7,      9,
                                          -9, w,  -w, rowPixels - 1, -(rowPixels - 1), rowPixels, -rowPixels,
                                          rowPixels + 3, INT32_MAX, INT32_MIN};
        const std::vector<int32_t> dys = {0, 1, -1, 2, -2, h - 1, -(h - 1), h, -h, h + 4, INT32_MAX, INT32_MIN};
        for (bool topDown : {false, true}) {
            TestContext context;
            GuardedBitmap bitmap(w, h, shape.bitCount, topDown);
            ASSERT_EQ(bitmap.attach(context), 0);
            const std::vector<uint8_t> initial = bitmap.buffer;
            for (int32_t dx : dxs) {
                for (int32_t dy : dys) {
                    SCOPED_TRACE(testing::Message() << shape.bitCount << " bpp " << w << "x" << h << " dx " << dx
                                                    << " dy " << dy << (topDown ? " top-down" : ""));
                    std::copy(initial.begin(), initial.end(), bitmap.buffer.begin());  // the attached storage stays
                    const std::vector<uint8_t> expected = ExpectedScroll(bitmap, dx, dy);
                    ASSERT_EQ(ScrollDestinationBitmap(context, dx, dy), 0);
                    ASSERT_EQ(bitmap.buffer, expected);
                }
            }
        }
    }
}

TEST(ScrollDestinationBitmap, ExamplePixels) {
    // dx = -1 at 8 bits on a 3-pixel row: pixel 2 takes the padding byte, which keeps its value.
    {
        TestContext context;
        TestBitmap bitmap(3, 1, 8);
        bitmap.bits = {10, 20, 30, 99};
        ASSERT_EQ(bitmap.attach(context), 0);
        ASSERT_EQ(ScrollDestinationBitmap(context, -1, 0), 0);
        EXPECT_EQ(bitmap.bits, (std::vector<uint8_t>{20, 30, 99, 99}));
    }
    // dx = 3 at 32 bits: pixel x takes pixel x - 3, pixels 0-2 keep theirs.
    {
        TestContext context;
        TestBitmap bitmap(6, 2, 32);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const uint32_t value = 0x01010101u * static_cast<uint32_t>(10 * y + x + 1);
                std::memcpy(bitmap.row(y) + 4 * x, &value, 4);
            }
        }
        ASSERT_EQ(bitmap.attach(context), 0);
        ASSERT_EQ(ScrollDestinationBitmap(context, 3, 0), 0);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const uint32_t source = static_cast<uint32_t>(10 * y + (x < 3 ? x : x - 3) + 1);
                EXPECT_EQ(bitmap.pixel(x, y), 0x01010101u * source) << x << "," << y;
            }
        }
    }
    // dx = 1 at 1 bit: the first bit becomes 0 and the last bit of the row is shifted out.
    {
        TestContext context;
        TestBitmap bitmap(32, 1, 1);
        bitmap.bits = {0xff, 0x00, 0x81, 0x01};
        ASSERT_EQ(bitmap.attach(context), 0);
        ASSERT_EQ(ScrollDestinationBitmap(context, 1, 0), 0);
        EXPECT_EQ(bitmap.bits, (std::vector<uint8_t>{0x7f, 0x80, 0x40, 0x80}));
    }
    // dy = 2: row 0 gets row 2, the last two rows keep theirs.
    {
        TestContext context;
        TestBitmap bitmap(1, 4, 32);
        for (int32_t y = 0; y < 4; ++y) bitmap.row(y)[0] = static_cast<uint8_t>(y + 1);
        ASSERT_EQ(bitmap.attach(context), 0);
        ASSERT_EQ(ScrollDestinationBitmap(context, 0, 2), 0);
        EXPECT_EQ(bitmap.pixel(0, 0), 3u);
        EXPECT_EQ(bitmap.pixel(0, 1), 4u);
        EXPECT_EQ(bitmap.pixel(0, 2), 3u);
        EXPECT_EQ(bitmap.pixel(0, 3), 4u);
    }
}

// The dither origin follows both amounts with 32-bit wrap-around, also when nothing can move.
TEST(ScrollDestinationBitmap, MovesTheDitherOrigin) {
    TestContext context;
    TestBitmap bitmap(8, 8, 8);
    ASSERT_EQ(bitmap.attach(context), 0);
    ASSERT_EQ(SetDitherOrigin(context, 7, -3), 0);
    ASSERT_EQ(ScrollDestinationBitmap(context, 4, 0), 0);
    EXPECT_EQ(context.get()->ditherOrigin[0], 11);
    EXPECT_EQ(context.get()->ditherOrigin[1], -3);
    ASSERT_EQ(ScrollDestinationBitmap(context, 0, -5), 0);
    EXPECT_EQ(context.get()->ditherOrigin[0], 11);
    EXPECT_EQ(context.get()->ditherOrigin[1], -8);
    ASSERT_EQ(SetDitherOrigin(context, INT32_MAX, INT32_MIN), 0);
    ASSERT_EQ(ScrollDestinationBitmap(context, 1, -1), 0);
    EXPECT_EQ(context.get()->ditherOrigin[0], INT32_MIN);
    EXPECT_EQ(context.get()->ditherOrigin[1], INT32_MAX);
    // Beyond the bitmap: nothing moves, the origin still does.
    const test::GuardedBytes before = bitmap.bits;
    ASSERT_EQ(SetDitherOrigin(context, 0, 0), 0);
    ASSERT_EQ(ScrollDestinationBitmap(context, 100, -100), 0);
    EXPECT_EQ(context.get()->ditherOrigin[0], 100);
    EXPECT_EQ(context.get()->ditherOrigin[1], -100);
    EXPECT_EQ(bitmap.bits, before);
}

// What is painted after a scroll continues the dither pattern of the moved pixels.
TEST(ScrollDestinationBitmap, PaintingAfterwardsContinuesTheDither) {
    constexpr int32_t Size = 12;
    constexpr uint32_t Grey = 0x00707070;
    const int32_t dx = 3, dy = -2;
    Path whole;
    whole.moveTo(0, 0).lineTo(Pixels(Size), 0).lineTo(Pixels(Size), Pixels(Size)).lineTo(0, Pixels(Size)).close();

    TestContext scrolled;
    TestBitmap moved(Size, Size, 4);
    ASSERT_EQ(moved.attach(scrolled), 0);
    ASSERT_EQ(SetColour(scrolled, Grey), 0);
    ASSERT_EQ(FillPath(scrolled, whole.points.data(), whole.types.data(), whole.count(), 0), 0);
    ASSERT_EQ(ScrollDestinationBitmap(scrolled, dx, dy), 0);

    TestContext fresh;
    TestBitmap painted(Size, Size, 4);
    ASSERT_EQ(painted.attach(fresh), 0);
    ASSERT_EQ(SetDitherOrigin(fresh, dx, dy), 0);
    ASSERT_EQ(SetColour(fresh, Grey), 0);
    ASSERT_EQ(FillPath(fresh, whole.points.data(), whole.types.data(), whole.count(), 0), 0);

    std::set<uint32_t> values;
    for (int32_t y = 0; y < Size; ++y) {
        for (int32_t x = 0; x < Size; ++x) {
            values.insert(painted.pixel(x, y));
            // The moved pixels: those that came from (x - dx, y + dy).
            if (x - dx >= 0 && y + dy >= 0 && y + dy < Size) {
                EXPECT_EQ(moved.pixel(x, y), painted.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(values.size(), 1u) << "the colour must dither for this test to mean anything";
}

TEST(ScrollDestinationBitmap, Refusals) {
    TestContext context;
    ASSERT_EQ(SetDitherOrigin(context, 5, 6), 0);
    EXPECT_EQ(ScrollDestinationBitmap(context, 1, 1), -1);
    EXPECT_EQ(context.error(), ErrorNoBitmap);
    EXPECT_EQ(context.get()->ditherOrigin[0], 5);
    EXPECT_EQ(context.get()->ditherOrigin[1], 6);

    TestBitmap header(4, 4, 32);
    ASSERT_EQ(SetDestinationBitmap(context, &header.header, nullptr, 0), 0);
    EXPECT_EQ(ScrollDestinationBitmap(context, 1, 1), -1);
    EXPECT_EQ(context.error(), ErrorNoBitmap);

    EXPECT_EQ(ScrollDestinationBitmap(nullptr, 1, 1), -1);
}

}  // namespace
}  // namespace gravure
