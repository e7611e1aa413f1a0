/*
 * Compares the blend routines with plain reference formulas, and some of them with literal values.
 * Families ties each formula to the routines it describes; Expected turns a scene's pixel, entry,
 * coverage and colour into the formula's inputs, and RunMember runs the routine on the same scene.
 * Both sides read the grey and tone tables of one context, so these must be set before either
 * runs. The generator object is shared by the tests and supplies the entries. Other tests compare
 * four-pixel with plain forms, run the routines through the span table, count histograms and fill
 * through the public functions.
 */
#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blend/adjust_underneath.h"
#include "blend/blend_harness.h"
#include "blend/contrast_brightness_blends.h"
#include "blend/divide_blends.h"
#include "blend/histogram_counters.h"
#include "blend/hue_blend.h"
#include "blend/light_blends.h"
#include "blend/luminance_blends.h"
#include "blend/set_luminance_blends.h"
#include "blend/soft_light_saturation_blends.h"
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
// Unsigned twin for channel and transparency bytes. Both arguments need the same signedness,
// because a mixed call would be ambiguous between the two overloads.
uint32_t R(uint32_t k, uint32_t i) {
    return static_cast<uint32_t>(R(static_cast<int32_t>(k), static_cast<int32_t>(i)));
}
// Widens a byte so that 255 becomes 65535 and 128 becomes 32896; the high byte of the word is the
// original byte, which is why the results below end in >> 8.
uint32_t W(uint32_t byte) { return 257 * byte; }
// The word must not exceed 65535, or the unsigned difference wraps.
uint32_t Inv(uint32_t word) { return 65535 - word; }
// The mean of three channels rounded to nearest: a sum of 200 gives 403 / 6 = 67.
uint32_t Average(uint32_t s) { return (2 * (Byte(s, 0) + Byte(s, 1) + Byte(s, 2)) + 3) / 6; }
// Takes a signed value so that a negative intermediate becomes 0 instead of wrapping to a huge
// unsigned number.
uint32_t Clamp(int32_t v, int32_t top) { return static_cast<uint32_t>(v < 0 ? 0 : v > top ? top : v); }

// The members by form; each also with Alpha.
enum class Form {
    // The form decides where the inputs come from. Span, Uniform and Masked take the colour from
    // each entry, the flat forms from one colour. Transparency is the entry's fourth byte for
    // Span, Coverage and the two by-fill forms, one value for the Uniform and Masked kinds, and
    // the colour's own top byte for Flat and FlatCoverage.
    Span,
    Uniform,
    Masked,
    Coverage,
    CoverageUniform,
    CoverageMasked,
    Flat,
    FlatCoverage,
    ByFill,
    CoverageByFill,
};
bool IsCoverage(Form f) {
    return f == Form::Coverage || f == Form::CoverageUniform || f == Form::CoverageMasked || f == Form::FlatCoverage ||
           f == Form::CoverageByFill;
}
bool IsFlat(Form f) {
    return f == Form::Flat || f == Form::FlatCoverage || f == Form::ByFill || f == Form::CoverageByFill;
}

// One pixel's inputs: d the destination, s the colour (blue low), t the transparency, c the coverage.
struct In {
    // Transparency 0 is opaque and 255 leaves the colours as they were. c is meaningful only for
    // the coverage forms and is passed as 0 otherwise. Expected fills the struct by position, so
    // the order of the fields matters.
    const Context* context;
    Form form;
    bool alpha;
    uint32_t d, s, t, c;
};

// The format 7 layer of multiply and screen: channels v clamped to the new opacity.
uint32_t Layer(const int32_t (&v)[3], uint32_t newT) {
    // Format 7 channels are premultiplied, so none may exceed the new opacity: with newT 55 the
    // limit is 200. The inputs are signed because the callers subtract half the new transparency.
    const uint32_t out[4] = {Clamp(v[0], 255 - newT), Clamp(v[1], 255 - newT), Clamp(v[2], 255 - newT), newT};
    return Pack(out);
}

uint32_t Multiply(const In& p) {
    const uint32_t d = p.d, s = p.s, t = p.t, c = p.c, td = Byte(d, 3);
    uint32_t out[4] = {0, 0, 0, td};
    // At format 6 each form has its own order of 16-bit steps. They describe the same darkening
    // but can differ in the last bit, so merging them into one expression would break the exact
    // comparison.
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
        // The by-fill form sends the fourth byte through the transparency as well; the other
        // format 6 forms carry it over unchanged.
        if (p.form == Form::ByFill) out[3] = H(W(td), H(W(t), 65535)) >> 8;
        return Pack(out);
    }
    // More than a shortcut: Layer would still clamp an uncovered pixel to its opacity, turning a
    // channel of 100 at td 200 into 55.
    if (IsCoverage(p.form) && c == 0) return d;
    uint32_t g, gch[3];
    if (!IsCoverage(p.form)) {
        g = R(255 - Average(s), 255 - t);
    } else if (p.form == Form::FlatCoverage) {
        // The flat form applies coverage last, the others fold it into the opacity first, and the
        // nested rounding shows. With 255 - Average(s) = 1, 255 - t = 128 and c = 128, this line
        // gives R(128, 1) = 1 while the other gives R(1, 64) = 0.
        g = R(c, R(255 - Average(s), 255 - t));
    } else {
        g = R(255 - Average(s), R(c, 255 - t));
    }
    // The darker and more opaque the source, the less transparency is left. Opaque black gives g =
    // 255 and so newT 0, whatever td was.
    const uint32_t newT = R(td, 255 - g);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t darkening = R(255 - Byte(s, i), 255 - t);
        if (!IsCoverage(p.form)) {
            const uint32_t m = 255 - darkening;
            // A premultiplied channel plus half its transparency is the colour as seen over mid
            // grey. That sum is darkened by m, and half the new transparency is taken off again to
            // return to the premultiplied form.
            v[i] = static_cast<int32_t>(R(Byte(d, i), m) + R(m >> 1, td)) - static_cast<int32_t>(newT >> 1);
            continue;
        }
        // The channel gain nests its rounding in the same order as g above, so that channel and
        // transparency stay in step.
        gch[i] = p.form == Form::FlatCoverage ? R(c, darkening) : R(255 - Byte(s, i), R(c, 255 - t));
        // Here the transparency is halved before it is scaled, whereas the whole-pixel form halves
        // the multiplier; for odd values the two can differ by one.
        v[i] = static_cast<int32_t>(R(Byte(d, i), 255 - gch[i]) + R(td >> 1, 255 - gch[i])) -
               static_cast<int32_t>(newT >> 1);
    }
    return Layer(v, newT);
}

// Lightens each channel by the source's share of its distance to white. At format 6 the fourth
// byte is kept in every form. At format 7 the average of the source's channels decides how much
// transparency is lost, and the channels are worked out over mid grey as in Multiply.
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
                // Coverage multiplies the light here and the distance to white in the other
                // coverage forms; only the order of the 16-bit steps differs.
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
        // As in Multiply, the forms other than the flat one fold coverage into the opacity before
        // the source's average is applied.
        strength = R(Average(s), R(c, 255 - t));
    }
    const uint32_t newT = R(td, 255 - strength);
    const int32_t half = static_cast<int32_t>(newT >> 1);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        if (!IsCoverage(p.form)) {
            const uint32_t dark = 255 - R(Byte(s, i), 255 - t);
            // Screening is done on the complements: dark is what the source leaves. White at t 0
            // over a fully transparent black pixel has dark 0, strength 255 and newT 0, which
            // gives opaque white.
            v[i] = static_cast<int32_t>(255 - R(dark, 255 - Byte(d, i)) + R(dark >> 1, td)) - half;
            continue;
        }
        const uint32_t k = p.form == Form::FlatCoverage ? R(c, R(Byte(s, i), 255 - t)) : R(Byte(s, i), R(c, 255 - t));
        // The lift k is added back after the pixel, with half its transparency, has been scaled by
        // 255 - k.
        v[i] = static_cast<int32_t>(R(Byte(d, i), 255 - k) + R(td >> 1, 255 - k) + k) - half;
    }
    return Layer(v, newT);
}

// The saturating sums of H(S, w) with the grey weights, and Y8 from the grey tables.
uint32_t Y16(const Context& context, uint32_t s, bool inverse) {
    // Weighs the channels, or their complements when inverse is set, blue first to match the byte
    // order. The sum is limited to 65535 so that it stays a valid word for Inv.
    uint32_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t channel = inverse ? 255 - Byte(s, i) : Byte(s, i);
        sum += H(W(channel), context.greyWeights.words[i]);
    }
    return sum > 65535 ? 65535 : sum;
}
uint32_t Y8(const Context& context, uint32_t s) {
    // The tables are ordered red, green, blue, the reverse of the byte order, so table 0 takes
    // byte 2. Only the top byte of the sum is kept as luminance.
    const uint32_t sum =
        context.greyTables[0][Byte(s, 2)] + context.greyTables[1][Byte(s, 1)] + context.greyTables[2][Byte(s, 0)];
    return sum >> 24;
}

