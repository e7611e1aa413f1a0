/*
 * Fills caller-supplied tables with the colour or transparency ramp that graduated fills look up
 * while painting. The exported entry points run inside RunExport and check the table before
 * writing. A colour ramp is then mixed channel by channel, or by hue, saturation and value, and
 * each colour goes through WriteTableEntry, which stores it in the form the context's current
 * pixel format needs. A table therefore suits only the kind of format that was set when it was
 * built. Transparency ramps are plain bytes and skip that step.
 */
#include "graduation/graduation_tables.h"

#include "context/colour.h"
#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "graduation/graduation_state.h"

namespace gravure {
namespace {

// At 4 bits per pixel an entry keeps pattern pixels 0, 2, 5 and 7: columns 0, 2, 1, 3 of four pixels.
constexpr uint32_t FourBitEntryMask = 0x0F0FF0F0u;

uint32_t* TableEntries(GraduationTable* table) { return table->entries; }

// Null, or a count other than 256 and 2048, is refused by every user.
uint32_t CheckedTableCount(Context& context, const GraduationTable* table) {
    // Tested before the count is read, since the next statement dereferences the table.
    if (table == nullptr) RaiseError(context, ErrorBadGraduationTable);
    const uint32_t count = table->count;
    // The count is read here and never set, so the caller must fill it in first; it also fixes how
    // much room the entries need, four times as many words below 32 bits per pixel.
    if (count != GraduationTableEntries && count != LongGraduationTableEntries) {
        RaiseError(context, ErrorBadGraduationTable);
    }
    return count;
}

// Entry `index` of a table of `count` entries: the PixelColour at 32 bits per pixel, below it the colour's
// four pattern rows in planes `count` entries apart. Raises "Invalid bitmap depth" at 2 bits per pixel.
void WriteTableEntry(Context& context, uint32_t* entries, uint32_t count, uint32_t index, uint32_t colour) {
    if (context.pixelFormat >= PixelFormat32Bit) {
        entries[index] = ToPixelColour(colour);
        return;
    }
    uint32_t rows[4];
    PrepareColourPattern(context, colour, rows);
    // WriteGraduationPixel ORs a 4-bit entry's byte into the row without masking it, so the unused
    // nibble of each byte must be zero here.
    const uint32_t mask = context.pixelFormat == PixelFormat4Bit ? FourBitEntryMask : 0xffffffffu;
    // With 256 entries, index 5 lands in words 5, 261, 517 and 773, which GetPlaneEntries finds
    // again from y mod 4.
    for (uint32_t plane = 0; plane < 4; ++plane) entries[plane * count + index] = rows[plane] & mask;
}

constexpr uint32_t ChannelOf(uint32_t colour, uint32_t channel) { return (colour >> (8 * channel)) & 0xff; }

// With three channels the top byte stays 0.
uint32_t RampColour(uint32_t start, uint32_t end, uint32_t i, uint32_t n, uint32_t channels) {
    uint32_t colour = 0;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        colour |= RampChannel(ChannelOf(start, channel), ChannelOf(end, channel), i, n) << (8 * channel);
    }
    return colour;
}

// Rounds towards minus infinity where C++ division truncates: -7 / 2 gives -4, not -3. The
// correction holds only for a positive denominator.
constexpr int64_t FloorDivide(int64_t numerator, int64_t denominator) {
    const int64_t quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

void BuildTable(Context& context, uint32_t startColour, uint32_t endColour, uint32_t mode, GraduationTable* table);

}  // namespace

// Signed hue travel on a circle of 65536 units. Mode 1 takes the shorter way round, other modes
// the opposite way: from 60000 to 5000 is 10536 in mode 1 and -55000 otherwise. Equal hues give 0
// in mode 1 but a full turn of -65536 in the others.
int32_t GetHueDifference(uint32_t startHue, uint32_t endHue, uint32_t mode) {
    int32_t d = static_cast<int32_t>(endHue) - static_cast<int32_t>(startHue);
    if (d > 32768) d -= 65536;
    if (d < -32768) d += 65536;
    if (mode != 1) d = d >= 0 ? d - 65536 : d + 65536;
    return d;
}

// Hue of entry i. The 256-entry ramp steps a 16.16 accumulator by 257 d; the 2048-entry ramp, which that
// step does not serve, rounds i d / 2047, so both end on the end hue's path.
uint32_t RampHue(uint32_t startHue, int32_t d, uint32_t i, uint32_t n) {
    if (n == GraduationTableEntries) {
        // Unsigned wrap-around at 2^32 is the hue's own wrap at 65536, so negative d needs no
        // special case. At i = 255 the factor is 255 * 257 = 65535, just short of d whole units,
        // and the added half makes up the difference for a d of moderate size.
        const uint32_t accumulator = (startHue << 16) + 32768u + i * (static_cast<uint32_t>(d) * 257u);
        return accumulator >> 16;
    }
    const int64_t span = n - 1;
    // Adding span before dividing by 2 * span rounds to nearest; the floor keeps that rounding
    // even when d is negative, and the mask wraps the hue.
    return static_cast<uint32_t>(startHue + FloorDivide(2 * int64_t{i} * d + span, 2 * span)) & 0xffff;
}

namespace {

void BuildTable(Context& context, uint32_t startColour, uint32_t endColour, uint32_t mode, GraduationTable* table) {
    const uint32_t count = CheckedTableCount(context, table);
    table->startColour = startColour;
    table->endColour = endColour;
    uint32_t* entries = TableEntries(table);
    const bool withTransparency = context.pixelFormat >= PixelFormat32Bit;
    if (mode == 0) {
        // Below 32 bits the entries are opaque.
        for (uint32_t i = 0; i < count; ++i) {
            WriteTableEntry(context, entries, count, i, RampColour(startColour, endColour, i, count, withTransparency ? 4 : 3));
        }
        return;
    }
    uint32_t startHsv = ConvertColourToHSV(startColour);
    uint32_t endHsv = ConvertColourToHSV(endColour);
    // A grey has no hue of its own and takes the other end's.
    if (GetHsvSaturation(startHsv) == 0) startHsv = MakeHsvColour(GetHsvHue(endHsv), 0, GetHsvValue(startHsv));
    // Reads startHsv after its own adjustment, so two greys share the end's hue.
    if (GetHsvSaturation(endHsv) == 0) endHsv = MakeHsvColour(GetHsvHue(startHsv), 0, GetHsvValue(endHsv));
    const int32_t d = GetHueDifference(GetHsvHue(startHsv), GetHsvHue(endHsv), mode);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hsv =
            MakeHsvColour(RampHue(GetHsvHue(startHsv), d, i, count),
                          RampChannel(GetHsvSaturation(startHsv), GetHsvSaturation(endHsv), i, count),
                          RampChannel(GetHsvValue(startHsv), GetHsvValue(endHsv), i, count));
        uint32_t colour = ConvertHSVToColour(hsv);
        // The HSV form carries only three components, so the fourth byte is ramped straight from
        // the original colours.
        if (withTransparency) colour |= RampChannel(startColour >> 24, endColour >> 24, i, count) << 24;
        WriteTableEntry(context, entries, count, i, colour);
    }
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

// A nonzero `hsv` means `colour` is given as HSV. Only the entry changes; the start and end
// colours in the header stay as they were.
int32_t SetGraduationTableEntry(Context* context, uint32_t colour, uint32_t hsv, GraduationTable* table, uint32_t index) {
    return RunExport(context, [&](Context& c) {
        const uint32_t count = CheckedTableCount(c, table);
        if (index >= count) RaiseError(c, ErrorBadGraduationTable);
        WriteTableEntry(c, TableEntries(table), count, index, hsv != 0 ? ConvertHSVToColour(colour) : colour);
        return 0;
    });
}

int32_t BuildGraduationTable(Context* context, uint32_t startColour, uint32_t endColour, uint32_t mode,
                             GraduationTable* table) {
    return RunExport(context, [&](Context& c) {
        BuildTable(c, startColour, endColour, mode, table);
        return 0;
    });
}

// Builds 32-bit entries whatever the context's format, by switching the format for the length of
// the nested call.
int32_t BuildGraduationTable32Bpp(Context* context, uint32_t startColour, uint32_t endColour, uint32_t mode,
                                  GraduationTable* table) {
    return RunExport(context, [&](Context& c) {
        const uint32_t savedFormat = c.pixelFormat;
        c.pixelFormat = PixelFormat32Bit;
        CallNested(c, [&] {
            const int32_t result = BuildGraduationTable(&c, startColour, endColour, mode, table);
            // Put back before the result is returned to CallNested, so a failed build doesn't
            // leave the context at 32 bits.
            c.pixelFormat = savedFormat;
            return result;
        });
        return 0;
    });
}

// The table has no header or count, so the caller must provide 256 bytes; only the low byte of
// `start` and `end` is used.
int32_t BuildTransparencyTable(Context* context, uint32_t start, uint32_t end, uint8_t* table) {
    return RunExport(context, [&](Context& c) {
        if (table == nullptr) RaiseError(c, ErrorBadGraduationTable);
        for (uint32_t i = 0; i < GraduationTableEntries; ++i) {
            table[i] = static_cast<uint8_t>(RampChannel(start & 0xff, end & 0xff, i, GraduationTableEntries));
        }
        return 0;
    });
}

}  // extern "C"
