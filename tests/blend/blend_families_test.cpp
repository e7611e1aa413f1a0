#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "blend/blend_harness.h"
#include "blend/divide_blends.h"
#include "blend/histogram_counters.h"
#include "blend/hue_blend.h"
#include "blend/light_blends.h"
#include "blend/luminance_blends.h"
#include "blend/stained_glass_blends.h"
#include "blend/tone_blend.h"
#include "blend/transparency_span_table.h"
#include "blend/value_blend.h"
#include "context/colour_spaces.h"
#include "context/context.h"
#include "context/export_frame.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Byte;
using test::DrawScene;
using test::FlatPixel;
using test::generator;
using test::H;
using test::Pack;
using test::RunMember;
using test::Scene;
using test::TestContext;

// ---- The Parts' formulas, written out plainly --------------------------------------------------------------

// round(k i / 255), k signed; no exact halves occur.
int32_t R(int32_t k, int32_t i) { return k < 0 ? -((-2 * k * i + 255) / 510) : (2 * k * i + 255) / 510; }
uint32_t R(uint32_t k, uint32_t i) { return static_cast<uint32_t>(R(static_cast<int32_t>(k), static_cast<int32_t>(i))); }
uint32_t W(uint32_t byte) { return 257 * byte; }
uint32_t Inv(uint32_t word) { return 65535 - word; }
uint32_t Average(uint32_t s) { return (2 * (Byte(s, 0) + Byte(s, 1) + Byte(s, 2)) + 3) / 6; }
uint32_t Clamp(int32_t v, int32_t top) { return static_cast<uint32_t>(v < 0 ? 0 : v > top ? top : v); }

enum class Form { Span, Uniform, Masked, Coverage, CoverageUniform, CoverageMasked, Flat, FlatCoverage, ByFill, CoverageByFill };
bool IsCoverage(Form f) {
    return f == Form::Coverage || f == Form::CoverageUniform || f == Form::CoverageMasked || f == Form::FlatCoverage ||
           f == Form::CoverageByFill;
}
bool IsFlat(Form f) { return f == Form::Flat || f == Form::FlatCoverage || f == Form::ByFill || f == Form::CoverageByFill; }

// One pixel's inputs: d the destination, s the colour (blue low), t the transparency, c the coverage.
struct In {
    const Context* context;
    Form form;
    bool alpha;
    uint32_t d, s, t, c;
};

// The format 7 layer of multiply and screen: channels v clamped to the new opacity.
uint32_t Layer(const int32_t (&v)[3], uint32_t newT) {
    const uint32_t out[4] = {Clamp(v[0], 255 - newT), Clamp(v[1], 255 - newT), Clamp(v[2], 255 - newT), newT};
    return Pack(out);
}

uint32_t Multiply(const In& p) {
    const uint32_t d = p.d, s = p.s, t = p.t, c = p.c, td = Byte(d, 3);
    uint32_t out[4] = {0, 0, 0, td};
    if (!p.alpha) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t D = W(Byte(d, i)), S = W(Byte(s, i));
            const uint32_t g = H(W(255 - Byte(s, i)), W(255 - t));
            if (!IsCoverage(p.form)) {
                const uint32_t m = p.form == Form::ByFill ? S + H(W(t), Inv(S)) : H(S, W(255 - t)) + W(t);
                out[i] = H(D, m) >> 8;
            } else if (IsFlat(p.form)) {
                out[i] = (D - H(H(W(c), g), D)) >> 8;
            } else {
                out[i] = H(D, 65535 - H(W(c), g)) >> 8;
            }
        }
        if (p.form == Form::ByFill) out[3] = H(W(td), H(W(t), 65535)) >> 8;
        return Pack(out);
    }
    if (IsCoverage(p.form) && c == 0) return d;
    uint32_t g, gch[3];
    if (!IsCoverage(p.form)) {
        g = R(255 - Average(s), 255 - t);
    } else if (p.form == Form::FlatCoverage) {
        g = R(c, R(255 - Average(s), 255 - t));
    } else {
        g = R(255 - Average(s), R(c, 255 - t));
    }
    const uint32_t newT = R(td, 255 - g);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t darkening = R(255 - Byte(s, i), 255 - t);
        if (!IsCoverage(p.form)) {
            const uint32_t m = 255 - darkening;
            v[i] = static_cast<int32_t>(R(Byte(d, i), m) + R(m >> 1, td)) - static_cast<int32_t>(newT >> 1);
            continue;
        }
        gch[i] = p.form == Form::FlatCoverage ? R(c, darkening) : R(255 - Byte(s, i), R(c, 255 - t));
        v[i] = static_cast<int32_t>(R(Byte(d, i), 255 - gch[i]) + R(td >> 1, 255 - gch[i])) -
               static_cast<int32_t>(newT >> 1);
    }
    return Layer(v, newT);
}

