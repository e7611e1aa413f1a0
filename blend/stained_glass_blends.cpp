/*
 * Prepares the lookup rows for multiplying or screening a flat colour onto pixels that carry
 * transparency. Each start routine reads the colour and transparency from the context, folds them
 * into constant factors and stores one interpolation row per factor in flatChannelRows, which the
 * operators then index by pixel byte or coverage. The plain starts fill seven rows and the
 * coverage starts four in another order, so a start must run before its own kind of span.
 */
#include "blend/stained_glass_blends.h"

#include "raster/row_routines.h"

namespace gravure {
namespace {

// The flat colour (blue, green, red) and its transparency, and the rows a span then reads.
struct FlatLayer {
    uint32_t s;
    uint32_t t;
    explicit FlatLayer(const Context& context) : s(ToPixelColour(context.colour)), t(GetColourTransparency(context)) {}
    uint32_t channel(uint32_t i) const { return PixelByte(s, i); }
    uint32_t average() const { return stained_glass_detail::ChannelAverage(s); }
};

const int8_t* Row(uint32_t i) { return InterpolationRowTable[i]; }

}  // namespace

RowCursor StartBlendMultiplyFlatRowAlpha(Context& context) {
    const FlatLayer layer(context);
    for (uint32_t i = 0; i < 3; ++i) {
        // The factor kept of the destination: channel 55 with t = 51 gives 255 - 160 = 95, and t =
        // 255 gives 255, no darkening.
        const uint32_t m = 255 - RoundedProduct(255 - layer.channel(i), 255 - layer.t);
        context.flatChannelRows[i] = Row(m);
        context.flatChannelRows[3 + i] = Row(m >> 1);
    }
    context.flatChannelRows[6] = Row(255 - RoundedProduct(255 - layer.average(), 255 - layer.t));
    return GetRowAddress(context);
}

RowCursor StartBlendMultiplyFlatRowCoverageAlpha(Context& context) {
    const FlatLayer layer(context);
    // Darkenings are stored rather than their inverses, because the span scales them by coverage
    // first and inverts afterwards.
    context.flatChannelRows[0] = Row(RoundedProduct(255 - layer.average(), 255 - layer.t));
    for (uint32_t i = 0; i < 3; ++i) {
        context.flatChannelRows[1 + i] = Row(RoundedProduct(255 - layer.channel(i), 255 - layer.t));
    }
    return GetRowAddress(context);
}

RowCursor StartBlendScreenFlatRowAlpha(Context& context) {
    const FlatLayer layer(context);
    for (uint32_t i = 0; i < 3; ++i) {
        // Screening multiplies the destination's inverse, so the row holds the inverse of the
        // fill's light.
        const uint32_t dark = 255 - RoundedProduct(layer.channel(i), 255 - layer.t);
        context.flatChannelRows[i] = Row(dark);
        context.flatChannelRows[3 + i] = Row(dark >> 1);
    }
    context.flatChannelRows[6] = Row(255 - RoundedProduct(layer.average(), 255 - layer.t));
    return GetRowAddress(context);
}

RowCursor StartBlendScreenFlatRowCoverageAlpha(Context& context) {
    const FlatLayer layer(context);
    // The mean comes first here, not last as in the plain start.
    context.flatChannelRows[0] = Row(RoundedProduct(layer.average(), 255 - layer.t));
    for (uint32_t i = 0; i < 3; ++i) {
        context.flatChannelRows[1 + i] = Row(RoundedProduct(layer.channel(i), 255 - layer.t));
    }
    return GetRowAddress(context);
}

}  // namespace gravure
