// ConvertBitmap's checks and the conversions into 32, 24 and 16 bits per pixel.
#include <fenv.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert/conversion_test_support.h"

namespace gravure {
namespace {

using test::Convert;
using test::HostPalette;
using test::SourcePicture;
using test::TestBitmap;
using test::TestContext;

// Source and destination share one small buffer, enough for 2 x 2 pixels of 32 bits. The calls
// made through it are expected to fail, and headers claiming thousands of pixels go with it, so
// the checks must refuse them before a pixel is touched.
int32_t ConvertHeaders(Context* context, const BITMAPINFOHEADER* source, const BITMAPINFOHEADER* destination,
                       uint32_t method = 0) {
    static uint8_t bits[64];
    return ConvertBitmap(context, source, bits, destination, bits, method);
}

// Fills the fields in declaration order; the zeros after the bit count stand for uncompressed data
// with no colour table. The plane count comes last as a parameter so that it can default to the
// valid 1.
BITMAPINFOHEADER Header(int32_t width, int32_t height, uint16_t bitCount, uint16_t planes = 1) {
    return {sizeof(BITMAPINFOHEADER), width, height, planes, bitCount, 0, 0, 0, 0, 0, 0};
}

// Each case expects one error code. Where a case has several faults, the code shows which check
// comes first: unequal heights win over wrong plane counts.
TEST(ConvertBitmap, ChecksInOrder) {
    TestContext context;
    const BITMAPINFOHEADER good = Header(2, 2, 32);
    struct Case {
        BITMAPINFOHEADER source, destination;
        uint32_t method;
        int32_t error;
    } cases[] = {
        {Header(2, 3, 32, 7), Header(2, 2, 24, 7), 0, ErrorIncompatibleBitmaps},  // sizes before planes
        {Header(3, 2, 32), Header(2, 2, 32), 0, ErrorIncompatibleBitmaps},
        {Header(0, 2, 32), Header(0, 2, 32), 0, ErrorBadBitmap},
        {Header(2, -2, 32), Header(2, -2, 32), 0, ErrorBadBitmap},  // top-down is refused
        {Header(16385, 1, 32), Header(16385, 1, 24), 8, ErrorBadBitmap},
        {Header(1, 65537, 32), Header(1, 65537, 24), 8, ErrorBadBitmap},
        {Header(2, 2, 32, 2), Header(2, 2, 24), 0, ErrorBadBitmap},
        {Header(2, 2, 32), Header(2, 2, 24, 0), 0, ErrorBadBitmap},
        {good, Header(2, 2, 2), 0, ErrorBadBitmap},
        {good, Header(2, 2, 12), 0, ErrorBadBitmap},
        {Header(2, 2, 24), Header(2, 2, 24), 0, ErrorBadBitmap},
        {Header(2, 2, 16), Header(2, 2, 32), 0, ErrorBadBitmap},
        {Header(2, 2, 8), Header(2, 2, 32), 0, ErrorBadBitmap},
        {good, good, 2, ErrorUnimplemented},
        {good, good, 3, ErrorBadParameters},
        {good, good, 0x1ff, ErrorBadParameters},
    };
    for (const Case& c : cases) {
        // Neighbouring cases often expect the same code, so the error is cleared to make sure that
        // this call set it.
        ClearError(context);
        EXPECT_EQ(ConvertHeaders(context, &c.source, &c.destination, c.method), -1);
        EXPECT_EQ(context.error(), c.error)
            << c.source.biWidth << "x" << c.source.biHeight << " " << c.source.biBitCount << " to "
            << c.destination.biBitCount << " method " << c.method;
    }
    EXPECT_EQ(ConvertHeaders(context, nullptr, &good), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    ClearError(context);
    EXPECT_EQ(ConvertHeaders(context, &good, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    // With no context there is nowhere to read an error from, so the return value is the whole
    // check.
    EXPECT_EQ(ConvertHeaders(nullptr, &good, &good), -1);

    // The largest bitmap is accepted.
    const BITMAPINFOHEADER widest = Header(16384, 1, 32);
    // At 24 bits the widest row is 49152 bytes, already a multiple of four, so the buffer needs no
    // room for padding.
    std::vector<uint8_t> wide(16384 * 4), narrow(16384 * 3);
    EXPECT_EQ(ConvertBitmap(context, &widest, wide.data(), &widest, wide.data(), 0), 0);
    const BITMAPINFOHEADER widest24 = Header(16384, 1, 24);
    EXPECT_EQ(ConvertBitmap(context, &widest, wide.data(), &widest24, narrow.data(), 8), 0);
}

// Null bits fail instead of being written through; the composite method's source is its own case.
TEST(ConvertBitmap, NullBits) {
    TestContext context;
    SourcePicture source(2, 2);
    TestBitmap destination(2, 2, 24);
    EXPECT_EQ(ConvertBitmap(context, &source.bitmap.header, nullptr, &destination.header, destination.bits.data(), 8),
              -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    ClearError(context);
    EXPECT_EQ(ConvertBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), &destination.header, nullptr, 0),
              -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    // With method 1 between 32-bit bitmaps the destination argument is a colour, not an address:
    // 0xffffff is white and must not be written through. The result goes back into the source, so
    // a null source has its own error code.
    EXPECT_EQ(ConvertBitmap(context, &source.bitmap.header, nullptr, &source.bitmap.header,
                            reinterpret_cast<void*>(uintptr_t{0xffffff}), 1),
              -1);
    EXPECT_EQ(context.error(), ErrorBadBitmap);
}

TEST(ConvertBitmap, From16BitsExpands555) {
    TestContext context;
    TestBitmap source(3, 2, 16);
    const uint16_t words[6] = {0x7fff, 0x8000, 0x1234, 0xffff, 0x0421, 0x7c1f};
    // Copied bytewise because the row is a byte buffer with no promise of alignment for 16-bit
    // words. Indices 0 to 2 fill the first row and 3 to 5 the second.
    for (int i = 0; i < 6; ++i) std::memcpy(source.row(i / 3) + 2 * (i % 3), &words[i], 2);
    TestBitmap destination(3, 2, 24);
    destination.fill(0xee);
    // Method 77 has no meaning of its own here: a 16-bit source is expanded in the same plain way
    // whatever the conversion from 32 bits would do with that number.
    ASSERT_EQ(
        ConvertBitmap(context, &source.header, source.bits.data(), &destination.header, destination.bits.data(), 77),
        0);
    // Repeats the top three bits below the five, so that 0 stays 0 and 31 becomes 248 + 7 = 255.
    // The word 0x1234 holds red 4, green 17 and blue 20, which become 33, 140 and 165. Bit 15
    // takes no part.
    const auto e5 = [](uint32_t level) { return static_cast<uint8_t>((level << 3) | (level >> 2)); };
    for (int i = 0; i < 6; ++i) {
        const uint8_t* out = destination.row(i / 3) + 3 * (i % 3);
        EXPECT_EQ(out[0], e5(words[i] & 31)) << i;
        EXPECT_EQ(out[1], e5((words[i] >> 5) & 31)) << i;
        EXPECT_EQ(out[2], e5((words[i] >> 10) & 31)) << i;
    }
    EXPECT_EQ(destination.row(0)[0] + destination.row(0)[1] + destination.row(0)[2], 3 * 255);  // 0x7fff: white
    EXPECT_EQ(destination.row(0)[3] | destination.row(0)[4] | destination.row(0)[5], 0);        // 0x8000: black
}

TEST(ConvertBitmap, From24BitsIsOpaque) {
    TestContext context;
    TestBitmap source(3, 2, 24);
    for (size_t i = 0; i < source.bits.size(); ++i) source.bits[i] = static_cast<uint8_t>(i * 37 + 1);
    TestBitmap destination(3, 2, 32);
    destination.fill(0xee);
    // Method 1 does not mean compositing for a 24-bit source, so the destination is an ordinary
    // pointer here.
    ASSERT_EQ(
        ConvertBitmap(context, &source.header, source.bits.data(), &destination.header, destination.bits.data(), 1), 0);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t x = 0; x < 3; ++x) {
            const uint8_t* in = source.row(k) + 3 * x;
            // The expected top byte is 0, and since the fourth byte counts transparency, 0 is
            // opaque. The fill with 0xee beforehand shows that the byte is really written.
            EXPECT_EQ(destination.pixel(x, k), uint32_t{in[0]} | in[1] << 8 | in[2] << 16) << x << "," << k;
        }
    }
}

// The fourth byte is transparency t, and the colour is divided by a = 255 - t with rounding. The
// first part checks chosen pixels, the second runs through each channel value at each partial
// transparency.
TEST(ConvertBitmap, Unpremultiply) {
    TestContext context;
    SourcePicture source(4, 1);
    source.set(0, 0, 127, 63, 0, 128);
    source.set(1, 0, 10, 20, 30, 0);
    source.set(2, 0, 10, 20, 30, 255);
    source.set(3, 0, 200, 100, 1, 200);
    TestBitmap destination(4, 1, 32);
    destination.fill(0xee);
    ASSERT_EQ(Convert(context, source, destination, 0), 0);
    EXPECT_EQ(destination.pixel(0, 0), 0x80ff7e00u);  // a = 127: 127 >= a gives 255; 63 gives 126
    EXPECT_EQ(destination.pixel(1, 0), 0x000a141eu);  // opaque and fully transparent pixels come whole
    EXPECT_EQ(destination.pixel(2, 0), 0xff0a141eu);
    EXPECT_EQ(destination.pixel(3, 0), 0xc8ffff05u);  // a = 55: 1 gives (255 + 27) div 55 = 5

    // The ends 0 and 255 are left out because such pixels are copied whole; at 255 the divisor a
    // would be zero.
    for (uint32_t t = 1; t < 255; ++t) {
        SourcePicture grades(256, 1);
        for (int32_t c = 0; c < 256; ++c)
            grades.set(c, 0, static_cast<uint8_t>(c), static_cast<uint8_t>(c), static_cast<uint8_t>(c),
                       static_cast<uint8_t>(t));
        ASSERT_EQ(ConvertBitmap(context, &grades.bitmap.header, grades.bitmap.bits.data(), &grades.bitmap.header,
                                grades.bitmap.bits.data(), 0),
                  0);  // in place
        const double a = 255 - t;
        for (int32_t c = 0; c < 256; ++c) {
            // Channels at or above a give 255, including values too large for a premultiplied
            // pixel. Otherwise the quotient is rounded half up: c = 100 with a = 200 is 127.5 and
            // gives 128.
            const uint32_t expected = c >= a ? 255 : static_cast<uint32_t>(std::floor(255.0 * c / a + 0.5));
            ASSERT_EQ(grades.at(c, 0)[0], expected) << "t " << t << " c " << c;
        }
    }
}

// The result is written over the source pixels, and the transparency byte stays as it was. A pixel
// at 255 takes the colour itself and one at 0 is left alone.
TEST(ConvertBitmap, CompositeOverColourInPlace) {
    TestContext context;
    SourcePicture source(3, 1);
    source.set(0, 0, 100, 100, 100, 128);
    source.set(1, 0, 0, 0, 0, 255);
    source.set(2, 0, 9, 8, 7, 0);
    const uintptr_t colour = 0xaa00c8c8;  // red 200, green 200, blue 0; the fourth byte is not read
    ASSERT_EQ(ConvertBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), &source.bitmap.header,
                            reinterpret_cast<void*>(colour), 1),
              0);
    EXPECT_EQ(source.bitmap.pixel(0, 0), 0x80c9c964u);  // 100 over 200 at 128 gives 201; blue 0 adds nothing
    EXPECT_EQ(source.bitmap.pixel(1, 0), 0xffc8c800u);
    EXPECT_EQ(source.bitmap.pixel(2, 0), 0x00090807u);
    // Black at full transparency over white has to reach 255 in each channel, neither falling one
    // short nor wrapping round.
    SourcePicture white(1, 1);
    white.set(0, 0, 0, 0, 0, 255);
    ConvertBitmap(context, &white.bitmap.header, white.bitmap.bits.data(), &white.bitmap.header,
                  reinterpret_cast<void*>(uintptr_t{0xffffff}), 1);
    EXPECT_EQ(white.bitmap.pixel(0, 0), 0xffffffffu);
}

// Rows follow each other at the padded length from the bits pointer; nothing is written past the last row.
TEST(ConvertBitmap, CopiesTo24Bits) {
    TestContext context;
    SourcePicture source(3, 2);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t x = 0; x < 3; ++x)
            source.set(x, k, static_cast<uint8_t>(10 * x + k), static_cast<uint8_t>(50 + x),
                       static_cast<uint8_t>(100 + k));
    }
    struct Case {
        uint32_t method;
        size_t rowBytes;
        bool swap;
    } cases[] = {{8, 12, false}, {9, 10, false}, {10, 12, true}, {11, 10, true}};
    // A row of 3 pixels takes 9 bytes, padded to a multiple of four (12) by methods 8 and 10 and
    // to a multiple of two (10) by 9 and 11. Methods 10 and 11 also exchange red and blue.
    for (const Case& c : cases) {
        std::vector<uint8_t> bits(40, 0xee);
        BITMAPINFOHEADER header = Header(3, 2, 24);
        // Starting at offset 1 gives the destination an odd address and leaves a guard byte in
        // front of it.
        ASSERT_EQ(ConvertBitmap(context, &source.bitmap.header, source.bitmap.bits.data(), &header, bits.data() + 1,
                                c.method),
                  0);
        for (int32_t k = 0; k < 2; ++k) {
            for (int32_t x = 0; x < 3; ++x) {
                const uint8_t* in = source.at(x, k);
                const uint8_t* out = bits.data() + 1 + k * c.rowBytes + 3 * x;
                EXPECT_EQ(out[0], in[c.swap ? 2 : 0]) << c.method;
                EXPECT_EQ(out[1], in[1]) << c.method;
                EXPECT_EQ(out[2], in[c.swap ? 0 : 2]) << c.method;
            }
        }
        EXPECT_EQ(bits[0], 0xee);
        // The last row ends after its 9 bytes of pixels, so even its own padding must keep 0xee:
        // from index 22 for rows of 12 bytes and from 20 for rows of 10.
        for (size_t i = 1 + c.rowBytes + 9; i < bits.size(); ++i) EXPECT_EQ(bits[i], 0xee) << c.method << " " << i;
    }
}

