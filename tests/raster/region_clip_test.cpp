#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/region_clip.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::PixelBox;

constexpr int32_t Unit = 16384;  // device units per pixel
constexpr uint32_t White = 0x00ffffff;

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// A region record written byte by byte from its layout.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void u16(uint32_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void header(uint32_t type, IntRect bounds) {
        u32(type);
        u32(static_cast<uint32_t>(bounds.x0));
        u32(static_cast<uint32_t>(bounds.y0));
        u32(static_cast<uint32_t>(bounds.x1));
        u32(static_cast<uint32_t>(bounds.y1));
    }
    void wholeList(const Spans& spans) {
        for (size_t i = 0; i < spans.size(); ++i) {
            u32(static_cast<uint32_t>(spans[i].first));
            u32(static_cast<uint32_t>(spans[i].second) | (i + 1 == spans.size() ? 0x80000000u : 0));
        }
    }
    void deltaList(uint32_t repeats, const Spans& deltas) {
        u32(0x80000000u + repeats);
        for (const auto& [start, end] : deltas) {
            u32(static_cast<uint32_t>(start));
            u32(static_cast<uint32_t>(end));
        }
    }
    void empty(uint32_t repeats) { u32(0xc0000000u + repeats); }
    void end() { u32(0xffffffffu); }
};

// Type 0: one row per entry of `rows`, starting at bounds.y0; a row equal to the row before shares its runs.
std::vector<uint8_t> WholePixelRegion(IntRect bounds, const std::vector<Spans>& rows) {
    RecordBytes record;
    record.header(0, bounds);
    const size_t table = record.bytes.size();
    record.bytes.resize(table + 3 * rows.size(), 0);
    record.bytes.resize((24 + 3 * rows.size()) & ~size_t{3}, 0);
    size_t previousTarget = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].empty()) continue;
        size_t target = record.bytes.size();
        if (k > 0 && rows[k] == rows[k - 1]) {
            target = previousTarget;
        } else {
            for (size_t i = 0; i < rows[k].size(); ++i) {
                record.u16(static_cast<uint32_t>(rows[k][i].first) | (i + 1 == rows[k].size() ? 0x8000 : 0));
                record.u16(static_cast<uint32_t>(rows[k][i].second));
            }
        }
        const size_t slot = table + 3 * k;
        const size_t offset = target - slot;
        record.bytes[slot] = static_cast<uint8_t>(offset);
        record.bytes[slot + 1] = static_cast<uint8_t>(offset >> 8);
        record.bytes[slot + 2] = static_cast<uint8_t>(offset >> 16);
        previousTarget = target;
    }
    return record.bytes;
}

// The coverage a sub-row span [a, b) adds to pixel j with the 51-per-sub-row adder: 51 per seventeenth.
int32_t SpanCoverage(int64_t a, int64_t b, int32_t j) {
    const auto seventeenths = [j](int64_t x) {
        const int64_t k = static_cast<int64_t>(std::floor((17.0 * static_cast<double>(x) + 8192.0) / Unit));
        return std::clamp<int64_t>(k - 17 * j, 0, 17);
    };
    return static_cast<int32_t>(3 * (seventeenths(b) - seventeenths(a)));
}

// A white-on-black 32-bit destination (channels equal coverage).
struct Canvas {
    explicit Canvas(int32_t width = 16, int32_t height = 8) : bitmap(width, height, 32) {
        EXPECT_EQ(bitmap.attach(context), 0);
        SetDeviceMatrix(context);
        EXPECT_EQ(SetColour(context, White), 0);
    }
    Context& c() { return *context.get(); }
    void Clip(const std::vector<uint8_t>& record) {
        ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(record.data())), 0);
    }
    int32_t Fill(const Path& path, uint32_t rule = 0) {
        return FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
    }
    uint32_t coverage(int32_t x, int32_t y) { return bitmap.pixel(x, y) & 0xff; }
    // Rows top (highest y) first; '#' painted, '.' not.
    std::string picture() {
        std::string text;
        for (int32_t y = bitmap.height() - 1; y >= 0; --y) {
            for (int32_t x = 0; x < bitmap.width(); ++x) {
                const uint32_t pixel = bitmap.pixel(x, y);
                text += pixel == White ? '#' : pixel == 0 ? '.' : '?';
            }
            text += '\n';
        }
        return text;
    }
    std::string picture(const std::vector<Spans>& rows) {
        std::string text;
        for (int32_t y = bitmap.height() - 1; y >= 0; --y) {
            std::string line(static_cast<size_t>(bitmap.width()), '.');
            if (static_cast<size_t>(y) < rows.size()) {
                for (const auto& [x0, x1] : rows[static_cast<size_t>(y)]) {
                    for (int32_t x = x0; x < x1; ++x) line[static_cast<size_t>(x)] = '#';
                }
            }
            text += line + '\n';
        }
        return text;
    }
    TestContext context;
    TestBitmap bitmap;
};

