/*
 * Checks the mapping from user coordinates to device units, map units and pixels, against
 * hand-worked numbers and against the same formula written plainly in double. A test puts a record
 * into its own context with SetMatrix, then runs points through the Transform functions and
 * compares results exactly, without a tolerance. One pixel is 16384 device units or 1024 map
 * units, and record coefficients and translations carry 16 fraction bits. The floating-point
 * rounding mode is shared by the library calls and the expected values, so both sides must be
 * computed while the same mode is set. The stroke transform is checked against the ordinary point
 * transform, and the scale limit against a table.
 */
#include "raster/matrix.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

// The record SetDestinationBitmap installs for a bitmap of the given height.
MatrixRecord DefaultRecord(int32_t height) { return {0x4000, 0, 0, -0x4000, 0, int64_t{height} << 30, 0, 0}; }

// Sets the floating-point rounding mode for one scope and puts the previous one back on exit. The
// destructor also runs when a failed ASSERT returns early, so a failing test does not leave its
// mode behind for the next one. Copying is deleted because a second copy would restore the mode a
// second time.
class RoundingMode {
public:
    explicit RoundingMode(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
    ~RoundingMode() { std::fesetround(saved_); }
    RoundingMode(const RoundingMode&) = delete;
    RoundingMode& operator=(const RoundingMode&) = delete;

private:
    int saved_;
};

// The four standard modes, for tests that repeat their random trials in each.
constexpr int AllModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// What the processor's conversion must give: the current mode, and the most negative value out of range.
int32_t RoundInMode(double value) {
    // nearbyint follows the current mode, unlike std::round, which takes halves away from zero
    // whatever the mode is.
    const double rounded = std::nearbyint(value);
    // The range is tested after rounding, since a value such as 2147483647.4 fits or not depending
    // on the mode. Writing the test negated also sends NaN to INT32_MIN, and it keeps the cast
    // below from being undefined.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// The mapping written out plainly, one coordinate at a time.
struct PlainMapping {
    // X and Y expect the pre-offset to be in u and v already, which is what U and V are for. With
    // linear set they leave out the translation, as the vector forms do.
    MatrixRecord r;
    double X(double u, double v, bool linear) const {
        // Dividing by 65536 is exact, but with full-range inputs a product can need more than 53
        // bits and is then rounded. The order of operations therefore matters: products first,
        // then their sum, then the translation. Regrouping could change the last bit and break the
        // exact comparisons.
        const double sum = u * (r.a / 65536.0) + v * (r.c / 65536.0);
        return linear ? sum : sum + static_cast<double>(r.e) / 65536.0;
    }
    double Y(double u, double v, bool linear) const {
        const double sum = u * (r.b / 65536.0) + v * (r.d / 65536.0);
        return linear ? sum : sum + static_cast<double>(r.f) / 65536.0;
    }
    // The sum is formed in double, so a point and a pre-offset both near the int32 limit do not
    // overflow.
    double U(double x) const { return x + r.preX; }
    double V(double y) const { return y + r.preY; }
};

// ASSERT_EQ returns only from this helper, so a refused record marks the test as failed but the
// caller still carries on.
void Install(Context* context, const MatrixRecord& record) { ASSERT_EQ(SetMatrix(context, &record), 0); }

TEST(Matrix, DefaultRecordOfBitmap) {
    TestContext context;
    Install(context, DefaultRecord(100));
    const Context& c = *context.get();

    // With a coefficient of 0x4000, which is 0.25, 65536 user units make 16384 device units, one
    // pixel. The y axis is reversed, so user y 0 lands at 100 pixels and user y 65536 at 99.
    const PathPoint origin = TransformPoint(c, {0, 0});
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 100 * 16384);
    const PathPoint onePixel = TransformPoint(c, {65536, 65536});
    EXPECT_EQ(onePixel.x, 16384);
    EXPECT_EQ(onePixel.y, 99 * 16384);

    const DoublePoint pixels = TransformPointToPixels(c, {65536, 65536});
    EXPECT_EQ(pixels.x, 1.0);
    EXPECT_EQ(pixels.y, 99.0);
    const PathPoint mapUnits = TransformPointToMapUnits(c, {65536, 65536});
    EXPECT_EQ(mapUnits.x, 1024);
    EXPECT_EQ(mapUnits.y, 99 * 1024);
}

// Results of exactly n + 0.5 follow the host's rounding mode, in every integer form.
TEST(Matrix, HalfwayResultsFollowTheRoundingMode) {
    struct Case {
        int mode;
        int32_t quarters[4];   // device results of 10/4, 14/4, -10/4, -14/4
        int32_t sixteenths[3]; // map units of device 24, 40, -24
    };
    // The device values before rounding are 2.5, 3.5, -2.5 and -3.5, and the map values 1.5, 2.5
    // and -1.5. To nearest, ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    const Case cases[] = {
        {FE_TONEAREST, {2, 4, -2, -4}, {2, 2, -2}},
        {FE_DOWNWARD, {2, 3, -3, -4}, {1, 2, -2}},
        {FE_UPWARD, {3, 4, -2, -3}, {2, 3, -1}},
        {FE_TOWARDZERO, {2, 3, -2, -3}, {1, 2, -1}},
    };
    const int32_t quarterInputs[4] = {10, 14, -10, -14};
    const int32_t mapInputs[3] = {24, 40, -24};
    TestContext context;
    const Context& c = *context.get();
    for (const Case& testCase : cases) {
        RoundingMode mode(testCase.mode);
        // The RoundingMode constructor ignores the result of fesetround, so this confirms that the
        // mode really took effect.
        ASSERT_EQ(fegetround(), testCase.mode);
        // A scale of 0.25 turns the input 10 into 2.5, a value double holds exactly, so it is a
        // true tie.
        Install(context, {0x4000, 0, 0, 0x4000, 0, 0, 0, 0});
        for (int i = 0; i < 4; ++i) {
            const PathPoint in{quarterInputs[i], quarterInputs[i]};
            const PathPoint point = TransformPoint(c, in);
            const PathPoint vector = TransformVector(c, in);
            EXPECT_EQ(point.x, testCase.quarters[i]) << testCase.mode << " " << in.x;
            EXPECT_EQ(point.y, testCase.quarters[i]) << testCase.mode << " " << in.x;
            EXPECT_EQ(vector.x, testCase.quarters[i]) << testCase.mode << " " << in.x;
            EXPECT_EQ(vector.y, testCase.quarters[i]) << testCase.mode << " " << in.x;
        }
        // At scale 1 the device value equals the input, and 16 device units make one map unit: 24
        // gives 1.5.
        Install(context, {0x10000, 0, 0, 0x10000, 0, 0, 0, 0});
        for (int i = 0; i < 3; ++i) {
            const PathPoint mapped = TransformPointToMapUnits(c, {mapInputs[i], mapInputs[i]});
            EXPECT_EQ(mapped.x, testCase.sixteenths[i]) << testCase.mode << " " << mapInputs[i];
            EXPECT_EQ(mapped.y, testCase.sixteenths[i]) << testCase.mode << " " << mapInputs[i];
        }
    }
}

