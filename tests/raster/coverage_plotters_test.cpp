/*
 * Checks the routines that blend a source row into a destination row by per-pixel coverage. A test
 * fills the context's coverageBuffer and the source (spanBuffer, or colourPixels for the flat
 * forms), calls a plotter on a range [x0, x1) of a random row, and compares the result with a mix
 * worked out by slower arithmetic written here. The 32-bit vector forms also run against their
 * plain forms on identical copies of a row. Blend tables are recomputed entry by entry. Full
 * coverage is 255, but 25 for the 4-bit and 8-bit paletted formats, so FillCoverage takes it from
 * the caller. Seeds are fixed, so the random input repeats from run to run.
 */
#include "raster/coverage_plotters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "support/test_support.h"
#include "tables/palette_tables.h"

namespace gravure {
namespace {

using test::TestContext;

// Keep this a multiple of 4: the 32-bit test walks the whole buffer in steps of four bytes from
// its start and gets the pixel as (i - Guard) / 4, which lines up with pixel 0 only then.
constexpr int32_t Guard = 16;

// A destination row with guard bytes on both sides; pixel 0 is at data() + Guard.
struct GuardedRow {
    std::vector<uint8_t> bytes;
    // The size is in bytes and covers the pixels alone. Guards and pixels get random values alike,
    // so a stray write is unlikely to store what was already there. Copying a row gives a second
    // one with equal bytes, which the comparisons of two routines start from.
    GuardedRow(size_t size, std::mt19937& random) : bytes(size + 2 * Guard) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    }
    uint8_t* pixels() { return bytes.data() + Guard; }
};

// Coverage in blocks of four: all empty, all full or mixed, so the block paths and the per-pixel path all run.
void FillCoverage(Context& c, int32_t width, uint32_t full, std::mt19937& random) {
    // Fills whole blocks, so a width of 75 writes 76 entries. Callers pass a few pixels more than
    // the row holds: the coverage past the range end is then live data, and a plotter that paints
    // from it changes bytes that must stay.
    for (int32_t x = 0; x < width; x += 4) {
        // Mode 0 leaves the block at zero, mode 1 makes it full, mode 2 mixes.
        const uint32_t mode = random() % 3;
        for (int32_t i = 0; i < 4; ++i) {
            uint32_t value = 0;
            if (mode == 1) {
                value = full;
            } else if (mode == 2) {
                // In a mixed block a quarter of the pixels are empty, a quarter full, and the rest
                // partial from 1 to full - 1; with full = 25 that is 1 + 0..23, so 1 to 24. The
                // full value must be at least 2, or the modulo would be by zero.
                const uint32_t pick = random() % 4;
                value = pick == 0 ? 0 : pick == 1 ? full : 1 + random() % (full - 1);
            }
            c.coverageBuffer[x + i] = static_cast<uint8_t>(value);
        }
    }
}

// The length is in bytes, not pixels, since one buffer serves each depth: callers pass 4 * width
// for 32 bits, 2 * width for 16, and (width + 1) / 2 for 4.
void FillSpanBuffer(Context& c, size_t bytes, std::mt19937& random) {
    auto* span = reinterpret_cast<uint8_t*>(c.spanBuffer);
    for (size_t i = 0; i < bytes; ++i) span[i] = static_cast<uint8_t>(random());
}

// A random non-empty range [x0, x1) inside [0, width).
std::pair<int32_t, int32_t> RandomRange(int32_t width, std::mt19937& random) {
    // With x0 at most width - 1, width - x0 is at least 1, so the next modulo is valid and x1 lies
    // in x0 + 1 to width. For width 71 and x0 = 70 the only range left is [70, 71). The width must
    // be positive.
    const int32_t x0 = static_cast<int32_t>(random() % width);
    const int32_t x1 = x0 + 1 + static_cast<int32_t>(random() % (width - x0));
    return {x0, x1};
}

// Copies through memcpy because the pointer is into a byte array and need not be aligned for a
// 32-bit load.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Write32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Puts the pixel together low byte first, the order in which the 16-bit formats store it.
uint32_t Read16(const uint8_t* p) { return p[0] | p[1] << 8; }

// ---- 32 bits ------------------------------------------------------------------------------------------

// Per byte: (floor(257 s * ws / 65536) + floor(257 d * wd / 65536)) >> 8, with the fourth byte's weights 0
// unless it is mixed.
uint32_t Mix32(uint32_t s, uint32_t d, uint32_t c, bool fourthMixed) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // The shift binds tighter than the mask, so this picks byte i of each pixel.
        const uint64_t sc = s >> (8 * i) & 255, dc = d >> (8 * i) & 255;
        const bool mixed = i < 3 || fourthMixed;
        // Multiplying by 257 stretches 0..255 to 0..65535, and the two weights of a mixed byte add
        // up to 65535. An unmixed fourth byte gets weight 0 on both sides and comes out as 0, not
        // as the old value.
        const uint64_t ws = mixed ? 257 * c : 0, wd = mixed ? 257 * (255 - c) : 0;
        // Each product is floored before the sum, and that order matters for an exact match. White
        // over black at 128: 65535 * 32896 / 65536 gives 32895, and / 256 gives 128. White over
        // white adds 32638 for the destination, 65533 in all, which still gives 255.
        const uint64_t value = ((257 * sc * ws) / 65536 + (257 * dc * wd) / 65536) / 256;
        out |= static_cast<uint32_t>(value) << (8 * i);
    }
    return out;
}

