#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/plot_setup.h"
#include "raster/regions.h"
#include "support/test_support.h"

static bool operator==(const IntRect& a, const IntRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::PixelPolygon;
using test::PixelBox;

constexpr int32_t Unit = 16384;  // device units per pixel
constexpr uint32_t White = 0x00ffffff;

using Spans = std::vector<std::pair<int32_t, int32_t>>;

uint32_t Word(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
uint32_t Half(const uint8_t* at) { return at[0] | uint32_t{at[1]} << 8; }

// A white-on-black destination; at 32 bits a pixel's channels equal its coverage.
struct Canvas {
    explicit Canvas(int32_t width = 16, int32_t height = 16, uint16_t bits = 32, uint32_t mode = 0)
        : bitmap(width, height, bits) {
        EXPECT_EQ(bitmap.attach(context, mode), 0);
        SetDeviceMatrix(context);
        EXPECT_EQ(SetColour(context, White), 0);
    }
    Context& c() { return *context.get(); }
    int32_t Fill(const Path& path, uint32_t rule = 0) {
        return FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
    }
    int32_t Record(const Path& path, std::vector<uint8_t>& buffer, int32_t size, uint32_t rule = 0,
                   bool unclipped = false) {
        RegionRecord* region = reinterpret_cast<RegionRecord*>(buffer.data());
        return unclipped ? MakeUnclippedRegionFromPath(context, path.points.data(), path.types.data(), path.count(),
                                                       rule, region, size)
                         : MakeRegionFromPath(context, path.points.data(), path.types.data(), path.count(), rule,
                                              region, size);
    }
    void Clip(const std::vector<uint8_t>& record) {
        ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(record.data())), 0);
    }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < bitmap.height(); ++y) {
            for (int32_t x = 0; x < bitmap.width(); ++x) pixels.push_back(bitmap.pixel(x, y));
        }
        return pixels;
    }
    TestContext context;
    TestBitmap bitmap;
};

// A buffer 4-byte aligned for the record (vector data is), prefilled so untouched bytes show.
std::vector<uint8_t> Buffer(size_t size) { return std::vector<uint8_t>(size, 0xa5); }

// The runs of each row of a type-0 record, read plainly from the layout; also checks that every offset
// lies within the record and that a row repeating the row before shares its runs.
struct WholePixelRecord {
    IntRect bounds;
    std::vector<Spans> rows;
    size_t runsStart;  // record offset of the first run
    size_t end;        // record offset after the last run
};

WholePixelRecord DecodeWholePixel(const std::vector<uint8_t>& buffer) {
    WholePixelRecord record{};
    const uint8_t* r = buffer.data();
    EXPECT_EQ(Word(r), 0u);
    std::memcpy(&record.bounds, r + 4, 16);
    const size_t rows = static_cast<size_t>(record.bounds.y1 - record.bounds.y0);
    record.runsStart = (24 + 3 * rows) & ~size_t{3};
    record.end = record.runsStart;
    size_t previousTarget = 0;
    for (size_t k = 0; k < rows; ++k) {
        const size_t slot = 20 + 3 * k;
        const uint32_t offset = r[slot] | uint32_t{r[slot + 1]} << 8 | uint32_t{r[slot + 2]} << 16;
        Spans runs;
        if (offset != 0) {
            const size_t target = slot + offset;
            EXPECT_GE(target, record.runsStart);
            for (size_t p = target;; p += 4) {
                EXPECT_LT(p + 4, buffer.size() + 1);
                const uint32_t start = Half(r + p);
                runs.emplace_back(start & 0x7fff, Half(r + p + 2));
                record.end = std::max(record.end, p + 4);
                if ((start & 0x8000) != 0) break;
            }
            if (k > 0 && !record.rows.back().empty() && record.rows.back() == runs) {
                EXPECT_EQ(target, previousTarget) << "row " << k << " does not share the runs before";
            }
            previousTarget = target;
        }
        record.rows.push_back(runs);
    }
    return record;
}

enum class SubRowForm { Whole, Delta, Empty };

// The spans of each sub-row of a type-1 or type-2 record, and the form of each record.
struct SubPixelRecord {
    uint32_t type;
    IntRect bounds;
    std::vector<Spans> subRows;
    std::vector<std::pair<SubRowForm, uint32_t>> forms;  // form and sub-row count
    size_t end;                                          // after the end marker
};