// Every form against the plain formula, over random records and points, in every rounding mode.
TEST(Matrix, EveryFormMatchesThePlainFormula) {
    std::mt19937_64 random(2101);
    // These ranges keep the narrow trials inside int32. A point plus its pre-offset reaches at
    // most 2^25, two products with coefficients up to 16 reach 2^30, and the translation adds up
    // to 2^29, which stays below 2^31.
    std::uniform_int_distribution<int32_t> coefficient(-(1 << 20), 1 << 20);
    std::uniform_int_distribution<int32_t> coordinate(-(1 << 24), 1 << 24);
    std::uniform_int_distribution<int64_t> offset(-(int64_t{1} << 45), int64_t{1} << 45);
    std::uniform_int_distribution<int32_t> anyInt32(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int64_t> anyInt64(INT64_MIN, INT64_MAX);
    std::uniform_real_distribution<double> fraction(-1e7, 1e7);
    TestContext context;
    const Context& c = *context.get();
    for (int mode : AllModes) {
        RoundingMode rounding(mode);
        for (int trial = 0; trial < 200; ++trial) {
            const bool wide = trial % 4 == 3;  // full ranges: many results out of range
            MatrixRecord r;
            if (wide) {
                // A braced list evaluates its items from left to right, so the fixed seed gives
                // the fields their draws in a defined order.
                r = {anyInt32(random), anyInt32(random), anyInt32(random), anyInt32(random),
                     anyInt64(random), anyInt64(random), anyInt32(random), anyInt32(random)};
            } else {
                r = {coefficient(random), coefficient(random), coefficient(random), coefficient(random),
                     offset(random), offset(random), coordinate(random), coordinate(random)};
            }
            Install(context, r);
            const PlainMapping plain{r};
            for (int k = 0; k < 20; ++k) {
                const PathPoint p = wide ? PathPoint{anyInt32(random), anyInt32(random)}
                                         : PathPoint{coordinate(random), coordinate(random)};
                const double u = plain.U(p.x), v = plain.V(p.y);
                const double X = plain.X(u, v, false), Y = plain.Y(u, v, false);
                // The vector forms take the raw point, without U and V, because they ignore the
                // pre-offset as well as the translation.
                const double LX = plain.X(p.x, p.y, true), LY = plain.Y(p.x, p.y, true);

                const PathPoint device = TransformPoint(c, p);
                ASSERT_EQ(device.x, RoundInMode(X));
                ASSERT_EQ(device.y, RoundInMode(Y));
                const PathPoint vector = TransformVector(c, p);
                ASSERT_EQ(vector.x, RoundInMode(LX));
                ASSERT_EQ(vector.y, RoundInMode(LY));
                const PathPoint mapped = TransformPointToMapUnits(c, p);
                // The map value is rounded once, from the unrounded X. Rounding to device units
                // first could differ: to nearest, 23.6 would become 24, then 1.5, then 2, while
                // 23.6 / 16 = 1.475 gives 1.
                ASSERT_EQ(mapped.x, RoundInMode(X * 0.0625));
                ASSERT_EQ(mapped.y, RoundInMode(Y * 0.0625));
                const uint64_t packed = TransformPointToMapUnitsPacked(c, p);
                // The packed form holds x in the low 32 bits and y in the high 32. Going through
                // uint32_t isolates one half before it is read as signed.
                ASSERT_EQ(static_cast<int32_t>(static_cast<uint32_t>(packed)), mapped.x);
                ASSERT_EQ(static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)), mapped.y);
                const DoublePoint pixels = TransformPointToPixels(c, p);
                // Dividing by a power of two only changes the exponent here, so exact equality is
                // a fair demand.
                ASSERT_EQ(pixels.x, X / 16384.0);
                ASSERT_EQ(pixels.y, Y / 16384.0);
                const DoublePoint vectorPixels = TransformVectorToPixels(c, p);
                ASSERT_EQ(vectorPixels.x, LX / 16384.0);
                ASSERT_EQ(vectorPixels.y, LY / 16384.0);

                // Fractional inputs make even the narrow trials round inside the sums, so this
                // form depends on the order of operations too.
                const DoublePoint q{fraction(random), fraction(random)};
                const double qu = plain.U(q.x), qv = plain.V(q.y);
                const DoublePoint doublePixels = TransformDoublePointToPixels(c, q);
                ASSERT_EQ(doublePixels.x, plain.X(qu, qv, false) / 16384.0);
                ASSERT_EQ(doublePixels.y, plain.Y(qu, qv, false) / 16384.0);
            }
        }
    }
}