// ---- Whole-pixel regions -------------------------------------------------------------------------------

TEST(RegionClip, WholePixelRegionCutsSpans) {
    // Row 0 empty, rows 1-3 two runs, row 4 shares them, row 5 one run; rows 6, 7 lie outside the bounds.
    const Spans two = {{2, 5}, {8, 12}};
    const std::vector<uint8_t> region = WholePixelRegion({0, 0, 16, 6}, {{}, two, two, two, two, {{0, 16}}});
    struct Case {
        Path path;
        std::vector<Spans> painted;
    };
    const Case cases[] = {
        {PixelBox(0, 0, 16, 8), {{}, two, two, two, two, {{0, 16}}}},
        {PixelBox(5, 0, 8, 8), {{}, {}, {}, {}, {}, {{5, 8}}}},  // the gap between the runs
        {PixelBox(3, 1, 10, 3), {{}, {{3, 5}, {8, 10}}, {{3, 5}, {8, 10}}}},
        // Two spans in a row, the second starting inside the run where the first ended.
        {PixelBox(4, 1, 10, 2, PixelBox(0, 1, 3, 2)), {{}, {{2, 3}, {4, 5}, {8, 10}}}},
        // The second span starting in a later run, the first ending in the gap.
        {PixelBox(9, 5, 11, 6, PixelBox(11.5, 5, 14, 6, PixelBox(0, 1, 6, 2, PixelBox(10, 1, 16, 2)))),
         {{}, {{2, 5}, {10, 12}}, {}, {}, {}, {{9, 11}, {12, 14}}}},
    };
    for (const Case& test : cases) {
        Canvas canvas;
        canvas.Clip(region);
        ASSERT_EQ(canvas.Fill(test.path), 0);
        EXPECT_EQ(canvas.picture(), canvas.picture(test.painted));
    }
}

// A fill starting three rows below the region's first row reads the region's fourth row onwards.
TEST(RegionClip, FirstRowBelowTheRegionsFirstRow) {
    std::vector<Spans> rows;
    for (int32_t r = 2; r < 10; ++r) rows.push_back({{r, r + 3}});
    const std::vector<uint8_t> region = WholePixelRegion({0, 2, 16, 10}, rows);
    Canvas canvas(16, 12);
    canvas.Clip(region);
    ASSERT_EQ(canvas.Fill(PixelBox(0, 5, 16, 8)), 0);
    EXPECT_EQ(canvas.picture(), canvas.picture({{}, {}, {}, {}, {}, {{5, 8}}, {{6, 9}}, {{7, 10}}}));
}

// Runs out of order, overlapping or empty cannot be cut against safely.
TEST(RegionClip, CorruptRunsAreRefused) {
    for (const Spans& runs : {Spans{{6, 9}, {2, 4}}, Spans{{2, 6}, {5, 9}}, Spans{{4, 4}, {6, 9}}, Spans{{7, 3}}}) {
        Canvas canvas;
        const std::vector<uint8_t> region = WholePixelRegion({0, 0, 16, 2}, {runs, runs});
        canvas.Clip(region);
        EXPECT_EQ(canvas.Fill(PixelBox(0, 0, 16, 2)), -1);
        EXPECT_EQ(canvas.context.error(), ErrorIncompatibleRegion);
    }
}

