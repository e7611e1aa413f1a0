/*
 * Prepares the colour adjustments of a bitmap source ahead of per-pixel work.
 * SetUpColourAdjustment fills the row table, sets the stage flags, builds the tone curves, then
 * hands over to a palette or direct-colour routine chosen by source format. That routine folds the
 * transfer tables, the curves and, for an unmasked palette without luminance graduation, the
 * colour stages into tables in context.colourAdjustment, and returns the format to fetch with.
 * Flags still set afterwards mark stages left to run per pixel through ApplyColourStages. The
 * order matters, because the routines read the flags and curves written just before them.
 */
#include "context/colour_adjustment.h"

#include <initializer_list>

#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"
#include "tables/table_storage.h"

namespace gravure {
namespace {

// Packs blue into the lowest byte, then green, red and the fourth. The masks drop anything above 8
// bits, so an oversized channel cannot spill into its neighbour.
constexpr uint32_t PixelColourOf(uint32_t blue, uint32_t green, uint32_t red, uint32_t fourth) {
    return (blue & 0xff) | (green & 0xff) << 8 | (red & 0xff) << 16 | (fourth & 0xff) << 24;
}

// Gives in-place access to the channels of a packed pixel. On a little-endian machine bytes[0] is
// blue, bytes[1] green, bytes[2] red and bytes[3] the fourth, which the index arithmetic below
// depends on.
uint8_t* BytesOf(uint32_t& pixel) { return reinterpret_cast<uint8_t*>(&pixel); }

// The host's tables as the format paths take them: red, green and blue tables equal to the identity count
// as absent.
struct TransferTables {
    const uint8_t* colour[3];  // red, green, blue
    const uint8_t* fourth;
    bool anyColour() const { return colour[0] != nullptr || colour[1] != nullptr || colour[2] != nullptr; }
    bool any() const { return anyColour() || fourth != nullptr; }
};

// Reads 256 entries, so the table must be that long and not null; GetTransferTables tests for null
// first.
bool IsIdentity(const uint8_t* table) {
    for (uint32_t v = 0; v < 256; ++v) {
        if (table[v] != v) return false;
    }
    return true;
}

TransferTables GetTransferTables(const ColourSource& source) {
    TransferTables tables{};
    for (uint32_t c = 0; c < 3; ++c) {
        const uint8_t* table = source.channelTables[c];
        tables.colour[c] = table != nullptr && !IsIdentity(table) ? table : nullptr;
    }
    // Unlike the colour tables, the fourth is kept even when it is an identity. It then still
    // makes any() true, which zeroes the fourth byte of palettes without transparency and keeps
    // direct sources on the tabled format.
    tables.fourth = source.channelTables[3];
    return tables;
}

// A null table means identity. With a table, value indexes it unchecked and must be below 256.
uint8_t Through(const uint8_t* table, uint32_t value) {
    return table != nullptr ? table[value] : static_cast<uint8_t>(value);
}

// Passing null writes the identity 0..255, which is how a table that has nothing to do is reset
// instead of keeping values from an earlier set-up.
void CopyTable(uint8_t destination[256], const uint8_t* table) {
    for (uint32_t v = 0; v < 256; ++v) destination[v] = Through(table, v);
}

// A bias curve: a above one half lightens, below darkens. The ends of the strength range would divide 0 by
// 0 (a = 1) or by 0 (a = 0); they take the curve's limits instead: white, and black below 255.
void BuildMaskCurve(float a, uint8_t curve[256]) {
    if (a == 1.0f || a == 0.0f) {
        for (uint32_t x = 0; x < 256; ++x) curve[x] = a == 1.0f || x == 255 ? 255 : 0;
        return;
    }
    // The midpoint u = 0.5 maps to a itself: with a = 0.75, inverse is 1.333 and 0.5 / (0.5 *
    // 0.667 + 0.333) = 0.75. With a = 0.5 the denominator is 1 throughout, giving the identity.
    // Both ends stay fixed at 0 and 255.
    const float inverse = 1.0f / a;
    for (uint32_t x = 0; x < 256; ++x) {
        const float u = static_cast<float>(x) * (1.0f / 255.0f);
        curve[x] = SaturateToByte(255.0f * u / (u * (2.0f - inverse) + (inverse - 1.0f)));
    }
}

// Reads the flags, not the mask options, so the answer is valid only after SetStageFlags has run
// for the current set-up.
bool IsMaskActive(const Context& context) {
    return context.colourAdjustFlags[AdjustMask1] != 0 || context.colourAdjustFlags[AdjustMask2] != 0;
}

// The flags and the tables of the stages still to be applied per pixel. With a luminance graduation only
// the masks apply.
void SetStageFlags(Context& context) {
    uint8_t* flags = context.colourAdjustFlags;
    // Clearing first matters because the code below mostly sets flags conditionally, and the early
    // return for a luminance graduation relies on the five colour stages already being off.
    for (uint32_t flag = 0; flag < 7; ++flag) flags[flag] = 0;
    ColourAdjustmentState& state = context.colourAdjustment;
    const MaskOptions& lighten = context.maskOptions[0];
    if (lighten.strength != 0.0f && lighten.bitmapSet != 0) {
        flags[AdjustMask1] = 1;
        // Maps strength 0..1 to a = 0.5..1, so 0.5 gives 0.75. The darkening mask below mirrors
        // this with a = 0.5..0, so its 0.5 gives 0.25.
        BuildMaskCurve((lighten.strength + 1.0f) / 2.0f, state.mask1Curve);
    }
    const MaskOptions& darken = context.maskOptions[1];
    if (darken.strength != 0.0f && darken.bitmapSet != 0) {
        flags[AdjustMask2] = 1;
        BuildMaskCurve((1.0f - darken.strength) / 2.0f, state.mask2Curve);
    }
    if (context.luminanceGraduationMode != 0) return;

    // An address comparison: colourise counts as off while the selected row is row 0 of the
    // interpolation table.
    flags[AdjustColourise] = context.colouriseRow != InterpolationRowTable[0];
    flags[AdjustHue] = context.hueShift != 0;
    flags[AdjustTemperature] = context.colourMatrixActive != 0;
    flags[AdjustHSVColourise] = context.colouriseHsv.mode != 0;
    flags[AdjustSaturation] = context.saturation != 0.0f;
    const float saturation = context.saturation;
    if (saturation < 0.0f) {
        // Scales a saturation of 0..-1 to a row position of 0..63.75 before conversion; the minus
        // sign makes the index positive.
        state.desaturateRow = InterpolationRowTable[ConvertToInt32(saturation * -63.75f)];
    } else if (saturation > 0.0f) {
        // The factor is 20-bit fixed point: 1052688 is about 2^20 * 256 / 255, the small excess
        // offsetting the truncation of the shift. At saturation 1 the factor is 2105376, so
        // distance 255 becomes 511 and distance 128 becomes 257. The product for 255 still fits in
        // 32 signed bits there.
        const int32_t factor = ConvertToInt32((saturation + 1.0f) * 1052688.0f);
        for (int32_t d = 0; d < 256; ++d) {
            const int32_t distance = (d * factor) >> 20;
            state.luminanceTable[LuminanceTableCentre + d] = distance;
            // Negates the finished positive result, because shifting a negative product would
            // round away from zero and make the two sides unequal. The table needs room for 255
            // entries on either side of its centre.
            state.luminanceTable[LuminanceTableCentre - d] = -distance;
        }
    }
}

bool ToneSettingsAreDefault(const Context& context) {
    if (context.brightness != 0.0f || context.contrast != 0.0f || context.builtInCurveMix != 0.0f ||
        context.curveBias != 0.0f || context.curveGain != 0.0f) {
        return false;
    }
    for (uint32_t channel = 0; channel < 4; ++channel) {
        if (context.channelGamma[channel] != 1.0f) return false;
        if (context.channelInputRange.low[channel] != 0 || context.channelInputRange.high[channel] != 255) return false;
        if (context.channelOutputRange.low[channel] != 0 || context.channelOutputRange.high[channel] != 255) return false;
    }
    return true;
}

bool ChannelSettingsAreDefault(const Context& context) {
    // A built-in curve counts as a channel setting because the shared master path passes
    // NoBuiltInCurve and would lose it. Channel output ranges are left out of this test, since
    // that path can still apply them per channel at its end.
    if (context.builtInCurveMix != 0.0f) return false;
    for (uint32_t channel = 0; channel < MasterChannel; ++channel) {
        if (context.channelGamma[channel] != 1.0f) return false;
        if (context.channelInputRange.low[channel] != 0 || context.channelInputRange.high[channel] != 255) return false;
    }
    return true;
}

bool ChannelOutputRangesAreDefault(const Context& context) {
    for (uint32_t channel = 0; channel < MasterChannel; ++channel) {
        if (context.channelOutputRange.low[channel] != 0 || context.channelOutputRange.high[channel] != 255) return false;
    }
    return true;
}

// The master curve alone serves every channel while no channel has settings of its own; a luminance
// graduation maps luminance through it, the channel output ranges aside.
void BuildToneCurves(Context& context) {
    ColourAdjustmentState& state = context.colourAdjustment;
    // When this is 0 the curve arrays keep their old contents, so readers must go through
    // GetToneCurve or test the flag.
    state.toneCurvesBuilt = !ToneSettingsAreDefault(context);
    if (state.toneCurvesBuilt == 0) return;
    const bool graduation = context.luminanceGraduationMode != 0;
    if (!graduation && !ChannelSettingsAreDefault(context)) {
        for (uint32_t channel = 0; channel < 3; ++channel) BuildChannelToneCurve(context, channel, state.toneCurves[channel]);
        return;
    }
    float master[256];
    BuildInputLevelsCurve(context, MasterChannel, master);
    ApplyToneAdjustmentsToCurve(context, context.channelGamma[MasterChannel], NoBuiltInCurve, master);
    // One conversion serves all three channels here. Otherwise the same master curve is converted
    // three times, once for each channel's own output range.
    if (graduation || ChannelOutputRangesAreDefault(context)) {
        ConvertCurveToOutputLevels(context, master, state.toneCurves[0]);
        CopyTable(state.toneCurves[1], state.toneCurves[0]);
        CopyTable(state.toneCurves[2], state.toneCurves[0]);
    } else {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            ConvertCurveToChannelOutputLevels(context, channel, master, state.toneCurves[channel]);
        }
    }
}

const uint8_t* GetToneCurve(const Context& context, uint32_t channel) {
    const ColourAdjustmentState& state = context.colourAdjustment;
    return state.toneCurvesBuilt != 0 ? state.toneCurves[channel] : nullptr;
}

// The graduation colour of a luminance level: between the two ends in RGB, or in HSV the short way round
// the hue circle (mode 2) or the long way (mode 3, so equal hues make a whole turn).
uint32_t GetGraduationColour(const Context& context, uint32_t level) {
    const LuminanceGraduationColours& ends = context.luminanceGraduationColours;
    if (context.luminanceGraduationMode == 1) {
        uint32_t channels[3];
        for (uint32_t c = 0; c < 3; ++c) {
            const auto first = static_cast<int64_t>(ends.channels[0][c]);
            const auto second = static_cast<int64_t>(ends.channels[1][c]);
            // The difference is signed 64-bit, so a falling channel works too: from 200 to 50 at
            // level 51 the step is 51 * -150 / 255 = -30, giving 170.
            channels[c] = static_cast<uint32_t>(first + RoundDivide(level * (second - first), 255));
        }
        return PixelColourOf(channels[2], channels[1], channels[0], 0);
    }
    const uint32_t first = ends.hsv[0], second = ends.hsv[1];
    int32_t hueStep = static_cast<int32_t>(GetHsvHue(second)) - static_cast<int32_t>(GetHsvHue(first));
    if (context.luminanceGraduationMode == 2) {
        // Hue is a 16-bit circle, so a step beyond half a turn is replaced by its complement. From
        // 60000 to 5000 the raw step is -55000, which becomes 10536 and passes through the wrap at
        // 65536.
        if (hueStep > 32768) hueStep -= 65536;
        if (hueStep < -32768) hueStep += 65536;
    } else {
        hueStep += hueStep >= 0 ? -65536 : 65536;
    }
    // Only bits 16-31 of each sum are kept, so the products may wrap in 32 bits.
    const uint32_t hue = (level * 257 * static_cast<uint32_t>(hueStep) + (GetHsvHue(first) << 16) + 0x8000) >> 16;
    // Interpolates a byte in 8.24 fixed point. 255 * 0x10101 is 0xffffff, just short of one whole,
    // and 0x800000 rounds, so level 255 lands on the end value. A falling step wraps in unsigned
    // arithmetic and still comes out right: 200 to 100 at level 51 gives 180.
    const auto interpolate = [level](uint32_t start, uint32_t end) {
        const uint32_t step = end - start;
        return (level * step * 0x10101 + (start << 24) + 0x800000) >> 24;
    };
    const uint32_t saturation = interpolate(GetHsvSaturation(first), GetHsvSaturation(second));
    const uint32_t value = interpolate(GetHsvValue(first), GetHsvValue(second));
    const ChannelTriple channels = ConvertHSVToChannels(MakeHsvColour(hue, saturation, value));
    return PixelColourOf(channels.blue, channels.green, channels.red, 0);
}

// Curve 0 is enough because a graduation stores the same master curve in all three channels. The
// level is curved before the colour lookup, not the resulting colour.
uint32_t GetCurvedGraduationColour(const Context& context, uint32_t level) {
    return GetGraduationColour(context, Through(GetToneCurve(context, 0), level));
}

// Class 6 carries its black ink in the fourth byte, class 7 its transparency.
bool CarriesFourthByte(uint32_t format) {
    const uint32_t depthClass = GetSourceFormatClass(format);
    return depthClass == SourceDepthCmyk || depthClass == SourceDepthTransparency;
}

// Indexes three palettes without a check, so the depth class must be 0, 1 or 2.
const RGBQUAD* GetGreyPalette(uint32_t depthClass) {
    const RGBQUAD* const palettes[3] = {GreyPaletteTable.entries2, GreyPaletteTable.entries16,
                                        GreyPaletteTable.entries256};
    return palettes[depthClass];
}

// Palette entry i through the transfer tables; formats without their own transparency get a fourth byte of
// 0, except that a palette without any table is copied as it stands.
uint32_t GetTransferredEntry(const ColourSource& source, const TransferTables& tables, uint32_t i) {
    const uint32_t format = source.sourceFormat;
    const RGBQUAD* palette = source.palette != nullptr ? source.palette : GetGreyPalette(GetSourceFormatClass(format));
    // A source palette may be shorter than its format allows. Entries past its count are taken as
    // zero instead of being read, and still go through the transfer tables.
    const uint32_t readable = source.palette != nullptr ? source.paletteCount : PaletteSizeTable[format];
    const RGBQUAD entry = i < readable ? palette[i] : RGBQUAD{0, 0, 0, 0};
    if (!tables.any()) return PixelColourOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved);
    const uint32_t fourth = format >= SourceFormatPaletteTransparency ? Through(tables.fourth, entry.rgbReserved) : 0;
    return PixelColourOf(Through(tables.colour[2], entry.rgbBlue), Through(tables.colour[1], entry.rgbGreen),
                         Through(tables.colour[0], entry.rgbRed), fourth);
}

