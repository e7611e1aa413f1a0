// The blend kinds behind the transparency types: which kind and form each type has, the fill styles of the
// flat blends, and the check of a host's style word.
#pragma once

#include <cstdint>

#include "context/transparency_types.h"
#include "tables/table_storage.h"

namespace gravure {

struct Context;

// The blend kinds in the order of their transparency types; every table of routines by kind is built from
// this one list.
enum BlendKind : uint32_t {
    BlendKindMix,
    BlendKindMultiply,
    BlendKindScreen,
    BlendKindContrast,
    BlendKindSaturation,
    BlendKindMultiplyLuminance,
    BlendKindScreenLuminance,
    BlendKindBrightness,
    BlendKindValue,
    BlendKindHue,
    BlendKindAdjust,
    BlendKindTone,
    BlendKindToneMixed,  // internal: selected only by the span selection; no fill styles
    BlendKindOverlay,
    BlendKindHardLight,
    BlendKindSoftLight,
    BlendKindLuminosity,
    BlendKindColour,
    BlendKindColourBurn,
    BlendKindColourDodge,
    BlendKindCount,
};

// The forms of a kind: plain, uniform value, per pixel.
enum TransparencyForm : uint32_t { TransparencyFormPlain, TransparencyFormUniform, TransparencyFormPerPixel };

// Types 1-9 take the forms of mix, multiply and screen three apart; the later kinds are triples from 13.
constexpr uint32_t GetTransparencyType(uint32_t kind, uint32_t form) {
    return kind < BlendKindContrast ? 1 + kind + 3 * form : 13 + 3 * (kind - BlendKindContrast) + form;
}

static_assert(GetTransparencyType(BlendKindCount - 1, TransparencyFormPerPixel) == TransparencyHistogramRed - 1);

// The flat-blend fill styles 4 + 2k and 5 + 2k belong to the k-th kind with fill styles: every kind but the
// mixed tone, in order.
inline constexpr uint32_t FlatBlendStyleKindCount = BlendKindCount - 1;
constexpr uint32_t GetFlatBlendStyleKind(uint32_t k) { return k < BlendKindToneMixed ? k : k + 1; }

// A per-pixel type painted without a transparency fill becomes the uniform form of its kind: among types
// 1-9 three below, in the later triples one below. Every other type maps to itself.
inline constexpr TableStorage<uint8_t, TransparencyTypeCount> TransparencyTypeRemapStorage =
    BuildTable<uint8_t, TransparencyTypeCount>([](int64_t type) {
        if ((TransparencyTypeFlagTable[type] & TransparencyFlagPerPixel) == 0) return type;
        return type <= 9 ? type - 3 : type - 1;
    });
inline constexpr const uint8_t (&TransparencyTypeRemapTable)[TransparencyTypeCount] =
    TransparencyTypeRemapStorage.entries;

// Whether a host may give this style word to a setter: a type the host may select, at most one flag.
constexpr bool IsAcceptedTransparencyStyle(uint32_t style) {
    const uint32_t type = style & TransparencyStyleTypeMask;
    const uint32_t flags = StyleCombineOwnTransparency | StyleMaskByOwnTransparency;
    return type < TransparencyTypeCount && (TransparencyTypeFlagTable[type] & TransparencyFlagAccepted) != 0 &&
           (style & flags) != flags;
}

// Fails with "Bad transparency style" unless the style word is accepted.
void CheckTransparencyStyle(Context& context, uint32_t style);

}  // namespace gravure