// Only the rows the bounds state are read, even when the clip rectangle no longer matches them; the record
// sits in a block of exactly its size.
TEST(RegionClip, ReadsOnlyTheStatedRows) {
    {
        const std::vector<uint8_t> region = WholePixelRegion({0, 2, 16, 4}, {{{1, 3}}, {{4, 6}}});
        Canvas canvas;
        canvas.Clip(region);
        canvas.c().clipRect = {0, 0, 16, 8};
        canvas.c().clipRectFixed = {0, 0, 16 * Unit, 8 * Unit};
        ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 16, 8)), 0);
        EXPECT_EQ(canvas.picture(), canvas.picture({{}, {}, {{1, 3}}, {{4, 6}}}));
    }
    {
        RecordBytes record;
        record.header(1, {0, 2, 16, 3});
        record.wholeList({{1 * Unit, 3 * Unit}});
        record.deltaList(3, {{0, 0}});  // no end marker: the stated row is all there is
        const std::vector<uint8_t> region = record.bytes;
        Canvas canvas;
        canvas.Clip(region);
        canvas.c().clipRect = {0, 0, 16, 8};
        canvas.c().clipRectFixed = {0, 0, 16 * Unit, 8 * Unit};
        ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 16, 8)), 0);
        EXPECT_EQ(canvas.picture(), canvas.picture({{}, {}, {{1, 3}}}));
    }
}

// A region whose bounds reach far past a small bitmap paints only the bitmap, whatever its runs say.
TEST(RegionClip, BoundsBeyondTheBitmap) {
    std::vector<Spans> rows(25, Spans{{0, 0x7fff}});
    const std::vector<uint8_t> wide = WholePixelRegion({-5, -5, 40000, 20}, rows);
    RecordBytes subPixel;
    subPixel.header(1, {-5, -5, 40000, 40000});
    subPixel.wholeList({{0, 0x7ffffff0}});
    subPixel.deltaList(0x3ffffffe, {{0, 0}});
    subPixel.end();
    const std::vector<uint8_t>* regions[] = {&wide, &subPixel.bytes};
    for (const std::vector<uint8_t>* region : regions) {
        for (bool antialiased : {false, true}) {
            if (region == &wide && antialiased) continue;
            TestContext context;
            constexpr size_t guard = 256, stride = 16;
            std::vector<uint8_t> block(2 * guard + stride * 7, 0x5a);
            TestBitmap small(13, 7, 8);
            ASSERT_EQ(SetDestinationBitmap(context, &small.header, block.data() + guard, 1), 0);
            SetDeviceMatrix(context);
            ASSERT_EQ(SetColour(context, White), 0);
            ASSERT_EQ(SetAntialiasing(context, antialiased), 0);
            ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(region->data())), 0);
            const Path everything = PixelBox(-50, -50, 100, 100);
            ASSERT_EQ(FillPath(context, everything.points.data(), everything.types.data(), everything.count(), 0), 0);
            ASSERT_EQ(FillPath(context, nullptr, nullptr, 0, 2), 0);
            for (size_t i = 0; i < block.size(); ++i) {
                const bool inside = i >= guard && i < guard + stride * 7 && (i - guard) % stride < 13;
                ASSERT_EQ(block[i], inside ? 0xff : 0x5a) << "byte " << i;
            }
        }
    }
}

// ---- Sub-pixel regions ---------------------------------------------------------------------------------

// One whole list and a delta list repeated k times clip k + 2 sub-rows, each shifted by the deltas; the
// coverage is the adder's share of each clipped span.
TEST(RegionClip, SubPixelWholeAndDeltaLists) {
    RecordBytes record;
    record.header(1, {0, 0, 16, 2});
    record.wholeList({{40960, 102400}});  // 2.5 to 6.25 pixels
    record.deltaList(7, {{2000, -3000}});
    record.end();
    for (bool antialiased : {false, true}) {
        Canvas canvas(16, 2);
        canvas.Clip(record.bytes);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        ASSERT_EQ(canvas.Fill(PixelBox(-5, -5, 30, 30)), 0);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                int32_t expected = 0;
                for (int32_t s = 5 * y; s < 5 * y + 5 && s < 9; ++s) {
                    expected += SpanCoverage(40960 + 2000 * s, 102400 - 3000 * s, x);
                }
                EXPECT_EQ(canvas.coverage(x, y), static_cast<uint32_t>(expected)) << x << ", " << y;
            }
        }
    }
}