// Paletted sources take every adjustment in their palette. With a mask the tone curves wait for the
// post-mask piece (in the channel tables, or folded into the luminance graduation) and the colour stages
// stay per pixel.
uint32_t AdjustPaletteSource(Context& context, const ColourSource& source, const TransferTables& tables) {
    ColourAdjustmentState& state = context.colourAdjustment;
    const uint32_t format = source.sourceFormat;
    const uint32_t count = PaletteSizeTable[format];
    const bool mask = IsMaskActive(context);
    uint8_t* const channelTables[3] = {state.redChannelTable, state.greenChannelTable, state.blueChannelTable};
    // The channel tables take just the tone curves here, because the transfer tables are applied
    // to the palette entries themselves; putting them in both places would apply them twice.
    for (uint32_t c = 0; c < 3; ++c) CopyTable(channelTables[c], GetToneCurve(context, c));
    CopyTable(state.fourthChannelTable, nullptr);

    if (context.luminanceGraduationMode != 0) {
        for (uint32_t level = 0; level < 256; ++level) state.postMaskColourTable[level] = GetCurvedGraduationColour(context, level);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t entry = GetTransferredEntry(source, tables, i);
            if (!mask) {
                const uint8_t* bytes = BytesOf(entry);
                // Without a mask the graduation is resolved now, and the entry's own fourth byte
                // is carried over. With a mask the entry keeps its transferred colour, and
                // postMaskColourTable is left for use after the mask.
                const uint32_t level = GetLuminanceLevel(context, bytes[2], bytes[1], bytes[0]);
                entry = state.postMaskColourTable[level] | (entry & 0xff000000u);
            }
            state.adjustedPalette[i] = entry;
        }
        return format + (format < SourceFormatPaletteTransparency ? SourceFormatPaletteLuminance
                                                                  : SourceFormatPaletteLuminanceTransparency -
                                                                        SourceFormatPaletteTransparency);
    }

    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = GetTransferredEntry(source, tables, i);
        if (!mask && state.toneCurvesBuilt != 0) {
            uint8_t* bytes = BytesOf(entry);
            // Curves are ordered red, green, blue but bytes run blue, green, red, hence 2 - c.
            for (uint32_t c = 0; c < 3; ++c) bytes[2 - c] = state.toneCurves[c][bytes[2 - c]];
        }
        state.adjustedPalette[i] = entry;
    }
    // This must follow the loop above, since it rewrites the finished entries in place and then
    // clears the stage flags. With a mask it is skipped, so the flags stay set.
    if (!mask) AdjustFillPalette(context, count);
    return format;
}