uint32_t Screen(const In& p) {
    const uint32_t d = p.d, s = p.s, t = p.t, c = p.c, td = Byte(d, 3);
    uint32_t out[4] = {0, 0, 0, td};
    if (!p.alpha) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t D = W(Byte(d, i));
            const uint32_t light = H(W(Byte(s, i)), W(255 - t));
            if (!IsCoverage(p.form)) {
                out[i] = (D + H(Inv(D), light)) >> 8;
            } else if (p.form == Form::FlatCoverage) {
                out[i] = (D + H(H(W(c), light), Inv(D))) >> 8;
            } else {
                out[i] = (D + H(H(W(c), Inv(D)), light)) >> 8;
            }
        }
        return Pack(out);
    }
    if (IsCoverage(p.form) && c == 0) return d;
    uint32_t strength;
    if (!IsCoverage(p.form)) {
        strength = R(Average(s), 255 - t);
    } else if (p.form == Form::FlatCoverage) {
        strength = R(c, R(Average(s), 255 - t));
    } else {
        strength = R(Average(s), R(c, 255 - t));
    }
    const uint32_t newT = R(td, 255 - strength);
    const int32_t half = static_cast<int32_t>(newT >> 1);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        if (!IsCoverage(p.form)) {
            const uint32_t dark = 255 - R(Byte(s, i), 255 - t);
            v[i] = static_cast<int32_t>(255 - R(dark, 255 - Byte(d, i)) + R(dark >> 1, td)) - half;
            continue;
        }
        const uint32_t k = p.form == Form::FlatCoverage ? R(c, R(Byte(s, i), 255 - t)) : R(Byte(s, i), R(c, 255 - t));
        v[i] = static_cast<int32_t>(R(Byte(d, i), 255 - k) + R(td >> 1, 255 - k) + k) - half;
    }
    return Layer(v, newT);
}

// The saturating sums of H(S, w) with the grey weights, and Y8 from the grey tables.
uint32_t Y16(const Context& context, uint32_t s, bool inverse) {
    uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t channel = inverse ? 255 - Byte(s, i) : Byte(s, i);
        sum += H(W(channel), context.greyWeights.words[i]);
    }
    return sum > 65535 ? 65535 : sum;
}
uint32_t Y8(const Context& context, uint32_t s) {
    return (context.greyTables[0][Byte(s, 2)] + context.greyTables[1][Byte(s, 1)] + context.greyTables[2][Byte(s, 0)]) >>
           24;
}

// Every word in scope (the fourth only at format 7) through a word rule.
template <class Rule>
uint32_t Words(const In& p, Rule rule) {
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) out[i] = i < 3 || p.alpha ? rule(W(Byte(p.d, i))) >> 8 : Byte(p.d, 3);
    return Pack(out);
}