// The 2 x 2 dither written out: step m by cell, the largest N-bit level whose expansion is at most v + m s.
uint32_t DitherLevel(uint32_t v, uint32_t bits, uint32_t m) {
    // About a quarter of the distance between two levels: 8 at 5 bits, 4 at 6 bits and 17 at 4
    // bits. With m at most 3, the added amount stays below one full step.
    const uint32_t unit = bits == 5 ? 2 : bits == 6 ? 1 : 4;
    uint32_t level = 0;
    // Expansions grow with l, so the last match is the largest. At 5 bits, levels 12 and 13 expand
    // to 99 and 107: the value 102 gives 13 at m = 3, where the sum is 108, and 12 at the smaller
    // steps.
    for (uint32_t l = 0; l < (1u << bits); ++l) {
        const uint32_t expanded = bits == 4 ? 17 * l : bits == 5 ? (l << 3) | (l >> 2) : (l << 2) | (l >> 4);
        if (expanded <= v + m * unit) level = l;
    }
    return level;
}

uint32_t CellStep(int32_t x, int32_t k, int32_t originX, int32_t originY) {
    // The casts to unsigned keep the low bit meaningful for negative differences, so the pattern
    // runs on unbroken across the origin. With origin x at -3, column 0 has parity 1.
    const uint32_t p = static_cast<uint32_t>(originY + k) & 1, c = static_cast<uint32_t>(x - originX) & 1;
    return p == 0 ? (c == 0 ? 3 : 0) : (c == 0 ? 1 : 2);
}