// Every word in scope (the fourth only at format 7) through a word rule.
template <class Rule>
uint32_t Words(const In& p, Rule rule) {
    uint32_t out[4];
    // At format 7 the rule also scales the transparency; at format 6 the fourth byte is copied
    // untouched.
    for (int i = 0; i < 4; ++i) out[i] = i < 3 || p.alpha ? rule(W(Byte(p.d, i))) >> 8 : Byte(p.d, 3);
    return Pack(out);
}

// One darkening by the source's luminance, written in seven ways. The forms that read entries use
// the 16-bit luminance and the flat forms the 8-bit one from the tables, so the two groups can
// differ slightly even for the same colour.
uint32_t MultiplyLuminance(const In& p) {
    const Context& context = *p.context;
    const uint32_t t = p.t, c = p.c;
    if (IsCoverage(p.form) && c == 0) return p.d;
    switch (p.form) {
    case Form::Span: {
        const uint32_t y = Y16(context, p.s, false);
        // Adds the transparency's share of what the luminance lacks, while the uniform form scales
        // the luminance first and then adds t. The values agree up to rounding, which is why they
        // are separate cases.
        return Words(p, [&](uint32_t D) { return H(D, y + H(W(t), Inv(y))); });
    }
    case Form::Uniform:
    case Form::Masked: {
        const uint32_t y = Y16(context, p.s, false);
        return Words(p, [&](uint32_t D) { return H(D, H(y, W(255 - t)) + W(t)); });
    }
    case Form::Flat: {
        const uint32_t y = Y8(context, p.s);
        // The multiplier is rounded in bytes before it is widened; the by-fill case widens first
        // and keeps the finer steps.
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
    // Covers the three coverage forms that read entries. They take the luminance of the inverted
    // colour and subtract, instead of multiplying by what is kept.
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
    // k is the lift as a 16-bit word. The switch only settles how luminance, opacity and coverage
    // are combined and in which precision; the pixel formula after it is shared.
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
    // Each channel keeps the part that k leaves and gains k. For black under k = 38549 the result
    // is 38549 >> 8 = 150. At format 7 the transparency is only scaled down, never lifted.
    for (int i = 0; i < 3; ++i) out[i] = (H(W(Byte(p.d, i)), Inv(k)) + k) >> 8;
    out[3] = p.alpha ? H(W(Byte(p.d, 3)), Inv(k)) >> 8 : Byte(p.d, 3);
    return Pack(out);
}

// The families that fold coverage into the transparency: only the whole-pixel formula.
uint32_t Value(const In& p) {
    // q is the brightness to reach: the source's luminance times its opacity and, at format 7,
    // times the pixel's own opacity, so that the result stays premultiplied.
    uint32_t q = R(Y8(*p.context, p.s), 255 - p.t);
    if (p.alpha) q = R(q, 255 - Byte(p.d, 3));
    const uint32_t v = std::max({Byte(p.d, 0), Byte(p.d, 1), Byte(p.d, 2)});
    uint32_t out[4] = {q, q, q, Byte(p.d, 3)};
    // A black pixel has no largest channel to divide by and becomes the grey q, which the array
    // already holds.
    if (v != 0) {
        // A 24-bit scale that takes the largest channel to q and adds back t's share of the old
        // pixel. For v 255, q 100 and t 0 it is 65793 * 100, and channel 255 comes out as 100.
        // With t 255 it is 2^24 - 1, which rounds back to the old channel.
        const uint64_t f = uint64_t{(1u << 24) - 1} / v * q + uint64_t{p.t} * 0x10101;
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint32_t>((Byte(p.d, i) * f + (1u << 23)) >> 24);
    }
    return Pack(out);
}

uint32_t Hue(const In& p) {
    const uint32_t source = ConvertChannelsToHSV(Byte(p.s, 2), Byte(p.s, 1), Byte(p.s, 0));
    // The source's saturation is the weight, so a grey source has weight 0 and changes nothing,
    // and its hue does not matter.
    uint32_t w = R(GetHsvSaturation(source), 255 - p.t);
    if (p.alpha) w = R(w, 255 - Byte(p.d, 3));
    const uint32_t kept = ConvertChannelsToHSV(Byte(p.d, 2), Byte(p.d, 1), Byte(p.d, 0));
    // The new colour takes only the hue from the source; saturation and value stay those of the
    // destination.
    const ChannelTriple n =
        ConvertHSVToChannels(MakeHsvColour(GetHsvHue(source), GetHsvSaturation(kept), GetHsvValue(kept)));
    // Listed blue first, because Byte(p.d, 0) is the blue channel.
    const uint32_t target[3] = {n.blue, n.green, n.red};
    uint32_t out[4] = {0, 0, 0, Byte(p.d, 3)};
    for (int i = 0; i < 3; ++i) {
        const int32_t channel = static_cast<int32_t>(Byte(p.d, i));
        // Moves the channel toward its target by w: from 50 toward 200 with w 128 it adds R(150,
        // 128) = 75 and gives 125.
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
            // Format 7 channels are divided by the pixel's opacity before the halves are compared,
            // so that the decision rests on the colour and not on how transparent the pixel is.
            const uint32_t e = p.alpha ? Unpremultiply(D, td) : D;
            // Overlay chooses the branch by the destination, hard light by the source. The limit
            // 32768 falls between the bytes 127 (32639) and 128 (32896).
            const bool screen = (hardLight ? S : e) >= 32768;
            // Destination 100 under source 200 in overlay: 2 * 25700 * 51400 >> 16 = 40313, whose
            // high byte is 157. In hard light, 50 under 128 takes the screen side: 65535 - 52477 =
            // 13058, or 51.
            const uint32_t x = screen ? Inv(static_cast<uint32_t>(uint64_t{2} * Inv(e) * Inv(S) >> 16))
                                      : static_cast<uint32_t>(uint64_t{2} * e * S >> 16);
            // Where the pixel is transparent there is nothing to blend with, so that share takes
            // the source colour itself.
            y = p.alpha ? H(x, Inv(Tb)) + H(Tb, S) : x;
        } else if (S < 32768) {
            // Hard light needs no division at format 7: the branch depends on the source alone, so
            // the formula can work on the premultiplied channel and add the transparent share.
            y = H(D, 2 * S) + H(S, Tb);
        } else {
            // The screen side in premultiplied terms. The mask keeps the differences to 16 bits,
            // since a channel above the pixel's opacity makes them wrap.
            y = (Inv(H((Inv(D) - Tb) & 0xffff, 2 * Inv(S))) - Tb + H(S, Tb)) & 0xffff;
        }
        out[i] = ((H(y & 0xffff, Inv(T)) + H(D, T)) & 0xffff) >> 8;
    }
    // The transparencies multiply, so an opaque source makes the pixel opaque and transparency 255
    // roughly keeps the old one.
    out[3] = p.alpha ? H(Tb, T) >> 8 : td;
    return Pack(out);
}
uint32_t Overlay(const In& p) { return Light(p, false); }
uint32_t HardLight(const In& p) { return Light(p, true); }

// Dodge divides the colour by the source's complement; burn divides the complement by the source.
// At format 7 the colour is unpremultiplied first and the transparent share filled with the
// source, as in Light.
uint32_t Divide(const In& p, bool dodge) {
    const uint32_t td = Byte(p.d, 3), Tb = W(td), T = W(p.t);
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const uint32_t D = W(Byte(p.d, i)), s = Byte(p.s, i), S = W(s);
        const uint32_t e = p.alpha ? Unpremultiply(D, td) : D;
        uint32_t x;
        if (dodge) {
            // The comparison also guards the division: at s = 255 the complement is 0, every e
            // reaches it, and 255 - s is not used as a divisor. Below the limit, 50 under 128
            // gives about 50 * 255 / 127 = 100.
            x = e >= Inv(S) ? 65535 : (257 * H(e, 65280 / (255 - s))) & 0xffff;
        } else {
            // The mirror of the case above: s = 0 always ends here as 0, so 65280 / s is not
            // evaluated with a zero divisor.
            x = Inv(e) >= S ? 0 : Inv((257 * H(Inv(e), 65280 / s)) & 0xffff);
        }
        const uint32_t y = p.alpha ? (H(x, Inv(Tb)) + H(Tb, S)) & 0xffff : x;
        out[i] = ((H(y, Inv(T)) + H(D, T)) & 0xffff) >> 8;
    }
    // Format 6 clears the fourth byte at any transparency, so even t 255 does not leave such a
    // pixel wholly unchanged. At format 7 the plain flat form goes through one more 16-bit step
    // than the others.
    out[3] = !p.alpha ? 0 : p.form == Form::Flat ? H(H(Tb, T), 65535) >> 8 : H(Tb, T) >> 8;
    return Pack(out);
}
uint32_t ColourBurn(const In& p) { return Divide(p, false); }
uint32_t ColourDodge(const In& p) { return Divide(p, true); }