TEST(Matrix, AllZeroRecordMapsEverythingToTheOrigin) {
    TestContext context;
    // A record with no inverse is still accepted by SetMatrix; mapping forward needs none.
    Install(context, MatrixRecord{});
    for (const PathPoint p : {PathPoint{0, 0}, PathPoint{12345, -678}, PathPoint{INT32_MAX, INT32_MIN}}) {
        const PathPoint device = TransformPoint(*context.get(), p);
        EXPECT_EQ(device.x, 0);
        EXPECT_EQ(device.y, 0);
    }
}

TEST(Matrix, OutOfRangeResultsBecomeTheMostNegativeValue) {
    TestContext context;
    Install(context, {0x7fffffff, 0, 0, -0x7fffffff, 0, 0, 0, 0});
    const PathPoint device = TransformPoint(*context.get(), {INT32_MAX, INT32_MAX});
    // The sign of the overflow is lost: x is far above the range and y far below it, yet both give
    // INT32_MIN.
    EXPECT_EQ(device.x, INT32_MIN);
    EXPECT_EQ(device.y, INT32_MIN);
    const PathPoint small = TransformPoint(*context.get(), {1, 1});
    // The coefficient is just under 32768, so the product 32767.99998 reaches 32768 by rounding to
    // nearest.
    EXPECT_EQ(small.x, 32768);
    EXPECT_EQ(small.y, -32768);
}