// One vector routine with its plain form and the rules the expected value follows. A flat plotter
// takes its source from colourPixels[0] for the whole row, the others from spanBuffer[x].
struct Plotter32Case {
    const char* name;
    CoveragePlotRoutine routine;
    CoveragePlotRoutine scalar;
    bool flat;
    bool fourthMixed;
    bool opaque;  // the flat colour's fourth byte is taken as 0
};

// PlotCoverage32Bpp is the one entry whose partial pixels end with a zero fourth byte. The flat
// routine of the same format mixes that byte, so the two cannot share one expectation.
const Plotter32Case Plotters32[] = {
    {"PlotCoverage32Bpp", PlotCoverage32Bpp, PlotCoverage32BppScalar, false, false, false},
    {"PlotCoverage32BppAlpha", PlotCoverage32BppAlpha, PlotCoverage32BppAlphaScalar, false, true, false},
    {"PlotFlatCoverage32Bpp", PlotFlatCoverage32Bpp, PlotFlatCoverage32BppScalar, true, true, false},
    {"PlotFlatCoverage32BppAlpha", PlotFlatCoverage32BppAlpha, PlotFlatCoverage32BppAlphaScalar, true, true, true},
};

TEST(CoveragePlotters, ThirtyTwoBitsFollowTheMixPerPixel) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(32);
    constexpr int32_t width = 71;
    for (const Plotter32Case& plotter : Plotters32) {
        for (const CoveragePlotRoutine routine : {plotter.routine, plotter.scalar}) {
            for (int trial = 0; trial < 200; ++trial) {
                FillCoverage(c, width + 4, 255, random);
                FillSpanBuffer(c, 4 * width, random);
                // The whole pattern gets random words though only colourPixels[0] is expected, and
                // y varies below: a 32-bit flat plotter that chose its colour by row, as the 8-bit
                // one does, would fail.
                for (uint32_t& row : c.colourPixels) row = static_cast<uint32_t>(random());
                GuardedRow row(4 * width, random);
                const std::vector<uint8_t> before = row.bytes;
                const auto [x0, x1] = RandomRange(width, random);
                const int32_t y = static_cast<int32_t>(random() % 9);
                routine(c, row.pixels(), x0, x1, y);
                // Walks the guards too. Their x is negative or at least the width, hence outside
                // [x0, x1), so the expected value stays the old one.
                for (int32_t i = 0; i < static_cast<int32_t>(row.bytes.size()); i += 4) {
                    const int32_t x = (i - Guard) / 4;
                    uint32_t expected = Read32(&before[i]);
                    if (x >= x0 && x < x1) {
                        const uint32_t cov = c.coverageBuffer[x];
                        uint32_t s = plotter.flat ? c.colourPixels[0] : c.spanBuffer[x];
                        // Clearing the fourth byte before both branches means that full coverage
                        // stores 0 there and partial coverage mixes towards 0.
                        if (plotter.opaque) s &= 0x00ffffff;
                        // Full coverage is a copy and not a mix with weight 255: where the fourth
                        // byte is unmixed, Mix32 would turn it to 0, while the plotter has to keep
                        // the source's byte.
                        if (cov == 255) expected = s;
                        else if (cov != 0) expected = Mix32(s, expected, cov, plotter.fourthMixed);
                    }
                    ASSERT_EQ(Read32(&row.bytes[i]), expected) << plotter.name << " x " << x << " [" << x0 << ", "
                                                               << x1 << ") coverage " << int{c.coverageBuffer[x]};
                }
            }
        }
    }
}

// Runs `body(leaf7)` with the AVX2 forms where the processor has them, then with the SSE2 forms.
template <class Body>
void ForBothVectorForms(Context& c, Body body) {
    // The feature word is saved so that the second pass can clear a single bit and the last line
    // can put it back. An ASSERT that fails in the body returns from the body alone, so the
    // restore still runs. If the processor lacks the bit, both passes use the same value.
    const uint32_t features = c.cpuFeaturesLeaf7Ebx;
    for (const uint32_t leaf7 : {features, features & ~Avx2Bit}) {
        c.cpuFeaturesLeaf7Ebx = leaf7;
        body(leaf7);
    }
    c.cpuFeaturesLeaf7Ebx = features;
}

