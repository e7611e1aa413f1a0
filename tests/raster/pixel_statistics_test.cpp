/*
 * Checks the per-path pixel statistics and channel histograms against sums the tests work out
 * pixel by pixel. The expected side fills the same path in white into a mask bitmap with a context
 * of its own, then adds up the picture's pixels wherever the mask is non-zero, so coverage comes
 * from FillPath and the arithmetic from the test. The fixtures attach a bitmap, set the matrix and
 * then choose a fill, in that order. The remaining cases pin down refusals: which error is
 * reported, and that the context's settings survive it.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <random>
#include <xmmintrin.h>

#include "context/context.h"
#include "context/fill_style.h"
#include "gravure/gravure.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::PixelBox;
using test::PixelPolygon;
using test::SetDeviceMatrix;
using test::TestBitmap;
using test::TestContext;

// A 32-bit destination with a flat colour current and the identity matrix.
struct Measured {
    explicit Measured(int32_t width = 32, int32_t height = 32, uint16_t bitCount = 32) : bitmap(width, height, bitCount) {
        // The destination is attached before the colour is chosen, because a newly attached
        // destination leaves the fill style undefined.
        EXPECT_EQ(bitmap.attach(context), 0);
        SetDeviceMatrix(context);
        EXPECT_EQ(SetColour(context, 0x000000ff), 0);
    }
    // Returns 0 on success or -1 on refusal; the reason for a refusal is then read from
    // context.error(). The path is passed as parallel point and type arrays sharing one count.
    int32_t measure(const Path& path, FillStatistics& statistics, uint32_t rule = 0) {
        return GetPathPixelStatistics(context, path.points.data(), path.types.data(), path.count(), rule, &statistics);
    }
    TestContext context;
    TestBitmap bitmap;
};

// The sums written plainly over the pixels a path covers, found by filling it into a mask of its own.
FillStatistics SumCovered(TestBitmap& picture, const Path& path, uint32_t rule) {
    TestContext maskContext;
    TestBitmap mask(picture.width(), picture.height(), 32);
    EXPECT_EQ(mask.attach(maskContext), 0);
    SetDeviceMatrix(maskContext);
    // White makes every covered mask pixel non-zero, so a plain comparison with zero separates
    // covered from uncovered, whatever colours the picture holds.
    EXPECT_EQ(SetColour(maskContext, 0x00ffffff), 0);
    EXPECT_EQ(FillPath(maskContext, path.points.data(), path.types.data(), path.count(), rule), 0);
    FillStatistics s{};
    for (int32_t y = 0; y < picture.height(); ++y) {
        for (int32_t x = 0; x < picture.width(); ++x) {
            if (mask.pixel(x, y) == 0) continue;
            const uint32_t p = picture.pixel(x, y);
            // Rows run top to bottom and pixels left to right, so the first covered pixel met is
            // the leftmost one of the topmost covered row. Zero stands for "none found yet" and is
            // also the result when nothing is covered. The address points into the picture, not
            // the mask, at 4 bytes per pixel.
            if (s.firstPixel == 0) s.firstPixel = reinterpret_cast<uintptr_t>(picture.row(y) + 4 * x);
            s.count += 1;
            uint64_t* channels[3] = {s.red, s.green, s.blue};
            for (int channel = 0; channel < 3; ++channel) {
                // The shift is 16, 8 and 0 for red, green and blue: a pixel 0x00102030 gives 0x10,
                // 0x20 and 0x30. The top byte takes no part in the sums.
                const uint64_t v = (p >> (16 - 8 * channel)) & 0xff;
                channels[channel][0] += v;
                channels[channel][1] += v * v;
                channels[channel][2] += v * x;
                channels[channel][3] += v * y;
            }
            s.sumX += x;
            s.sumY += y;
            // Widened before multiplying, so the product is formed in 64 bits.
            s.sumXSquared += uint64_t(x) * x;
            s.sumYSquared += uint64_t(y) * y;
            s.sumXY += uint64_t(x) * y;
        }
    }
    return s;
}

void ExpectSameStatistics(const FillStatistics& expected, const FillStatistics& actual) {
    // Compares the records as 19 consecutive 64-bit words: the first pixel, the count, four sums
    // for each of three channels, and five coordinate sums (2 + 12 + 5). A field added to
    // FillStatistics needs this count raised, or it goes unchecked.
    const auto* e = reinterpret_cast<const uint64_t*>(&expected);
    const auto* a = reinterpret_cast<const uint64_t*>(&actual);
    for (int field = 0; field < 19; ++field) EXPECT_EQ(a[field], e[field]) << "field " << field;
}

TEST(GetPathPixelStatistics, FourWhitePixelsGiveTheGivenSums) {
    Measured m;
    m.bitmap.fill(0xff);
    FillStatistics s;
    // Non-zero rubbish beforehand shows that the sums are written afresh and not added to what the
    // caller passed in.
    std::memset(&s, 0x5a, sizeof(s));
    ASSERT_EQ(m.measure(PixelBox(10, 20, 12, 22), s), 0);
    // The box covers columns 10 and 11 of rows 20 and 21, so the first pixel lies 10 * 4 = 40
    // bytes into row 20.
    EXPECT_EQ(s.firstPixel, reinterpret_cast<uintptr_t>(m.bitmap.row(20) + 40));
    EXPECT_EQ(s.count, 4u);
    for (const uint64_t* channel : {s.red, s.green, s.blue}) {
        EXPECT_EQ(channel[0], 1020u);
        EXPECT_EQ(channel[1], 4u * 255 * 255);
        // Each pixel weighs its x by 255, and the x values add up to 10 + 11 + 10 + 11 = 42; the y
        // values give 20 + 20 + 21 + 21 = 82 in the same way.
        EXPECT_EQ(channel[2], 255u * 42);
        EXPECT_EQ(channel[3], 255u * 82);
    }
    EXPECT_EQ(s.sumX, 42u);
    EXPECT_EQ(s.sumY, 82u);
    // 2 * (100 + 121) = 442 for x and 2 * (400 + 441) = 1682 for y; the mixed sum factors into (10
    // + 11) * (20 + 21) = 861.
    EXPECT_EQ(s.sumXSquared, 442u);
    EXPECT_EQ(s.sumYSquared, 1682u);
    EXPECT_EQ(s.sumXY, 861u);
}

// Random pictures under shapes of every winding rule, at both 32-bit formats, against the plain sums.
TEST(GetPathPixelStatistics, MatchesPlainSumsOverAKnownPicture) {
    // A fixed seed gives the same picture bytes on each run, so a mismatch can be reproduced.
    std::mt19937 random(136);
    // The star's edges cross one another and the boxes overlap, which gives areas of different
    // winding for the rules to tell apart. One box runs to x = 200, past the 97-pixel width, so
    // cutting at the bitmap's edge is exercised too.
    const Path star = PixelPolygon({{3.2, 1.5}, {60.7, 30.1}, {1.1, 44.9}, {50.3, 2.2}, {30.6, 62.4}});
    const Path rings = PixelBox(40, 40, 200, 50, PixelBox(10, 5, 90, 60));
    for (const uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
        for (uint32_t rule = 0; rule < 4; ++rule) {
            for (const Path* path : {&star, &rings}) {
                TestContext context;
                TestBitmap picture(97, 70, 32, compression);
                for (uint8_t& byte : picture.bits) byte = static_cast<uint8_t>(random());
                ASSERT_EQ(picture.attach(context), 0);
                SetDeviceMatrix(context);
                ASSERT_EQ(SetColour(context, 0), 0);
                // Measuring must only read the destination: its bytes are compared with this copy
                // afterwards, and the changed box must not have grown.
                const std::vector<uint8_t> before = picture.bits;
                FillStatistics s;
                ASSERT_EQ(GetPathPixelStatistics(context, path->points.data(), path->types.data(), path->count(), rule, &s), 0);
                ExpectSameStatistics(SumCovered(picture, *path, rule), s);
                EXPECT_EQ(picture.bits, before);
                IntRect changed;
                ASSERT_EQ(GetChangedBox(context, &changed), 0);
                EXPECT_GT(changed.x0, changed.x1);  // still empty
            }
        }
    }
}

TEST(GetPathPixelStatistics, NothingCoveredGivesZeroes) {
    Measured m;
    m.bitmap.fill(0x80);
    FillStatistics s;
    ASSERT_EQ(m.measure(PixelBox(2, 2, 9, 9), s), 0);
    // 7 by 7 pixels. This first call also leaves non-zero sums in s, so the zeroes expected below
    // must come from the later calls writing them.
    ASSERT_EQ(s.count, 49u);
    // The clip shares no pixel with the box at 2 to 9, so a valid path ends up covering nothing,
    // which is a success and not an error.
    const IntRect clip{20, 20, 30, 30};
    ASSERT_EQ(SetClipRectangle(m.context, &clip), 0);
    ASSERT_EQ(m.measure(PixelBox(2, 2, 9, 9), s), 0);
    ExpectSameStatistics(FillStatistics{}, s);
    Path single;
    single.moveTo(0, 0).lineTo(1 << 20, 0).close();  // fewer than two edges
    ASSERT_EQ(m.measure(single, s), 0);
    ExpectSameStatistics(FillStatistics{}, s);
}

TEST(GetPathPixelStatistics, RefusalsLeaveTheFillStyle) {
    FillStatistics s;
    const Path box = PixelBox(1, 1, 5, 5);
    {
        // The 8-bit fixture lives in its own block, so the checks below start with a new context
        // that has no error from this one.
        Measured m(16, 16, 8);
        EXPECT_EQ(m.measure(box, s), -1);
        EXPECT_EQ(m.context.error(), ErrorMustBe32BitsPerPixel);
    }
    Measured m(16, 16);
    ASSERT_EQ(SetAntialiasing(m.context, 1), 0);
    EXPECT_EQ(m.measure(box, s), -1);
    EXPECT_EQ(m.context.error(), ErrorInvalidScanlineRoutine);
    // Anti-aliasing has to go off again first, or the calls below could be refused for that
    // instead of for their parameters.
    ASSERT_EQ(SetAntialiasing(m.context, 0), 0);
    EXPECT_EQ(GetPathPixelStatistics(m.context, box.points.data(), box.types.data(), box.count(), 0, nullptr), -1);
    EXPECT_EQ(m.context.error(), ErrorBadParameters);
    EXPECT_EQ(m.measure(box, s, 7), -1);
    EXPECT_EQ(m.context.error(), ErrorBadParameters);
    // The colour is current again: the fill paints it.
    ASSERT_EQ(FillPath(m.context, box.points.data(), box.types.data(), box.count(), 0), 0);
    // The colour 0x000000ff keeps red in its low byte while the pixel keeps it in bits 16 to 23,
    // hence 0xff0000. The mask drops the top byte.
    EXPECT_EQ(m.bitmap.pixel(2, 2) & 0xffffff, 0xff0000u);
}

TEST(GetPathPixelStatistics, NoTrapWithExceptionsUnmasked) {
    Measured m(64, 64);
    m.bitmap.fill(0x31);
    const Path star = PixelPolygon({{3.2, 1.5}, {60.7, 30.1}, {1.1, 44.9}, {50.3, 2.2}, {30.6, 62.4}});
    // Taken before the exception set-up changes anything, so the closing _mm_setcsr puts back both
    // masks and flags.
    const uint32_t saved = _mm_getcsr();
    feclearexcept(FE_ALL_EXCEPT);  // no flag an earlier test left may trap on the way
    // From here a floating-point exception raises a signal instead of merely setting a flag, so an
    // unguarded operation in the measurement would end the test process.
    feenableexcept(FE_ALL_EXCEPT);
    const uint32_t host = _mm_getcsr();
    FillStatistics s;
    const int32_t result = m.measure(star, s);
    const uint32_t after = _mm_getcsr();
    // The masks are restored before the first EXPECT, so that the test library's own arithmetic
    // does not run with traps enabled.
    fedisableexcept(FE_ALL_EXCEPT);
    _mm_setcsr(saved);
    EXPECT_EQ(result, 0);
    // Equal registers mean the call gave back the caller's masks and rounding mode and left no new
    // status flag behind.
    EXPECT_EQ(after, host);
}


// ---- GetPathHistogram ------------------------------------------------------------------------------------

struct Histogrammed : Measured {
    explicit Histogrammed(uint16_t bitCount = 32) : Measured(16, 16, bitCount) {}
    // Counts one channel under a fixed 4 by 4 pixel box. The flat colour inherited from Measured
    // is still current unless the test changes the style.
    int32_t count(uint32_t channel) {
        const Path box = PixelBox(1, 1, 5, 5);
        return GetPathHistogram(context, box.points.data(), box.types.data(), box.count(), 0, &histogram, channel);
    }
    ChannelHistogram histogram;
};

TEST(GetPathHistogram, RefusalsLeaveTheSettings) {
    Histogrammed h;
    EXPECT_EQ(h.count(0), -1);  // a flat colour is current
    EXPECT_EQ(h.context.error(), ErrorBadGraduationStyle);

    Context& c = *h.context.get();
    // Written straight into the context to get past the style check, so that the next refusal is
    // about the channel.
    c.fillStyle = FillStyleSpan;
    ASSERT_EQ(SetAntialiasing(h.context, 1), 0);
    // Bit 30 is the one that switches the histogram to weighting by opacity; together with
    // anti-aliasing it gives the refusal two settings to leave alone.
    c.transparencyStyle = 52 | 1u << 30;
    const uint8_t antialias = c.antialiasRequested;
    // Channels 0 to 3 are accepted, so 4 is the first one out of range.
    EXPECT_EQ(h.count(4), -1);
    EXPECT_EQ(h.context.error(), ErrorBadChannel);
    EXPECT_EQ(c.transparencyStyle, 52 | 1u << 30);
    EXPECT_EQ(c.antialiasRequested, antialias);
    const Path box = PixelBox(1, 1, 5, 5);
    EXPECT_EQ(GetPathHistogram(h.context, box.points.data(), box.types.data(), box.count(), 0, nullptr, 0), -1);
    EXPECT_EQ(h.context.error(), ErrorBadParameters);
}

// A linear graduation over the rows: entry i has red i, green 255 - i, blue i / 2 and transparency byte 3 i / 4.
struct Graduated {
    explicit Graduated(uint16_t bitCount = 32) : bitmap(Side, Side, bitCount), table(3 + 256) {
        EXPECT_EQ(bitmap.attach(context), 0);
        SetDeviceMatrix(context);
        // The first word holds the number of entries and the colours start at word 3. Entry 100,
        // for example, is 0x4b649b32: transparency 75, red 100, green 155, blue 50.
        table[0] = 256;
        for (uint32_t i = 0; i < 256; ++i) table[3 + i] = (i / 2) | (255 - i) << 8 | i << 16 | (3 * i / 4) << 24;
        const PathPoint p0{0, 0}, p1{Side * 16384, 0}, p2{0, Side * 16384};
        EXPECT_EQ(SetGraduatedFill(context, 0, reinterpret_cast<GraduationTable*>(table.data()), &p0, &p1, &p2), 0);
    }
    int32_t count(const Path& path, uint32_t channel, uint32_t rule = 0) {
        return GetPathHistogram(context, path.points.data(), path.types.data(), path.count(), rule, &histogram, channel);
    }
    static constexpr int32_t Side = 40;
    TestContext context;
    TestBitmap bitmap;
    std::vector<uint32_t> table;
    ChannelHistogram histogram;
};

// Against the graduation painted plainly under the path: its colours counted by channel, once or by opacity.
TEST(GetPathHistogram, CountsTheFillsChannelUnderThePath) {
    const Path star = PixelPolygon({{3.2, 1.5}, {38.7, 20.1}, {1.1, 34.9}, {30.3, 2.2}, {20.6, 39.4}});
    for (const bool weighted : {false, true}) {
        // The step of 3 tries only rules 0 and 3.
        for (uint32_t rule = 0; rule < 4; rule += 3) {
            // The graduation's colours where the same fill paints them: its spans step the graduation as
            // the histogram's do.
            TestBitmap painted(Graduated::Side, Graduated::Side, 32);
            {
                Graduated plain;
                ASSERT_EQ(FillPath(plain.context, star.points.data(), star.types.data(), star.count(), rule), 0);
                painted.bits = plain.bitmap.bits;
            }
            for (uint32_t channel = 0; channel < 4; ++channel) {
                SCOPED_TRACE(testing::Message() << "channel " << channel << " rule " << rule << (weighted ? " weighted" : ""));
                Graduated g;
                Context& c = *g.context.get();
                if (weighted) c.transparencyStyle |= 1u << 30;
                const uint32_t style = c.transparencyStyle;
                // The grey background and the 0x77 bytes in the histogram make a stray paint or a
                // count that was never reset visible.
                g.bitmap.fill(0x33);
                const std::vector<uint8_t> before = g.bitmap.bits;
                std::memset(&g.histogram, 0x77, sizeof(g.histogram));
                ASSERT_EQ(g.count(star, channel, rule), 0);
                EXPECT_EQ(g.bitmap.bits, before);
                EXPECT_EQ(c.transparencyStyle, style);
                EXPECT_EQ(c.captureActive, 0);
                const FillStatistics covered = SumCovered(painted, star, rule);
                uint32_t expected[256] = {};
                TestBitmap mask(Graduated::Side, Graduated::Side, 32);
                {
                    TestContext maskContext;
                    ASSERT_EQ(mask.attach(maskContext), 0);
                    SetDeviceMatrix(maskContext);
                    ASSERT_EQ(SetColour(maskContext, 0x00ffffff), 0);
                    ASSERT_EQ(FillPath(maskContext, star.points.data(), star.types.data(), star.count(), rule), 0);
                }
                for (int32_t y = 0; y < Graduated::Side; ++y) {
                    for (int32_t x = 0; x < Graduated::Side; ++x) {
                        if (mask.pixel(x, y) == 0) continue;
                        const uint32_t p = painted.pixel(x, y);
                        // Channel 3 counts grey: the three table values are added first and the
                        // sum's top byte is the index, so fractions carry between the colours
                        // before being cut off.
                        const uint32_t index = channel == 3 ? (c.greyTables[0][p >> 16 & 255] + c.greyTables[1][p >> 8 & 255] +
                                                               c.greyTables[2][p & 255]) >> 24
                                                            : p >> (16 - 8 * channel) & 255;
                        // The top byte is transparency, so the weight is its complement: a pixel
                        // from entry 100 adds 255 - 75 = 180 when weighted and 1 otherwise.
                        expected[index] += weighted ? 255 - (p >> 24) : 1;
                    }
                }
                uint64_t total = 0;
                for (uint32_t i = 0; i < 256; ++i) {
                    ASSERT_EQ(g.histogram.counts[i], expected[i]) << i;
                    total += g.histogram.counts[i];
                }
                // Without weights each covered pixel lands in exactly one bin, so the bins add up
                // to the covered pixel count.
                if (!weighted) EXPECT_EQ(total, covered.count);
            }
        }
    }
}

// Settings come back when the nested fill fails; below 32 bits per pixel the histogram types have nothing to
// count.
TEST(GetPathHistogram, SettingsComeBackAfterAFailure) {
    Graduated g;
    Context& c = *g.context.get();
    ASSERT_EQ(SetAntialiasing(g.context, 1), 0);
    // The arguments are channel 0 and rule 9. The channel is valid, so the failure comes from the
    // fill's rule check, after the histogram call has already changed its settings.
    EXPECT_EQ(g.count(PixelBox(1, 1, 5, 5), 0, 9), -1);
    EXPECT_EQ(g.context.error(), ErrorBadParameters);
    EXPECT_EQ(c.antialiasRequested, 1);
    EXPECT_EQ(c.transparencyStyle, 0u);
    EXPECT_EQ(c.captureActive, 0);
    for (const uint32_t n : g.histogram.counts) ASSERT_EQ(n, 0u);  // zeroed before the fill

    Graduated low(8);
    EXPECT_EQ(low.count(PixelBox(1, 1, 5, 5), 0), -1);
    EXPECT_EQ(low.context.error(), ErrorMustBe32BitsPerPixel);
}

}  // namespace
}  // namespace gravure