// Tone: t is the control; the mixed tone's own fourth byte comes with s.
uint32_t ToneOf(const Context& context, uint32_t c, uint32_t k) {
    // The control k selects the direction and the column: 0 uses darkening column 255 and 127
    // column 1, 128 uses lightening column 1 and 255 column 255. Column 0 is not reached, and c
    // must be a byte because it selects the row.
    return k < 128 ? c - static_cast<uint8_t>(context.darkenToneRows[c][255 - 2 * k])
                   : c + static_cast<uint8_t>(context.lightenToneRows[c][2 * k - 255]);
}
uint32_t ToneRule(const In& p, bool mixed) {
    const Context& context = *p.context;
    // In the mixed form the source's fourth byte is a transparency of its own, and the control
    // comes from the second buffer. The plain form uses the fourth byte as the control, so own is
    // 0.
    const uint32_t own = mixed ? Byte(p.s, 3) : 0, k = p.t, c = p.c, td = Byte(p.d, 3);
    const uint32_t strength = k < 128 ? 255 - 2 * k : 2 * k - 255;
    uint32_t toned[3];
    for (int i = 0; i < 3; ++i) {
        int32_t channel = static_cast<int32_t>(Byte(p.s, i));
        // The mixed tone first lets the destination show through by own and tones the result, so
        // the tone acts on the mixture and not on the source alone.
        if (own != 0) channel += R(static_cast<int32_t>(Byte(p.d, i)) - channel, static_cast<int32_t>(own));
        toned[i] = ToneOf(context, static_cast<uint32_t>(channel), k);
    }
    if (!IsCoverage(p.form)) {
        // Without a transparency of its own the toned pixel is opaque. Otherwise what remains of
        // td shrinks both with own and with the strength of the tone.
        const uint32_t fourth = !p.alpha ? td : own == 0 ? 0 : R(R(td, own), 255 - strength);
        const uint32_t out[4] = {toned[0], toned[1], toned[2], fourth};
        return Pack(out);
    }
    if (c == 0) return p.d;
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) {
        const int32_t channel = static_cast<int32_t>(Byte(p.d, i));
        // Coverage moves the channel from the destination toward the finished tone; it does not
        // weaken the tone's strength.
        out[i] = static_cast<uint32_t>(channel + R(static_cast<int32_t>(toned[i]) - channel, static_cast<int32_t>(c)));
    }
    // Takes off the part of td that the covered tone hides. With own 0 the longer expression would
    // come to the same, since R(255, c) is c.
    out[3] = !p.alpha ? td : own == 0 ? td - R(td, c) : td - R(td, R(255 - R(own, 255 - strength), c));
    return Pack(out);
}
uint32_t Tone(const In& p) { return ToneRule(p, false); }
uint32_t ToneMixed(const In& p) { return ToneRule(p, true); }

// Contrast: a is the flattening toward grey 128; from luminance 128 the S-curve of row L - 128.
uint32_t LuminanceSum(const Context& context, uint32_t s) {
    // The whole 32-bit sum, whose top byte is Y8. Contrast and Brightness take the top nine bits
    // instead, which gives each half of the luminance range 256 steps.
    return context.greyTables[0][Byte(s, 2)] + context.greyTables[1][Byte(s, 1)] + context.greyTables[2][Byte(s, 0)];
}
// Computes the S-curve in floating point instead of reading ContrastCurveTable, which keeps the
// reference independent of that table.
uint32_t ContrastCurve(uint32_t row, uint32_t i) {
    // Row 127 needs its own case: k would be 1 and e 0, and 1 / e has no finite value. The limit
    // of the curve is a step at 128.
    if (row == 127) return i >= 128 ? 255 : 0;
    const double k = (2.0 * row + 1) / 255, x = i / 255.0, e = 1 - k;
    // The lower half is computed directly and the upper half as its mirror image about the middle,
    // so opposite entries add up to 255.
    const double v = x < 0.5 ? 0.5 * (1 - std::pow(1 - std::pow(2 * x, 1 / e), e))
                             : 0.5 * (1 + std::pow(1 - std::pow(2 - 2 * x, 1 / e), e));
    return static_cast<uint32_t>(std::lround(255 * v));
}
uint32_t Contrast(const In& p) {
    const uint32_t d = p.d, t = p.t, td = Byte(d, 3), sum = LuminanceSum(*p.context, p.s);
    uint32_t out[4] = {0, 0, 0, td};
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = Byte(d, i);
        if (sum < 0x80000000u) {
            // The lower half of the luminance range becomes a factor of 0 to 255, raised by t. For
            // factor 128 and t 0, channel 200 goes to 128 + R(72, 128) = 164; a black source has
            // factor 0 and gives grey 128.
            const uint32_t a = t + R(sum >> 23, 255 - t);
            out[i] = static_cast<uint32_t>(128 + R(static_cast<int32_t>(c) - 128, static_cast<int32_t>(a)));
            // Flattening also makes the pixel more opaque, so a fully transparent pixel under
            // opaque black turns into opaque grey.
            if (p.alpha) out[3] = R(td, a);
        } else if (!p.alpha) {
            out[i] = R(c, t) + R(ContrastCurve((sum >> 24) - 128, c), 255 - t);
        } else {
            const uint32_t o = 255 - td;
            // A fully transparent pixel has no colour to raise, and o is the divisor two lines
            // further on.
            if (o == 0) return d;
            // The channel is limited to the opacity and then divided by it with rounding: c 60 at
            // o 100 gives (15300 + 50) / 100 = 153. The curve is read there and its result scaled
            // back by o.
            const uint32_t limited = std::min(c, o), u = (255 * limited + o / 2) / o;
            out[i] = R(limited, t) + R(R(ContrastCurve((sum >> 24) - 128, u), o), 255 - t);
        }
    }
    return Pack(out);
}

// Brightness: darkening scales by 257 k, lightening lifts by m; the by-fill form takes 16-bit products.
uint32_t Brightness(const In& p) {
    // Nine bits of luminance: levels 0 to 255 darken, 256 to 511 lighten, so black and white lie
    // at the two ends and the middle hardly changes anything.
    const uint32_t level = LuminanceSum(*p.context, p.s) >> 23, t = p.t, td = Byte(p.d, 3);
    const bool byFill = p.form == Form::ByFill;
    uint32_t weight, lift = 0;
    if (level < 256) {
        // t closes the gap between the level and 255. The by-fill sum is made of two 16-bit terms
        // and is limited to 65535, the largest weight.
        weight = byFill ? std::min(65535u, W(level) + H(W(t), W(255 - level))) : W(level + R(t, 255 - level));
    } else {
        lift = byFill ? H(W(255 - t), W(level - 256)) : W(R(level - 256, 255 - t));
        // Weight and lift add up to 65535, so lightening approaches white without passing it.
        weight = 65535 - lift;
    }
    // The transparency gets the weight but not the lift, so at format 7 both darkening and
    // lightening make a pixel more opaque.
    uint32_t out[4] = {0, 0, 0, p.alpha ? H(W(td), weight) >> 8 : td};
    for (int i = 0; i < 3; ++i) out[i] = (H(W(Byte(p.d, i)), weight) + lift) >> 8;
    return Pack(out);
}

// Soft light: the darkening d (1 - d) or the curve's lift D(d) - d, by the strength of s's distance from
// the middle.
uint32_t SoftLightLift(uint32_t i) {
    // The curve D is a cubic up to a quarter and a square root above it, and the pixel itself is
    // subtracted. Entry 64 is 64 / 255 = 0.251, just in the square-root part, and comes to 16384.
    const double x = i / 255.0;
    return static_cast<uint32_t>(std::lround(65535 * ((x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x)) - x)));
}
uint32_t SoftLight(const In& p) {
    const uint32_t td = Byte(p.d, 3), T = W(p.t), Tb = W(td);
    uint32_t out[4] = {0, 0, 0, p.alpha ? H(Tb, T) >> 8 : td};
    for (int i = 0; i < 3; ++i) {
        const uint32_t s = Byte(p.s, i), d = Byte(p.d, i), D = W(d), S = W(s);
        // The strength is the distance from the middle: 255 for s 0, 1 for both 127 and 128, and
        // 255 again for s 255. It does not reach 0, so the middle greys still act very weakly.
        const uint32_t k = s < 128 ? W(255 - 2 * s) : W(2 * s - 255);
        if (!p.alpha) {
            // At format 6 the opacity is folded into the strength at once, so no separate mix with
            // the old pixel follows.
            const uint32_t K = H(Inv(T), k);
            out[i] = (s < 128 ? D - H(H(Inv(D), D), K) : D + H(SoftLightLift(d), K)) >> 8;
            continue;
        }
        // The unpremultiplied channel is limited to 255, because a channel above the pixel's
        // opacity would give more, and u is the index into the curve. At td 255 the factor is 0,
        // which avoids the division.
        const uint32_t u = std::min(255u, H(D, td == 255 ? 0 : 65280 / (255 - td))), U = W(u);
        // Works on the premultiplied channel: the source fills the transparent share, and the
        // curve's change is scaled back by the pixel's opacity.
        const uint32_t y = (s < 128 ? D + H(Tb, S) - H(H(H(Inv(U), U), k), Inv(Tb))
                                    : D + H(Tb, S) + H(H(SoftLightLift(u), k), Inv(Tb))) & 0xffff;
        out[i] = ((H(y, Inv(T)) + H(D, T)) & 0xffff) >> 8;
    }
    return Pack(out);
}