TEST(CoveragePlotters, ThirtyTwoBitValues) {
    TestContext context;
    Context& c = *context.get();
    uint8_t row[16];
    // White over black at coverage 128: 128 per colour channel, the fourth byte 0 whatever either had.
    c.coverageBuffer[0] = 128;
    c.spanBuffer[0] = 0xffffffff;
    // The destination's fourth byte is 0x7f and the source's 0xff, so the expected 0 can come from
    // neither of them.
    Write32(row, 0x7f000000);
    PlotCoverage32Bpp(c, row, 0, 1, 0);
    EXPECT_EQ(Read32(row), 0x00808080u);
    // Full coverage copies the span pixel with its fourth byte.
    c.coverageBuffer[1] = 255;
    c.spanBuffer[1] = 0x12345678;
    PlotCoverage32Bpp(c, row, 1, 2, 0);
    EXPECT_EQ(Read32(row + 4), 0x12345678u);

    // Format 7, flat white over fully transparent black at 128: colour 128, transparency 127, whatever the
    // colour's own fourth byte; full coverage stores the colour painted opaque.
    for (const uint32_t own : {0x00u, 0x55u, 0xffu}) {
        // Three different fourth bytes must give one result, which shows that the colour's own
        // byte takes no part.
        c.colourPixels[0] = own << 24 | 0xffffff;
        c.coverageBuffer[0] = 128;
        c.coverageBuffer[1] = 255;
        // The transparency byte goes from 255 towards 0: 65535 * 257 * 127 / 65536 floors to
        // 32638, and / 256 gives 127, or 0x7f. The colours rise from 0 to 128, or 0x80.
        Write32(row, 0xff000000);
        Write32(row + 4, 0xff000000);
        PlotFlatCoverage32BppAlpha(c, row, 0, 2, 0);
        EXPECT_EQ(Read32(row), 0x7f808080u) << own;
        EXPECT_EQ(Read32(row + 4), 0x00ffffffu) << own;
    }
    // Format 6 flat mixes all four bytes and stores the colour whole at full coverage.
    c.colourPixels[0] = 0xff00ff00;
    // Coverage is still 128 and 255 from the loop above. Bytes with source 0xff come out as 0x80
    // and those with destination 0xff as 0x7f, so the mixed pixel is 0x807f807f.
    Write32(row, 0x00ff00ff);
    Write32(row + 4, 0x00ff00ff);
    PlotFlatCoverage32Bpp(c, row, 0, 2, 0);
    EXPECT_EQ(Read32(row), Mix32(0xff00ff00, 0x00ff00ff, 128, true));
    EXPECT_EQ(Read32(row) >> 24, 0x80u);
    EXPECT_EQ(Read32(row + 4), 0xff00ff00u);
    // Format 7 span: the transparency byte is interpolated like the colours.
    c.spanBuffer[0] = 0x00ffffff;
    // Pixel 0 still has coverage 128, and the result equals that of the flat form above, since the
    // source's fourth byte is 0 here as well.
    Write32(row, 0xff000000);
    PlotCoverage32BppAlpha(c, row, 0, 1, 0);
    EXPECT_EQ(Read32(row), 0x7f808080u);
}

// The vector forms against the plain ones over random rows, every coverage and every pair of range ends
// modulo four, up to the last pixel of the widest row.
TEST(CoveragePlotters, ThirtyTwoBitVectorFormsMatchThePlainForms) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(7);
    // The AVX2 forms where the processor has them, then the SSE2 forms.
    const uint32_t features = c.cpuFeaturesLeaf7Ebx;
    // The word is not put back after the loop, as this context lives only as long as the test.
    for (const uint32_t leaf7 : {features, features & ~Avx2Bit}) {
        c.cpuFeaturesLeaf7Ebx = leaf7;
        for (const Plotter32Case& plotter : Plotters32) {
            for (int trial = 0; trial < 400; ++trial) {
                constexpr int32_t width = 96;
                // The default pattern picks each pixel on its own, so empty, full and partial
                // pixels change within a group of four. It survives in trials 3, 7, 11 and so on;
                // the other trials overwrite it below.
                for (int32_t x = 0; x < width + 4; ++x) {
                    const uint32_t pick = random() % 4;
                    c.coverageBuffer[x] = static_cast<uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : random());
                }
                if (trial % 2 == 0) FillCoverage(c, width + 4, 255, random);
                if (trial % 4 == 1) {  // long runs of nothing and of full coverage, as inside and around shapes
                    for (int32_t x = 0; x < width + 4;) {
                        const uint8_t value = random() % 2 ? 255 : 0;
                        // Runs are 1 to 40 pixels long and are cut at the end of the filled part,
                        // so the inner loop stops on either limit.
                        for (uint32_t run = 1 + random() % 40; run != 0 && x < width + 4; --run) {
                            c.coverageBuffer[x++] = value;
                        }
                    }
                }
                FillSpanBuffer(c, 4 * width, random);
                c.colourPixels[0] = static_cast<uint32_t>(random());
                GuardedRow vector(4 * width, random);
                // The copy has to be taken before either call, so that both forms blend over the
                // same old pixels and any difference comes from the routines. Comparing whole
                // buffers covers the guards as well.
                GuardedRow scalar = vector;
                const auto [x0, x1] = RandomRange(width, random);
                plotter.routine(c, vector.pixels(), x0, x1, 0);
                plotter.scalar(c, scalar.pixels(), x0, x1, 0);
                ASSERT_EQ(vector.bytes, scalar.bytes) << plotter.name << " [" << x0 << ", " << x1 << ")";
            }
            // Every coverage value at every lane.
            for (int32_t x = 0; x < 256 + 3; ++x) c.coverageBuffer[x] = static_cast<uint8_t>(x % 256);
            FillSpanBuffer(c, 4 * 260, random);
            GuardedRow vector(4 * 260, random);
            GuardedRow scalar = vector;
            // Each range of 256 pixels holds every coverage value once. Counted from the range
            // start, value v sits at v - shift, so the four shifts carry it through all four
            // offsets modulo 4. The rows are not refilled in between: each shift blends over the
            // result of the last one, in both rows alike.
            for (int32_t shift = 0; shift < 4; ++shift) {
                plotter.routine(c, vector.pixels(), shift, 256 + shift, 0);
                plotter.scalar(c, scalar.pixels(), shift, 256 + shift, 0);
                ASSERT_EQ(vector.bytes, scalar.bytes) << plotter.name << " shift " << shift;
            }
            // The end of the widest row.
            constexpr int32_t wide = 16384;
            // Only the last 16 pixels need input, because the range below is [16371, 16384). It
            // starts at 3 modulo 4 and is 13 pixels long, so it is no whole number of groups of
            // four.
            for (int32_t x = wide - 16; x < wide; ++x) c.coverageBuffer[x] = static_cast<uint8_t>(random());
            for (int32_t x = wide - 16; x < wide; ++x) c.spanBuffer[x] = static_cast<uint32_t>(random());
            // Both rows start with the same constant and are compared from pixel 0, so a change
            // far to the left of the range shows too.
            std::vector<uint8_t> wideVector(4 * wide, 0x5a), wideScalar(4 * wide, 0x5a);
            plotter.routine(c, wideVector.data(), wide - 13, wide, 0);
            plotter.scalar(c, wideScalar.data(), wide - 13, wide, 0);
            ASSERT_EQ(wideVector, wideScalar) << plotter.name;
        }
    }
}