// Direct-colour sources fetch through the channel tables, or through none when nothing adjusts them.
uint32_t AdjustDirectSource(Context& context, const ColourSource& source, const TransferTables& tables) {
    ColourAdjustmentState& state = context.colourAdjustment;
    const uint32_t format = source.sourceFormat;
    uint8_t* const channelTables[3] = {state.redChannelTable, state.greenChannelTable, state.blueChannelTable};
    uint8_t* const postMaskTables[3] = {state.postMaskRedTable, state.postMaskGreenTable, state.postMaskBlueTable};
    CopyTable(state.fourthChannelTable, tables.fourth);

    if (context.luminanceGraduationMode != 0) {
        for (uint32_t c = 0; c < 3; ++c) CopyTable(channelTables[c], tables.colour[c]);
        // A direct source has no palette of its own, so adjustedPalette serves here as a 256-entry
        // lookup from luminance level to graduation colour.
        for (uint32_t level = 0; level < 256; ++level) state.adjustedPalette[level] = GetCurvedGraduationColour(context, level);
        // A fourth table forces the tabled variant only where the format's fourth byte carries
        // data; elsewhere it is ignored.
        const bool untabled = !tables.anyColour() && (!CarriesFourthByte(format) || tables.fourth == nullptr);
        return format + (untabled ? SourceFormatLuminance - SourceFormatChannelTable
                                  : SourceFormatLuminanceTable - SourceFormatChannelTable);
    }

    const bool mask = IsMaskActive(context);
    for (uint32_t c = 0; c < 3; ++c) {
        const uint8_t* curve = GetToneCurve(context, c);
        const uint8_t* transfer = tables.colour[c];
        // With a mask the curve goes after it and the channel tables hold the transfer alone.
        // Without one this table becomes the identity and the curve is folded in below, so it is
        // applied once either way.
        CopyTable(postMaskTables[c], mask ? curve : nullptr);
        if (mask || curve == nullptr) {
            CopyTable(channelTables[c], transfer);
        } else {
            // Transfer first, then curve, in a single lookup. If the transfer sends 10 to 245 and
            // the curve sends 245 to 122, entry 10 holds 122.
            for (uint32_t v = 0; v < 256; ++v) channelTables[c][v] = curve[Through(transfer, v)];
        }
    }
    // With no curves and no transfer tables the tables filled above are identities, so the direct
    // format can skip the lookups. An active mask doesn't prevent this.
    if (state.toneCurvesBuilt == 0 && !tables.any()) return format + (SourceFormatDirect - SourceFormatChannelTable);
    return format;
}