SubPixelRecord DecodeSubPixel(const std::vector<uint8_t>& buffer) {
    SubPixelRecord record{};
    const uint8_t* r = buffer.data();
    record.type = Word(r);
    std::memcpy(&record.bounds, r + 4, 16);
    Spans list;
    size_t p = 20;
    for (;;) {
        EXPECT_LE(p + 4, buffer.size());
        if (p + 4 > buffer.size()) break;
        const uint32_t word = Word(r + p);
        if (word == 0xffffffff) {
            record.end = p + 4;
            break;
        }
        if ((word & 0x80000000u) == 0) {
            list.clear();
            for (;; p += 8) {
                const uint32_t end = Word(r + p + 4);
                list.emplace_back(static_cast<int32_t>(Word(r + p)), static_cast<int32_t>(end & 0x7fffffff));
                if ((end & 0x80000000u) != 0) break;
            }
            p += 8;
            record.subRows.push_back(list);
            record.forms.emplace_back(SubRowForm::Whole, 1);
        } else if ((word & 0x40000000u) != 0) {
            const uint32_t count = (word & 0x3fffffff) + 1;
            list.clear();
            for (uint32_t i = 0; i < count; ++i) record.subRows.push_back(list);
            record.forms.emplace_back(SubRowForm::Empty, count);
            p += 4;
        } else {
            const uint32_t count = (word & 0x3fffffff) + 1;
            const uint8_t* deltas = r + p + 4;
            for (uint32_t i = 0; i < count; ++i) {
                for (size_t s = 0; s < list.size(); ++s) {
                    list[s].first += static_cast<int32_t>(Word(deltas + 8 * s));
                    list[s].second += static_cast<int32_t>(Word(deltas + 8 * s + 4));
                }
                record.subRows.push_back(list);
            }
            record.forms.emplace_back(SubRowForm::Delta, count);
            p += 4 + 8 * list.size();
        }
    }
    return record;
}

// ---- Whole-pixel records -------------------------------------------------------------------------------

// 20 bytes of header, 30 of row offsets, 2 of padding and one run: rows 2 to 10 share row 1's run.
TEST(MakeRegionFromPath, TenPixelSquareByteForByte) {
    std::vector<uint8_t> expected(56, 0);
    const uint32_t header[5] = {0, 2, 3, 12, 13};
    std::memcpy(expected.data(), header, 20);
    for (uint32_t k = 0; k < 10; ++k) expected[20 + 3 * k] = static_cast<uint8_t>(32 - 3 * k);
    expected[52] = 0x02;  // x start 2, last run
    expected[53] = 0x80;
    expected[54] = 12;  // x end
    for (bool unclipped : {false, true}) {
        Canvas canvas;
        std::vector<uint8_t> buffer = Buffer(64);
        ASSERT_EQ(canvas.Record(PixelBox(2, 3, 12, 13), buffer, 64, 0, unclipped), 56);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 56), expected);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 56, buffer.end()), std::vector<uint8_t>(8, 0xa5));

        // An exact fit works; one byte less does not.
        buffer = Buffer(64);
        EXPECT_EQ(canvas.Record(PixelBox(2, 3, 12, 13), buffer, 56, 0, unclipped), 56);
        EXPECT_EQ(canvas.Record(PixelBox(2, 3, 12, 13), buffer, 55, 0, unclipped), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
        // Too small for the row table and padding.
        EXPECT_EQ(canvas.Record(PixelBox(2, 3, 12, 13), buffer, 51, 0, unclipped), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
    }
}

// The padding is 1 to 4 bytes, whatever the row count, and the runs start on a 4-byte boundary.
TEST(MakeRegionFromPath, PaddingAfterTheRowTable) {
    for (int32_t rows = 1; rows <= 8; ++rows) {
        Canvas canvas;
        std::vector<uint8_t> buffer = Buffer(128);
        const size_t runsStart = (24 + 3 * static_cast<size_t>(rows)) & ~size_t{3};
        ASSERT_EQ(canvas.Record(PixelBox(1, 0, 5, rows), buffer, 128), static_cast<int32_t>(runsStart + 4)) << rows;
        const size_t padding = runsStart - (20 + 3 * static_cast<size_t>(rows));
        EXPECT_GE(padding, 1u);
        EXPECT_LE(padding, 4u);
        for (size_t i = runsStart - padding; i < runsStart; ++i) EXPECT_EQ(buffer[i], 0) << rows;
        EXPECT_EQ(Half(&buffer[runsStart]), 0x8001u);
        EXPECT_EQ(Half(&buffer[runsStart + 2]), 5u);
    }
}