// Long fully covered runs, which are stored vector by vector on aligned addresses, against the plain forms, on
// rows that start at every byte offset: where the pixels are off 4-byte boundaries the aligned stores would
// cut them, so the run is stored where it falls. The full-coverage forms likewise paint what their plotters
// paint on fully covered pixels, whatever the coverage buffer holds; the other plotters have none.
TEST(CoveragePlotters, ThirtyTwoBitFullRunsAndFullCoverageFormsMatchThePlainFormsAtEveryRowOffset) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(41);
    constexpr int32_t width = 300;
    // The generator is captured by reference and runs on, so the second pass sees different rows
    // from the first. Both stay comparable, since each vector call is checked against the plain
    // form on its own copy.
    ForBothVectorForms(c, [&](uint32_t leaf7) {
        for (const Plotter32Case& plotter : Plotters32) {
            for (int trial = 0; trial < 300; ++trial) {
                // Partial edges around one long full run, as a box's row has them.
                const int32_t start = static_cast<int32_t>(random() % 40);
                // The run is at least 16 pixels long: start is at most 39, so start + 16 stays
                // well below the width of 300 even when the minimum cuts the end.
                const int32_t end = std::min(width, start + 16 + static_cast<int32_t>(random() % 260));
                for (int32_t x = 0; x < width + 4; ++x) {
                    // About a third of the pixels outside the run are empty; the others take any
                    // byte value, 0 and 255 included, so the full run can continue past its
                    // nominal ends.
                    const uint8_t edge = static_cast<uint8_t>(random() % 3 != 0 ? random() : 0);
                    c.coverageBuffer[x] = x >= start && x < end ? 255 : edge;
                }
                FillSpanBuffer(c, 4 * width, random);
                c.colourPixels[0] = static_cast<uint32_t>(random());
                // Offsets 0 to 7 take in every position within a 4-byte pixel, twice over. The
                // rows are made 8 bytes longer, so that the shifted pixels still end before the
                // right guard.
                const size_t offset = trial % 8;
                GuardedRow vector(4 * width + 8, random);
                GuardedRow scalar = vector;
                // x0 lies in 0..start and x1 in end..width, so the range contains the whole run
                // together with a random part of each edge.
                const int32_t x0 = static_cast<int32_t>(random() % (start + 1));
                const int32_t x1 = end + static_cast<int32_t>(random() % (width - end + 1));
                if (x0 >= x1) continue;
                plotter.routine(c, vector.pixels() + offset, x0, x1, 0);
                plotter.scalar(c, scalar.pixels() + offset, x0, x1, 0);
                ASSERT_EQ(vector.bytes, scalar.bytes)
                    << plotter.name << " [" << x0 << ", " << x1 << ") run [" << start << ", " << end << ") offset "
                    << offset << " leaf 7 " << leaf7;
            }
            // The lookup goes from a plotter's address to its full-coverage form. The null check
            // comes before the loop because the result is called there.
            const CoveragePlotRoutine full = GetFullCoveragePlotter(plotter.routine);
            ASSERT_NE(full, nullptr) << plotter.name;
            for (int trial = 0; trial < 300; ++trial) {
                FillSpanBuffer(c, 4 * width, random);
                c.colourPixels[0] = static_cast<uint32_t>(random());
                const auto [x0, x1] = RandomRange(width, random);
                const size_t offset = trial % 8;
                GuardedRow fast(4 * width + 8, random);
                GuardedRow reference = fast;
                // The order matters: the full-coverage form runs over random coverage, which it
                // has to ignore, and only afterwards is the buffer set to 255 for the plain form
                // that serves as reference.
                for (int32_t x = 0; x < width; ++x) c.coverageBuffer[x] = static_cast<uint8_t>(random());
                full(c, fast.pixels() + offset, x0, x1, 0);
                for (int32_t x = 0; x < width; ++x) c.coverageBuffer[x] = 255;
                plotter.scalar(c, reference.pixels() + offset, x0, x1, 0);
                ASSERT_EQ(fast.bytes, reference.bytes)
                    << plotter.name << " [" << x0 << ", " << x1 << ") offset " << offset << " leaf 7 " << leaf7;
            }
        }
    });
    // These plotters have no full-coverage form, and a null result is how the lookup tells its
    // caller so.
    for (const CoveragePlotRoutine other :
         {PlotCoverage4Bpp, PlotCoverage8Bpp, PlotCoverageGrey, PlotCoverage16Bpp565}) {
        EXPECT_EQ(GetFullCoveragePlotter(other), nullptr);
    }
}

// ---- 4 bits -------------------------------------------------------------------------------------------

uint32_t Nibble(const uint8_t* bytes, int32_t x) { return x % 2 == 0 ? bytes[x / 2] >> 4 : bytes[x / 2] & 15; }