TEST(ConvertBitmap, DitheredTo24And16Bits) {
    // Each row of this table belongs to the row of shifts below it: 5, 6, 5 bits go to positions
    // 11, 5, 0. The third layout uses 15 bits and leaves bit 15 clear.
    const uint32_t layouts[4][3] = {{5, 6, 5}, {6, 5, 5}, {5, 5, 5}, {6, 6, 4}};  // red, green, blue bits
    const uint32_t shifts[4][3] = {{11, 5, 0}, {10, 5, 0}, {10, 5, 0}, {10, 4, 0}};
    TestContext context;
    SourcePicture source = test::RandomPicture(7, 5, 11, false);
    source.set(0, 0, 255, 255, 255);
    source.set(1, 0, 0, 0, 0);
    const int32_t origins[2][2] = {{0, 0}, {-3, 6}};
    for (const auto& origin : origins) {
        SetDitherOrigin(context, origin[0], origin[1]);
        for (const uint32_t method : {0u, 1u, 2u, 3u, 4u, 7u, 12u, 0x103u}) {
            // Methods without a layout of their own fall back to 5, 5, 5. This includes 0x103,
            // where the high bit is not stripped to give method 3. Methods 8 to 11 are absent from
            // the list because at 24 bits they copy without dithering.
            const uint32_t layout = method > 3 ? 2 : method;
            TestBitmap deep(7, 5, 24), shallow(7, 5, 16);
            ASSERT_EQ(Convert(context, source, deep, method), 0);
            ASSERT_EQ(Convert(context, source, shallow, method), 0);
            for (int32_t k = 0; k < 5; ++k) {
                for (int32_t x = 0; x < 7; ++x) {
                    const uint32_t m = CellStep(x, k, origin[0], origin[1]);
                    const uint8_t* in = source.at(x, k);
                    const uint32_t values[3] = {in[2], in[1], in[0]};
                    uint32_t word = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        const uint32_t bits = layouts[layout][ch];
                        const uint32_t level = DitherLevel(values[ch], bits, m);
                        // At 24 bits the level sits in the top bits of its byte with zeros below,
                        // not expanded, so the brightest 5-bit level reads 248. Bytes are stored
                        // blue first, hence 2 - ch.
                        ASSERT_EQ(deep.row(k)[3 * x + 2 - ch], level << (8 - bits)) << method << " " << x << "," << k;
                        word |= level << shifts[layout][ch];
                    }
                    ASSERT_EQ(shallow.pixel(x, k), word) << method << " " << x << "," << k;
                }
            }
        }
    }
    SetDitherOrigin(context, 0, 0);
    TestBitmap deep(7, 5, 24);
    ASSERT_EQ(Convert(context, source, deep, 2), 0);
    EXPECT_EQ(deep.row(0)[0], 248);  // white at m = 3: level 31
    EXPECT_EQ(deep.row(0)[3], 0);    // black at m = 0
}

