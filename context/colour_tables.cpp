// The host's colour tables (borrowed), the error-diffusion limit and the grey weights.
#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"

namespace gravure {
namespace {

// Weights as 32-bit fractions of their sum: floor(w x 0x01010101 / sum). A sum of 0, or one that does not
// fit 32 bits, leaves no division to carry out.
void WriteGreyWeights(Context& context, uint32_t red, uint32_t green, uint32_t blue) {
    const uint64_t sum = uint64_t{red} + green + blue;
    if (sum == 0 || sum > 0xffffffffu) RaiseError(context, ErrorBadParameters);
    const auto fractionOf = [sum](uint32_t weight) {
        return static_cast<uint32_t>(uint64_t{weight} * 0x01010101u / sum);
    };
    const uint32_t fractions[3] = {fractionOf(red), fractionOf(green), fractionOf(blue)};

    // A weight of nearly the whole sum makes a word above 65535 (up to 0x10101), which a 16-bit word
    // cannot hold: it is kept as 65535, the whole fraction.
    const auto wordOf = [](uint32_t fraction) {
        const uint32_t word = fraction >> 8;
        return static_cast<uint16_t>(word < 0xffff ? word : 0xffff);
    };
    const uint16_t words[4] = {wordOf(fractions[2]), wordOf(fractions[1]), wordOf(fractions[0]), 0};
    StoreGreyWeightWords(context, words);
    for (uint32_t v = 0; v < 256; ++v) {
        for (int channel = 0; channel < 3; ++channel) context.greyTables[channel][v] = v * fractions[channel];
    }
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

// Borrowed; a null table selects its default: the ink ramps, and the identity curve for tables 5 and 6.
int32_t SetSeparationTables(Context* context, const uint32_t* cyan, const uint32_t* magenta, const uint32_t* yellow,
                            const uint32_t* black, const uint8_t* underColourRemoval, const uint8_t* blackGeneration) {
    return RunExport(context, [&](Context& c) {
        const uint32_t* const inks[4] = {cyan, magenta, yellow, black};
        for (int ink = 0; ink < 4; ++ink) {
            c.separationTables[ink] = inks[ink] != nullptr ? inks[ink] : SeparationRampTable[ink];
        }
        c.separationTables[4] = underColourRemoval != nullptr ? underColourRemoval : ClampTable;
        c.separationTables[5] = blackGeneration != nullptr ? blackGeneration : ClampTable;
        return 0;
    });
}

int32_t SetColourLookupTable(Context* context, const uint32_t* table) {
    return RunExport(context, [&](Context& c) {
        c.colourLookupTable = table;
        return 0;
    });
}

int32_t SetConversionPalette(Context* context, const LOGPALETTE* palette) {
    return RunExport(context, [&](Context& c) {
        c.conversionPalette = palette;
        return 0;
    });
}

// In sixteenths of a level.
int32_t SetErrorDiffusionLimit(Context* context, uint32_t count) {
    return RunExport(context, [&](Context& c) {
        c.errorDiffusionLimit = (count < 256 ? count : 256) * 16;
        return 0;
    });
}

int32_t SetGreyWeights(Context* context, uint32_t red, uint32_t green, uint32_t blue) {
    return RunExport(context, [&](Context& c) {
        WriteGreyWeights(c, red, green, blue);
        return 0;
    });
}

}  // extern "C"