TEST(CoveragePlotters, Palette16BlendTableIsTheNearestStandardColour) {
    const PALETTEENTRY* palette = Standard16PaletteTable.palPalEntry;
    // There are 26 rows, for coverage 0 to 25 with both ends included; within a row the entry is
    // 16 * source + destination.
    for (int c = 0; c <= 25; ++c) {
        for (int fresh = 0; fresh < 16; ++fresh) {
            for (int old = 0; old < 16; ++old) {
                const uint32_t chosen = Palette16BlendTable[c][16 * fresh + old];
                ASSERT_LT(chosen, 16u);
                // The mix is kept as a real number on the 0..255 scale, without rounding, since
                // rounding first could change which colour is nearest.
                const double mix[3] = {(palette[fresh].peRed * c + palette[old].peRed * (25 - c)) / 25.0,
                                       (palette[fresh].peGreen * c + palette[old].peGreen * (25 - c)) / 25.0,
                                       (palette[fresh].peBlue * c + palette[old].peBlue * (25 - c)) / 25.0};
                double distance[16];
                for (int p = 0; p < 16; ++p) {
                    const double dr = mix[0] - palette[p].peRed, dg = mix[1] - palette[p].peGreen,
                                 db = mix[2] - palette[p].peBlue;
                    distance[p] = dr * dr + dg * dg + db * db;
                }
                for (int p = 0; p < 16; ++p) {
                    // Nothing nearer; among equals the lowest index.
                    if (p < static_cast<int>(chosen)) {
                        // A lower index must be strictly farther away, otherwise the tie belonged
                        // to it. The chosen index and those above it may be equal. The slack of
                        // 1e-6 absorbs floating-point error in the squared distances.
                        ASSERT_GT(distance[p], distance[chosen] + 1e-6) << c;
                    } else {
                        ASSERT_GE(distance[p], distance[chosen] - 1e-6) << c;
                    }
                }
                // At coverage 0 the mix is the destination colour itself and at 25 the source, so
                // these rows return one of their two indices unchanged.
                if (c == 0) {
                    ASSERT_EQ(chosen, static_cast<uint32_t>(old));
                }
                if (c == 25) {
                    ASSERT_EQ(chosen, static_cast<uint32_t>(fresh));
                }
            }
        }
    }
    // Coverage 13 of white over black is (132.6, 132.6, 132.6): grey 128.
    EXPECT_EQ(Palette16BlendTable[13][16 * 15 + 0], 7);
    // Coverage 12 of green over white is (132.6, 255, 132.6): grey 192 (distance 11025) beats grey 128
    // (16171), yellow and cyan (32565), white (29963) and green (35165).
    EXPECT_EQ(Palette16BlendTable[12][16 * 10 + 15], 8);
    // Coverage 13 of red over black: dark red.
    EXPECT_EQ(Palette16BlendTable[13][16 * 9 + 0], 1);
}

TEST(CoveragePlotters, FourBitsMixByTheBlendTableAndKeepTheOtherNibbles) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(4);
    // An odd width ends the row in the middle of a byte: 45 pixels take (45 + 1) / 2 = 23 bytes.
    constexpr int32_t width = 45;
    for (int trial = 0; trial < 400; ++trial) {
        FillCoverage(c, width + 4, 25, random);
        FillSpanBuffer(c, (width + 1) / 2, random);
        GuardedRow row((width + 1) / 2, random);
        const std::vector<uint8_t> before = row.bytes;
        const auto [x0, x1] = RandomRange(width, random);
        PlotCoverage4Bpp(c, row.pixels(), x0, x1, 0);
        const auto* span = reinterpret_cast<const uint8_t*>(c.spanBuffer);
        for (int32_t x = 0; x < width; ++x) {
            // Even pixels are the high half of a byte. The old value comes from the copy made
            // before the call, as a neighbour sharing the byte may have been painted since.
            const uint32_t d = Nibble(before.data() + Guard, x);
            uint32_t expected = d;
            if (x >= x0 && x < x1) {
                const uint32_t cov = c.coverageBuffer[x], s = Nibble(span, x);
                // Both ends skip the table here, with the same result, because its rows 0 and 25
                // hold the destination and the source. The source index is the one multiplied by
                // 16; swapping the two would mix by 25 - cov.
                expected = cov == 0 ? d : cov == 25 ? s : Palette16BlendTable[cov][16 * s + d];
            }
            ASSERT_EQ(Nibble(row.pixels(), x), expected) << x << " [" << x0 << ", " << x1 << ")";
        }
        ASSERT_TRUE(std::equal(before.begin(), before.begin() + Guard, row.bytes.begin()));
        ASSERT_TRUE(std::equal(before.end() - Guard, before.end(), row.bytes.end() - Guard));
    }
    // White over black at 13: grey 128, in either nibble.
    uint8_t dest[1] = {0x00};
    c.spanBuffer[0] = 0xff;
    c.coverageBuffer[0] = 13;
    c.coverageBuffer[1] = 13;
    // Pixel 1 is painted first and must leave the high half at 0, giving 0x07. Pixel 0 then fills
    // that half without touching the low one, giving 0x77.
    PlotCoverage4Bpp(c, dest, 1, 2, 0);
    EXPECT_EQ(dest[0], 0x07);
    PlotCoverage4Bpp(c, dest, 0, 1, 0);
    EXPECT_EQ(dest[0], 0x77);
}

