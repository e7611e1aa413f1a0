#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "context/context.h"
#include "raster/antialias_scan.h"
#include "raster/coverage_adders.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestContext;

constexpr int32_t Unit = 16384;  // device units per pixel

struct Adder {
    CoverageAddRoutine routine;
    int64_t steps;
    int64_t full;
};
const Adder Adders[] = {{AddCoverage51, 17, 51}, {AddCoverage5, 5, 5}, {AddCoverage23, 11, 23}, {AddCoverage24, 12, 24}};

// The plain per-pixel form: pixel j gains round(F * c(K(x1)) / n) - round(F * c(K(x0)) / n).
void AddCoverageReference(std::vector<int64_t>& bytes, const Adder& adder, int32_t x0, int32_t x1) {
    const auto position = [&](int32_t x) {
        return static_cast<int64_t>(std::floor((adder.steps * static_cast<double>(x) + 8192) / 16384));
    };
    const auto share = [&](int64_t k, int64_t j) {
        const int64_t covered = std::min(adder.steps, std::max<int64_t>(0, k - adder.steps * j));
        return std::llround(static_cast<double>(adder.full * covered) / static_cast<double>(adder.steps));
    };
    const int64_t k0 = position(x0), k1 = position(x1);
    for (int64_t j = 0; j < static_cast<int64_t>(bytes.size()); ++j) bytes[j] += share(k1, j) - share(k0, j);
}

struct AdderFixture {
    TestContext context;
    Context& c() { return *context.get(); }
    AdderFixture() {
        std::memset(c().coverageBuffer, 0, sizeof(c().coverageBuffer));
        c().coverageRange[0] = INT32_MAX;
        c().coverageRange[1] = INT32_MIN;
    }
};

TEST(CoverageAdders, ValuesOfFullAndHalfPixels) {
    struct Case {
        std::vector<CoverageAddRoutine> subRows;
        int32_t x0, x1;  // device units
        uint8_t pixel0, pixel2;
    };
    const std::vector<CoverageAddRoutine> five51(5, AddCoverage51), five5(5, AddCoverage5);
    const std::vector<CoverageAddRoutine> fine = {AddCoverage23, AddCoverage23, AddCoverage23, AddCoverage24,
                                                  AddCoverage23, AddCoverage23, AddCoverage23, AddCoverage24,
                                                  AddCoverage23, AddCoverage23, AddCoverage23};
    const int32_t half = 5 * Unit / 2;
    const Case cases[] = {
        {five51, 0, 4 * Unit, 255, 255}, {five5, 0, 4 * Unit, 25, 25}, {fine, 0, 4 * Unit, 255, 255},
        {five51, half, 8 * Unit, 0, 120}, {five51, 0, half, 255, 135},  // a side at x = 2.5 pixels
        {fine, half, 8 * Unit, 0, 114},   {fine, 0, half, 255, 141},
        {five5, half, 8 * Unit, 0, 10},   {five5, 0, half, 25, 15},
    };
    for (const Case& test : cases) {
        AdderFixture fixture;
        for (CoverageAddRoutine add : test.subRows) add(fixture.c(), test.x0, test.x1);
        EXPECT_EQ(fixture.c().coverageBuffer[0], test.pixel0);
        EXPECT_EQ(fixture.c().coverageBuffer[2], test.pixel2);
        EXPECT_EQ(fixture.c().coverageRange[0], test.x0);
        EXPECT_EQ(fixture.c().coverageRange[1], test.x1);
    }
}

// The word form against the per-pixel reference, bit for bit: spans of random length and position (word
// and pixel boundaries included), each sub-row's spans in increasing x without overlap as the walkers add
// them, so every byte ends within the full value and none carries.
TEST(CoverageAdders, WordFormMatchesThePerPixelFormula) {
    std::mt19937 random(2105);
    constexpr int32_t pixels = 200;
    for (const Adder& adder : Adders) {
        for (int trial = 0; trial < 300; ++trial) {
            AdderFixture fixture;
            std::vector<int64_t> expected(pixels + 16, 0);
            int32_t lowest = INT32_MAX, highest = INT32_MIN;
            const int subRows = 1 + static_cast<int>(random() % (255 / adder.full));
            for (int row = 0; row < subRows; ++row) {
                std::vector<int32_t> cuts;
                const int count = 2 * (1 + static_cast<int>(random() % 4));
                for (int i = 0; i < count; ++i) {
                    const uint32_t pick = random() % 4;
                    // Whole words, whole pixels, or anywhere.
                    int32_t x = pick == 0   ? static_cast<int32_t>(random() % (pixels / 8)) * 8 * Unit
                                : pick == 1 ? static_cast<int32_t>(random() % pixels) * Unit
                                            : static_cast<int32_t>(random() % (pixels * Unit));
                    cuts.push_back(x);
                }
                std::sort(cuts.begin(), cuts.end());
                for (int i = 0; i < count; i += 2) {
                    if (cuts[i] >= cuts[i + 1]) continue;
                    adder.routine(fixture.c(), cuts[i], cuts[i + 1]);
                    AddCoverageReference(expected, adder, cuts[i], cuts[i + 1]);
                    lowest = std::min(lowest, cuts[i]);
                    highest = std::max(highest, cuts[i + 1]);
                }
            }
            for (int32_t j = 0; j < pixels + 16; ++j) {
                ASSERT_LE(expected[j], subRows * adder.full);
                ASSERT_EQ(fixture.c().coverageBuffer[j], expected[j]) << "pixel " << j << ", full " << adder.full;
            }
            EXPECT_EQ(fixture.c().coverageRange[0], lowest);
            EXPECT_EQ(fixture.c().coverageRange[1], highest);
        }
    }
}