using ColourAdjustFormatRoutine = uint32_t (*)(Context& context, const ColourSource& source,
                                               const TransferTables& tables);
// Naming the raising routine gives one pointer value that SetUpColourAdjustment can compare
// against to detect an unsupported format before calling anything.
constexpr ColourAdjustFormatRoutine RaiseFailed = RaisingRoutine<ErrorFailed, ColourAdjustFormatRoutine>;

// By the format a bitmap-fill set-up stores: the depth class, or an own-transparency palette format.
constexpr ColourAdjustFormatRoutine ColourAdjustFormatTable[SourceFormatPaletteLuminance] = {
    AdjustPaletteSource, AdjustPaletteSource, AdjustPaletteSource,
    AdjustDirectSource,  AdjustDirectSource,  AdjustDirectSource,  AdjustDirectSource, AdjustDirectSource,
    RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed,
    RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed,
    RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed, RaiseFailed,
    AdjustPaletteSource, AdjustPaletteSource, AdjustPaletteSource,
};

}  // namespace

// Rows are padded to 4 bytes: 5 pixels at 24 bits take 16 bytes, and 33 pixels at 1 bit take 8.
// The 64-bit arithmetic keeps large widths and row offsets from wrapping. The table stores
// pointers into bits, which must outlive its use.
void BuildSourceRowTable(const uint8_t** rowTable, const uint8_t* bits, uint32_t width, uint32_t height,
                         uint32_t depthClass) {
    const uint32_t bitsPerPixel = SourceDepthBitsTable[depthClass];
    const uint64_t stride = bitsPerPixel == 24 ? (3 * uint64_t{width} + 3) & ~uint64_t{3}
                                               : ((uint64_t{width} * bitsPerPixel + 31) & ~uint64_t{31}) / 8;
    // Rows beyond MaxBitmapHeight get no entry, so rowTable needs space for the smaller of the two
    // counts.
    const uint32_t rows = height < MaxBitmapHeight ? height : MaxBitmapHeight;
    for (uint32_t row = 0; row < rows; ++row) rowTable[row] = bits + row * stride;
}