// A recording that covers nothing is the header alone: bounds 0, and the type the fill would have recorded.
TEST(MakeRegionFromPath, NothingCoveredIsTheZeroedHeader) {
    struct Case {
        bool antialiased, fine;
        uint32_t type;
    };
    for (const Case& test : {Case{false, false, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
        for (bool unclipped : {false, true}) {
            Canvas canvas;
            ASSERT_EQ(SetAntialiasing(canvas.context, test.antialiased), 0);
            ASSERT_EQ(SetFineAntialiasing(canvas.context, test.fine), 0);
            const uint32_t expected[5] = {test.type, 0, 0, 0, 0};
            for (const Path& path : {Path{}, PixelBox(-30, 2, -20, 8)}) {
                std::vector<uint8_t> buffer = Buffer(32);
                ASSERT_EQ(canvas.Record(path, buffer, 32, 0, unclipped), 20);
                EXPECT_EQ(std::memcmp(buffer.data(), expected, 20), 0) << test.type;
                EXPECT_EQ(buffer[20], 0xa5);
            }
        }
    }
}

TEST(MakeRegionFromPath, SizesAndBuffer) {
    Canvas canvas;
    const Path square = PixelBox(2, 3, 12, 13);
    std::vector<uint8_t> buffer = Buffer(64);
    for (bool unclipped : {false, true}) {
        EXPECT_EQ(canvas.Record(Path{}, buffer, 19, 0, unclipped), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
        EXPECT_EQ(canvas.Record(Path{}, buffer, 20, 0, unclipped), 20);
    }
    EXPECT_EQ(buffer[20], 0xa5);  // size 19 wrote nothing
    // -1 is negative to ordinal 19 and about 4 GB to ordinal 60.
    EXPECT_EQ(canvas.Record(square, buffer, -1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
    EXPECT_EQ(canvas.Record(square, buffer, -1, 0, true), 56);
    // A null buffer with room claimed.
    EXPECT_EQ(MakeRegionFromPath(canvas.context, square.points.data(), square.types.data(), square.count(), 0,
                                 nullptr, 64),
              -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(MakeUnclippedRegionFromPath(nullptr, square.points.data(), square.types.data(), square.count(), 0,
                                          reinterpret_cast<RegionRecord*>(buffer.data()), 64),
              -1);
}

// The record holds exactly the pixels the fill paints, row by row, and its size follows from the rows that
// repeat the row before.
TEST(MakeRegionFromPath, RecordsWhatTheFillPaints) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> coordinate(-3.0, 19.0);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<std::pair<double, double>> corners;
        const int count = 3 + trial % 5;
        for (int i = 0; i < count; ++i) corners.emplace_back(coordinate(random), coordinate(random));
        const Path path = trial % 3 == 0 ? PixelBox(4, 4, 9, 12, PixelPolygon(corners)) : PixelPolygon(corners);
        const uint32_t rule = static_cast<uint32_t>(trial % 4);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " rule " << rule);

        Canvas canvas;
        const IntRect clip{1, 2, 15, 14};
        ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
        ASSERT_EQ(canvas.Fill(path, rule), 0);
        std::vector<uint8_t> buffer = Buffer(4096);
        const int32_t size = canvas.Record(path, buffer, 4096, rule);
        ASSERT_GE(size, 20);

        std::set<std::pair<int32_t, int32_t>> painted, recorded;
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                if (canvas.bitmap.pixel(x, y) != 0) painted.emplace(x, y);
            }
        }
        if (size == 20) {
            EXPECT_TRUE(painted.empty());
            continue;
        }
        const WholePixelRecord record = DecodeWholePixel(buffer);
        size_t runBytes = 0;
        for (size_t k = 0; k < record.rows.size(); ++k) {
            for (const auto& [x0, x1] : record.rows[k]) {
                EXPECT_LT(x0, x1);
                for (int32_t x = x0; x < x1; ++x) recorded.emplace(x, record.bounds.y0 + static_cast<int32_t>(k));
            }
            const bool shared = k > 0 && !record.rows[k - 1].empty() && record.rows[k] == record.rows[k - 1];
            if (!shared) runBytes += 4 * record.rows[k].size();
        }
        EXPECT_EQ(recorded, painted);
        EXPECT_EQ(static_cast<size_t>(size), record.runsStart + runBytes);
        EXPECT_EQ(static_cast<size_t>(size), record.end);
        // The bounds are the fill's clipped box (the whole clip under an inverse rule).
        EXPECT_GE(record.bounds.x0, clip.x0);
        EXPECT_LE(record.bounds.x1, clip.x1);
        EXPECT_GE(record.bounds.y0, clip.y0);
        EXPECT_LE(record.bounds.y1, clip.y1);
    }
}

// A record written at any alignment reads back the same: the offsets are relative.
TEST(MakeRegionFromPath, UnalignedBufferClipsTheSame) {
    const Path shape = PixelPolygon({{1.2, 0.5}, {14.7, 3.1}, {8.5, 15.2}}, PixelBox(5, 5, 8, 9));
    std::vector<uint32_t> reference;
    for (size_t shift = 0; shift < 4; ++shift) {
        Canvas canvas;
        std::vector<uint8_t> storage = Buffer(1024 + shift);
        RegionRecord* region = reinterpret_cast<RegionRecord*>(storage.data() + shift);
        const int32_t size =
            MakeRegionFromPath(canvas.context, shape.points.data(), shape.types.data(), shape.count(), 0, region, 1024);
        ASSERT_GT(size, 20);
        ASSERT_EQ(SetClipRegion(canvas.context, region), 0);
        ASSERT_EQ(canvas.Fill(PixelBox(-4, -4, 20, 20)), 0);
        if (shift == 0) {
            reference = canvas.Pixels();
        } else {
            EXPECT_EQ(canvas.Pixels(), reference) << shift;
        }
    }
}

// ---- Sub-pixel records ---------------------------------------------------------------------------------

// Sides on pixel edges: one whole list, then one delta list of zeros for every further sub-row, then the end.
TEST(MakeRegionFromPath, SubPixelRectangleByteForByte) {
    for (bool fine : {false, true}) {
        Canvas canvas;
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        ASSERT_EQ(SetFineAntialiasing(canvas.context, fine), 0);
        const uint32_t subRows = 3 * (fine ? 11 : 5);
        const uint32_t expected[] = {fine ? 2u : 1u, 1, 2, 4, 5,            // header
                                     1 * Unit, (4 * Unit) | 0x80000000u,  // whole list
                                     0x80000000u + subRows - 2, 0, 0,      // the rest, unchanged
                                     0xffffffffu};
        std::vector<uint8_t> buffer = Buffer(64);
        ASSERT_EQ(canvas.Record(PixelBox(1, 2, 4, 5), buffer, 64), 44);
        EXPECT_EQ(std::memcmp(buffer.data(), expected, 44), 0);
        EXPECT_EQ(buffer[44], 0xa5);
        EXPECT_EQ(canvas.Record(PixelBox(1, 2, 4, 5), buffer, 44), 44);
        EXPECT_EQ(canvas.Record(PixelBox(1, 2, 4, 5), buffer, 43), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
    }
}

// A frame: the span count changes where the hole begins and ends, so whole lists alternate with delta
// lists; the spans are those of the sub-row centre rule (sub-rows of 4096 on the grid y + y / 4).
TEST(MakeRegionFromPath, SubPixelFrameAlternatesWholeAndDeltaLists) {
    Canvas canvas;
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    const Path frame = PixelBox(3, 3.5, 6.25, 6.5, PixelBox(1, 1, 9, 9));
    std::vector<uint8_t> buffer = Buffer(512);
    const int32_t size = canvas.Record(frame, buffer, 512);
    ASSERT_GT(size, 20);
    const SubPixelRecord record = DecodeSubPixel(buffer);
    EXPECT_EQ(record.type, 1u);
    EXPECT_EQ(static_cast<size_t>(size), record.end);
    EXPECT_EQ(record.bounds.y0, 1);
    EXPECT_EQ(record.bounds.y1, 9);
    ASSERT_EQ(record.subRows.size(), 40u);

    const auto covered = [](double top, double bottom, int32_t subRow) {
        const int64_t t = std::lround(top * Unit), b = std::lround(bottom * Unit);
        const int64_t centre = 4096 * int64_t{subRow} + 2048;
        return t + (t >> 2) < centre && centre <= b + (b >> 2);
    };
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t subRow = 5 + i;
        Spans expected;
        if (covered(3.5, 6.5, subRow)) {
            expected = {{1 * Unit, 3 * Unit}, {static_cast<int32_t>(6.25 * Unit), 9 * Unit}};
        } else {
            expected = {{1 * Unit, 9 * Unit}};
        }
        EXPECT_EQ(record.subRows[i], expected) << "sub-row " << subRow;
    }
    const std::vector<std::pair<SubRowForm, uint32_t>> forms = {
        {SubRowForm::Whole, 1}, {SubRowForm::Delta, 12}, {SubRowForm::Whole, 1}, {SubRowForm::Delta, 14},
        {SubRowForm::Whole, 1}, {SubRowForm::Delta, 11}};
    EXPECT_EQ(record.forms, forms);
}

// Sub-rows without spans share one empty marker; a slanted side repeats its per-sub-row deltas.
TEST(MakeRegionFromPath, SubPixelEmptyMarkersAndRepeatedDeltas) {
    Canvas canvas;
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    // Two shapes one above the other with empty sub-rows between; the lower one's right side slants by a
    // quarter pixel per sub-row.
    const Path shapes = PixelPolygon({{2, 1}, {6, 1}, {11, 5}, {2, 5}}, PixelBox(2, 8, 5, 10));
    std::vector<uint8_t> buffer = Buffer(512);
    const int32_t size = canvas.Record(shapes, buffer, 512);
    ASSERT_GT(size, 20);
    const SubPixelRecord record = DecodeSubPixel(buffer);
    ASSERT_EQ(record.subRows.size(), 45u);
    ASSERT_GE(record.forms.size(), 4u);
    EXPECT_EQ(record.forms[0], std::make_pair(SubRowForm::Whole, 1u));
    EXPECT_EQ(record.forms[1], std::make_pair(SubRowForm::Delta, 19u));  // the slant, one repeated delta
    EXPECT_EQ(record.forms[2], std::make_pair(SubRowForm::Empty, 15u));
    EXPECT_EQ(record.forms[3], std::make_pair(SubRowForm::Whole, 1u));
    for (size_t i = 1; i < 20; ++i) {
        EXPECT_EQ(record.subRows[i][0].first, 2 * Unit);
        EXPECT_EQ(record.subRows[i][0].second - record.subRows[i - 1][0].second, Unit / 4);
    }
}

// The sub-row buffers hold 4096 spans: a sub-row with more fails with "Buffer full".
TEST(MakeRegionFromPath, SubRowSpanLimit) {
    for (int32_t teeth : {4096, 4097}) {
        Canvas canvas;
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        Path comb;
        for (int32_t k = 0; k < teeth; ++k) {
            comb.moveTo(4 * k, 0).lineTo(4 * k + 2, 0).lineTo(4 * k + 2, Unit).lineTo(4 * k, Unit).close();
        }
        std::vector<uint8_t> buffer = Buffer(1 << 20);
        const int32_t size = canvas.Record(comb, buffer, 1 << 20);
        if (teeth == 4096) {
            // One whole list, one delta list for the other four sub-rows, the end.
            EXPECT_EQ(size, 20 + 8 * 4096 + 4 + 8 * 4096 + 4);
        } else {
            EXPECT_EQ(size, -1);
            EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
        }
    }
}

// A row offset is 24 bits: runs further than that from their offset cannot be recorded.
TEST(RegionRecording, RowOffsetBeyondTwentyFourBits) {
    TestContext context;
    std::vector<uint8_t> buffer(0x1000100);
    const int32_t result = RunExport(context.get(), [&](Context& c) {
        c.regionBuffer.start = buffer.data();
        c.regionBuffer.limit = buffer.data() + buffer.size();
        c.fillBounds = {0, 0, 16, 2};
        RegionStart(c);
        RegionRowStart(c, {nullptr, 0});
        RegionAddRun(c, nullptr, 1, 2, 0);
        RegionRowEnd(c, {nullptr, 0});
        c.regionBuffer.writePosition = buffer.data() + 0x1000000 + 24;  // as after a long record
        RegionRowStart(c, {nullptr, 1});
        RegionAddRun(c, nullptr, 3, 4, 1);
        RegionRowEnd(c, {nullptr, 1});
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(context.error(), ErrorBufferFull);
}

// ---- Region exports: clip, settings, incompatible regions ----------------------------------------------

TEST(MakeUnclippedRegionFromPath, IgnoresAndKeepsTheClip) {
    Canvas canvas;
    const IntRect clip{4, 4, 8, 8};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    std::vector<uint8_t> buffer = Buffer(256);
    ASSERT_GT(canvas.Record(PixelBox(1, 1, 12, 12), buffer, 256), 20);
    EXPECT_EQ(DecodeWholePixel(buffer).bounds, (IntRect{4, 4, 8, 8}));
    ASSERT_GT(canvas.Record(PixelBox(1, 1, 12, 12), buffer, 256, 0, true), 20);
    const WholePixelRecord record = DecodeWholePixel(buffer);
    EXPECT_EQ(record.bounds, (IntRect{1, 1, 12, 12}));
    EXPECT_EQ(record.rows[0], (Spans{{1, 12}}));
    IntRect after;
    ASSERT_EQ(GetClipRectangle(canvas.context, &after), 0);
    EXPECT_EQ(after, clip);
    EXPECT_EQ(canvas.c().clipRectFixed, (IntRect{4 * Unit, 4 * Unit, 8 * Unit, 8 * Unit}));

    // With a clip region set, the recording ignores it and leaves it set.
    std::vector<uint8_t> small = Buffer(256);
    ASSERT_GT(canvas.Record(PixelBox(5, 5, 6, 6), small, 256), 20);
    canvas.Clip(small);
    ASSERT_GT(canvas.Record(PixelBox(1, 1, 12, 12), buffer, 256, 0, true), 20);
    EXPECT_EQ(DecodeWholePixel(buffer).bounds, (IntRect{1, 1, 12, 12}));
    EXPECT_EQ(GetClipRegion(canvas.context), reinterpret_cast<const RegionRecord*>(small.data()));
    ASSERT_EQ(GetClipRectangle(canvas.context, &after), 0);
    EXPECT_EQ(after, (IntRect{5, 5, 6, 6}));
    // The clipped export records through the region.
    ASSERT_GT(canvas.Record(PixelBox(1, 1, 12, 12), buffer, 256), 20);
    const WholePixelRecord clipped = DecodeWholePixel(buffer);
    EXPECT_EQ(clipped.bounds, (IntRect{5, 5, 6, 6}));
    EXPECT_EQ(clipped.rows, (std::vector<Spans>{{{5, 6}}}));
}

// The fill style, and for ordinal 60 the clip, come back whether or not the nested fill fails.
TEST(MakeRegionFromPath, SettingsRestoredAfterAFailingFill) {
    for (bool unclipped : {false, true}) {
        Canvas canvas;
        const IntRect clip{2, 2, 9, 9};
        ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
        const uint32_t style = canvas.c().fillStyle;
        std::vector<uint8_t> buffer = Buffer(64);
        // A bad winding rule, and a buffer the record outgrows.
        EXPECT_EQ(canvas.Record(PixelBox(0, 0, 12, 12), buffer, 64, 4, unclipped), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
        EXPECT_EQ(canvas.Record(PixelPolygon({{0, 0}, {12, 0}, {6, 12}}), buffer, 40, 0, unclipped), -1);
        EXPECT_EQ(canvas.context.error(), ErrorBufferFull);
        EXPECT_EQ(canvas.c().fillStyle, style);
        IntRect after;
        ASSERT_EQ(GetClipRectangle(canvas.context, &after), 0);
        EXPECT_EQ(after, clip);
        EXPECT_EQ(canvas.c().clipRectFixed, (IntRect{2 * Unit, 2 * Unit, 9 * Unit, 9 * Unit}));
        EXPECT_EQ(GetClipRegion(canvas.context), nullptr);
        // The fill style paints as before.
        ASSERT_EQ(canvas.Fill(PixelBox(0, 0, 16, 16)), 0);
        EXPECT_EQ(canvas.bitmap.pixel(2, 2), White);
        EXPECT_EQ(canvas.bitmap.pixel(1, 2), 0u);
    }
}

// Regions need no bits and leave the changed box alone.
TEST(MakeRegionFromPath, NeedsNoBitsAndKeepsTheChangedBox) {
    TestContext context;
    TestBitmap bitmap(16, 16, 32);
    ASSERT_EQ(SetDestinationBitmap(context, &bitmap.header, nullptr, 0), 0);
    SetDeviceMatrix(context);
    for (bool antialiased : {false, true}) {
        ASSERT_EQ(SetAntialiasing(context, antialiased), 0);
        const Path square = PixelBox(2, 3, 12, 13);
        std::vector<uint8_t> buffer = Buffer(64);
        EXPECT_EQ(MakeRegionFromPath(context, square.points.data(), square.types.data(), square.count(), 0,
                                     reinterpret_cast<RegionRecord*>(buffer.data()), 64),
                  antialiased ? 44 : 56);
        IntRect changed;
        ASSERT_EQ(GetChangedBox(context, &changed), 0);
        EXPECT_EQ(changed, (IntRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}));
    }
}

// A recording through a clip region needs a region of the kind the recording makes.
TEST(MakeRegionFromPath, IncompatibleClipRegions) {
    struct Case {
        bool antialiased, fine;
        uint32_t clipType;
        int32_t error;       // 0: recorded
        uint32_t madeType;  // the type recorded
    };
    const Case cases[] = {
        {false, false, 0, 0, 0}, {true, false, 1, 0, 1}, {true, true, 2, 0, 2},
        {false, false, 1, 0, 1},  // a sub-pixel region makes the recording sub-pixel
        {false, false, 2, 0, 2},
        {true, false, 0, ErrorIncompatibleRegion, 0}, {true, true, 0, ErrorIncompatibleRegion, 0},
        {true, false, 2, ErrorIncompatibleRegion, 0}, {true, true, 1, ErrorIncompatibleRegion, 0},
        {false, false, 3, ErrorIncompatibleRegion, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "clip type " << test.clipType << (test.antialiased ? " aa" : "")
                                        << (test.fine ? " fine" : ""));
        Canvas canvas;
        // A clip region of the type, covering the whole bitmap, recorded by the library itself.
        std::vector<uint8_t> clip = Buffer(4096);
        ASSERT_EQ(SetAntialiasing(canvas.context, test.clipType != 0), 0);
        ASSERT_EQ(SetFineAntialiasing(canvas.context, test.clipType == 2), 0);
        ASSERT_GT(canvas.Record(PixelBox(0, 0, 16, 16), clip, 4096), 20);
        if (test.clipType == 3) std::memcpy(clip.data(), &test.clipType, 4);
        canvas.Clip(clip);

        ASSERT_EQ(SetAntialiasing(canvas.context, test.antialiased), 0);
        ASSERT_EQ(SetFineAntialiasing(canvas.context, test.fine), 0);
        std::vector<uint8_t> buffer = Buffer(4096);
        const int32_t result = canvas.Record(PixelBox(2, 3, 12, 13), buffer, 4096);
        if (test.error != 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(canvas.context.error(), test.error);
        } else {
            ASSERT_GT(result, 20);
            EXPECT_EQ(Word(buffer.data()), test.madeType);
        }
    }
}

TEST(RegionExports, UnimplementedEntries) {
    TestContext context;
    EXPECT_EQ(RaiseUnimplemented61(context), -1);
    EXPECT_EQ(context.error(), ErrorUnimplemented);
    ASSERT_EQ(ClearError(context), 0);
    EXPECT_EQ(RaiseUnimplemented106(context), -1);
    EXPECT_EQ(context.error(), ErrorUnimplemented);
    ASSERT_EQ(ClearError(context), 0);
    EXPECT_EQ(RaiseUnimplemented61(nullptr), -1);
    EXPECT_EQ(RaiseUnimplemented106(nullptr), -1);
    EXPECT_EQ(context.error(), 0);
}

// ---- Round trips: a fill clipped by the region of a shape paints what the shape paints ----------------

struct RoundTrip {
    bool recordAntialiased, recordFine;  // how the region is made
    bool fillAntialiased;                // how the clipped fill runs
};

TEST(RegionRoundTrip, ClippedFillPaintsTheShape) {
    const Path shape = PixelPolygon({{1.3, 0.6}, {14.2, 2.9}, {9.7, 15.4}, {4.4, 9.1}}, PixelBox(6.2, 5.5, 8.9, 7.3));
    const RoundTrip cases[] = {
        {false, false, false},  // whole pixels
        {true, false, true},    // five sub-rows, anti-aliased fill
        {true, true, true},     // eleven sub-rows, anti-aliased fill
        {true, false, false},   // a whole-pixel fill through a sub-pixel region takes the region's sub-rows
        {true, true, false},
    };
    for (const RoundTrip& test : cases) {
        for (uint32_t rule : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << test.recordAntialiased << test.recordFine << test.fillAntialiased
                                            << " rule " << rule);
            Canvas direct;
            ASSERT_EQ(SetAntialiasing(direct.context, test.recordAntialiased), 0);
            ASSERT_EQ(SetFineAntialiasing(direct.context, test.recordFine), 0);
            ASSERT_EQ(direct.Fill(shape, rule), 0);

            Canvas clipped;
            ASSERT_EQ(SetAntialiasing(clipped.context, test.recordAntialiased), 0);
            ASSERT_EQ(SetFineAntialiasing(clipped.context, test.recordFine), 0);
            std::vector<uint8_t> region = Buffer(8192);
            ASSERT_GT(clipped.Record(shape, region, 8192, rule), 20);
            clipped.Clip(region);
            ASSERT_EQ(SetAntialiasing(clipped.context, test.fillAntialiased), 0);
            // A box wider than the bitmap, and the inverse rule's whole clip rectangle (the box-fill road).
            ASSERT_EQ(clipped.Fill(PixelBox(-5, -5, 30, 30)), 0);
            EXPECT_EQ(clipped.Pixels(), direct.Pixels());
            clipped.bitmap.fill(0);
            ASSERT_EQ(clipped.Fill(Path{}, 2), 0);
            EXPECT_EQ(clipped.Pixels(), direct.Pixels());
            if (!test.fillAntialiased) {
                clipped.bitmap.fill(0);
                const PathPoint corners[2] = {{-5 * Unit, -5 * Unit}, {30 * Unit, 30 * Unit}};
                ASSERT_EQ(FillRectangle(clipped.context, corners), 0);
                EXPECT_EQ(clipped.Pixels(), direct.Pixels());
            }
        }
    }
}

// A region records within the clip rectangle, or, unclipped, within the largest destination, whatever the
// current destination: recording writes only the host's buffer. Set as the clip of a smaller bitmap, a
// region larger than it paints only that bitmap: no byte around it or in its row padding changes.
TEST(RegionRoundTrip, LargeRegionOnASmallerBitmapStaysInside) {
    for (bool antialiased : {false, true}) {
        for (bool unclipped : {true, false}) {
            SCOPED_TRACE(std::string(antialiased ? "sub-pixel" : "whole pixels") + (unclipped ? ", unclipped" : ""));
            Canvas large(40, 40, 8, 1);
            ASSERT_EQ(SetAntialiasing(large.context, antialiased), 0);
            // A clip rectangle past the bitmap comes only from a region's bounds, which stay when it is removed.
            const uint32_t wide[5] = {0, 0, 0, 50, 45};
            if (!unclipped) {
                ASSERT_EQ(SetClipRegion(large.context, reinterpret_cast<const RegionRecord*>(wide)), 0);
                ASSERT_EQ(SetClipRegion(large.context, nullptr), 0);
            }
            std::vector<uint8_t> region = Buffer(8192);
            ASSERT_GT(large.Record(PixelBox(-7, -7, 60, 60), region, 8192, 0, unclipped), 20);
            int32_t bounds[4];
            std::memcpy(bounds, region.data() + 4, 16);
            EXPECT_EQ(bounds[0], 0);
            EXPECT_EQ(bounds[1], 0);
            EXPECT_EQ(bounds[2], unclipped ? 60 : 50);
            EXPECT_EQ(bounds[3], unclipped ? 60 : 45);

            // A 13 x 7 grey destination (rows of 16 bytes) inside a guarded block.
            constexpr size_t guard = 256, stride = 16;
            std::vector<uint8_t> block(2 * guard + stride * 7, 0x5a);
            TestBitmap small(13, 7, 8);
            ASSERT_EQ(SetDestinationBitmap(large.context, &small.header, block.data() + guard, 1), 0);
            SetDeviceMatrix(large.context);
            ASSERT_EQ(SetColour(large.context, White), 0);
            ASSERT_EQ(SetAntialiasing(large.context, antialiased), 0);
            ASSERT_EQ(SetClipRegion(large.context, reinterpret_cast<const RegionRecord*>(region.data())), 0);
            const Path everything = PixelBox(-50, -50, 100, 100);
            ASSERT_EQ(FillPath(large.context, everything.points.data(), everything.types.data(), everything.count(), 0), 0);
            ASSERT_EQ(FillPath(large.context, nullptr, nullptr, 0, 2), 0);
            for (size_t i = 0; i < block.size(); ++i) {
                const bool inside = i >= guard && i < guard + stride * 7 && (i - guard) % stride < 13;
                ASSERT_EQ(block[i], inside ? 0xff : 0x5a) << "byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace gravure