// Every method at every depth, with every floating-point exception unmasked: nothing traps and the host's
// control word comes back as it was.
TEST(ConvertBitmap, NoFloatingPointTrap) {
    TestContext context;
    HostPalette palette;
    for (int i = 0; i < 16; ++i)
        palette.add(static_cast<uint8_t>(17 * i), static_cast<uint8_t>(255 - 17 * i), static_cast<uint8_t>(i * 5));
    SourcePicture source = test::RandomPicture(9, 6, 3);
    // Clearing the mask bits unmasks the SSE exceptions, and rounding down is an unusual mode that
    // a conversion has to put back. The later comparison covers the whole register, so exception
    // flags left behind would show as well.
    const uint32_t host = (_mm_getcsr() & ~_MM_MASK_MASK) | _MM_ROUND_DOWN;
    const uint32_t saved = _mm_getcsr();
    feenableexcept(FE_ALL_EXCEPT);
    // Set after feenableexcept, which may change the same register, so that the conversions start
    // from exactly the value compared at the end.
    _mm_setcsr(host);
    // Failures are counted instead of asserted inside the loop, so no test macro runs while
    // exceptions trap. Of the 6 x 13 x 2 = 156 calls, 28 are expected to fail.
    int failures = 0;
    for (const uint16_t depth : {32, 24, 16, 8, 4, 1}) {
        for (uint32_t method = 0; method < 13; ++method) {
            // The cast gives both list elements the same pointer type, without which the type of
            // the list could not be deduced.
            for (const LOGPALETTE* conversion : {static_cast<const LOGPALETTE*>(nullptr), palette.get()}) {
                SetConversionPalette(context, conversion);
                TestBitmap destination(9, 6, depth);
                // A fresh copy for each call, because method 1 at 32 bits writes its result into
                // the source.
                SourcePicture copy = source;
                failures += ConvertBitmap(context, &copy.bitmap.header, copy.bitmap.bits.data(), &destination.header,
                                          method == 1 && depth == 32 ? reinterpret_cast<void*>(uintptr_t{0x123456})
                                                                     : destination.bits.data(),
                                          method) != 0;
            }
        }
    }
    // Read before the saved state is restored, and the restoring comes before the first EXPECT, so
    // the test framework runs with exceptions masked again.
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(saved);
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(after, host);
    // 32 bits: methods 2 to 12; without a conversion palette 8-bit methods 5 to 7 and 4-bit method 7; with
    // the 16-entry palette the 1-bit methods 3 and 4, which take two entries.
    EXPECT_EQ(failures, 2 * 11 + 3 + 1 + 2);
}

}  // namespace
}  // namespace gravure