// Coverage past the full value (which the adders of these formats never give) is taken as full, so no blend
// row beyond the table is read.
TEST(CoveragePlotters, PalettedCoverageAboveFullCopies) {
    TestContext context;
    Context& c = *context.get();
    uint8_t dest[4] = {0x00, 0x00, 0x11, 0x22};
    // In memory the bytes are a5 a5 f0 f0. As 4-bit pixels 0 to 2 they read a, 5, a, and as 8-bit
    // pixels the third one is f0.
    c.spanBuffer[0] = 0xf0f0a5a5;
    for (int x = 0; x < 4; ++x) c.coverageBuffer[x] = 200;
    PlotCoverage4Bpp(c, dest, 0, 3, 0);
    EXPECT_EQ(dest[0], 0xa5);
    EXPECT_EQ(dest[1], 0xa0);  // pixel 3 is outside the range
    PlotCoverage8Bpp(c, dest, 2, 3, 0);
    EXPECT_EQ(dest[2], 0xf0);
    EXPECT_EQ(dest[3], 0x22);
}

// ---- 8 bits paletted ----------------------------------------------------------------------------------

// Built-in colour k: the cube with levels 51 n, red fastest, then the greys round(255 k / 30).
void BuiltInColour(int k, int64_t rgb[3]) {
    // Defined for k from 0 to 246. For example, 215 has the digits 5, 5, 5 in base 6 and is white,
    // 216 is the first grey, with value 0, and 246 the last, with 255.
    if (k < 216) {
        rgb[0] = 51 * (k % 6);
        rgb[1] = 51 * (k / 6 % 6);
        rgb[2] = 51 * (k / 36);
    } else {
        rgb[0] = rgb[1] = rgb[2] = std::lround(255.0 * (k - 216) / 30.0);
    }
}

TEST(CoveragePlotters, CubeBlendTableFollowsItsRule) {
    // Row r stands for weight r + 1 of 25, so 24 rows cover weights 1 to 24. Weights 0 and 25 have
    // no row, since such pixels are left alone or copied.
    for (int r = 0; r < 24; ++r) {
        for (int k = 0; k < 256; ++k) {
            uint32_t expected = 0;
            if (k < 247) {
                int64_t rgb[3];
                BuiltInColour(k, rgb);
                // 6375 is 255 * 25, which scales the weighted level to 1024. The largest entry,
                // 255 at weight 24, is floor(983.04) = 983 and fits in ten bits.
                const auto field = [r](int64_t v) { return static_cast<uint32_t>(1024 * v * (r + 1) / 6375); };
                // Green is in the low field, red in the middle and blue on top. Entries from 247
                // up have no built-in colour and must be 0.
                expected = field(rgb[1]) + (field(rgb[0]) << 10) + (field(rgb[2]) << 20);
            }
            ASSERT_EQ(CubeBlendTable[r][k], expected) << r << " " << k;
        }
    }
    // Weights that sum to 25 never carry out of a field.
    for (int r = 0; r < 24; ++r) {
        for (int a = 0; a < 247; ++a) {
            for (int b = 0; b < 247; ++b) {
                // Rows r and 23 - r have weights r + 1 and 24 - r, which sum to 25. Both terms are
                // floored, so white on white stays below 1024: weights 13 and 12 give 532 + 491 =
                // 1023.
                const uint32_t x = CubeBlendTable[r][a], y = CubeBlendTable[23 - r][b];
                for (int shift : {0, 10, 20}) ASSERT_LT((x >> shift & 1023) + (y >> shift & 1023), 1024u);
            }
        }
    }
}

// The mix of two palette indices by coverage c of 25, as the rule states it.
uint8_t PalettedMix(const Context& c, uint32_t s, uint32_t d, uint32_t cov) {
    int64_t source[3], dest[3];
    BuiltInColour(c.paletteArea.paletteToCubeMap[s], source);
    BuiltInColour(c.paletteArea.paletteToCubeMap[d], dest);
    uint32_t key = 0;
    for (int channel = 0; channel < 3; ++channel) {
        // Valid for coverage 1 to 24 only. At 0 or 25 a white channel would reach 1024, whose
        // shifted value 32 no longer fits in five bits and would spill into the next channel.
        // Callers deal with both ends before they get here.
        const int64_t field = 1024 * source[channel] * cov / 6375 + 1024 * dest[channel] * (25 - cov) / 6375;
        // The top five bits of each channel form a 15-bit key with red lowest, green next and blue
        // highest, unlike the field order in CubeBlendTable.
        key += static_cast<uint32_t>(field >> 5) << (5 * channel);
    }
    return c.paletteArea.nearestColourMap[key];
}

void FillPaletteMaps(Context& c, std::mt19937& random) {
    // Values stop at 246 because BuiltInColour knows no more colours. The nearest-colour map gets
    // arbitrary bytes, not real nearest colours, so that a wrong key is likely to show as a wrong
    // pixel.
    for (uint8_t& k : c.paletteArea.paletteToCubeMap) k = static_cast<uint8_t>(random() % 247);
    for (uint8_t& index : c.paletteArea.nearestColourMap) index = static_cast<uint8_t>(random());
}