// The fill's first row three rows below the region's first: 3 x 5 (or 3 x 11) sub-rows are decoded first.
TEST(RegionClip, SubPixelFirstRowBelowTheRegionsFirstRow) {
    for (uint32_t subRows : {5u, 11u}) {
        RecordBytes record;
        record.header(subRows == 11 ? 2 : 1, {0, 2, 16, 10});
        record.wholeList({{2 * Unit, 5 * Unit}});
        record.deltaList(subRows - 2, {{0, 0}});
        for (int32_t r = 3; r < 10; ++r) {
            record.deltaList(0, {{Unit, Unit}});
            record.deltaList(subRows - 2, {{0, 0}});
        }
        record.end();
        Canvas canvas(16, 12);
        canvas.Clip(record.bytes);
        ASSERT_EQ(canvas.Fill(PixelBox(0, 5, 16, 8)), 0);
        EXPECT_EQ(canvas.picture(), canvas.picture({{}, {}, {}, {}, {}, {{5, 8}}, {{6, 9}}, {{7, 10}}})) << subRows;
    }
}

// Sub-rows above the fill are stepped over with their deltas, as if decoded one by one.
TEST(RegionClip, SubPixelSteppingOverMovingSpans) {
    RecordBytes record;
    record.header(1, {0, 0, 16, 4});
    record.wholeList({{Unit, 3 * Unit}});
    record.deltaList(18, {{1024, 2048}});
    record.end();
    for (int32_t first = 0; first < 4; ++first) {
        Canvas canvas(16, 4);
        canvas.Clip(record.bytes);
        ASSERT_EQ(canvas.Fill(PixelBox(0, first, 16, 4)), 0);
        for (int32_t y = first; y < 4; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                int32_t expected = 0;
                for (int32_t s = 5 * y; s < 5 * y + 5; ++s) {
                    expected += SpanCoverage(Unit + 1024 * s, 3 * Unit + 2048 * s, x);
                }
                EXPECT_EQ(canvas.coverage(x, y), static_cast<uint32_t>(expected)) << x << ", " << y;
            }
        }
    }
}

// Sub-rows after the end marker have no spans; empty markers clear the list.
TEST(RegionClip, SubPixelEndAndEmptyMarkers) {
    RecordBytes record;
    record.header(1, {0, 0, 8, 4});
    record.wholeList({{Unit, 3 * Unit}});
    record.empty(5);  // sub-rows 1-6
    record.wholeList({{4 * Unit, 6 * Unit}, {7 * Unit, 8 * Unit}});
    record.end();
    Canvas canvas(8, 4);
    canvas.Clip(record.bytes);
    ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 8, 4)), 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t expected = 0;
            if (y == 0 && (x == 1 || x == 2)) expected = 51;
            if (y == 1 && (x == 4 || x == 5 || x == 7)) expected = 51;
            EXPECT_EQ(canvas.coverage(x, y), expected) << x << ", " << y;
        }
    }
}

// Skipped rows of the line interval still move the region's sub-row stream on.
TEST(RegionClip, SubPixelLineIntervalKeepsTheStreamInStep) {
    RecordBytes record;
    record.header(1, {0, 0, 16, 6});
    record.wholeList({{0, 2 * Unit}});
    record.deltaList(3, {{0, 0}});
    for (int32_t r = 1; r < 6; ++r) {
        record.deltaList(0, {{Unit, Unit}});
        record.deltaList(3, {{0, 0}});
    }
    record.end();
    Canvas canvas(16, 6);
    canvas.Clip(record.bytes);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(SetLineInterval(canvas.context, 2, 1), 0);
    ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 16, 6)), 0);
    EXPECT_EQ(canvas.picture(), canvas.picture({{}, {{1, 3}}, {}, {{3, 5}}, {}, {{5, 7}}}));
}

// A sub-row list longer than the work area holds is refused with "Buffer full".
TEST(RegionClip, SubRowListWithinTheWorkArea) {
    for (uint32_t pairs : {SubRowListCapacity, SubRowListCapacity + 1}) {
        RecordBytes record;
        record.header(1, {0, 0, 8, 1});
        Spans spans;
        for (uint32_t i = 0; i < pairs; ++i) {
            spans.emplace_back(static_cast<int32_t>(4 * i), static_cast<int32_t>(4 * i + 2));
        }
        record.wholeList(spans);
        record.end();
        Canvas canvas(8, 1);
        canvas.Clip(record.bytes);
        const int32_t result = canvas.Fill(PixelBox(0, 0, 8, 1));
        if (pairs == SubRowListCapacity) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
        }
    }
}