// Saturation: the distance from the pixel's own luminance scaled by f = A + B t from g(L).
uint32_t Saturation(const In& p) {
    const double l = Y8(*p.context, p.s), x = (l - 128) / 127;
    // The gain rises from 0 at luminance 0 to 1 at 127 and 128, and on to 3 at 255, since 1 + (254
    // + 256) / 255 = 3.
    const double g = l <= 127 ? l / 127 : 1 + (254 * x + 256 * x * x) / 255;
    const int32_t a = static_cast<int32_t>(std::lround(2097152.0 * 256 / 255 * g));
    const int32_t b = static_cast<int32_t>(std::lround(2097152.0 / 255 * (1 - g)));
    // Fixed point with 21 fraction bits. Transparency pulls the factor back to about one: a black
    // source has a = 0 and b = 8224, so t 255 gives 2097120 against 2^21 = 2097152.
    const int32_t f = a + b * static_cast<int32_t>(p.t), ld = static_cast<int32_t>(Y8(*p.context, p.d));
    const int32_t top = p.alpha ? 255 - static_cast<int32_t>(Byte(p.d, 3)) : 255;
    uint32_t out[4] = {0, 0, 0, Byte(p.d, 3)};
    for (int i = 0; i < 3; ++i) {
        // The product fits 32 bits even at the largest factor: 255 * 6316128 = 1610612640. The
        // shift rounds downward, so the sides are not symmetric: with source luminance 127 a
        // channel one above ld stays one above, but one below it ends two below.
        const int32_t v = ld + (((static_cast<int32_t>(Byte(p.d, i)) - ld) * f) >> 21);
        // The stretched channel can leave the range on either side; at format 7 the upper limit is
        // the pixel's opacity.
        out[i] = Clamp(v, top);
    }
    return Pack(out);
}

// Luminosity and colour: SetLumClip with the fixed weights, then mixed (format 7: laid over the pixel first).
int32_t Lum(const int32_t (&k)[3]) {
    // Fixed weights for blue, green and red that add up to 65535. The context's grey weights have
    // no part in these two blends.
    return static_cast<int32_t>(H(k[0], 7209) + H(k[1], 38666) + H(k[2], 19660));
}
void SetLumClip(int32_t (&k)[3], int32_t target, bool colour) {
    // Gives the three words a target luminance while keeping their differences where possible. The
    // same branch applies to all three channels: if the smallest would fall below 0, the colour is
    // compressed above 0; if the largest would pass 65535, it is compressed below that; otherwise
    // all shift by the same amount.
    const int32_t l = Lum(k), n = std::min({k[0], k[1], k[2]}), x = std::max({k[0], k[1], k[2]});
    const int32_t half = colour ? 128 : 0;
    // The reciprocal is taken of the high byte of the spread. That byte can be 0 for a small
    // spread, and then 0 is returned in place of a division.
    const auto rec = [](int32_t i) { return i == 0 ? 0u : 65280u / static_cast<uint32_t>(i); };
    int32_t b[3];
    for (int i = 0; i < 3; ++i) {
        if (l - n > target) {
            // The offsets from the smallest channel are scaled by target over spread, so that
            // channel lands on 0. Colour adds half a step before the spread is cut to a byte and
            // luminosity does not, so the two can differ.
            b[i] = static_cast<int32_t>((257 * H(H(k[i] - n, target), rec((l - n + half) >> 8))) & 0xffff);
        } else if (x - l > 65535 - target) {
            b[i] = 65535 - static_cast<int32_t>((257 * H(H(x - k[i], 65535 - target), rec((x - l + half) >> 8))) & 0xffff);
        } else {
            b[i] = k[i] - (l - target);
        }
    }
    std::copy(b, b + 3, k);
}
uint32_t SetLuminance(const In& p, bool colour) {
    // The reciprocal of the pixel's opacity, 0 for a fully transparent one, which has nothing to
    // unpremultiply.
    const uint32_t td = Byte(p.d, 3), T = W(p.t), Tb = W(td), r = td == 255 ? 0 : 65280 / (255 - td);
    int32_t dw[3], sw[3];
    for (int i = 0; i < 3; ++i) {
        dw[i] = static_cast<int32_t>(W(Byte(p.d, i)));
        sw[i] = static_cast<int32_t>(W(Byte(p.s, i)));
    }
    int32_t b[3];
    // The two blends swap roles: colour starts from the source and takes the destination's
    // luminance, while luminosity starts from the destination and takes the source's.
    if (colour) {
        std::copy(sw, sw + 3, b);
        // Only the luminance has to be unpremultiplied here, so the division is done once on the
        // weighted sum and not per channel.
        const int32_t ld = p.alpha ? static_cast<int32_t>((257 * H(Lum(dw), r)) & 0xffff) : Lum(dw);
        SetLumClip(b, ld, true);
    } else {
        for (int i = 0; i < 3; ++i) b[i] = p.alpha ? static_cast<int32_t>((257 * H(dw[i], r)) & 0xffff) : dw[i];
        SetLumClip(b, Lum(sw), false);
    }
    uint32_t out[4] = {0, 0, 0, p.alpha ? H(Tb, T) >> 8 : td};
    for (int i = 0; i < 3; ++i) {
        uint32_t y = static_cast<uint32_t>(b[i]);
        // As in Light, the transparent share of the pixel shows the unblended source.
        if (p.alpha) y = (H(y, Inv(Tb)) + H(Tb, static_cast<uint32_t>(sw[i]))) & 0xffff;
        out[i] = ((H(y, Inv(T)) + H(W(Byte(p.d, i)), T)) & 0xffff) >> 8;
    }
    return Pack(out);
}
uint32_t Luminosity(const In& p) { return SetLuminance(p, false); }
uint32_t ColourBlend(const In& p) { return SetLuminance(p, true); }

// ---- The members and how a pixel comes out of one -------------------------------------------------------------

using Rule = uint32_t (*)(const In&);

// A routine with the form that selects its inputs and the flag for format 7. The name only labels
// failures; Expected goes by form and alpha.
struct Member {
    const char* name;
    SpanRoutine routine;
    Form form;
    bool alpha;
};

// Tests look families up by name, so the strings must match those in their tables of kinds.
struct Family {
    const char* name;
    Rule rule;
    bool foldsCoverage;  // coverage folded into the transparency, and uncovered pixels kept
    bool secondBuffer;   // the control from transparencySpanBuffer (mixed tone)
    std::vector<Member> members;
};