// The widest row: a span to the right end of a 16384-pixel row touches no byte past the row's last word
// plus one.
// A short span and a long one, whose inside words go two at an add up to the row's end.
TEST(CoverageAdders, WidestRowStaysInsideTheRowAndOneWord) {
    for (const int32_t start : {16380 * Unit + 77, 16100 * Unit + 5}) {
        for (const Adder& adder : Adders) {
            AdderFixture fixture;
            std::memset(fixture.c().coverageBuffer + 16392, 0x5a, 64);
            adder.routine(fixture.c(), start, MaxBitmapWidth * Unit);
            std::vector<int64_t> expected(16392, 0);
            AddCoverageReference(expected, adder, start, MaxBitmapWidth * Unit);
            for (int32_t j = start / Unit - 8; j < 16392; ++j) {
                EXPECT_EQ(fixture.c().coverageBuffer[j], expected[j]) << j;
            }
            for (int32_t j = 16392; j < 16392 + 64; ++j) EXPECT_EQ(fixture.c().coverageBuffer[j], 0x5a) << j;
        }
    }
}

// The one-pass form: the same random sub-rows of spans added to the cells and the row settled must give the
// per-pixel reference's bytes, write the words from the first span's to the last span's and no others, and
// leave every cell at zero; spans up to the right end of the widest row included.
template <uint32_t steps, uint32_t full>
void CheckCellForm(std::mt19937& random, int32_t pixels, int trials) {
    const Adder adder{nullptr, steps, full};
    for (int trial = 0; trial < trials; ++trial) {
        TestContext context;
        Context& c = *context.get();
        CoverageCell* const cells = StartCoverageCells(c);
        std::memset(c.coverageBuffer, 0xa5, sizeof(c.coverageBuffer));  // settling writes its words whole
        std::vector<int64_t> expected(pixels + 8, 0);
        int32_t lowest = INT32_MAX, highest = INT32_MIN;
        const int subRows = 1 + static_cast<int>(random() % (255 / full));
        for (int row = 0; row < subRows; ++row) {
            std::vector<int32_t> cuts;
            const int count = 2 * (1 + static_cast<int>(random() % 4));
            for (int i = 0; i < count; ++i) {
                const uint32_t pick = random() % 5;
                // Whole words, whole pixels, the row's right end, or anywhere.
                cuts.push_back(pick == 0   ? static_cast<int32_t>(random() % (pixels / 8)) * 8 * Unit
                               : pick == 1 ? static_cast<int32_t>(random() % pixels) * Unit
                               : pick == 2 ? pixels * Unit
                                           : static_cast<int32_t>(random() % (static_cast<uint32_t>(pixels) * Unit)));
            }
            std::sort(cuts.begin(), cuts.end());
            for (int i = 0; i < count; i += 2) {
                if (cuts[i] >= cuts[i + 1]) continue;
                AddCoverageCells<steps, full>(cells, cuts[i], cuts[i + 1]);
                AddCoverageReference(expected, adder, cuts[i], cuts[i + 1]);
                lowest = std::min(lowest, cuts[i]);
                highest = std::max(highest, cuts[i + 1]);
            }
        }
        if (lowest > highest) continue;
        SettleCoverageCells(c.coverageBuffer, cells, lowest, highest);
        EndCoverageCells(c);
        const int32_t firstByte = 8 * (lowest >> 17), endByte = 8 * ((highest >> 17) + 1);
        for (int32_t j = 0; j < pixels + 8; ++j) {
            const bool written = j >= firstByte && j < endByte;
            ASSERT_EQ(c.coverageBuffer[j], written ? expected[j] : 0xa5) << "pixel " << j << ", full " << full;
        }
        for (size_t w = 0; w < std::size(c.coverageCells); ++w) {
            ASSERT_TRUE(c.coverageCells[w].shares == 0 && c.coverageCells[w].step == 0) << "cell " << w;
        }
    }
}