uint32_t MultiplyLuminance(const In& p) {
    const Context& context = *p.context;
    const uint32_t t = p.t, c = p.c;
    if (IsCoverage(p.form) && c == 0) return p.d;
    switch (p.form) {
    case Form::Span: {
        const uint32_t y = Y16(context, p.s, false);
        return Words(p, [&](uint32_t D) { return H(D, y + H(W(t), Inv(y))); });
    }
    case Form::Uniform:
    case Form::Masked: {
        const uint32_t y = Y16(context, p.s, false);
        return Words(p, [&](uint32_t D) { return H(D, H(y, W(255 - t)) + W(t)); });
    }
    case Form::Flat: {
        const uint32_t y = Y8(context, p.s);
        return Words(p, [&](uint32_t D) { return H(D, W(y + R(t, 255 - y))); });
    }
    case Form::ByFill: {
        const uint32_t y = Y8(context, p.s);
        return Words(p, [&](uint32_t D) { return H(D, W(y) + H(W(t), W(255 - y))); });
    }
    case Form::FlatCoverage: {
        const uint32_t y = Y8(context, p.s);
        return Words(p, [&](uint32_t D) { return D - H(H(W(c), W(R(255 - t, 255 - y))), D); });
    }
    case Form::CoverageByFill: {
        const uint32_t y = Y8(context, p.s);
        return Words(p, [&](uint32_t D) { return D - H(H(W(c), W(255 - y)), H(W(255 - t), D)); });
    }
    default: {
        const uint32_t n = Y16(context, p.s, true);
        const uint32_t o = H(W(c), W(255 - t));
        return Words(p, [&](uint32_t D) { return D - H(o, H(n, D)); });
    }
    }
}

uint32_t ScreenLuminance(const In& p) {
    const Context& context = *p.context;
    const uint32_t t = p.t, c = p.c;
    if (IsCoverage(p.form) && c == 0) return p.d;
    uint32_t k;
    switch (p.form) {
    case Form::Flat: k = W(R(Y8(context, p.s), 255 - t)); break;
    case Form::FlatCoverage: k = H(W(c), W(R(Y8(context, p.s), 255 - t))); break;
    case Form::ByFill: k = H(W(255 - t), W(Y8(context, p.s))); break;
    case Form::CoverageByFill: k = H(H(W(c), W(255 - t)), W(Y8(context, p.s))); break;
    case Form::Span:
    case Form::Uniform:
    case Form::Masked: k = H(Y16(context, p.s, false), W(255 - t)); break;
    default: k = H(H(W(c), W(255 - t)), Y16(context, p.s, false)); break;
    }
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) out[i] = (H(W(Byte(p.d, i)), Inv(k)) + k) >> 8;
    out[3] = p.alpha ? H(W(Byte(p.d, 3)), Inv(k)) >> 8 : Byte(p.d, 3);
    return Pack(out);
}

// The families that fold coverage into the transparency: only the whole-pixel formula.
uint32_t Value(const In& p) {
    uint32_t q = R(Y8(*p.context, p.s), 255 - p.t);
    if (p.alpha) q = R(q, 255 - Byte(p.d, 3));
    const uint32_t v = std::max({Byte(p.d, 0), Byte(p.d, 1), Byte(p.d, 2)});
    uint32_t out[4] = {q, q, q, Byte(p.d, 3)};
    if (v != 0) {
        const uint64_t f = uint64_t{(1u << 24) - 1} / v * q + uint64_t{p.t} * 0x10101;
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint32_t>((Byte(p.d, i) * f + (1u << 23)) >> 24);
    }
    return Pack(out);
}

uint32_t Hue(const In& p) {
    const uint32_t source = ConvertChannelsToHSV(Byte(p.s, 2), Byte(p.s, 1), Byte(p.s, 0));
    uint32_t w = R(GetHsvSaturation(source), 255 - p.t);
    if (p.alpha) w = R(w, 255 - Byte(p.d, 3));
    const uint32_t kept = ConvertChannelsToHSV(Byte(p.d, 2), Byte(p.d, 1), Byte(p.d, 0));
    const ChannelTriple n =
        ConvertHSVToChannels(MakeHsvColour(GetHsvHue(source), GetHsvSaturation(kept), GetHsvValue(kept)));
    const uint32_t target[3] = {n.blue, n.green, n.red};
    uint32_t out[4] = {0, 0, 0, Byte(p.d, 3)};
    for (int i = 0; i < 3; ++i) {
        const int32_t channel = static_cast<int32_t>(Byte(p.d, i));
        out[i] = static_cast<uint32_t>(channel + R(static_cast<int32_t>(target[i]) - channel, static_cast<int32_t>(w)));
    }
    return Pack(out);
}

