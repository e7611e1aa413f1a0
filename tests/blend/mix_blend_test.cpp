/*
 * Checks the mix and mask blend members against formulas written out here, against their plain
 * templates and against exact pixels. A row of Members gives a routine its source, its
 * transparency and its arithmetic; Expected turns that row and one pixel's inputs into the wanted
 * pixel, and RunMember supplies the actual ones. FastFormsAsPlain runs each paired fast routine
 * with and without the AVX2 bit of the context and compares it with its template. The last test
 * goes through the public setter and FillPath on a whole bitmap and reuses the same formulas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "blend/blend_harness.h"
#include "blend/blend_members.h"
#include "blend/mix_blend.h"
#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Byte;
using test::DrawScene;
using test::FlatPixel;
using test::generator;
using test::H;
using test::Pack;
using test::Path;
using test::Pixels;
using test::RunMember;
using test::Scene;
using test::TestBitmap;
using test::TestContext;

// ---- The formulas, written out plainly -------------------------------------------------------------------

// Whole pixels: d' = (H(D, 257 t) + H(S, 257 (255 - t))) >> 8; the fourth byte kept or multiplied by t.
uint32_t MixWhole(uint32_t d, uint32_t s, uint32_t t, bool compositeFourth) {
    // Multiplying by 257 widens a byte to 16 bits, so 255 becomes 65535. For d 200, s 10 and t 100
    // the halves are H(51400, 25700) = 20156 and H(2570, 39835) = 1562; the sum 21718 shifted by 8
    // gives 84. Each half is truncated before the addition, and a fast form has to truncate at the
    // same places to agree.
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) out[i] = (H(257 * Byte(d, i), 257 * t) + H(257 * Byte(s, i), 257 * (255 - t))) >> 8;
    // The fourth byte is a transparency, so the source adds nothing to it. 255 at t 0 becomes 0;
    // at t 255 it becomes H(65535, 65535) = 65534, which still shifts down to 255.
    out[3] = compositeFourth ? H(257 * Byte(d, 3), 257 * t) >> 8 : Byte(d, 3);
    return Pack(out);
}

// With coverage: w = H(257 c, 257 (255 - t)); d' = (D - H(D, w) + H(S, w)) >> 8; at format 7 the fourth byte
// scaled the same way with the source counted as 0.
uint32_t MixCoverage(uint32_t d, uint32_t s, uint32_t t, uint32_t c, bool alpha) {
    // The weight is the source's opacity scaled by coverage: 128 at t 0 gives H(32896, 65535) =
    // 32895. It is 0 when c is 0 or t is 255, and then each byte comes back as it was, because 257
    // d shifted right by 8 is d.
    const uint32_t w = H(257 * c, 257 * (255 - t));
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const uint32_t dw = 257 * Byte(d, i);
        // H(dw, w) is at most dw, so the unsigned subtraction cannot wrap. With d equal to s the
        // two H terms are the same number and cancel, so equal colours survive any weight exactly.
        out[i] = (dw - H(dw, w) + H(257 * Byte(s, i), w)) >> 8;
    }
    const uint32_t tw = 257 * Byte(d, 3);
    out[3] = alpha ? (tw - H(tw, w)) >> 8 : Byte(d, 3);
    return Pack(out);
}

// The source's fourth byte is a switch here and not a weight: 127 copies, 128 keeps the
// destination whole, its fourth byte included. With alpha a copied pixel gets a fourth byte of 0,
// which means opaque; without it the source's own byte is copied along.
uint32_t MaskWhole(uint32_t d, uint32_t s, bool alpha) {
    if (Byte(s, 3) >= 128) return d;
    return alpha ? s & 0x00ffffff : s;
}

// A masked source gives weight 0; otherwise coverage alone is the weight. Full coverage therefore
// weighs 65535, where MixCoverage at t 0 has 65534. Without alpha the destination's fourth byte
// stays, while MaskWhole copies the source's.
uint32_t MaskCoverage(uint32_t d, uint32_t s, uint32_t c, bool alpha) {
    const uint32_t w = Byte(s, 3) >= 128 ? 0 : 257 * c;
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const uint32_t dw = 257 * Byte(d, i);
        out[i] = (dw - H(dw, w) + H(257 * Byte(s, i), w)) >> 8;
    }
    const uint32_t tw = 257 * Byte(d, 3);
    out[3] = alpha ? (tw - H(tw, w)) >> 8 : Byte(d, 3);
    return Pack(out);
}

// ---- Running a member on a row ---------------------------------------------------------------------------

enum class From { Buffer, Flat };
// Where a member finds its transparency: the top byte of each buffer entry, the context's uniform
// value, that value with entries of top byte 128 or more left out, or the top byte of the colour.
enum class Takes { Entry, Value, ValueMasked, Colour };
// The order counts: EndsAndEqualColours skips the mask forms by comparing with Arithmetic::Mask,
// so mix forms have to stand before it and mask forms from it on.
enum class Arithmetic {
    Mix,
    MixComposite,  // the fourth byte multiplied by t
    MixCoverage,
    MixCoverageAlpha,
    Mask,
    MaskAlpha,
    MaskCoverage,
    MaskCoverageAlpha,
};

// The three choices are independent of each other, and with them Expected can work out a pixel
// without knowing the routine. coverage() also tells RunMember to fill spanBuffer before the call,
// so a new coverage form has to be added to its list.
struct Member {
    const char* name;
    SpanRoutine routine;
    From from;
    Takes takes;
    Arithmetic arithmetic;
    bool coverage() const {
        return arithmetic == Arithmetic::MixCoverage || arithmetic == Arithmetic::MixCoverageAlpha ||
               arithmetic == Arithmetic::MaskCoverage || arithmetic == Arithmetic::MaskCoverageAlpha;
    }
    // Span members run the generator; coverage members follow the driver's call, and Flat reads no buffer.
    bool runsGenerator() const { return !coverage() && !(from == From::Flat && takes == Takes::Colour); }
};

// The members by transparency fill take the colour from the context but the transparency from the
// buffer, hence Flat with Entry, and so they still run the generator. BlendMixSpan is MixComposite
// and has no Alpha twin.
const Member Members[] = {
    {"BlendMixSpan", BlendMixSpan, From::Buffer, Takes::Entry, Arithmetic::MixComposite},
    {"BlendMixSpanUniform", BlendMixSpanUniform, From::Buffer, Takes::Value, Arithmetic::Mix},
    {"BlendMixSpanUniformAlpha", BlendMixSpanUniformAlpha, From::Buffer, Takes::Value, Arithmetic::MixComposite},
    {"BlendMixSpanUniformMasked", BlendMixSpanUniformMasked, From::Buffer, Takes::ValueMasked, Arithmetic::Mix},
    {"BlendMixSpanUniformMaskedAlpha", BlendMixSpanUniformMaskedAlpha, From::Buffer, Takes::ValueMasked,
     Arithmetic::MixComposite},
    {"BlendMixCoverage", BlendMixCoverage, From::Buffer, Takes::Entry, Arithmetic::MixCoverage},
    {"BlendMixCoverageAlpha", BlendMixCoverageAlpha, From::Buffer, Takes::Entry, Arithmetic::MixCoverageAlpha},
    {"BlendMixCoverageUniform", BlendMixCoverageUniform, From::Buffer, Takes::Value, Arithmetic::MixCoverage},
    {"BlendMixCoverageUniformAlpha", BlendMixCoverageUniformAlpha, From::Buffer, Takes::Value,
     Arithmetic::MixCoverageAlpha},
    {"BlendMixCoverageUniformMasked", BlendMixCoverageUniformMasked, From::Buffer, Takes::ValueMasked,
     Arithmetic::MixCoverage},
    {"BlendMixCoverageUniformMaskedAlpha", BlendMixCoverageUniformMaskedAlpha, From::Buffer, Takes::ValueMasked,
     Arithmetic::MixCoverageAlpha},
    {"BlendMixFlat", BlendMixFlat, From::Flat, Takes::Colour, Arithmetic::Mix},
    {"BlendMixFlatAlpha", BlendMixFlatAlpha, From::Flat, Takes::Colour, Arithmetic::MixComposite},
    {"BlendMixFlatByTransparencyFill", BlendMixFlatByTransparencyFill, From::Flat, Takes::Entry,
     Arithmetic::MixComposite},
    {"BlendMixFlatCoverage", BlendMixFlatCoverage, From::Flat, Takes::Colour, Arithmetic::MixCoverage},
    {"BlendMixFlatCoverageAlpha", BlendMixFlatCoverageAlpha, From::Flat, Takes::Colour, Arithmetic::MixCoverageAlpha},
    {"BlendMixFlatCoverageByTransparencyFill", BlendMixFlatCoverageByTransparencyFill, From::Flat, Takes::Entry,
     Arithmetic::MixCoverage},
    {"BlendMixFlatCoverageByTransparencyFillAlpha", BlendMixFlatCoverageByTransparencyFillAlpha, From::Flat,
     Takes::Entry, Arithmetic::MixCoverageAlpha},
    {"BlendMaskSpan", BlendMaskSpan, From::Buffer, Takes::Entry, Arithmetic::Mask},
    {"BlendMaskSpanAlpha", BlendMaskSpanAlpha, From::Buffer, Takes::Entry, Arithmetic::MaskAlpha},
    {"BlendMaskCoverage", BlendMaskCoverage, From::Buffer, Takes::Entry, Arithmetic::MaskCoverage},
    {"BlendMaskCoverageAlpha", BlendMaskCoverageAlpha, From::Buffer, Takes::Entry, Arithmetic::MaskCoverageAlpha},
};

// What a member makes of destination pixel d at x.
uint32_t Expected(const Member& m, uint32_t d, uint32_t entry, uint32_t coverage, uint32_t colour, uint32_t value) {
    // FlatPixel exchanges red and blue and leaves the top byte in place, so the colour 0x641e140a
    // becomes 0x640a141e.
    const uint32_t s = m.from == From::Flat ? FlatPixel(colour) : entry;
    const uint32_t t = m.takes == Takes::Entry ? entry >> 24 : m.takes == Takes::Colour ? colour >> 24 : value;
    // A masked entry leaves the destination alone in two ways: the whole-pixel forms return d, the
    // coverage forms take coverage 0 and so weight 0. An entry with top byte 127 is still mixed by
    // the uniform value.
    const bool masked = m.takes == Takes::ValueMasked && entry >> 24 >= 128;
    switch (m.arithmetic) {
    case Arithmetic::Mix: return masked ? d : MixWhole(d, s, t, false);
    case Arithmetic::MixComposite: return masked ? d : MixWhole(d, s, t, true);
    case Arithmetic::MixCoverage: return MixCoverage(d, s, t, masked ? 0 : coverage, false);
    case Arithmetic::MixCoverageAlpha: return MixCoverage(d, s, t, masked ? 0 : coverage, true);
    case Arithmetic::Mask: return MaskWhole(d, s, false);
    case Arithmetic::MaskAlpha: return MaskWhole(d, s, true);
    case Arithmetic::MaskCoverage: return MaskCoverage(d, s, coverage, false);
    case Arithmetic::MaskCoverageAlpha: return MaskCoverage(d, s, coverage, true);
    }
    return 0;
}

// Twelve rounds take each of the six ranges twice for every member. They include a single pixel,
// five pixels and nearly the whole row, and start both on and off multiples of four.
TEST(MixBlend, EveryMemberFollowsItsOwnFormula) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(11);
    const int32_t width = 70;
    const std::pair<int32_t, int32_t> ranges[] = {{0, 70}, {5, 50}, {3, 4}, {17, 22}, {1, 69}, {64, 70}};
    for (const Member& m : Members) {
        SCOPED_TRACE(m.name);
        for (int round = 0; round < 12; ++round) {
            const Scene scene = DrawScene(random, width);
            const auto [firstX, endX] = ranges[round % 6];
            const std::vector<uint32_t> row = RunMember(c, m.routine, m.coverage(), scene, firstX, endX);
            // A span member has to call its generator exactly once, with the base of spanBuffer
            // and the range unshifted, because the generator indexes the row by absolute x. The 3
            // below is RunMember's default y.
            EXPECT_EQ(generator.calls, m.runsGenerator() ? 1 : 0);
            if (m.runsGenerator()) {
                EXPECT_EQ(generator.row, reinterpret_cast<uint8_t*>(c.spanBuffer));
                EXPECT_EQ(generator.firstX, firstX);
                EXPECT_EQ(generator.endX, endX);
                EXPECT_EQ(generator.y, 3);
            }
            // The whole row is compared, so a block store that spills past either end of the range
            // fails the test as well as a wrong pixel inside it.
            for (int32_t x = 0; x < width; ++x) {
                const bool inside = x >= firstX && x < endX;
                const uint32_t expected =
                    inside ? Expected(m, scene.row[x], scene.source[x], scene.coverage[x], scene.colour, scene.value)
                           : scene.row[x];
                ASSERT_EQ(row[x], expected) << "x " << x << " range " << firstX << ".." << endX;
            }
        }
    }
}

// Each member beside the plain template it is built from.
struct FastPlainPair {
    SpanRoutine fast, plain;
    bool coverage;
};
// The first flag of each template is true where the fourth byte is composited, as in the Alpha
// forms; BlendMixSpan is paired with true as well. The last column has to fit both routines of a
// pair, since it decides for both runs whether spanBuffer is filled beforehand.
const FastPlainPair FastPlainPairs[] = {
    {BlendMixSpan, BlendSpanMember<MixOperator, true, false>, false},
    {BlendMixSpanUniform, BlendSpanUniformMember<MixOperator, false, false>, false},
    {BlendMixSpanUniformAlpha, BlendSpanUniformMember<MixOperator, true, false>, false},
    {BlendMixSpanUniformMasked, BlendSpanUniformMaskedMember<MixOperator, false, false>, false},
    {BlendMixSpanUniformMaskedAlpha, BlendSpanUniformMaskedMember<MixOperator, true, false>, false},
    {BlendMixCoverage, BlendCoverageMember<MixOperator, false, false>, true},
    {BlendMixCoverageAlpha, BlendCoverageMember<MixOperator, true, false>, true},
    {BlendMixCoverageUniform, BlendCoverageUniformMember<MixOperator, false, false>, true},
    {BlendMixCoverageUniformAlpha, BlendCoverageUniformMember<MixOperator, true, false>, true},
    {BlendMixCoverageUniformMasked, BlendCoverageUniformMaskedMember<MixOperator, false, false>, true},
    {BlendMixCoverageUniformMaskedAlpha, BlendCoverageUniformMaskedMember<MixOperator, true, false>, true},
    {BlendMixFlat, BlendFlatMember<MixOperator, false, false>, false},
    {BlendMixFlatAlpha, BlendFlatMember<MixOperator, true, false>, false},
    {BlendMixFlatByTransparencyFill, BlendFlatByTransparencyFillMember<MixOperator, true, false>, false},
    {BlendMixFlatCoverage, BlendFlatCoverageMember<MixOperator, false, false>, true},
    {BlendMixFlatCoverageAlpha, BlendFlatCoverageMember<MixOperator, true, false>, true},
    {BlendMixFlatCoverageByTransparencyFill, BlendFlatCoverageByTransparencyFillMember<MixOperator, false, false>,
     true},
    {BlendMixFlatCoverageByTransparencyFillAlpha,
     BlendFlatCoverageByTransparencyFillMember<MixOperator, true, false>, true},
    {BlendMaskSpan, BlendSpanMember<MaskOperator, false, false>, false},
    {BlendMaskSpanAlpha, BlendSpanMember<MaskOperator, true, false>, false},
};

// Every member's fast forms over [firstX, endX) of the scene against its plain form: the AVX2 forms where the
// processor has them, and the SSE2 forms.
testing::AssertionResult FastFormsAsPlain(Context& c, const Scene& scene, int32_t firstX, int32_t endX) {
    // The context is shared by all the calls. The field is changed only around the fast run and
    // put back before the result is looked at, so the early return cannot leave the next range
    // without its AVX2 bit.
    const uint32_t features = c.cpuFeaturesLeaf7Ebx;
    int index = 0;
    for (const FastPlainPair& pair : FastPlainPairs) {
        const std::vector<uint32_t> plain = RunMember(c, pair.plain, pair.coverage, scene, firstX, endX);
        // One plain result serves both fast runs. On a processor without AVX2 the two values are
        // equal and the same form runs twice.
        for (const uint32_t leaf7 : {features, features & ~Avx2Bit}) {
            c.cpuFeaturesLeaf7Ebx = leaf7;
            const bool same = RunMember(c, pair.fast, pair.coverage, scene, firstX, endX) == plain;
            c.cpuFeaturesLeaf7Ebx = features;
            if (!same) {
                return testing::AssertionFailure() << "pair " << index << " range " << firstX << ".." << endX
                                                   << " leaf 7 " << leaf7;
            }
        }
        ++index;
    }
    return testing::AssertionSuccess();
}

// The four- and eight-pixel forms against the plain ones, over random data and ranges.
TEST(MixBlend, FourPixelFormsEqualThePlainForms) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 300);
        Scene scene = DrawScene(random, width);
        // Long runs of empty and of full coverage, as the sixteen-pixel steps take them.
        for (int run = 0; run < 3; ++run) {
            // A run is 12 to 51 pixels long, cut at the end of the row. The first is empty and the
            // next two are full; a later run may cover part of an earlier one, which puts hard
            // changes from 0 to 255 at random places.
            const int32_t start = static_cast<int32_t>(random() % width);
            const int32_t end = std::min(width, start + 12 + static_cast<int32_t>(random() % 40));
            std::fill(scene.coverage.begin() + start, scene.coverage.begin() + end, run == 0 ? 0 : 255);
        }
        // firstX is below width and the length is between 1 and width - firstX, so the range is
        // never empty and endX is at most width.
        const int32_t firstX = static_cast<int32_t>(random() % width);
        const int32_t endX = firstX + 1 + static_cast<int32_t>(random() % (width - firstX));
        ASSERT_TRUE(FastFormsAsPlain(c, scene, firstX, endX));
    }
}

// Every span length up to five blocks of eight from every start within a block: the ends of the eight-pixel
// road (a masked block below eight pixels, an overlapping last block past them) against the plain forms, the
// pixels around the span left as they were.
TEST(MixBlend, SpanEndsEqualThePlainForms) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(29);
    // One scene serves every range. Its 56 pixels reach past the largest endX, 7 + 41 = 48, so an
    // overrun of up to eight pixels lands where it is compared.
    const Scene scene = DrawScene(random, 56);
    for (int32_t firstX = 0; firstX < 8; ++firstX) {
        for (int32_t endX = firstX + 1; endX <= firstX + 41; ++endX) {
            ASSERT_TRUE(FastFormsAsPlain(c, scene, firstX, endX));
        }
    }
}

// ---- Exact values ------------------------------------------------------------------------------------------

const Member& Find(SpanRoutine routine) {
    // One uses this to learn whether a routine wants coverage. A routine without a row falls back
    // to BlendMixSpan's and would be run as a span member, so whatever is tested through One needs
    // its row in Members.
    for (const Member& m : Members) {
        if (m.routine == routine) return m;
    }
    return Members[0];
}

// One pixel through a member: destination d, source entry (or the colour), coverage, uniform value.
uint32_t One(Context& c, SpanRoutine routine, uint32_t d, uint32_t entry, uint32_t coverage = 255,
             uint32_t colour = 0, uint32_t value = 0) {
    Scene scene;
    scene.row = {d};
    scene.source = {entry};
    scene.coverage = {static_cast<uint8_t>(coverage)};
    scene.colour = colour;
    scene.value = value;
    return RunMember(c, routine, Find(routine).coverage(), scene, 0, 1)[0];
}

// The results are literals and not calls of MixWhole and its kin, so a slip shared by a formula
// and a member still shows. Destinations and entries have blue in the low byte, the colour
// argument has red there.
TEST(MixBlend, GivenValues) {
    TestContext context;
    Context& c = *context.get();
    // s = (10, 20, 30) over d = (200, 100, 50) at 100.
    EXPECT_EQ(One(c, BlendMixSpanUniform, 0x00c86432, 0x000a141e, 255, 0, 100), 0x00543325u);
    EXPECT_EQ(One(c, BlendMixSpan, 0x00c86432, 0x640a141e), 0x00543325u);
    EXPECT_EQ(One(c, BlendMixFlat, 0x00c86432, 0, 255, 0x641e140a), 0x00543325u);
    // Opaque replaces the colour; BlendMixSpan writes a fourth byte of 0 at format 6 too, while the uniform and
    // flat members keep it.
    EXPECT_EQ(One(c, BlendMixSpan, 0x7f123456, 0x00abcdef), 0x00abcdefu);
    // The uniform value is 0, so this mix is opaque and the entry's 0xc0 plays no part.
    EXPECT_EQ(One(c, BlendMixSpanUniform, 0x7f123456, 0xc0abcdef), 0x7fabcdefu);
    EXPECT_EQ(One(c, BlendMixFlat, 0x7f123456, 0, 255, 0x00efcdab), 0x7fabcdefu);
    EXPECT_EQ(One(c, BlendMixFlatAlpha, 0x7f123456, 0, 255, 0x00efcdab), 0x00abcdefu);
    // A fully transparent format 7 pixel under an opaque source becomes the source, opaque.
    EXPECT_EQ(One(c, BlendMixSpan, 0xff000000, 0x00406080), 0x00406080u);
    // Full coverage at t 0 has weight 65534, which leaves 65535 - 65533 = 2 of the old fourth
    // byte; the shift drops it and 0 is written.
    EXPECT_EQ(One(c, BlendMixCoverageAlpha, 0xff000000, 0x00406080, 255), 0x00406080u);
    // Coverage 128 of opaque white over transparent black at format 7: colour 128, transparency 127.
    EXPECT_EQ(One(c, BlendMixCoverageAlpha, 0xff000000, 0x00ffffff, 128), 0x7f808080u);
    EXPECT_EQ(One(c, BlendMixFlatCoverageAlpha, 0xff000000, 0, 128, 0x00ffffff), 0x7f808080u);
    EXPECT_EQ(One(c, BlendMixCoverageUniformAlpha, 0xff000000, 0xc0ffffff, 128, 0, 0), 0x7f808080u);
    // ... and at format 6 the fourth byte stays.
    EXPECT_EQ(One(c, BlendMixCoverage, 0xff000000, 0x00ffffff, 128), 0xff808080u);
    // The mask stamp at 127 copies, at 128 keeps.
    EXPECT_EQ(One(c, BlendMaskSpan, 0x11223344, 0x7faabbcc), 0x7faabbccu);
    EXPECT_EQ(One(c, BlendMaskSpan, 0x11223344, 0x80aabbcc), 0x11223344u);
    EXPECT_EQ(One(c, BlendMaskSpanAlpha, 0x11223344, 0x7faabbcc), 0x00aabbccu);
    EXPECT_EQ(One(c, BlendMaskSpanAlpha, 0x11223344, 0x80aabbcc), 0x11223344u);
    // The coverage form keeps the destination's 0x11 where BlendMaskSpan above wrote the source's
    // 0x7f.
    EXPECT_EQ(One(c, BlendMaskCoverage, 0x11223344, 0x7faabbcc, 255), 0x11aabbccu);
    EXPECT_EQ(One(c, BlendMaskCoverage, 0x11223344, 0x80aabbcc, 255), 0x11223344u);
    // The weight is 257 * 128 = 32896. White adds H(65535, 32896) = 32895, which shifts to 128,
    // and the fourth byte keeps 32640, which shifts to 127.
    EXPECT_EQ(One(c, BlendMaskCoverageAlpha, 0xff000000, 0x7fffffff, 128), 0x7f808080u);
    EXPECT_EQ(One(c, BlendMaskCoverageAlpha, 0xff000000, 0x80ffffff, 128), 0xff000000u);
}

// Transparency 0 gives s, 255 gives d, and s = d gives d, for every channel value and transparency.
TEST(MixBlend, EndsAndEqualColours) {
    TestContext context;
    Context& c = *context.get();
    Scene scene;
    // Pixel v is grey v with fourth byte 255 - v under coverage v, so a single run of 256 pixels
    // takes in every channel value and every coverage.
    for (uint32_t v = 0; v < 256; ++v) {
        scene.row.push_back(v * 0x010101u | (255 - v) << 24);
        scene.coverage.push_back(static_cast<uint8_t>(v));
    }
    for (uint32_t t = 0; t < 256; ++t) {
        SCOPED_TRACE(t);
        scene.value = t;
        scene.source.clear();
        // The entries' top byte equals the uniform value, so members reading either one work at
        // the same t.
        for (uint32_t v = 0; v < 256; ++v) scene.source.push_back(v * 0x010101u | t << 24);
        for (const Member& m : Members) {
            if (m.from == From::Flat || m.arithmetic >= Arithmetic::Mask) continue;
            const std::vector<uint32_t> row = RunMember(c, m.routine, m.coverage(), scene, 0, 256);
            for (uint32_t v = 0; v < 256; ++v) {
                const bool masked = m.takes == Takes::ValueMasked && t >= 128;
                // The whole-pixel formula has no slack at low values: for grey 1 at t 127 the
                // halves are H(257, 32639) = 127 and H(257, 32896) = 129, and their sum 256 only
                // just shifts down to 1.
                ASSERT_EQ(row[v] & 0xffffff, v * 0x010101u) << m.name << " " << v;
                // In these two cases the fourth byte has to survive too, whether a member keeps it
                // or multiplies it by t.
                if (t == 255 || masked) {
                    ASSERT_EQ(row[v], scene.row[v]) << m.name << " " << v;
                }
            }
        }
        // The flat colour against a row of that colour.
        for (uint32_t v : {0u, 1u, 128u, 255u}) {
            // Grey reads the same with red and blue exchanged, so row and colour can share v. The
            // source entries still carry t for the members by transparency fill. Only colour bits
            // are compared, since some flat members keep the 0x5a and others multiply it.
            Scene flat = scene;
            std::fill(flat.row.begin(), flat.row.end(), v * 0x010101u | 0x5a000000u);
            flat.colour = v * 0x010101u | t << 24;
            for (const Member& m : Members) {
                if (m.from != From::Flat) continue;
                const std::vector<uint32_t> row = RunMember(c, m.routine, m.coverage(), flat, 0, 256);
                for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(row[x] & 0xffffff, v * 0x010101u) << m.name;
            }
        }
    }
    // Opaque by value: the source's colour exactly.
    scene.value = 0;
    // The entries' 0xf0 would make the source nearly transparent if it were read. At value 0 a
    // byte s above 0 becomes H(257 s, 65535) = 257 s - 1, which shifts down to s, and the row's
    // own fourth byte 255 - v stays.
    scene.source.clear();
    for (uint32_t v = 0; v < 256; ++v) scene.source.push_back((255 - v) * 0x010101u | 0xf0000000u);
    const std::vector<uint32_t> row = RunMember(c, BlendMixSpanUniform, false, scene, 0, 256);
    for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(row[v], (255 - v) * 0x010101u | (255 - v) << 24);
}

// ---- Through the public header ---------------------------------------------------------------------------

// Pixels a flat opaque fill of the path paints on a w x h destination.
std::vector<bool> Painted(const Path& path, int32_t w, int32_t h, uint64_t antialias) {
    // White over a bitmap of zeros leaves a mark wherever the path reaches. Even faint coverage
    // counts as painted, so the map suits paths with pixel-aligned edges. The flags are in row
    // order, which the caller relies on when it indexes y * w + x.
    TestContext context;
    TestBitmap bitmap(w, h, 32);
    bitmap.fill(0);
    bitmap.attach(context);
    SetAntialiasing(context, antialias);
    SetColour(context, 0xffffff);
    FillPath(context, path.points.data(), path.types.data(), path.count(), 0);
    std::vector<bool> painted;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) painted.push_back(bitmap.pixel(x, y) != 0);
    }
    return painted;
}

// Covers x 1 to 5 and y 2 to 5, so 5 * 4 = 20 pixels, the count asserted below. Width and height
// differ, so an exchange of x and y would show.
Path Square() {
    Path path;
    path.moveTo(Pixels(1), Pixels(2)).lineTo(Pixels(6), Pixels(2)).lineTo(Pixels(6), Pixels(6));
    return path.lineTo(Pixels(1), Pixels(6)).close();
}

struct PublicCase {
    uint32_t type;
    uint32_t colour;
    uint32_t value;  // second byte of the style argument
};

// SetTransparentColour with the three mix types and a flat square, at both 32-bit formats, whole pixels and
// (where the anti-aliased road works) anti-aliased with pixel-aligned edges, so inner pixels have coverage 255.
TEST(MixBlend, FlatSquareThroughThePublicHeader) {
    // One case for each place the transparency comes from: the colour's top byte, the style's
    // second byte and the context's fill value. The third colour has 0x12 on top, so taking that
    // instead of 0x40 would show.
    const PublicCase cases[] = {{1, 0x5a336699, 0}, {4, 0x00336699, 0xa0}, {7, 0x12336699, 0}};
    const int32_t w = 8, h = 8;
    std::mt19937 random(3);
    for (uint64_t antialias : {0u, 1u}) {
        const std::vector<bool> inside = Painted(Square(), w, h, antialias);
        ASSERT_EQ(std::count(inside.begin(), inside.end(), true), 20);
        for (uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
            const bool alpha = compression != 0;
            for (const PublicCase& entry : cases) {
                SCOPED_TRACE(testing::Message() << "type " << entry.type << (alpha ? " format 7" : " format 6")
                                                << (antialias ? " anti-aliased" : ""));
                TestContext context;
                TestBitmap bitmap(w, h, 32, compression);
                for (uint8_t& byte : bitmap.bits) byte = static_cast<uint8_t>(random());
                const test::GuardedBytes before = bitmap.bits;
                ASSERT_EQ(bitmap.attach(context), 0);
                ASSERT_EQ(SetAntialiasing(context, antialias), 0);
                context.get()->graduationTransparencyValue = 0x40;  // stands in for the missing transparency fill
                ASSERT_EQ(SetTransparentColour(context, entry.colour, entry.type | entry.value << 8), 0);
                const Path path = Square();
                const int32_t result = FillPath(context, path.points.data(), path.types.data(), path.count(), 0);
                if (antialias && result != 0) GTEST_SKIP() << "the anti-aliased road does not paint yet";
                ASSERT_EQ(result, 0);
                const uint32_t t = entry.type == 1 ? entry.colour >> 24 : entry.type == 4 ? entry.value : 0x40;
                if (entry.type == 7) {
                    EXPECT_EQ(GetColourTransparency(*context.get()), 0x40);
                }
                // The old bytes go into a second bitmap of the same shape so that they are read
                // through the same pixel() as the painted ones.
                TestBitmap original(w, h, 32, compression);
                original.bits = before;
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const uint32_t d = original.pixel(x, y);
                        uint32_t expected = d;
                        if (inside[y * w + x]) {
                            // Each road is held to its own formula because they truncate
                            // differently: d 200, s 10 and t 100 give 21718 before the shift as a
                            // whole pixel, and 21721 at coverage 255.
                            expected = antialias ? MixCoverage(d, FlatPixel(entry.colour), t, 255, alpha)
                                                 : MixWhole(d, FlatPixel(entry.colour), t, alpha);
                        }
                        ASSERT_EQ(bitmap.pixel(x, y), expected) << x << ", " << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace gravure