// A member and its format 7 twin, by the names the routines carry.
#define GRAVURE_MEMBER(kind, suffix, form)                                  \
    Member{"Blend" #kind #suffix, Blend##kind##suffix, Form::form, false}, \
        Member{"Blend" #kind #suffix "Alpha", Blend##kind##suffix##Alpha, Form::form, true}
// Ten forms with their format 7 twins make twenty members. The tone kinds have just Span and
// Coverage and list them themselves, which gives them four.
#define GRAVURE_MEMBERS(kind)                                                                     \
    GRAVURE_MEMBER(kind, Span, Span), GRAVURE_MEMBER(kind, SpanUniform, Uniform),                 \
        GRAVURE_MEMBER(kind, SpanUniformMasked, Masked), GRAVURE_MEMBER(kind, Coverage, Coverage), \
        GRAVURE_MEMBER(kind, CoverageUniform, CoverageUniform),                                   \
        GRAVURE_MEMBER(kind, CoverageUniformMasked, CoverageMasked), GRAVURE_MEMBER(kind, Flat, Flat), \
        GRAVURE_MEMBER(kind, FlatCoverage, FlatCoverage),                                         \
        GRAVURE_MEMBER(kind, FlatByTransparencyFill, ByFill),                                     \
        GRAVURE_MEMBER(kind, FlatCoverageByTransparencyFill, CoverageByFill)

// Built once on first use and kept for the whole run, so the tests can hold pointers to families
// and members. Families whose rule handles coverage itself have foldsCoverage false; for the
// others Expected folds it.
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
        {"Contrast", Contrast, true, false, {GRAVURE_MEMBERS(Contrast)}},
        {"Brightness", Brightness, true, false, {GRAVURE_MEMBERS(Brightness)}},
        {"SoftLight", SoftLight, true, false, {GRAVURE_MEMBERS(SoftLight)}},
        {"Saturation", Saturation, true, false, {GRAVURE_MEMBERS(Saturation)}},
        {"Luminosity", Luminosity, true, false, {GRAVURE_MEMBERS(Luminosity)}},
        {"Colour", ColourBlend, true, false, {GRAVURE_MEMBERS(Colour)}},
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
    // Flat forms take one colour for the whole run. Their entry still matters in the by-fill
    // forms, where its fourth byte is the transparency.
    const uint32_t s = flat ? FlatPixel(colour) : entry;
    uint32_t t = value;
    if (m.form == Form::Span || m.form == Form::Coverage || m.form == Form::ByFill || m.form == Form::CoverageByFill) {
        t = entry >> 24;
    } else if (m.form == Form::Flat || m.form == Form::FlatCoverage) {
        t = colour >> 24;
    }
    // The mixed tone needs the entry's fourth byte for its own transparency, so its control comes
    // from the second buffer and replaces the t chosen above.
    if (family.secondBuffer) t = second >> 24;
    // Only the masked forms use this: an entry whose fourth byte is 128 or more leaves a whole
    // pixel alone and cancels the effect of coverage.
    const bool masked = (m.form == Form::Masked || m.form == Form::CoverageMasked) && entry >> 24 >= 128;
    if (!IsCoverage(m.form)) return masked ? d : family.rule({&context, m.form, m.alpha, d, s, t, 0});
    if (!family.foldsCoverage) return family.rule({&context, m.form, m.alpha, d, s, t, masked ? 0 : coverage});
    // Uncovered pixels return here instead of going through the rule with t 255, since burn and
    // dodge clear the fourth byte at format 6 even then. A masked pixel with some coverage does
    // take that way.
    if (coverage == 0) return d;
    // Coverage 128 over t 55 gives 255 - R(128, 200) = 155; full coverage leaves t unchanged.
    const uint32_t folded = masked ? 255 : 255 - R(coverage, 255 - t);
    // The rule has to see the whole-pixel form: Brightness and Divide round by form, and a folded
    // flat coverage pixel follows the by-fill path, not the Flat one.
    return family.rule({&context, SpanFormOf(m.form), m.alpha, d, s, folded, 0});
}

// The format 7 flat members by colourTransparency read rows their fill start prepared.
void PrepareFlatRows(Context& c, SpanRoutine routine) {
    // Only these four routines need a start; for every other routine the function does nothing.
    if (routine == BlendMultiplyFlatAlpha) StartBlendMultiplyFlatRowAlpha(c);
    if (routine == BlendMultiplyFlatCoverageAlpha) StartBlendMultiplyFlatRowCoverageAlpha(c);
    if (routine == BlendScreenFlatAlpha) StartBlendScreenFlatRowAlpha(c);
    if (routine == BlendScreenFlatCoverageAlpha) StartBlendScreenFlatRowCoverageAlpha(c);
}

std::vector<uint32_t> RunFamilyMember(Context& c, const Member& m, const Scene& scene, int32_t firstX, int32_t endX) {
    // The colour is set before the rows are prepared, because they are built for the colour the
    // context holds at that moment.
    c.colour = scene.colour;
    PrepareFlatRows(c, m.routine);
    return RunMember(c, m.routine, IsCoverage(m.form), scene, firstX, endX);
}

TEST(BlendFamilies, EveryMemberFollowsItsOwnFormula) {
    TestContext context;
    Context& c = *context.get();
    // ToneRule reads the tone rows from this same context, so routine and reference see the same
    // tables whatever the setting makes of them.
    ASSERT_EQ(SetToneTables(context, 200), 0);
    std::mt19937 random(31);
    const int32_t width = 40;
    // The ranges cover the whole row, a single pixel at 3, and starts and lengths that are not
    // multiples of four. Ten rounds use each of them twice.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 40}, {5, 30}, {3, 4}, {17, 22}, {1, 39}};
    for (const Family& family : Families()) {
        for (const Member& m : family.members) {
            SCOPED_TRACE(m.name);
            for (int round = 0; round < 10; ++round) {
                const Scene scene = DrawScene(random, width);
                const auto [firstX, endX] = ranges[round % 5];
                const std::vector<uint32_t> row = RunFamilyMember(c, m, scene, firstX, endX);
                // Coverage forms and the plain flat form must not call the generator; every other
                // form calls it exactly once per run.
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

// The four-pixel forms against the plain templates they stand beside, over random data and ranges.
struct VectorPair {
    // The plain routine is the same template with its third argument false. The coverage flag
    // tells RunMember how to call both.
    SpanRoutine fast, plain;
    bool coverage;
};
template <class Op>
std::vector<VectorPair> SpanPairs() {
    return {
        {BlendSpanMember<Op, false>, BlendSpanMember<Op, false, false>, false},
        {BlendSpanUniformMember<Op, false>, BlendSpanUniformMember<Op, false, false>, false},
        {BlendSpanUniformMaskedMember<Op, false>, BlendSpanUniformMaskedMember<Op, false, false>, false},
        {BlendFlatMember<Op, false>, BlendFlatMember<Op, false, false>, false},
        {BlendFlatByTransparencyFillMember<Op, false>, BlendFlatByTransparencyFillMember<Op, false, false>, false},
    };
}
template <class Op>
std::vector<VectorPair> CoveragePairs() {
    return {
        {BlendCoverageMember<Op, false>, BlendCoverageMember<Op, false, false>, true},
        {BlendCoverageUniformMember<Op, false>, BlendCoverageUniformMember<Op, false, false>, true},
        {BlendCoverageUniformMaskedMember<Op, false>, BlendCoverageUniformMaskedMember<Op, false, false>, true},
        {BlendFlatCoverageMember<Op, false>, BlendFlatCoverageMember<Op, false, false>, true},
        {BlendFlatCoverageByTransparencyFillMember<Op, false>,
         BlendFlatCoverageByTransparencyFillMember<Op, false, false>, true},
    };
}

// The four-pixel forms serve the format 6 members, but for multiply's by-fill member, which rounds its own way.
constexpr BlendForm ByFill{BlendSource::Flat, BlendTransparency::Pixel};
// Without these checks, an operator that lost its four-pixel form would leave the next test
// comparing plain code with itself, and it would still pass. They also pin that format 7 has no
// such form for multiply.
static_assert(HasFourPixelBlend<MultiplyOperator, false, BlendForm{}> &&
              !HasFourPixelBlend<MultiplyOperator, false, ByFill> &&
              !HasFourPixelBlend<MultiplyOperator, true, BlendForm{}> &&
              HasFourPixelCoverage<MultiplyOperator, false, ByFill> &&
              !HasFourPixelCoverage<MultiplyOperator, true, BlendForm{}>);
static_assert(HasFourPixelBlend<ScreenOperator, false, BlendForm{}> &&
              HasFourPixelCoverage<ScreenOperator, false, BlendForm{}> &&
              HasFourPixelBlend<OverlayOperator, false, BlendForm{}> &&
              HasFourPixelBlend<HardLightOperator, false, BlendForm{}> &&
              !HasFourPixelBlend<OverlayOperator, true, BlendForm{}> &&
              HasFourPixelBlend<SoftLightOperator, false, BlendForm{}> &&
              !HasFourPixelBlend<SoftLightOperator, true, BlendForm{}>);

TEST(BlendFamilies, FourPixelFormsEqualThePlainForms) {
    std::vector<VectorPair> pairs;
    for (const auto& list : {SpanPairs<MultiplyOperator>(), SpanPairs<ScreenOperator>(), SpanPairs<OverlayOperator>(),
                             SpanPairs<HardLightOperator>(), SpanPairs<SoftLightOperator>(),
                             CoveragePairs<SoftLightOperator>(), CoveragePairs<MultiplyOperator>(),
                             CoveragePairs<ScreenOperator>(), CoveragePairs<OverlayOperator>(),
                             CoveragePairs<HardLightOperator>()}) {
        pairs.insert(pairs.end(), list.begin(), list.end());
    }
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        // Widths of 1 to 200 with random starts give groups of four, leftovers and very short runs
        // in every mix.
        const int32_t width = 1 + static_cast<int32_t>(random() % 200);
        const Scene scene = DrawScene(random, width);
        const int32_t firstX = static_cast<int32_t>(random() % width);
        // The run has at least one pixel and stays in the row: firstX is at most width - 1, so the
        // modulus is at least 1 and endX at most width.
        const int32_t endX = firstX + 1 + static_cast<int32_t>(random() % (width - firstX));
        for (size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "pair " << i << " range " << firstX << ".." << endX);
            // The scene is const and shared by both calls, so a difference can only come from the
            // routines.
            ASSERT_EQ(RunMember(c, pairs[i].fast, pairs[i].coverage, scene, firstX, endX),
                      RunMember(c, pairs[i].plain, pairs[i].coverage, scene, firstX, endX));
        }
    }
}

// ---- The values the Parts give ----------------------------------------------------------------------------

// A PixelColour from red, green, blue and the fourth byte.
uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue, uint32_t fourth = 0) {
    // Blue is the lowest byte, and a fourth byte of 0 means opaque. The arguments are not masked,
    // so each must be at most 255.
    return blue | green << 8 | red << 16 | fourth << 24;
}

// One pixel through a span member: destination d, buffer entry s (its fourth byte the transparency).
uint32_t OnePixel(Context& c, SpanRoutine routine, uint32_t d, uint32_t s) {
    // A row of one pixel. The coverage flag is passed as false, so the helper suits the span
    // members only.
    Scene scene;
    scene.row = {d};
    scene.source = {s};
    scene.coverage = {255};
    scene.second = {0};
    return RunMember(c, routine, false, scene, 0, 1)[0];
}

TEST(BlendFamilies, GivenValues) {
    TestContext context;
    Context& c = *context.get();
    // The literal results here do not pass through the reference rules, so a mistake shared by a
    // rule and its routine would still show. The fourth byte 0x5a reveals whether a blend keeps or
    // clears it.
    const uint32_t d = Rgb(50, 100, 200, 0x5a);
    // A white source, or transparency 255, leaves d; black opaque multiplies to 0; black at 128 halves 200.
    for (SpanRoutine routine : {BlendMultiplySpan, BlendMultiplyLuminanceSpan}) {
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(255, 255, 255, 0)), d);
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(12, 34, 56, 255)), d);
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(0, 0, 0, 0)), Rgb(0, 0, 0, 0x5a));
        EXPECT_EQ(OnePixel(c, routine, Rgb(200, 200, 200), Rgb(0, 0, 0, 128)), Rgb(100, 100, 100));
    }
    // Screen: black or transparency 255 leaves d, white gives white, 128 on 128 gives 192.
    for (SpanRoutine routine : {BlendScreenSpan, BlendScreenLuminanceSpan}) {
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(0, 0, 0, 0)), d);
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(12, 34, 56, 255)), d);
        EXPECT_EQ(OnePixel(c, routine, d, Rgb(255, 255, 255, 0)), Rgb(255, 255, 255, 0x5a));
        // In 16 bits 32896 plus about 16383 is 49279, with high byte 192; the same sum in bytes,
        // 191.7, would be cut to 191.
        EXPECT_EQ(OnePixel(c, routine, Rgb(128, 128, 128), Rgb(128, 128, 128, 0)), Rgb(192, 192, 192));
    }
    // Pure green's 16-bit luminance with the default weights.
    EXPECT_EQ(GetWeightedLuminance(c.greyWeights, 0, 255, 0), 38549u);
    // Screen by luminance of pure green at transparency 0 adds k = 38549 to black.
    EXPECT_EQ(OnePixel(c, BlendScreenLuminanceSpan, 0, Rgb(0, 255, 0, 0)), Rgb(150, 150, 150));
    // Red 128, green 200, blue 10 over red 50, green 100, blue 200 at transparency 0.
    const uint32_t s = Rgb(128, 200, 10, 0);
    // Overlay decides by the destination: 50 and 100 are in the lower half and take the doubled
    // product, 200 takes the screen side.
    EXPECT_EQ(OnePixel(c, BlendOverlaySpan, d, s), Rgb(50, 157, 149, 0x5a));
    // Hard light decides by the source, so here red and green screen and blue doubles: 2 * 200 *
    // 10 / 255 is 15.
    EXPECT_EQ(OnePixel(c, BlendHardLightSpan, d, s), Rgb(51, 188, 15, 0x5a));
    // Red and blue have complements 205 and 55, at or above the sources 128 and 10, and burn to 0.
    // Green gives 255 - 155 * 255 / 200, about 57.
    EXPECT_EQ(OnePixel(c, BlendColourBurnSpan, d, s), Rgb(0, 57, 0, 0));
    // Green 100 reaches the source's complement 55 and saturates. Blue gives 200 * 255 / 245,
    // about 208.
    EXPECT_EQ(OnePixel(c, BlendColourDodgeSpan, d, s), Rgb(100, 255, 208, 0));
    // Value: a black pixel becomes the grey of the luminance; pure red under luminance 100 becomes red 100.
    EXPECT_EQ(OnePixel(c, BlendValueSpan, Rgb(0, 0, 0, 7), Rgb(100, 100, 100, 0)), Rgb(100, 100, 100, 7));
    EXPECT_EQ(OnePixel(c, BlendValueSpan, Rgb(255, 0, 0), Rgb(100, 100, 100, 0)), Rgb(100, 0, 0));
    EXPECT_EQ(OnePixel(c, BlendValueSpan, d, Rgb(9, 99, 199, 255)), d);
    // Hue: a grey source or a grey destination changes nothing.
    EXPECT_EQ(OnePixel(c, BlendHueSpan, d, Rgb(90, 90, 90, 0)), d);
    EXPECT_EQ(OnePixel(c, BlendHueSpan, Rgb(70, 70, 70), Rgb(255, 0, 0, 0)), Rgb(70, 70, 70));
    // Burn and dodge at transparency 255 keep the colour but clear the fourth byte at format 6.
    EXPECT_EQ(OnePixel(c, BlendColourBurnSpan, d, Rgb(1, 2, 3, 255)), d & 0xffffff);
    EXPECT_EQ(OnePixel(c, BlendColourDodgeSpan, d, Rgb(1, 2, 3, 255)), d & 0xffffff);
    // Format 7: a fully transparent pixel under opaque black multiply, white screen, becomes opaque black or
    // white; its value blend stays as it is.
    EXPECT_EQ(OnePixel(c, BlendMultiplySpanAlpha, Rgb(0, 0, 0, 255), Rgb(0, 0, 0, 0)), Rgb(0, 0, 0, 0));
    EXPECT_EQ(OnePixel(c, BlendScreenSpanAlpha, Rgb(0, 0, 0, 255), Rgb(255, 255, 255, 0)), Rgb(255, 255, 255, 0));
    // The pixel's opacity is 0, so the value to reach is 0 as well and nothing becomes visible.
    EXPECT_EQ(OnePixel(c, BlendValueSpanAlpha, Rgb(0, 0, 0, 255), Rgb(200, 200, 200, 0)), Rgb(0, 0, 0, 255));
    // Tone: the fourth byte 0 applies the full darkening row, 255 the full lightening row.
    const uint32_t grey = 100;
    // Taken from the context's own rows, so the check holds for whatever the default tables
    // contain.
    const uint32_t darkest = grey - static_cast<uint8_t>(c.darkenToneRows[grey][255]);
    const uint32_t lightest = grey + static_cast<uint8_t>(c.lightenToneRows[grey][255]);
    EXPECT_EQ(OnePixel(c, BlendToneSpan, d, Rgb(grey, grey, grey, 0)), Rgb(darkest, darkest, darkest, 0x5a));
    EXPECT_EQ(OnePixel(c, BlendToneSpan, d, Rgb(grey, grey, grey, 255)), Rgb(lightest, lightest, lightest, 0x5a));
    EXPECT_EQ(OnePixel(c, BlendToneSpanAlpha, d, Rgb(grey, grey, grey, 255)), Rgb(lightest, lightest, lightest, 0));
    // Without these two, rows full of zeros would satisfy the tone checks above.
    EXPECT_LT(darkest, grey);
    EXPECT_GT(lightest, grey);
}