// The pre-offset is added before the coefficients and is not scaled; the vector forms skip it and the
// translation.
TEST(Matrix, PreOffsetAndTranslation) {
    TestContext context;
    // The scales are 2 and 1, the translation is (7, -3) and the pre-offset (5, -2). The point (1,
    // 1) thus goes to 19 and -4, while the vector (1, 1) goes to 2 and 1.
    Install(context, {0x20000, 0, 0, 0x10000, int64_t{7} << 16, int64_t{-3} << 16, 5, -2});
    const Context& c = *context.get();
    const PathPoint device = TransformPoint(c, {1, 1});
    EXPECT_EQ(device.x, (1 + 5) * 2 + 7);
    EXPECT_EQ(device.y, (1 - 2) - 3);
    const PathPoint vector = TransformVector(c, {1, 1});
    EXPECT_EQ(vector.x, 2);
    EXPECT_EQ(vector.y, 1);
    const DoublePoint vectorPixels = TransformVectorToPixels(c, {8192, 16384});
    EXPECT_EQ(vectorPixels.x, 1.0);
    EXPECT_EQ(vectorPixels.y, 1.0);
}

TEST(Matrix, SetMatrixCopiesTheRecordAndRefusesNull) {
    TestContext context;
    // The fields all differ, so one that is swapped or dropped would show in the byte comparison.
    const MatrixRecord record{1, 2, 3, 4, int64_t{5} << 40, -(int64_t{6} << 40), 7, -8};
    Install(context, record);
    EXPECT_EQ(std::memcmp(&context.get()->matrixRecord, &record, sizeof record), 0);
    // Taken before the refused call, to show that the mapping in use is unchanged afterwards and
    // not just the stored record.
    const PathPoint before = TransformPoint(*context.get(), {100, 200});

    EXPECT_EQ(SetMatrix(context, nullptr), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(std::memcmp(&context.get()->matrixRecord, &record, sizeof record), 0);
    const PathPoint after = TransformPoint(*context.get(), {100, 200});
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // The context's own record as the source, as the destination set-up passes it.
    context.get()->matrixRecord = DefaultRecord(10);
    ASSERT_EQ(SetMatrix(context, &context.get()->matrixRecord), 0);
    EXPECT_EQ(TransformPoint(*context.get(), {0, 0}).y, 10 * 16384);
}

// A working point q of the stroke frame maps like the user point centre + q / 2^s.
TEST(Matrix, StrokeTransformMapsTheWorkingFrame) {
    TestContext context;
    Context& c = *context.get();
    Install(context, DefaultRecord(100));
    SetStrokeTransform(c, 3, 100, 100);
    // With a shift of 3, the working point (8, 0) is 8 / 2^3 = 1 user unit right of the centre
    // (100, 100), hence (101, 100).
    const PathPoint stroke = TransformStrokePoint(c, {8, 0});
    const PathPoint user = TransformPoint(c, {101, 100});
    EXPECT_EQ(stroke.x, user.x);
    EXPECT_EQ(stroke.y, user.y);

    std::mt19937 random(2130);
    std::uniform_int_distribution<int32_t> coefficient(-(1 << 22), 1 << 22);
    // Two such coordinates differ by at most 2^15, and the shift is at most 15, so the scaled
    // difference stays within 2^30 and fits int32.
    std::uniform_int_distribution<int32_t> coordinate(-(1 << 14), 1 << 14);
    std::uniform_int_distribution<int64_t> offset(-(int64_t{1} << 44), int64_t{1} << 44);
    std::uniform_int_distribution<uint32_t> shift(0, 15);
    for (int mode : AllModes) {
        RoundingMode rounding(mode);
        for (int trial = 0; trial < 500; ++trial) {
            const MatrixRecord r{coefficient(random), coefficient(random), coefficient(random), coefficient(random),
                                 offset(random), offset(random), coordinate(random), coordinate(random)};
            Install(context, r);
            const uint32_t s = shift(random);
            const PathPoint centre{coordinate(random), coordinate(random)};
            const PathPoint p{coordinate(random), coordinate(random)};
            SetStrokeTransform(c, s, centre.x, centre.y);
            // The inverse of the working frame's mapping. It multiplies instead of shifting
            // because the difference can be negative.
            const PathPoint q{(p.x - centre.x) * (1 << s), (p.y - centre.y) * (1 << s)};
            const PathPoint expected = TransformPoint(c, p);
            const PathPoint got = TransformStrokePoint(c, q);
            // The end-point form must agree with the ordinary stroke form on the same input.
            const PathPoint end = TransformStrokeEndPoint(c, q);
            ASSERT_EQ(got.x, expected.x) << trial;
            ASSERT_EQ(got.y, expected.y) << trial;
            ASSERT_EQ(end.x, expected.x);
            ASSERT_EQ(end.y, expected.y);
        }
    }
}

TEST(MatrixScaleLimit, Cases) {
    constexpr int64_t two50 = int64_t{1} << 50;
    struct Case {
        int64_t e, f;
        IntRect rect;
        uint32_t expected;
    };
    // Where an axis sets a limit, it is the distance between 2^50 and the offset's magnitude,
    // divided by M, the larger coordinate magnitude on that axis, rounded down. For f = 2^50 +
    // 2^44 and M = 2^20 that is 2^44 / 2^20 = 2^24. With a zero offset, M = 2^18 would give 2^32,
    // one more than 32 bits hold, which is why the rows with M at 1000 and at 2^18 + 1 behave
    // differently.
    const Case cases[] = {
        {0, 0, {-1000, 0, 500, 0}, 0x7fffffff},                    // M not above 2^18 on x, 0 on y
        {0, 0, {0, 0, 1 << 20, 1 << 20}, 1u << 30},
        {0, 0, {0, 0, -(1 << 20), 0}, 1u << 30},                   // magnitudes
        {0, 0, {INT32_MIN, 0, 0, 0}, 0x7fffffff},                  // 2^31 reads as negative: no limit
        {0, 0, {INT32_MIN, 0, 0, 1 << 20}, 1u << 30},
        {0, 0, {0, 0, 3 << 19, 0}, 715827882},                     // floor(2^50 / (3 · 2^19))
        {two50 >> 1, 0, {0, 0, 1 << 20, 1 << 19}, 1u << 29},        // y's 2^31 is larger and stays out
        {0, two50 + (int64_t{1} << 44), {0, 0, 1 << 20, 1 << 20}, 1u << 24},  // y's smaller quotient wins
        {0, -(two50 + (int64_t{1} << 44)), {0, 0, 1 << 20, 1 << 20}, 1u << 24},
        {two50, 0, {0, 0, 1, 0}, 0},                                // no headroom at all
        {-two50, 0, {0, 0, 1, 0}, 0},
        {0, 0, {0, 0, (1 << 18) + 1, 0}, 4294950912u},              // an x quotient replaces the start value
        {INT64_MIN, 0, {0, 0, INT32_MAX, 0},
         static_cast<uint32_t>(((uint64_t{1} << 63) - (uint64_t{1} << 50)) / 0x7fffffffu)},
    };
    for (const Case& testCase : cases) {
        const MatrixRecord record{0x4000, 0, 0, -0x4000, testCase.e, testCase.f, 0, 0};
        EXPECT_EQ(GetMatrixScaleLimit(&record, &testCase.rect), testCase.expected)
            << testCase.e << " " << testCase.f << " " << testCase.rect.x0 << " " << testCase.rect.x1;
    }
    // The coefficients play no part.
    const IntRect rect{0, 0, 1 << 20, 1 << 20};
    // The pre-offsets differ from the table's record as well, and the limit stays at 2^50 / 2^20 =
    // 2^30.
    const MatrixRecord other{-7, 99, 123456, 0, 0, 0, 5, 5};
    EXPECT_EQ(GetMatrixScaleLimit(&other, &rect), 1u << 30);
    // No context to hold an error: no scaling is the safe answer.
    EXPECT_EQ(GetMatrixScaleLimit(nullptr, &rect), 0u);
    EXPECT_EQ(GetMatrixScaleLimit(&other, nullptr), 0u);
}

}  // namespace
}  // namespace gravure
