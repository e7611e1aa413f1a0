// The searches of the conversion-palette methods and the exact-colour list.
#include <cstring>

#include "context/export_frame.h"
#include "convert/conversion.h"
#include "tables/reciprocal_tables.h"

namespace gravure {
namespace {

inline constexpr uint8_t EntryExcluded = 0x80;

bool IsExcluded(const PALETTEENTRY& entry) { return (entry.peFlags & EntryExcluded) != 0; }

// The product wraps modulo 2^32 and the shift leaves its top 10 bits, 0 to 1023, one value per
// slot of exactColourSlots; the shift and that array's size must change together.
uint32_t HashColour(uint32_t colour) { return (colour * 0x9e3779b1u) >> 22; }

}  // namespace

PaletteView GetConversionPalette(Context& context, uint32_t minEntries, uint32_t maxEntries) {
    // The next line reads through this pointer, so the code relies on RaiseError not returning.
    if (context.conversionPalette == nullptr) RaiseError(context, ErrorBadParameters);
    const PaletteView palette = ViewPalette(context.conversionPalette);
    if (palette.count < minEntries || palette.count > maxEntries) RaiseError(context, ErrorBadParameters);
    return palette;
}

uint32_t FindNearestEntry(PaletteView palette, int32_t red, int32_t green, int32_t blue) {
    uint32_t found = 0;
    uint32_t best = UINT32_MAX;
    // Running down from the last entry, with the strict comparison below, is what lets the highest
    // index win a tie.
    for (uint32_t i = palette.count; i-- > 0;) {
        const PALETTEENTRY& entry = palette.entries[i];
        if (IsExcluded(entry)) continue;
        // For channels of 0..255 each difference lies in -255..255, so the table is indexed on
        // both sides of its zero.
        const uint32_t distance =
            SquareTable[entry.peRed - red] + SquareTable[entry.peGreen - green] + SquareTable[entry.peBlue - blue];
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

void BuildGreyEntryMap(Context& context, PaletteView palette) {
    for (int32_t level = 0; level < 256; ++level) {
        uint32_t found = 0;
        int32_t best = INT32_MAX;
        for (uint32_t i = palette.count; i-- > 0;) {
            const PALETTEENTRY& entry = palette.entries[i];
            if (IsExcluded(entry)) continue;
            // Red and blue take no part. With greens 0, 128 and 255, level 64 is 64 away from both
            // 0 and 128, and index 1, met first, is kept.
            const int32_t distance = entry.peGreen > level ? entry.peGreen - level : level - entry.peGreen;
            if (distance < best) {
                best = distance;
                found = i;
            }
        }
        context.conversionState.greyEntryMap[level] = static_cast<uint8_t>(found);
    }
}

ExactColourList::ExactColourList(ConversionScratch& scratch, PaletteView palette, uint32_t capacity)
    : scratch_(scratch), palette_(palette), capacity_(capacity) {
    // Clearing the slots is enough: the list and its indices are read through filled slots or,
    // once the list is full, at position 0.
    std::memset(scratch_.exactColourSlots, 0, sizeof(scratch_.exactColourSlots));
}

// The list's colours are distinct, so a hash of them finds what a search of the list, newest first, finds.
uint32_t ExactColourList::GetIndex(uint32_t colour) {
    constexpr uint32_t SlotMask = sizeof(scratch_.exactColourSlots) / sizeof(uint16_t) - 1;
    uint32_t slot = HashColour(colour);
    // Linear probing. The callers' capacities fill at most 256 of the 1024 slots, so an empty one
    // ends the walk.
    for (; scratch_.exactColourSlots[slot] != 0; slot = (slot + 1) & SlotMask) {
        const uint32_t position = scratch_.exactColourSlots[slot] - 1u;
        if (scratch_.exactColourList[position] == colour) return scratch_.exactColourIndices[position];
    }
    if (count_ == capacity_) return scratch_.exactColourIndices[0];
    const uint32_t index =
        FindNearestEntry(palette_, static_cast<int32_t>(colour >> 16), static_cast<int32_t>((colour >> 8) & 0xff),
                         static_cast<int32_t>(colour & 0xff));
    scratch_.exactColourList[count_] = colour;
    scratch_.exactColourIndices[count_] = static_cast<uint8_t>(index);
    // The probe stopped at the empty slot, so a later search for this colour walks the same way
    // and ends here.
    scratch_.exactColourSlots[slot] = static_cast<uint16_t>(++count_);
    return index;
}

}  // namespace gravure