TEST(BlendFamilies, GivenValuesOfTheSecondFamilies) {
    TestContext context;
    Context& c = *context.get();
    const uint32_t d = Rgb(50, 100, 200, 0x5a);
    // Red 128, green 200, blue 10 over red 50, green 100, blue 200 at transparency 0.
    const uint32_t s = Rgb(128, 200, 10, 0);
    // Red hardly moves, as source 128 has strength 1. Green gains about 34 from the curve, and
    // blue loses about 40.
    EXPECT_EQ(OnePixel(c, BlendSoftLightSpan, d, s), Rgb(50, 134, 160, 0x5a));
    // The source's luminance is about 157.5 and the pixel's 96. A plain shift would take blue to
    // about 261, so the colour is compressed below 255 and blue ends exactly there.
    EXPECT_EQ(OnePixel(c, BlendLuminositySpan, d, s), Rgb(114, 161, 255, 0x5a));
    // The other way round: lowering the source to luminance 96 would take blue below 0, so the
    // colour is compressed above 0 and blue becomes 0.
    EXPECT_EQ(OnePixel(c, BlendColourSpan, d, s), Rgb(76, 123, 0, 0x5a));
    // Contrast: luminance 0 flattens to grey 128; 128 leaves the pixel (row 0 is the identity); 255 is the
    // hard threshold at 128.
    EXPECT_EQ(OnePixel(c, BlendContrastSpan, d, Rgb(0, 0, 0, 0)), Rgb(128, 128, 128, 0x5a));
    EXPECT_EQ(OnePixel(c, BlendContrastSpan, d, Rgb(128, 128, 128, 0)), d);
    EXPECT_EQ(OnePixel(c, BlendContrastSpan, Rgb(14, 127, 128), Rgb(255, 255, 255, 0)), Rgb(0, 0, 255));
    EXPECT_EQ(OnePixel(c, BlendContrastSpan, d, Rgb(0, 0, 0, 255)), d);
    // A transparent format 7 pixel is left by the raising branch and turned toward grey by the lowering one.
    EXPECT_EQ(OnePixel(c, BlendContrastSpanAlpha, Rgb(0, 0, 0, 255), Rgb(255, 255, 255, 0)), Rgb(0, 0, 0, 255));
    EXPECT_EQ(OnePixel(c, BlendContrastSpanAlpha, Rgb(0, 0, 0, 255), Rgb(0, 0, 0, 0)), Rgb(128, 128, 128, 0));
    // Brightness: black darkens to black (format 7: opaque black), white lightens to white, mid grey lifts
    // black by one step, transparency 255 changes nothing.
    EXPECT_EQ(OnePixel(c, BlendBrightnessSpan, d, Rgb(0, 0, 0, 0)), Rgb(0, 0, 0, 0x5a));
    EXPECT_EQ(OnePixel(c, BlendBrightnessSpanAlpha, d, Rgb(0, 0, 0, 0)), Rgb(0, 0, 0, 0));
    EXPECT_EQ(OnePixel(c, BlendBrightnessSpan, d, Rgb(255, 255, 255, 0)), Rgb(255, 255, 255, 0x5a));
    EXPECT_EQ(OnePixel(c, BlendBrightnessSpan, Rgb(0, 0, 0), Rgb(128, 128, 128, 0)), Rgb(1, 1, 1));
    EXPECT_EQ(OnePixel(c, BlendBrightnessSpan, d, Rgb(0, 0, 0, 255)), d);
    // Soft light at transparency 255 and saturation by a black source.
    EXPECT_EQ(OnePixel(c, BlendSoftLightSpan, d, Rgb(0, 0, 0, 255)), d);
    const uint32_t grey = Y8(c, d);
    // The black source makes the factor 0, which leaves each channel at the pixel's own luminance.
    EXPECT_EQ(OnePixel(c, BlendSaturationSpan, d, Rgb(0, 0, 0, 0)), Rgb(grey, grey, grey, 0x5a));
    // Colour: black stays black, white stays white.
    EXPECT_EQ(OnePixel(c, BlendColourSpan, Rgb(0, 0, 0), s), Rgb(0, 0, 0));
    EXPECT_EQ(OnePixel(c, BlendColourSpan, Rgb(255, 255, 255), s), Rgb(255, 255, 255));
}