TEST(CoveragePlotters, EightBitsPalettedMixThroughTheCubeAndTheNearestColourMap) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(8);
    FillPaletteMaps(c, random);
    constexpr int32_t width = 53;
    for (const bool flat : {false, true}) {
        for (int trial = 0; trial < 300; ++trial) {
            FillCoverage(c, width + 4, 25, random);
            FillSpanBuffer(c, width, random);
            for (uint32_t& row : c.colourPixels) row = static_cast<uint32_t>(random());
            GuardedRow row(width, random);
            const std::vector<uint8_t> before = row.bytes;
            const auto [x0, x1] = RandomRange(width, random);
            // Rows up to 7 go past the four pattern words, so the wrap by y & 3 is tested as well.
            const int32_t y = static_cast<int32_t>(random() % 8);
            (flat ? PlotFlatCoverage8Bpp : PlotCoverage8Bpp)(c, row.pixels(), x0, x1, y);
            for (int32_t i = 0; i < static_cast<int32_t>(row.bytes.size()); ++i) {
                const int32_t x = i - Guard;
                uint8_t expected = before[i];
                if (x >= x0 && x < x1) {
                    const uint32_t cov = c.coverageBuffer[x];
                    // The flat source is a pattern of 4 by 4 pixels: one word per row, one byte
                    // per column, lowest byte first. Pixel x = 6 in row 5 takes bits 16 to 23 of
                    // colourPixels[1].
                    const uint8_t s = flat ? static_cast<uint8_t>(c.colourPixels[y & 3] >> (8 * (x & 3)))
                                           : reinterpret_cast<const uint8_t*>(c.spanBuffer)[x];
                    if (cov == 25) expected = s;
                    else if (cov != 0) expected = PalettedMix(c, s, expected, cov);
                }
                ASSERT_EQ(row.bytes[i], expected) << (flat ? "flat" : "span") << " x " << x;
            }
        }
    }
    // White (built-in 215) over black (built-in 0) at 13: each field floor(1024 * 255 * 13 / 6375) = 532,
    // top five bits 16, so the key is 16 + 32 * 16 + 1024 * 16.
    c.paletteArea.paletteToCubeMap[200] = 215;
    c.paletteArea.paletteToCubeMap[100] = 0;
    c.paletteArea.nearestColourMap[16 + 32 * 16 + 1024 * 16] = 0xab;
    uint8_t dest[1] = {100};
    reinterpret_cast<uint8_t*>(c.spanBuffer)[0] = 200;
    c.coverageBuffer[0] = 13;
    PlotCoverage8Bpp(c, dest, 0, 1, 0);
    EXPECT_EQ(dest[0], 0xab);
}

// ---- 8 bits grey and 16 bits --------------------------------------------------------------------------

TEST(CoveragePlotters, GreyMovesTowardsTheSourceByCoverage) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(44);
    constexpr int32_t width = 50;
    for (int trial = 0; trial < 300; ++trial) {
        FillCoverage(c, width + 4, 255, random);
        FillSpanBuffer(c, width, random);
        GuardedRow row(width, random);
        const std::vector<uint8_t> before = row.bytes;
        const auto [x0, x1] = RandomRange(width, random);
        PlotCoverageGrey(c, row.pixels(), x0, x1, 0);
        for (int32_t i = 0; i < static_cast<int32_t>(row.bytes.size()); ++i) {
            const int32_t x = i - Guard;
            int32_t expected = before[i];
            if (x >= x0 && x < x1) {
                const int32_t s = reinterpret_cast<const uint8_t*>(c.spanBuffer)[x], cov = c.coverageBuffer[x];
                // One formula covers both ends: coverage 0 adds nothing and 255 adds the whole
                // difference. With source 0, destination 200 and coverage 100 the step is
                // round(-78.43) = -78, giving 122. As 255 is odd, no quotient falls exactly half
                // way, so the rounding of ties plays no part.
                expected += static_cast<int32_t>(std::lround((s - expected) * cov / 255.0));
            }
            ASSERT_EQ(row.bytes[i], expected) << x;
        }
    }
    uint8_t dest[1] = {0};
    reinterpret_cast<uint8_t*>(c.spanBuffer)[0] = 255;
    c.coverageBuffer[0] = 128;
    PlotCoverageGrey(c, dest, 0, 1, 0);
    EXPECT_EQ(dest[0], 128);  // round(255 * 128 / 255)
}

// Fields are listed from the highest to the lowest; shifts[f] and bits[f] describe the same one.
struct Layout16Case {
    const char* name;
    CoveragePlotRoutine routine;
    uint32_t shifts[3];
    uint32_t bits[3];
};

// The order must follow CoveragePlot16Table, because the test uses one index for both. The fields
// of 555 fill only 15 bits, which leaves bit 15 outside the mix.
const Layout16Case Layouts16[] = {
    {"565", PlotCoverage16Bpp565, {11, 5, 0}, {5, 6, 5}},
    {"655", PlotCoverage16Bpp655, {10, 5, 0}, {6, 5, 5}},
    {"555", PlotCoverage16Bpp555, {10, 5, 0}, {5, 5, 5}},
    {"664", PlotCoverage16Bpp664, {10, 4, 0}, {6, 6, 4}},
};

