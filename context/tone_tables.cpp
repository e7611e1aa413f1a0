#include "context/tone_tables.h"

#include "context/export_frame.h"
#include "tables/interpolation_tables.h"

namespace gravure {
namespace {

uint32_t ToneStrength(uint64_t strength) { return strength >= 256 ? 128 : static_cast<uint32_t>(strength); }

// R(x, y) = round(x * y / 255) for bytes, read from the interpolation rows.
uint32_t ScaleByte(uint32_t x, uint32_t y) { return static_cast<uint8_t>(InterpolationRowTable[y][x]); }

// Convex[c] <= c keeps the row index within 0..c.
void BuildDarkenToneRows(Context& context, uint32_t p) {
    for (uint32_t c = 0; c < 256; ++c) {
        context.darkenToneRows[c] = InterpolationRowTable[c - ScaleByte(ConvexToneTable[c], 255 - p)];
    }
}

// Concave[c] >= c keeps the row index within 0..255 - c.
void BuildLightenToneRows(Context& context, uint32_t p) {
    for (uint32_t c = 0; c < 256; ++c) {
        context.lightenToneRows[c] = InterpolationRowTable[p + ScaleByte(ConcaveToneTable[c], 255 - p) - c];
    }
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetToneTables(Context* context, uint64_t strength) {
    return RunExport(context, [&](Context& c) {
        BuildDarkenToneRows(c, ToneStrength(strength));
        BuildLightenToneRows(c, ToneStrength(strength));
        return 0;
    });
}

int32_t SetLightenToneTable(Context* context, uint64_t strength) {
    return RunExport(context, [&](Context& c) {
        BuildLightenToneRows(c, ToneStrength(strength));
        return 0;
    });
}

int32_t SetDarkenToneTable(Context* context, uint64_t strength) {
    return RunExport(context, [&](Context& c) {
        BuildDarkenToneRows(c, ToneStrength(strength));
        return 0;
    });
}

// k = 128 lightens by strength 1.
int64_t ApplyToneAdjustment(Context* context, uint8_t control, uint8_t value) {
    return RunExport(context, [&](Context& c) -> int64_t { return ApplyTone(c, control, value); });
}

}  // extern "C"