// ---- The span table, run -----------------------------------------------------------------------------------

// Each kind's three rows in the twelve sub-tables run the member the layout names: the plain and per-pixel
// rows Span (Coverage), the uniform row SpanUniform, Span under style bit 30 and SpanUniformMasked under
// bit 31; format 7 takes the Alpha members.
TEST(BlendFamilies, SpanTableRowsRunTheirMembers) {
    // plain is the type number of the first of three forms, and step the distance to the next:
    // Multiply uses 2, 5 and 8, Value 28, 29 and 30.
    struct Kind {
        const char* family;
        uint32_t plain, step;
    };
    const Kind kinds[] = {{"Multiply", 2, 3},  {"Screen", 3, 3},     {"MultiplyLuminance", 19, 1},
                          {"ScreenLuminance", 22, 1}, {"Value", 28, 1}, {"Hue", 31, 1}, {"Tone", 37, 1},
                          {"ToneMixed", 40, 1}, {"Overlay", 43, 1},  {"HardLight", 46, 1},
                          {"ColourBurn", 58, 1}, {"ColourDodge", 61, 1}, {"Contrast", 13, 1},
                          {"Saturation", 16, 1}, {"Brightness", 25, 1}, {"SoftLight", 49, 1},
                          {"Luminosity", 52, 1}, {"Colour", 55, 1}};
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(5);
    for (const Kind& kind : kinds) {
        const Family* family = nullptr;
        for (const Family& f : Families()) {
            if (std::string(f.name) == kind.family) family = &f;
        }
        ASSERT_NE(family, nullptr);
        for (uint32_t k = 0; k < TransparencySubTableCount; ++k) {
            // The sub-table number packs three choices. Number 10, for example, is anti-aliased,
            // has 10 % 6 = 4 and so format 7, and has variant 1.
            const bool antialiased = k >= 6, alpha = k % 6 >= 3;
            const uint32_t variant = k % 3;
            for (uint32_t form = 0; form < 3; ++form) {
                Form expected = antialiased ? Form::Coverage : Form::Span;
                // Only the uniform form depends on the variant; variant 1 runs the ordinary Span
                // or Coverage member there too.
                if (form == 1 && variant != 1) {
                    // Four members identify a tone family, which has no uniform routines to look
                    // up.
                    if (family->members.size() == 4) continue;  // the tone kinds' uniform rows raise
                    expected = variant == 0 ? (antialiased ? Form::CoverageUniform : Form::Uniform)
                                            : (antialiased ? Form::CoverageMasked : Form::Masked);
                }
                const uint32_t type = kind.plain + form * kind.step;
                SCOPED_TRACE(testing::Message() << kind.family << " sub-table " << k << " type " << type);
                const Member* member = nullptr;
                for (const Member& m : family->members) {
                    if (m.form == expected && m.alpha == alpha) member = &m;
                }
                ASSERT_NE(member, nullptr);
                const Scene scene = DrawScene(random, 24);
                // The routine comes from the table and the expectation from the named member, so a
                // wrong table entry shows up as wrong pixels.
                const std::vector<uint32_t> row =
                    RunMember(c, TransparencySpanTable[k][type], antialiased, scene, 0, 24);
                for (int32_t x = 0; x < 24; ++x) {
                    ASSERT_EQ(row[x], Expected(c, *family, *member, scene.row[x], scene.source[x], scene.coverage[x],
                                               scene.colour, scene.value, scene.second[x]))
                        << "x " << x;
                }
            }
        }
    }
}

// ---- The histogram counters ---------------------------------------------------------------------------------

TEST(BlendFamilies, HistogramCountersCountAndPaintNothing) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(8);
    const int32_t width = 37, rows = 5;
    // A known picture: row y, entry x; the generator copies the row it is asked for.
    std::vector<std::vector<uint32_t>> picture(rows);
    for (auto& line : picture) {
        for (int32_t x = 0; x < width; ++x) line.push_back(test::DrawPixel(random));
    }
    picture[1].assign(width, 0x00ffffffu);  // white, opaque
    picture[2].assign(width, 0xff123456u);  // fully transparent
    // Counters 0 to 3 count red, green, blue and luminance by ones; 4 to 7 count the same channels
    // weighted by opacity, so the fully transparent row adds nothing to them.
    for (uint32_t counter = 0; counter < 8; ++counter) {
        const uint32_t type = TransparencyHistogramRed + counter;
        SCOPED_TRACE(type);
        // Only the six whole-pixel sub-tables are run, and all of them are expected to count
        // alike.
        for (uint32_t k = 0; k < 6; ++k) {
            uint32_t counts[256] = {};
            // The counters add into the caller's array and are not reset between rows, so one
            // array collects all five. It has to stay alive for as long as the context points to
            // it.
            c.histogramBuffer = counts;
            std::vector<uint32_t> destination(width, 0x5a5a5a5au);
            uint32_t expected[256] = {};
            int64_t covered = 0;
            for (int32_t y = 0; y < rows; ++y) {
                // Each row has a different start and length, 37, 34, 31, 28 and 25 pixels, so
                // counting outside the run would change the totals.
                const int32_t firstX = y, endX = width - 2 * y;
                Scene scene;
                scene.row = destination;
                scene.source = picture[y];
                // The routine is called directly, without RunMember, so the generator's source and
                // routine have to be set by hand for each row.
                generator.source = picture[y];
                c.colourGeneratorRoutine = test::CopyingGenerator;
                TransparencySpanTable[k][type](c, reinterpret_cast<uint8_t*>(destination.data()), firstX, endX, y);
                for (int32_t x = firstX; x < endX; ++x) {
                    const uint32_t entry = picture[y][x];
                    const uint32_t channel = counter % 4;
                    // Channel 0 is red, byte 2, and channel 2 is blue, byte 0.
                    const uint32_t index = channel == 3 ? Y8(c, entry) : Byte(entry, 2 - static_cast<int>(channel));
                    expected[index] += counter >= 4 ? 255 - (entry >> 24) : 1;
                    ++covered;
                }
            }
            ASSERT_EQ(destination, std::vector<uint32_t>(width, 0x5a5a5a5au));
            for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(counts[i], expected[i]) << i;
            // The plain counters add one per pixel, so their bins must sum to the 155 covered
            // pixels. The weighted ones have no such total.
            if (counter < 4) {
                int64_t sum = 0;
                for (uint32_t n : counts) sum += n;
                EXPECT_EQ(sum, covered);
            }
        }
    }
    // With the default grey weights, white counts at 255 of the luminance histogram.
    uint32_t counts[256] = {};
    // The context still points to an array of the finished loop, so a live one is set before the
    // next call.
    c.histogramBuffer = counts;
    generator.source = picture[1];
    // A null destination is enough here, since the counter writes no pixels.
    HistogramLuminanceSpan(c, nullptr, 0, width, 1);
    EXPECT_EQ(counts[255], static_cast<uint32_t>(width));
}