TEST(CoverageAdders, CellFormMatchesThePerPixelFormula) {
    std::mt19937 random(2106);
    for (const int32_t pixels : {200, 203, MaxBitmapWidth}) {
        const int trials = pixels == MaxBitmapWidth ? 10 : 200;
        CheckCellForm<17, 51>(random, pixels, trials);
        CheckCellForm<5, 5>(random, pixels, trials);
        CheckCellForm<11, 23>(random, pixels, trials);
        CheckCellForm<12, 24>(random, pixels, trials);
    }
}

// Cells a failed request left behind (added, never settled) are gone when the next scan starts with them.
TEST(CoverageAdders, CellsLeftInUseAreClearedAtTheNextStart) {
    TestContext context;
    Context& c = *context.get();
    AddCoverageCells<17, 51>(StartCoverageCells(c), 3 * Unit + 100, 40 * Unit);
    CoverageCell* const cells = StartCoverageCells(c);
    AddCoverageCells<17, 51>(cells, 10 * Unit, 12 * Unit);
    SettleCoverageCells(c.coverageBuffer, cells, 10 * Unit, 12 * Unit);
    EndCoverageCells(c);
    const uint8_t expected[8] = {0, 0, 51, 51, 0, 0, 0, 0};  // pixels 8 to 15
    EXPECT_EQ(std::memcmp(c.coverageBuffer + 8, expected, 8), 0);
    for (const CoverageCell& cell : c.coverageCells) ASSERT_TRUE(cell.shares == 0 && cell.step == 0);
}

TEST(CoverageAdders, ClearCoverageZeroesWholeWords) {
    struct Case {
        int32_t x0, x1;
        int32_t firstByte, endByte;  // the zeroed bytes
    };
    const Case cases[] = {
        {3 * Unit + 5, 3 * Unit + 6, 0, 8},       // within one word
        {8 * Unit, 8 * Unit, 8, 16},              // a word's first pixel
        {7 * Unit + 100, 17 * Unit, 0, 24},       // the word holding x1 included
        {16 * Unit - 1, 16 * Unit, 8, 24},
        {-5 * Unit, 2 * Unit, 0, 8},              // nothing before the buffer
        {16000 * Unit, INT32_MAX, 16000, 131072}, // nothing past it
    };
    for (const Case& test : cases) {
        TestContext context;
        Context& c = *context.get();
        std::memset(c.coverageBuffer, 0xaa, sizeof(c.coverageBuffer));
        const uint8_t after = reinterpret_cast<const uint8_t*>(&c.paletteArea)[0];
        ClearCoverage(c, test.x0, test.x1);
        for (int32_t j = 0; j < static_cast<int32_t>(sizeof(c.coverageBuffer)); ++j) {
            const bool zeroed = j >= test.firstByte && j < test.endByte;
            if (c.coverageBuffer[j] != (zeroed ? 0 : 0xaa)) {
                ADD_FAILURE() << "byte " << j << " for " << test.x0 << ".." << test.x1;
                break;
            }
        }
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c.paletteArea)[0], after);
    }
}

TEST(CoverageAdders, TablesHoldTheirEnds) {
    // Entry 0 starts at the word's left edge, entry 8n ends at its right edge.
    EXPECT_EQ(CoverageStart17Table[0], 51 * 0x0101010101010101u);
    EXPECT_EQ(CoverageEnd17Table[136], 51 * 0x0101010101010101u);
    EXPECT_EQ(CoverageStart17Table[136], 0u);
    EXPECT_EQ(CoverageEnd11Table[88], 23 * 0x0101010101010101u);
    EXPECT_EQ(CoverageEnd12Table[96], 24 * 0x0101010101010101u);
    EXPECT_EQ(CoverageEnd5Table[40], 5 * 0x0101010101010101u);
    EXPECT_EQ(CoverageEnd5Table[0], 0u);
    // Position 43 of 17-ths: pixel 2 holds 9 parts left of it (27 of 51), pixel 1 all, pixel 3 none.
    EXPECT_EQ(CoverageEnd17Table[43], 0x1b3333u);
    EXPECT_EQ(CoverageStart17Table[43], 0x3333333333180000u);
    // 6 of 11 parts of 23: 12.55 rounds to 13.
    EXPECT_EQ((CoverageEnd11Table[28] >> 16) & 0xff, 13u);
}

}  // namespace
}  // namespace gravure
