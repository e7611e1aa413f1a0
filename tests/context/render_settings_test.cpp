/*
 * Checks the plain settings of a context by setting a value and reading back what is kept, along
 * with the table sizes reported for a destination. Some numeric settings are scaled or held to a
 * range, and a value outside it is adjusted without an error. Switches turn a nonzero argument
 * into 1, whichever bit is set. The size functions follow the bitmap attached last, so they are
 * asked again after each attach.
 */
#include <gtest/gtest.h>

#include <functional>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

// Written as a difference because 2147483648 does not fit an int, so its negation would not be an
// int constant.
constexpr int32_t Min32 = -2147483647 - 1;
constexpr int32_t Max32 = 2147483647;

// Each setting on a fresh context, so a setter that writes the wrong field is caught by its reader.
TEST(RenderSettings, StoredValues) {
    struct Case {
        const char* what;
        std::function<int32_t(Context*)> set;
        // Fields are widened to 64 bits, so one table can hold settings of different types and
        // compare them without loss.
        std::function<int64_t(const Context&)> read;
        int64_t expected;
    };
    // Flatness is kept as eight times the argument, with arguments below 2 taken as 2: 3 gives 24
    // and -5 gives 16. 0x0fffffff still fits as 0x7ffffff8; from 0x10000000 on the product would
    // overflow, and the largest 32-bit value is kept instead.
    const auto flatness = [](const Context& c) { return int64_t{c.flatness}; };
    const auto taps = [](const Context& c) { return int64_t{c.maxFilterTaps}; };
    // Sharpness is held to -65536 to 65536. Blur writes the same field with the sign turned, so
    // blur 50 reads as -50. The smallest 32-bit value has no 32-bit negation, yet as a blur it
    // must end at 65536.
    const auto sharpness = [](const Context& c) { return int64_t{c.bitmapSharpness}; };
    const auto mitre = [](const Context& c) { return int64_t{c.mitreLimit}; };
    // The switch cases use arguments whose low bits are zero, such as 0x100 or 1 << 32. A setter
    // that narrowed the argument before testing it against zero would store 0 and fail here.
    const auto dash = [](const Context& c) { return int64_t{c.dashFitting}; };
    const auto stroke = [](const Context& c) { return int64_t{c.strokePixelSnapping}; };
    const auto fill = [](const Context& c) { return int64_t{c.fillPixelSnapping}; };
    const auto smoothing = [](const Context& c) { return int64_t{c.bitmapSmoothing}; };
    const auto filtering = [](const Context& c) { return int64_t{c.bitmapFiltering}; };
    const Case cases[] = {
        {"flatness 0", [](Context* c) { return SetFlatness(c, 0); }, flatness, 16},
        {"flatness -5", [](Context* c) { return SetFlatness(c, -5); }, flatness, 16},
        {"flatness 2", [](Context* c) { return SetFlatness(c, 2); }, flatness, 16},
        {"flatness 3", [](Context* c) { return SetFlatness(c, 3); }, flatness, 24},
        {"flatness 0x4000", [](Context* c) { return SetFlatness(c, 0x4000); }, flatness, 0x20000},
        {"flatness min", [](Context* c) { return SetFlatness(c, Min32); }, flatness, 16},
        {"flatness 0x0fffffff", [](Context* c) { return SetFlatness(c, 0x0fffffff); }, flatness, 0x7ffffff8},
        {"flatness 0x10000000", [](Context* c) { return SetFlatness(c, 0x10000000); }, flatness, Max32},
        {"flatness 0x20000000", [](Context* c) { return SetFlatness(c, 0x20000000); }, flatness, Max32},
        {"flatness max", [](Context* c) { return SetFlatness(c, Max32); }, flatness, Max32},
        {"mitre -1", [](Context* c) { return SetMitreLimit(c, -1); }, mitre, -1},
        {"mitre 0", [](Context* c) { return SetMitreLimit(c, 0); }, mitre, 0},
        {"mitre max", [](Context* c) { return SetMitreLimit(c, Max32); }, mitre, Max32},
        {"dash fitting 2", [](Context* c) { return SetDashFitting(c, 2); }, dash, 1},
        {"dash fitting top bit", [](Context* c) { return SetDashFitting(c, 0x80000000u); }, dash, 1},
        {"stroke snapping high half", [](Context* c) { return SetStrokePixelSnapping(c, uint64_t{1} << 32); }, stroke, 1},
        {"fill snapping high half", [](Context* c) { return SetFillPixelSnapping(c, uint64_t{1} << 63); }, fill, 1},
        {"smoothing 0x100", [](Context* c) { return SetBitmapSmoothing(c, 0x100); }, smoothing, 1},
        {"filtering 0x100", [](Context* c) { return SetBitmapFiltering(c, 0x100); }, filtering, 1},
        {"taps 1", [](Context* c) { return SetMaxFilterTaps(c, 1); }, taps, 2},
        {"taps 2", [](Context* c) { return SetMaxFilterTaps(c, 2); }, taps, 2},
        {"taps 30", [](Context* c) { return SetMaxFilterTaps(c, 30); }, taps, 30},
        {"taps 64", [](Context* c) { return SetMaxFilterTaps(c, 64); }, taps, 64},
        {"taps 65", [](Context* c) { return SetMaxFilterTaps(c, 65); }, taps, 64},
        {"taps 1000", [](Context* c) { return SetMaxFilterTaps(c, 1000); }, taps, 64},
        {"taps min", [](Context* c) { return SetMaxFilterTaps(c, Min32); }, taps, 2},
        {"sharpness 100", [](Context* c) { return SetBitmapSharpness(c, 100); }, sharpness, 100},
        {"sharpness -65536", [](Context* c) { return SetBitmapSharpness(c, -65536); }, sharpness, -65536},
        {"sharpness -65537", [](Context* c) { return SetBitmapSharpness(c, -65537); }, sharpness, -65536},
        {"sharpness min", [](Context* c) { return SetBitmapSharpness(c, Min32); }, sharpness, -65536},
        {"sharpness 65537", [](Context* c) { return SetBitmapSharpness(c, 65537); }, sharpness, 65536},
        {"blur 50", [](Context* c) { return SetBitmapBlur(c, 50); }, sharpness, -50},
        {"blur -50", [](Context* c) { return SetBitmapBlur(c, -50); }, sharpness, 50},
        {"blur 65537", [](Context* c) { return SetBitmapBlur(c, 65537); }, sharpness, -65536},
        {"blur max", [](Context* c) { return SetBitmapBlur(c, Max32); }, sharpness, -65536},
        {"blur min", [](Context* c) { return SetBitmapBlur(c, Min32); }, sharpness, 65536},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestContext context;
        // An adjusted value is no failure: the setter returns 0 and, as checked below, leaves no
        // error behind.
        EXPECT_EQ(k.set(context), 0);
        EXPECT_EQ(k.read(*context.get()), k.expected);
        EXPECT_EQ(context.error(), ErrorNone);
    }
}

