// Graduations: tables built by the library or written by the host, every kind of graduated colour and
// transparency fill on random frames (three points, four corners, two circles), then painted.
#include <cstring>
#include <memory>

#include "fuzz_host.h"

using namespace gravure;

namespace {

// The tables a program has made; the fills borrow them, so they live until the program ends.
struct Tables {
    // Each block sits behind its own pointer, so growing the vector moves only the pointers and an
    // address already given to a fill stays valid.
    std::vector<std::unique_ptr<fuzz::GuardedArray<uint8_t>>> blocks;
    // The newest tables are the ones handed to later fills. Older ones stay in blocks, since a
    // fill set earlier may still point at them.
    const GraduationTable* colour = nullptr;
    const uint8_t* transparency = nullptr;

    // The memory comes back zeroed and ends at an inaccessible page, so the size asked for here
    // decides where an overrun starts to fault.
    uint8_t* Make(size_t bytes) {
        blocks.push_back(std::make_unique<fuzz::GuardedArray<uint8_t>>(bytes));
        return blocks.back()->data;
    }
};

// A colour table of 256 or 2048 entries (now and then another count) in either layout, ramped by the library
// or filled with the host's bytes; a transparency table of 256 or 2048 bytes.
void MakeTables(fuzz::Host& h, Tables& tables) {
    Context* const c = h.context();
    const bool longTable = h.input.ConsumeBool();
    // One time in sixteen the count is any 32-bit value, which the library has to accept or refuse
    // by itself.
    const uint32_t count = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? h.input.ConsumeIntegral<uint32_t>()
                                                                          : longTable ? 2048 : 256;
    // Room for the 16-byte entries of formats below 32 bits always: a host builds the table for its destination.
    const bool wide = h.input.ConsumeBool();
    // An odd count gets the room of the long table, while 256 gets room for exactly 256 entries,
    // so that taking it for the long one runs towards the guard page.
    const size_t entries = count == 256 || count == 2048 ? count : 2048;
    // The entries start 12 bytes in. A count of 256 makes a block of 12 + 16 * 256 = 4108 bytes,
    // and 2048 or an odd count makes one of 32780.
    uint8_t* const block = tables.Make(12 + 16 * entries);
    GraduationTable* const table = reinterpret_cast<GraduationTable*>(block);
    // The count must be in place before any builder runs: they receive no length argument, so the
    // table itself is the only thing that can tell them.
    table->count = count;
    const uint32_t start = h.input.ConsumeIntegral<uint32_t>(), end = h.input.ConsumeIntegral<uint32_t>();
    const uint32_t mode = h.input.ConsumeIntegralInRange<uint32_t>(0, 3);
    switch (h.input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        // Without wide nothing is built, and the fills then meet a table with a count and zeroed
        // entries.
        if (wide) h.Request([&] { return BuildGraduationTable(c, start, end, mode, table); });
        break;
    case 1: h.Request([&] { return BuildGraduationTable32Bpp(c, start, end, mode, table); }); break;
    // A finished ramp gets one entry replaced. The index range runs past the end of both table
    // lengths, 256 and 2048, so indices outside the table are tried too.
    case 2: {
        h.Request([&] { return BuildGraduationTable32Bpp(c, start, end, mode, table); });
        const uint32_t index = h.input.ConsumeIntegralInRange<uint32_t>(0, 2100);
        const uint32_t hsv = h.input.ConsumeBool();
        h.Request([&] { return SetGraduationTableEntry(c, h.input.ConsumeIntegral<uint32_t>(), hsv, table, index); });
        break;
    }
    default: {
        const std::vector<uint8_t> bytes = h.input.ConsumeBytes<uint8_t>(64);
        // ConsumeBytes returns fewer bytes than asked when the input runs low, possibly none, and
        // a pattern needs a period of at least one byte.
        if (!bytes.empty()) {
            std::memcpy(block + 12, bytes.data(), bytes.size());
            // Narrow entries cover only the first quarter of the entry area and leave the rest
            // zero. A full 64-byte pattern repeats every 16 narrow entries or every 4 wide ones.
            fuzz::RepeatPattern(block + 12, (wide ? 16 : 4) * entries, bytes.size());
        }
        break;
    }
    }
    tables.colour = table;

    // The style of each fill says how long the table is, so the block always has room for the long one.
    const size_t transparencyBytes = h.input.ConsumeBool() ? 2048 : 256;
    uint8_t* const transparency = tables.Make(2048);
    if (h.input.ConsumeBool()) {
        // The ramp reuses the start and end values of the colour table. The builder is told no
        // length, so transparencyBytes matters only to the host-written table below.
        h.Request([&] { return BuildTransparencyTable(c, start, end, transparency); });
    } else {
        const std::vector<uint8_t> bytes = h.input.ConsumeBytes<uint8_t>(32);
        if (!bytes.empty()) {
            std::memcpy(transparency, bytes.data(), bytes.size());
            // With 256 chosen, the other 1792 bytes stay zero, so a fill whose style asks for the
            // long table reads zeros there and not foreign memory.
            fuzz::RepeatPattern(transparency, transparencyBytes, bytes.size());
        }
    }
    tables.transparency = transparency;
}

// A frame point: near the destination, or a repeat of the one before (degenerate frames), or anything.
struct Frame {
    // The three-point fills use the first three points, the perspective forms all four.
    PathPoint p[4];
    explicit Frame(fuzz::Host& h) {
        // The loop must run upwards, because a repeat copies the point just made. When the input
        // is used up, the range call returns its minimum, 0, so the remaining points all equal the
        // one before.
        for (int i = 0; i < 4; ++i) p[i] = i > 0 && h.input.ConsumeIntegralInRange<int>(0, 7) == 0 ? p[i - 1] : h.Point();
    }
    // The two-circle calls take points by value, x in the low half and y in the high half. Going
    // through uint32_t first keeps the sign of a negative x out of y: (-1, 2) becomes
    // 0x00000002ffffffff.
    static uint64_t Packed(const PathPoint& point) {
        return static_cast<uint32_t>(point.x) | uint64_t{static_cast<uint32_t>(point.y)} << 32;
    }
};

// Style bytes: the kind (sometimes out of range), a transparency type and its value, and the fourth byte's bits.
uint32_t Style(fuzz::Host& h, uint32_t kinds) {
    // Normally the kind is 0 to kinds, with bit 0x80 added half the time; one time in sixteen it
    // is any byte.
    const uint32_t kind = h.input.ConsumeIntegralInRange<int>(0, 15) == 0 ? h.input.ConsumeIntegral<uint8_t>()
                                                                          : h.input.ConsumeIntegralInRange<uint32_t>(0, kinds) |
                                                                                (h.input.ConsumeBool() ? 0x80u : 0u);
    // Half the styles have type 0, and the rest spread over 0 to 80.
    const uint32_t type = h.input.ConsumeBool() ? 0 : h.input.ConsumeIntegralInRange<uint32_t>(0, 80);
    // The bytes from lowest to highest are kind, type, value and the extra bits, which stay below
    // 32. Kind 2, type 1, value 128 and extra bits 4 give 0x04800102.
    return kind | type << 8 | uint32_t{h.input.ConsumeIntegral<uint8_t>()} << 16 |
           uint32_t{h.input.ConsumeIntegralInRange<uint8_t>(0, 31)} << 24;
}

// The frame, four colours and two further points are read for every kind of fill, used or not.
// Only the style is read later, inside the request, so moving a read changes what existing inputs
// mean.
void SetUpFill(fuzz::Host& h, const Tables& tables) {
    Context* const c = h.context();
    const Frame f(h);
    const PathPoint* const p = f.p;
    // The three- and four-value transparency calls take these same words as their values.
    const uint32_t colour[4] = {h.input.ConsumeIntegral<uint32_t>(), h.input.ConsumeIntegral<uint32_t>(),
                                h.input.ConsumeIntegral<uint32_t>(), h.input.ConsumeIntegral<uint32_t>()};
    const GraduationTable* const table = tables.colour;
    const uint8_t* const transparency = tables.transparency;
    const uint64_t centre = Frame::Packed(h.Point()), rim = Frame::Packed(h.Point());
    switch (h.input.ConsumeIntegralInRange<int>(0, 17)) {
    case 0: h.Request([&] { return SetGraduatedFill(c, Style(h, 4), table, &p[0], &p[1], &p[2]); }); break;
    case 1: h.Request([&] { return SetPerspectiveGraduatedFill(c, Style(h, 4), table, &p[0], &p[1], &p[2], &p[3]); }); break;
    // This call carries neither table nor style, so what it acts on depends on the requests that
    // came before it, which may have set no graduation at all.
    case 2: h.Request([&] { return SetFillGeometry(c, &p[0], &p[1], &p[2]); }); break;
    case 3: h.Request([&] { return SetGraduatedTransparency(c, Style(h, 4), transparency, &p[0], &p[1], &p[2]); }); break;
    case 4:
        h.Request([&] {
            return SetPerspectiveGraduatedTransparency(c, Style(h, 4), transparency, &p[0], &p[1], &p[2], &p[3]);
        });
        break;
    case 5: h.Request([&] { return SetTransparencyGeometry(c, &p[0], &p[1], &p[2]); }); break;
    case 6:
        h.Request([&] {
            return SetThreeColourGraduatedFill(c, Style(h, 4), colour[0], colour[1], colour[2], &p[0], &p[1], &p[2]);
        });
        break;
    case 7:
        h.Request([&] {
            return SetPerspectiveThreeColourGraduatedFill(c, Style(h, 4), colour[0], colour[1], colour[2], &p[0], &p[1],
                                                          &p[2], &p[3]);
        });
        break;
    case 8:
        h.Request([&] {
            return SetFourColourGraduatedFill(c, Style(h, 4), colour[0], colour[1], colour[2], colour[3], &p[0], &p[1],
                                              &p[2]);
        });
        break;
    case 9:
        h.Request([&] {
            return SetPerspectiveFourColourGraduatedFill(c, Style(h, 4), colour[0], colour[1], colour[2], colour[3],
                                                         &p[0], &p[1], &p[2], &p[3]);
        });
        break;
    case 10:
        h.Request([&] {
            return SetThreeValueGraduatedTransparency(c, Style(h, 4), colour[0], colour[1], colour[2], &p[0], &p[1],
                                                      &p[2]);
        });
        break;
    case 11:
        h.Request([&] {
            return SetPerspectiveThreeValueGraduatedTransparency(c, Style(h, 4), colour[0], colour[1], colour[2], &p[0],
                                                                 &p[1], &p[2], &p[3]);
        });
        break;
    case 12:
        h.Request([&] {
            return SetFourValueGraduatedTransparency(c, Style(h, 4), colour[0], colour[1], colour[2], colour[3], &p[0],
                                                     &p[1], &p[2]);
        });
        break;
    case 13:
        h.Request([&] {
            return SetPerspectiveFourValueGraduatedTransparency(c, Style(h, 4), colour[0], colour[1], colour[2],
                                                                colour[3], &p[0], &p[1], &p[2], &p[3]);
        });
        break;
    case 14:
        // The two-circle styles draw their kind from 0 and 1, apart from the occasional arbitrary
        // byte, where the other graduations draw from 0 to 4.
        h.Request([&] {
            return SetTwoCircleGraduatedFill(c, Style(h, 1), table, Frame::Packed(p[0]), Frame::Packed(p[1]),
                                             Frame::Packed(p[2]), centre, rim);
        });
        break;
    case 15:
        h.Request([&] {
            return SetPerspectiveTwoCircleGraduatedFill(c, Style(h, 1), table, Frame::Packed(p[0]), Frame::Packed(p[1]),
                                                        Frame::Packed(p[2]), Frame::Packed(p[3]), centre, rim);
        });
        break;
    case 16:
        h.Request([&] {
            return SetTwoCircleGraduatedTransparency(c, Style(h, 1), transparency, Frame::Packed(p[0]),
                                                     Frame::Packed(p[1]), Frame::Packed(p[2]), centre, rim);
        });
        break;
    default:
        h.Request([&] {
            return SetPerspectiveTwoCircleGraduatedTransparency(c, Style(h, 1), transparency, Frame::Packed(p[0]),
                                                                Frame::Packed(p[1]), Frame::Packed(p[2]),
                                                                Frame::Packed(p[3]), centre, rim);
        });
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared before the host so that it is destroyed after it: the context is torn down while
    // the tables its fills borrow are still mapped.
    Tables tables;
    fuzz::Host host(data, size);
    // One set of tables is made before the first request, so table pointers are never null when a
    // fill is set up.
    MakeTables(host, tables);
    host.Run([&tables](fuzz::Host& h) {
        // Of nine equally likely values, one rebuilds the tables, two set a fill, one saves, one
        // maps and the last four paint.
        switch (h.input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: MakeTables(h, tables); break;
        case 1:
        case 2: SetUpFill(h, tables); break;
        // Nothing forces a save to come before the mapping below, so mapping without a saved style
        // is tried as well.
        case 3: h.Request([&] { return SaveFillStyle(h.context()); }); break;
        case 4: {
            // The saved fill bent onto four corners: corners and frame points within a few pixels, or anything.
            CornerMappingRecord mapping{};
            // The record is filled as one flat run of doubles from its first corner on, which
            // holds only while it contains nothing but doubles.
            double* const values = &mapping.p[0][0];
            for (size_t i = 0; i < sizeof(mapping) / sizeof(double); ++i) {
                // ConsumeFloatingPoint yields finite values of any size. The usual branch gives
                // -4096 to 81920 in steps of 1/64.
                values[i] = h.input.ConsumeIntegralInRange<int>(0, 15) == 0
                                ? h.input.ConsumeFloatingPoint<double>()
                                : h.input.ConsumeIntegralInRange<int32_t>(-4 << 16, 80 << 16) / 64.0;
            }
            const bool transparency = h.input.ConsumeBool();
            h.Request([&] {
                return transparency ? SetMappedTransparency(h.context(), &mapping) : SetMappedFill(h.context(), &mapping);
            });
            break;
        }
        // Paths here have at most 16 points, fewer than the host's default of 40.
        default: h.PaintWithCurrentFill(16); break;
        }
    });
    return 0;
}