TEST(CoveragePlotters, SixteenBitsMixEachFieldOfTheLayout) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(16);
    constexpr int32_t width = 47;
    for (uint32_t layout = 0; layout < 4; ++layout) {
        const Layout16Case& lay = Layouts16[layout];
        EXPECT_EQ(CoveragePlot16Table[layout], lay.routine) << lay.name;
        for (int trial = 0; trial < 300; ++trial) {
            FillCoverage(c, width + 4, 255, random);
            FillSpanBuffer(c, 2 * width, random);
            GuardedRow row(2 * width, random);
            const std::vector<uint8_t> before = row.bytes;
            const auto [x0, x1] = RandomRange(width, random);
            lay.routine(c, row.pixels(), x0, x1, 0);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t d = Read16(&before[Guard + 2 * x]);
                uint32_t expected = d;
                if (x >= x0 && x < x1) {
                    const uint32_t s = Read16(reinterpret_cast<const uint8_t*>(c.spanBuffer) + 2 * x);
                    const int32_t cov = c.coverageBuffer[x];
                    if (cov == 255) {
                        expected = s;
                    } else if (cov != 0) {
                        uint32_t fields = 0, value = 0;
                        for (int f = 0; f < 3; ++f) {
                            const uint32_t mask = (1u << lay.bits[f]) - 1;
                            const int32_t fs = s >> lay.shifts[f] & mask, fd = d >> lay.shifts[f] & mask;
                            // The difference is signed, so a field can move down as well as up.
                            // The result lies between the two field values, so it cannot carry
                            // into its neighbour.
                            const int32_t mixed = fd + static_cast<int32_t>(std::lround((fs - fd) * cov / 255.0));
                            value |= static_cast<uint32_t>(mixed) << lay.shifts[f];
                            fields |= mask << lay.shifts[f];
                        }
                        // Bits that belong to no field come from the source. For 555 that is the
                        // mask 0x8000; the other layouts use all 16 bits and the term is 0.
                        expected = (s & ~fields & 0xffff) | value;
                    }
                }
                ASSERT_EQ(Read16(row.pixels() + 2 * x), expected) << lay.name << " x " << x;
            }
            ASSERT_TRUE(std::equal(before.begin(), before.begin() + Guard, row.bytes.begin()));
            ASSERT_TRUE(std::equal(before.end() - Guard, before.end(), row.bytes.end() - Guard));
        }
    }
    // 5-5-5 at coverage 128: white over black gives 16 in each field and bit 15 from the source.
    uint8_t dest[2] = {0, 0};
    c.spanBuffer[0] = 0xffff;
    c.coverageBuffer[0] = 128;
    PlotCoverage16Bpp555(c, dest, 0, 1, 0);
    EXPECT_EQ(Read16(dest), 0x8000u | 16u << 10 | 16u << 5 | 16u);
    // 5-6-5 at 128: red and blue 16 of 31, green round(63 * 128 / 255) = 32.
    dest[0] = dest[1] = 0;
    // Source and coverage carry over from the 5-5-5 case; only the destination was cleared again.
    PlotCoverage16Bpp565(c, dest, 0, 1, 0);
    EXPECT_EQ(Read16(dest), 16u << 11 | 32u << 5 | 16u);
}

// ---- Ranges and tables ---------------------------------------------------------------------------------

// No plotter writes into the coverage buffer, so nothing past the range can be read as coverage later.
TEST(CoveragePlotters, CoverageBufferIsLeftAsItWas) {
    TestContext context;
    Context& c = *context.get();
    std::mt19937 random(3);
    const CoveragePlotRoutine plotters[] = {
        PlotCoverage4Bpp,       PlotCoverage8Bpp,       PlotFlatCoverage8Bpp,  PlotCoverageGrey,
        PlotCoverage16Bpp565,   PlotCoverage16Bpp655,   PlotCoverage16Bpp555,  PlotCoverage16Bpp664,
        PlotCoverage32Bpp,      PlotCoverage32BppAlpha, PlotFlatCoverage32Bpp, PlotFlatCoverage32BppAlpha,
    };
    for (const CoveragePlotRoutine plotter : plotters) {
        // The paletted plotters take coverage up to 25 and the rest up to 255, so partial values
        // stay in the range each one expects.
        FillCoverage(c, 64, plotter == PlotCoverage4Bpp || plotter == PlotCoverage8Bpp ||
                                    plotter == PlotFlatCoverage8Bpp
                                ? 25
                                : 255,
                     random);
        const std::vector<uint8_t> coverage(c.coverageBuffer, c.coverageBuffer + 64);
        std::vector<uint8_t> row(4 * 64);
        // The ranges start off a multiple of four and end on one, then lie on multiples at both
        // ends, then at neither, the last being 32 pixels long. Checking after each call catches a
        // buffer changed during the call and not put back.
        for (const auto& [x0, x1] : {std::pair{3, 8}, std::pair{8, 16}, std::pair{5, 37}}) {
            plotter(c, row.data(), x0, x1, 0);
            ASSERT_TRUE(std::equal(coverage.begin(), coverage.end(), c.coverageBuffer));
        }
    }
}

TEST(CoveragePlotters, PlotTablesByFormat) {
    EXPECT_EQ(CoveragePlotTable[PixelFormat4Bit], PlotCoverage4Bpp);
    EXPECT_EQ(CoveragePlotTable[PixelFormat8BitPaletted], PlotCoverage8Bpp);
    EXPECT_EQ(CoveragePlotTable[PixelFormat8BitGrey], PlotCoverageGrey);
    EXPECT_EQ(CoveragePlotTable[PixelFormat32Bit], PlotCoverage32Bpp);
    EXPECT_EQ(CoveragePlotTable[PixelFormat32BitTransparency], PlotCoverage32BppAlpha);
    TestContext context;
    uint8_t row[8] = {};
    // The 16-bit format has no single plotter here, as its routine depends on the field layout and
    // comes from CoveragePlot16Table. Like the 1-bit and 2-bit entries, this one has to report an
    // error when called.
    for (const uint32_t format : {PixelFormat1Bit, PixelFormat2Bit, PixelFormat16Bit}) {
        // The body returns 0 if the table entry comes back normally, so the expected -1 shows that
        // the entry ended the request with an error.
        EXPECT_EQ(RunExport(context.get(),
                            [&](Context& c) {
                                CoveragePlotTable[format](c, row, 0, 1, 0);
                                return 0;
                            }),
                  -1);
        EXPECT_EQ(context.error(), ErrorInvalidBitmapDepth) << format;
    }
}

}  // namespace
}  // namespace gravure