// R(t_d) = floor(65280 / (255 - t_d)), 0 at 255; the unpremultiplied word in 16 bits.
uint32_t Unpremultiply(uint32_t D, uint32_t td) { return (257 * H(D, td == 255 ? 0 : 65280 / (255 - td))) & 0xffff; }

// Overlay and hard light; the doubled products in full width.
uint32_t Light(const In& p, bool hardLight) {
    const uint32_t td = Byte(p.d, 3), Tb = W(td), T = W(p.t);
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const uint32_t D = W(Byte(p.d, i)), S = W(Byte(p.s, i));
        uint32_t y;
        if (!p.alpha || !hardLight) {
            const uint32_t e = p.alpha ? Unpremultiply(D, td) : D;
            const bool screen = (hardLight ? S : e) >= 32768;
            const uint32_t x = screen ? Inv(static_cast<uint32_t>(uint64_t{2} * Inv(e) * Inv(S) >> 16))
                                      : static_cast<uint32_t>(uint64_t{2} * e * S >> 16);
            y = p.alpha ? H(x, Inv(Tb)) + H(Tb, S) : x;
        } else if (S < 32768) {
            y = H(D, 2 * S) + H(S, Tb);
        } else {
            y = (Inv(H((Inv(D) - Tb) & 0xffff, 2 * Inv(S))) - Tb + H(S, Tb)) & 0xffff;
        }
        out[i] = ((H(y & 0xffff, Inv(T)) + H(D, T)) & 0xffff) >> 8;
    }
    out[3] = p.alpha ? H(Tb, T) >> 8 : td;
    return Pack(out);
}
uint32_t Overlay(const In& p) { return Light(p, false); }
uint32_t HardLight(const In& p) { return Light(p, true); }

uint32_t Divide(const In& p, bool dodge) {
    const uint32_t td = Byte(p.d, 3), Tb = W(td), T = W(p.t);
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const uint32_t D = W(Byte(p.d, i)), s = Byte(p.s, i), S = W(s);
        const uint32_t e = p.alpha ? Unpremultiply(D, td) : D;
        uint32_t x;
        if (dodge) {
            x = e >= Inv(S) ? 65535 : (257 * H(e, 65280 / (255 - s))) & 0xffff;
        } else {
            x = Inv(e) >= S ? 0 : Inv((257 * H(Inv(e), 65280 / s)) & 0xffff);
        }
        const uint32_t y = p.alpha ? (H(x, Inv(Tb)) + H(Tb, S)) & 0xffff : x;
        out[i] = ((H(y, Inv(T)) + H(D, T)) & 0xffff) >> 8;
    }
    out[3] = !p.alpha ? 0 : p.form == Form::Flat ? H(H(Tb, T), 65535) >> 8 : H(Tb, T) >> 8;
    return Pack(out);
}
uint32_t ColourBurn(const In& p) { return Divide(p, false); }
uint32_t ColourDodge(const In& p) { return Divide(p, true); }

// Tone: t is the control; the mixed tone's own fourth byte comes with s.
uint32_t ToneOf(const Context& context, uint32_t c, uint32_t k) {
    return k < 128 ? c - static_cast<uint8_t>(context.darkenToneRows[c][255 - 2 * k])
                   : c + static_cast<uint8_t>(context.lightenToneRows[c][2 * k - 255]);
}
uint32_t ToneRule(const In& p, bool mixed) {
    const Context& context = *p.context;
    const uint32_t own = mixed ? Byte(p.s, 3) : 0, k = p.t, c = p.c, td = Byte(p.d, 3);
    const uint32_t strength = k < 128 ? 255 - 2 * k : 2 * k - 255;
    uint32_t toned[3];
    for (int i = 0; i < 3; ++i) {
        int32_t channel = static_cast<int32_t>(Byte(p.s, i));
        if (own != 0) channel += R(static_cast<int32_t>(Byte(p.d, i)) - channel, static_cast<int32_t>(own));
        toned[i] = ToneOf(context, static_cast<uint32_t>(channel), k);
    }
    if (!IsCoverage(p.form)) {
        const uint32_t fourth = !p.alpha ? td : own == 0 ? 0 : R(R(td, own), 255 - strength);
        const uint32_t out[4] = {toned[0], toned[1], toned[2], fourth};
        return Pack(out);
    }
    if (c == 0) return p.d;
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const int32_t channel = static_cast<int32_t>(Byte(p.d, i));
        out[i] = static_cast<uint32_t>(channel + R(static_cast<int32_t>(toned[i]) - channel, static_cast<int32_t>(c)));
    }
    out[3] = !p.alpha ? td : own == 0 ? td - R(td, c) : td - R(td, R(255 - R(own, 255 - strength), c));
    return Pack(out);
}
uint32_t Tone(const In& p) { return ToneRule(p, false); }
uint32_t ToneMixed(const In& p) { return ToneRule(p, true); }