// ---- Through the public header ---------------------------------------------------------------------------

// A flat square whose left edge lies half across a pixel column, on a w x h destination.
test::Path HalfEdgeSquare() {
    // From x 1.5 to 6 and y 2 to 6, the square covers columns 2 to 5 fully and column 1 by half:
    // 16 inner pixels and 4 on the edge.
    test::Path path;
    path.moveTo(test::Pixels(1.5), test::Pixels(2)).lineTo(test::Pixels(6), test::Pixels(2));
    return path.lineTo(test::Pixels(6), test::Pixels(6)).lineTo(test::Pixels(1.5), test::Pixels(6)).close();
}

// How an opaque white fill of the path covers each pixel: 0 outside, 255 inside, 1 on the edge.
std::vector<uint32_t> Coverage(int32_t w, int32_t h, uint64_t antialias) {
    TestContext context;
    test::TestBitmap bitmap(w, h, 32);
    bitmap.fill(0);
    bitmap.attach(context);
    SetAntialiasing(context, antialias);
    SetColour(context, 0xffffff);
    const test::Path path = HalfEdgeSquare();
    FillPath(context, path.points.data(), path.types.data(), path.count(), 0);
    std::vector<uint32_t> coverage;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The fourth byte is masked off so that only colour decides. The 1 merely marks a
            // partly covered pixel; its true coverage is not recovered.
            const uint32_t p = bitmap.pixel(x, y) & 0xffffff;
            coverage.push_back(p == 0 ? 0 : p == 0xffffff ? 255 : 1);
        }
    }
    return coverage;
}

// SetTransparentColour with each family's three types over the square, at both 32-bit formats, whole
// pixels and anti-aliased, with every floating-point exception unmasked: inner pixels follow the flat member
// (the flat coverage member at coverage 255), edge pixels its coverage form at some coverage, the rest stay;
// the host's control word comes back unchanged.
TEST(BlendFamilies, FlatFillsThroughThePublicHeader) {
    const std::pair<const char*, uint32_t> kinds[] = {
        {"Multiply", 2}, {"Screen", 3}, {"MultiplyLuminance", 19}, {"ScreenLuminance", 22}, {"Value", 28},
        {"Hue", 31}, {"Overlay", 43}, {"HardLight", 46}, {"ColourBurn", 58}, {"ColourDodge", 61},
        {"Contrast", 13}, {"Saturation", 16}, {"Brightness", 25}, {"SoftLight", 49}, {"Luminosity", 52},
        {"Colour", 55}};
    const int32_t w = 8, h = 8;
    std::mt19937 random(3);
    for (uint64_t antialias : {0u, 1u}) {
        const std::vector<uint32_t> coverage = Coverage(w, h, antialias);
        // Confirms the map before anything relies on it: 16 full pixels in both modes, and 4
        // partial ones only with anti-aliasing.
        ASSERT_EQ(std::count(coverage.begin(), coverage.end(), 255), 16);
        ASSERT_EQ(std::count(coverage.begin(), coverage.end(), 1), antialias ? 4 : 0);
        for (const auto& [name, plain] : kinds) {
            const Family* family = nullptr;
            for (const Family& f : Families()) {
                if (std::string(f.name) == name) family = &f;
            }
            ASSERT_NE(family, nullptr);
            // The numbering as in the span table test: multiply and screen interleave their forms
            // at a distance of 3, the rest are consecutive.
            const uint32_t step = plain < 10 ? 3 : 1;
            for (uint32_t compression : {0u, uint32_t{CompressionTransparency}}) {
                const bool alpha = compression != 0;
                for (uint32_t form = 0; form < 3; ++form) {
                    const uint32_t type = plain + form * step;
                    SCOPED_TRACE(testing::Message() << name << " type " << type << (alpha ? " format 7" : " format 6")
                                                    << (antialias ? " anti-aliased" : ""));
                    TestContext context;
                    test::TestBitmap bitmap(w, h, 32, compression);
                    for (uint8_t& byte : bitmap.bits) byte = static_cast<uint8_t>(random());
                    const test::GuardedBytes before = bitmap.bits;
                    ASSERT_EQ(bitmap.attach(context), 0);
                    ASSERT_EQ(SetAntialiasing(context, antialias), 0);
                    context.get()->graduationTransparencyValue = 0x40;  // stands in for the missing transparency fill
                    // Clearing the top bit keeps the colour's transparency at 127 or less, so the
                    // fill has a clear effect when the colour supplies it.
                    const uint32_t colour = test::DrawPixel(random) & 0x7fffffff;
                    const uint32_t value = random() & 255;
                    // The style carries the type in its low byte and the uniform transparency in
                    // the byte above.
                    ASSERT_EQ(SetTransparentColour(context, colour, type | value << 8), 0);
                    const test::Path path = HalfEdgeSquare();
                    // Clearing the mask bits unmasks every SSE exception, so an invalid or even
                    // inexact operation left exposed to it would trap during the fill.
                    const uint32_t host = _mm_getcsr() & ~uint32_t{_MM_MASK_MASK};
                    const uint32_t saved = _mm_getcsr();
                    _mm_setcsr(host);
                    const int32_t result = FillPath(context, path.points.data(), path.types.data(), path.count(), 0);
                    // Read before the saved word is restored, otherwise the comparison would see
                    // the test's own value. Restoring comes before the checks, so that failures
                    // are reported in the normal environment.
                    const uint32_t after = _mm_getcsr();
                    _mm_setcsr(saved);
                    ASSERT_EQ(result, 0);
                    EXPECT_EQ(after, host);
                    const uint32_t t = form == 0 ? colour >> 24 : form == 1 ? value : 0x40;
                    // Whichever place the transparency came from, it is put into the colour's top
                    // byte. All three types can then be predicted with the Flat and FlatCoverage
                    // members, which read it there.
                    const uint32_t effective = (colour & 0xffffff) | t << 24;
                    const Member* flat = nullptr;
                    const Member* flatCoverage = nullptr;
                    for (const Member& m : family->members) {
                        if (m.alpha != alpha) continue;
                        if (m.form == Form::Flat) flat = &m;
                        if (m.form == Form::FlatCoverage) flatCoverage = &m;
                    }
                    Context& c = *context.get();
                    test::TestBitmap original(w, h, 32, compression);
                    original.bits = before;
                    for (int32_t y = 0; y < h; ++y) {
                        for (int32_t x = 0; x < w; ++x) {
                            const uint32_t d = original.pixel(x, y);
                            const uint32_t cov = coverage[y * w + x];
                            const uint32_t got = bitmap.pixel(x, y);
                            if (cov == 0) {
                                ASSERT_EQ(got, d) << x << ", " << y;
                            } else if (!antialias) {
                                ASSERT_EQ(got, Expected(c, *family, *flat, d, 0, 255, effective, 0, 0))
                                    << x << ", " << y;
                            } else if (cov == 255) {
                                // Even fully covered pixels are predicted by the coverage member,
                                // because its rounding path can differ from the plain flat one.
                                ASSERT_EQ(got, Expected(c, *family, *flatCoverage, d, 0, 255, effective, 0, 0))
                                    << x << ", " << y;
                            } else {
                                // The exact edge coverage is not known here, so any value from 1
                                // to 254 is accepted, provided that it explains all four bytes of
                                // the pixel at once.
                                bool found = false;
                                for (uint32_t k = 1; k < 255 && !found; ++k) {
                                    found = got == Expected(c, *family, *flatCoverage, d, 0, k, effective, 0, 0);
                                }
                                ASSERT_TRUE(found) << x << ", " << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The tone types have no flat routines: their flat styles fail at the set-up.
TEST(BlendFamilies, ToneFlatStylesFail) {
    const test::Path path = HalfEdgeSquare();
    for (uint32_t type : {37u, 38u, 39u}) {
        for (uint64_t antialias : {0u, 1u}) {
            TestContext context;
            test::TestBitmap bitmap(8, 8, 32);
            ASSERT_EQ(bitmap.attach(context), 0);
            ASSERT_EQ(SetAntialiasing(context, antialias), 0);
            // Setting the colour succeeds; the refusal comes only from FillPath, which returns -1
            // and leaves the reason in the context's error.
            ASSERT_EQ(SetTransparentColour(context, 0x336699, type), 0);
            EXPECT_EQ(FillPath(context, path.points.data(), path.types.data(), path.count(), 0), -1) << type;
            EXPECT_EQ(context.error(), ErrorInvalidScanlineRoutine) << type;
        }
    }
}

}  // namespace
}  // namespace gravure