TEST(RenderSettings, FlagsSwitchBackOffAndReadBack) {
    TestContext context;
    const Context& c = *context.get();
    ASSERT_EQ(SetStrokePixelSnapping(context, 5), 0);
    ASSERT_EQ(SetFillPixelSnapping(context, 9), 0);
    EXPECT_EQ(GetStrokePixelSnapping(context), 1);
    EXPECT_EQ(GetFillPixelSnapping(context), 1);
    // Only one of the two is switched off at first, so setters that shared a field would show in
    // the fill reading below.
    ASSERT_EQ(SetStrokePixelSnapping(context, 0), 0);
    EXPECT_EQ(GetStrokePixelSnapping(context), 0);
    EXPECT_EQ(GetFillPixelSnapping(context), 1);
    ASSERT_EQ(SetFillPixelSnapping(context, 0), 0);
    EXPECT_EQ(GetFillPixelSnapping(context), 0);

    ASSERT_EQ(SetDashFitting(context, 1), 0);
    ASSERT_EQ(SetBitmapSmoothing(context, 1), 0);
    ASSERT_EQ(SetBitmapFiltering(context, 1), 0);
    ASSERT_EQ(SetDashFitting(context, 0), 0);
    ASSERT_EQ(SetBitmapSmoothing(context, 0), 0);
    ASSERT_EQ(SetBitmapFiltering(context, 0), 0);
    EXPECT_EQ(c.dashFitting, 0);
    EXPECT_EQ(c.bitmapSmoothing, 0);
    EXPECT_EQ(c.bitmapFiltering, 0);

    // Without a context the getters return -1, which cannot be mistaken for the 0 or 1 of a real
    // reading.
    EXPECT_EQ(GetStrokePixelSnapping(nullptr), -1);
    EXPECT_EQ(GetFillPixelSnapping(nullptr), -1);
}

TEST(RenderSettings, GraduationTableSizesFollowTheDestination) {
    struct Case {
        uint16_t bitCount;
        uint32_t compression;
        uint32_t mode;
        int32_t size;
        int32_t longSize;
    };
    // The sizes fit 256 or 2048 entries plus 12 bytes, at 4 bytes an entry for 32 bits and 16 for
    // the other depths: 12 + 256 * 4 = 1036, 12 + 256 * 16 = 4108, 12 + 2048 * 4 = 8204 and 12 +
    // 2048 * 16 = 32780.
    const Case cases[] = {
        {1, 0, 0, 4108, 32780},   {2, 0, 0, 4108, 32780},
        {4, 0, 0, 4108, 32780},   {8, 0, 0, 4108, 32780},
        {8, 0, 1, 4108, 32780},   {16, 0, 0, 4108, 32780},
        {32, 0, 0, 1036, 8204},   {32, CompressionTransparency, 0, 1036, 8204},
    };
    TestContext context;
    EXPECT_EQ(GetGraduationTableSize(context), 1036);  // 32 bits until a destination is set
    EXPECT_EQ(GetLongGraduationTableSize(context), 8204);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.bitCount << " bits, mode " << k.mode);
        // The bitmap ends with its iteration while the context lives on, so the next attach has to
        // come before the sizes are asked for again.
        TestBitmap bitmap(8, 2, k.bitCount, k.compression);
        ASSERT_EQ(bitmap.attach(context, k.mode), 0);
        EXPECT_EQ(GetGraduationTableSize(context), k.size);
        EXPECT_EQ(GetLongGraduationTableSize(context), k.longSize);
    }
    EXPECT_EQ(GetGraduationTableSize(nullptr), -1);
    EXPECT_EQ(GetLongGraduationTableSize(nullptr), -1);
    // The lengths take no context, as they do not vary with the destination.
    EXPECT_EQ(GetGraduationTableLength(), 256u);
    EXPECT_EQ(GetLongGraduationTableLength(), 2048u);
}

}  // namespace
}  // namespace gravure