// A region whose first row lies far above the fill: the stream's long repeats are taken in one step each.
TEST(RegionClip, SubPixelRegionFarAbove) {
    RecordBytes record;
    record.header(1, {0, INT32_MIN, 16, INT32_MAX});
    record.wholeList({{0, 16 * Unit}});
    record.deltaList(1000, {{-0x100000, 0x100000}});
    record.end();
    Canvas canvas(16, 4);
    canvas.Clip(record.bytes);
    ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 16, 4)), 0);
    EXPECT_EQ(canvas.bitmap.bits, std::vector<uint8_t>(canvas.bitmap.bits.size(), 0));
}

// ---- The coverage clippers on their own ----------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>>& AddedPieces() {
    static std::vector<std::pair<int32_t, int32_t>> pieces;
    return pieces;
}
void RecordPiece(Context&, int32_t start, int32_t end) { AddedPieces().emplace_back(start, end); }

// The decoded list as ReadRegionSubRow leaves it, and the real adder behind the clipper.
void SetList(Context& c, const Spans& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        c.regionWorkArea[2 * i] = list[i].first;
        c.regionWorkArea[2 * i + 1] = list[i].second;
    }
    c.regionWorkArea[2 * list.size()] = SubRowListEnd;
    c.regionClip.listCount = static_cast<uint32_t>(list.size());
    c.regionClip.listCursor = list.empty() ? -1 : 0;
    c.clipCoverageAddRoutine = RecordPiece;
}

TEST(RegionClipCoverage, CutsTheSpansOfOneSubRow) {
    struct Case {
        Spans list;
        Spans spans;  // in increasing x, as the walkers deliver them
        Spans pieces;
    };
    const Case cases[] = {
        {{{100, 200}, {300, 400}}, {{0, 1000}}, {{100, 200}, {300, 400}}},
        {{{100, 200}, {300, 400}}, {{220, 280}}, {}},
        {{{100, 200}, {300, 400}},
         {{150, 180}, {190, 350}, {360, 500}},
         {{150, 180}, {190, 200}, {300, 350}, {360, 400}}},
        {{{100, 200}, {300, 400}}, {{410, 500}, {600, 700}}, {}},
        {{{100, 200}}, {{50, 150}, {250, 300}}, {{100, 150}}},
        {{}, {{0, 1000}}, {}},
        // Out of order or overlapping: the pieces still lie inside the span and never overlap.
        {{{300, 400}, {100, 250}, {350, 500}}, {{0, 1000}}, {{300, 400}, {400, 500}}},
        {{{500, 100}, {0, 800}}, {{200, 300}}, {}},
    };
    for (const Case& test : cases) {
        TestContext context;
        AddedPieces().clear();
        SetList(*context.get(), test.list);
        for (const auto& [start, end] : test.spans) RegionClipCoverage(*context.get(), start, end);
        EXPECT_EQ(AddedPieces(), test.pieces);
    }
}

// Whole-pixel stepping rounds both ends to the nearest pixel boundary first: 1.3 to 4.6 pixels becomes 1 to 5.
TEST(RegionClipCoverage, RoundedToWholePixels) {
    TestContext context;
    AddedPieces().clear();
    SetList(*context.get(), {{0, 100 * Unit}});
    RegionClipCoverageRounded(*context.get(), static_cast<int32_t>(1.3 * Unit), static_cast<int32_t>(4.6 * Unit));
    RegionClipCoverageRounded(*context.get(), static_cast<int32_t>(6.4 * Unit), static_cast<int32_t>(6.45 * Unit));
    RegionClipCoverageRounded(*context.get(), 7 * Unit + Unit / 2, 9 * Unit + Unit / 2 - 1);  // halves round up
    EXPECT_EQ(AddedPieces(), (Spans{{1 * Unit, 5 * Unit}, {8 * Unit, 9 * Unit}}));
}

}  // namespace
}  // namespace gravure