// ---- The members and how a pixel comes out of one -------------------------------------------------------------

using Rule = uint32_t (*)(const In&);

struct Member {
    const char* name;
    SpanRoutine routine;
    Form form;
    bool alpha;
};

struct Family {
    const char* name;
    Rule rule;
    bool foldsCoverage;  // coverage folded into the transparency, and uncovered pixels kept
    bool secondBuffer;   // the control from transparencySpanBuffer (mixed tone)
    std::vector<Member> members;
};

#define GRAVURE_MEMBER(kind, suffix, form)                                     \
    Member{"Blend" #kind #suffix, Blend##kind##suffix, Form::form, false},    \
        Member {                                                               \
        "Blend" #kind #suffix "Alpha", Blend##kind##suffix##Alpha, Form::form, true \
    }
#define GRAVURE_MEMBERS(kind)                                                                                     \
    GRAVURE_MEMBER(kind, Span, Span), GRAVURE_MEMBER(kind, SpanUniform, Uniform),                                 \
        GRAVURE_MEMBER(kind, SpanUniformMasked, Masked), GRAVURE_MEMBER(kind, Coverage, Coverage),                \
        GRAVURE_MEMBER(kind, CoverageUniform, CoverageUniform),                                                   \
        GRAVURE_MEMBER(kind, CoverageUniformMasked, CoverageMasked), GRAVURE_MEMBER(kind, Flat, Flat),            \
        GRAVURE_MEMBER(kind, FlatCoverage, FlatCoverage), GRAVURE_MEMBER(kind, FlatByTransparencyFill, ByFill),   \
        GRAVURE_MEMBER(kind, FlatCoverageByTransparencyFill, CoverageByFill)

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"Multiply", Multiply, false, false, {GRAVURE_MEMBERS(Multiply)}},
        {"Screen", Screen, false, false, {GRAVURE_MEMBERS(Screen)}},
        {"MultiplyLuminance", MultiplyLuminance, false, false, {GRAVURE_MEMBERS(MultiplyLuminance)}},
        {"ScreenLuminance", ScreenLuminance, false, false, {GRAVURE_MEMBERS(ScreenLuminance)}},
        {"Value", Value, true, false, {GRAVURE_MEMBERS(Value)}},
        {"Hue", Hue, true, false, {GRAVURE_MEMBERS(Hue)}},
        {"Overlay", Overlay, true, false, {GRAVURE_MEMBERS(Overlay)}},
        {"HardLight", HardLight, true, false, {GRAVURE_MEMBERS(HardLight)}},
        {"ColourBurn", ColourBurn, true, false, {GRAVURE_MEMBERS(ColourBurn)}},
        {"ColourDodge", ColourDodge, true, false, {GRAVURE_MEMBERS(ColourDodge)}},
        {"Tone", Tone, false, false, {GRAVURE_MEMBER(Tone, Span, Span), GRAVURE_MEMBER(Tone, Coverage, Coverage)}},
        {"ToneMixed",
         ToneMixed,
         false,
         true,
         {GRAVURE_MEMBER(ToneMixed, Span, Span), GRAVURE_MEMBER(ToneMixed, Coverage, Coverage)}},
    };
    return families;
}