uint32_t SetUpColourAdjustment(Context& context, const ColourSource& source) {
    // A format without a path fails before anything of the fill is written.
    const uint32_t format = source.sourceFormat;
    const ColourAdjustFormatRoutine adjust =
        format < SourceFormatPaletteLuminance ? ColourAdjustFormatTable[format] : RaiseFailed;
    if (adjust == RaiseFailed) RaiseError(context, ErrorFailed);
    BuildSourceRowTable(source.rowTable, source.bits, source.width, source.height, GetSourceFormatClass(format));
    SetStageFlags(context);
    BuildToneCurves(context);
    return adjust(context, source, GetTransferTables(source));
}

// Changes the pixel in place, each stage working on the previous one's result, so reordering the
// calls can change the colour. The flags are a parameter, but the settings of the stages come from
// the context.
void ApplyColourStages(const Context& context, const uint8_t (&flags)[7], uint8_t* pixel) {
    if (flags[AdjustHue] != 0) ShiftPixelHue(context, pixel);
    if (flags[AdjustColourise] != 0) ColourisePixel(context, pixel);
    if (flags[AdjustTemperature] != 0) ApplyTemperatureToPixel(context, pixel);
    if (flags[AdjustSaturation] != 0) (context.saturation < 0.0f ? DesaturatePixel : SaturatePixel)(context, pixel);
    if (flags[AdjustHSVColourise] != 0) {
        (context.colouriseHsv.mode == 1 ? ColourisePixelMode1 : ColourisePixelMode2)(context, pixel);
    }
}

// Each stage is applied to the palette once and then no longer per pixel.
void AdjustFillPalette(Context& context, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        ApplyColourStages(context, context.colourAdjustFlags, BytesOf(context.colourAdjustment.adjustedPalette[i]));
    }
    // Clearing waits until the whole palette is done, because the loop above reads these same
    // flags. Left set, they would have the stages applied again per pixel. The two mask flags are
    // not touched.
    for (const ColourAdjustFlag flag : {AdjustHue, AdjustColourise, AdjustTemperature, AdjustSaturation, AdjustHSVColourise}) {
        context.colourAdjustFlags[flag] = 0;
    }
}

}  // namespace gravure