// The whole-pixel form a folded coverage member continues in.
Form SpanFormOf(Form form) { return IsFlat(form) ? Form::ByFill : Form::Span; }

uint32_t Expected(const Context& context, const Family& family, const Member& m, uint32_t d, uint32_t entry,
                  uint32_t coverage, uint32_t colour, uint32_t value, uint32_t second) {
    const bool flat = IsFlat(m.form);
    const uint32_t s = flat ? FlatPixel(colour) : entry;
    uint32_t t = value;
    if (m.form == Form::Span || m.form == Form::Coverage || m.form == Form::ByFill || m.form == Form::CoverageByFill) {
        t = entry >> 24;
    } else if (m.form == Form::Flat || m.form == Form::FlatCoverage) {
        t = colour >> 24;
    }
    if (family.secondBuffer) t = second >> 24;
    const bool masked = (m.form == Form::Masked || m.form == Form::CoverageMasked) && entry >> 24 >= 128;
    if (!IsCoverage(m.form)) return masked ? d : family.rule({&context, m.form, m.alpha, d, s, t, 0});
    if (!family.foldsCoverage) return family.rule({&context, m.form, m.alpha, d, s, t, masked ? 0 : coverage});
    if (coverage == 0) return d;
    const uint32_t folded = masked ? 255 : 255 - R(coverage, 255 - t);
    return family.rule({&context, SpanFormOf(m.form), m.alpha, d, s, folded, 0});
}

// The format 7 flat members by colourTransparency read rows their fill start prepared.
void PrepareFlatRows(Context& c, SpanRoutine routine) {
    if (routine == BlendMultiplyFlatAlpha) StartBlendMultiplyFlatRowAlpha(c);
    if (routine == BlendMultiplyFlatCoverageAlpha) StartBlendMultiplyFlatRowCoverageAlpha(c);
    if (routine == BlendScreenFlatAlpha) StartBlendScreenFlatRowAlpha(c);
    if (routine == BlendScreenFlatCoverageAlpha) StartBlendScreenFlatRowCoverageAlpha(c);
}

std::vector<uint32_t> RunFamilyMember(Context& c, const Member& m, const Scene& scene, int32_t firstX, int32_t endX) {
    c.colour = scene.colour;
    PrepareFlatRows(c, m.routine);
    return RunMember(c, m.routine, IsCoverage(m.form), scene, firstX, endX);
}

TEST(BlendFamilies, EveryMemberFollowsItsOwnFormula) {
    TestContext context;
    Context& c = *context.get();
    ASSERT_EQ(SetToneTables(context, 200), 0);
    std::mt19937 random(31);
    const int32_t width = 40;
    const std::pair<int32_t, int32_t> ranges[] = {{0, 40}, {5, 30}, {3, 4}, {17, 22}, {1, 39}};
    for (const Family& family : Families()) {
        for (const Member& m : family.members) {
            SCOPED_TRACE(m.name);
            for (int round = 0; round < 10; ++round) {
                const Scene scene = DrawScene(random, width);
                const auto [firstX, endX] = ranges[round % 5];
                const std::vector<uint32_t> row = RunFamilyMember(c, m, scene, firstX, endX);
                const bool runsGenerator = !IsCoverage(m.form) && m.form != Form::Flat;
                EXPECT_EQ(generator.calls, runsGenerator ? 1 : 0);
                for (int32_t x = 0; x < width; ++x) {
                    const bool inside = x >= firstX && x < endX;
                    const uint32_t expected =
                        inside ? Expected(c, family, m, scene.row[x], scene.source[x], scene.coverage[x], scene.colour,
                                          scene.value, scene.second[x])
                               : scene.row[x];
                    ASSERT_EQ(row[x], expected) << "x " << x << " d " << std::hex << scene.row[x] << " s "
                                                << scene.source[x] << " colour " << scene.colour << " value "
                                                << scene.value << " coverage " << uint32_t{scene.coverage[x]};
                }
            }
        }
    }
}

}  // namespace
}  // namespace gravure
