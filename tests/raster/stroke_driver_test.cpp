#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/stroker.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::Picture;

constexpr uint32_t Ink = 0x00ff0000;  // a 32-bit pixel 0x000000ff
constexpr int32_t Unit = 16384;       // device units per pixel

int32_t Px(double pixels) { return static_cast<int32_t>(std::lround(pixels * Unit)); }
uint32_t Length(double pixels) { return static_cast<uint32_t>(Px(pixels)); }

const MatrixRecord Identity{0x10000, 0, 0, 0x10000, 0, 0, 0, 0};

// A 32-bit destination whose user units are device units (1/16384 pixel, y up from row 0), curves flattened
// to 1/32 pixel.
struct Canvas {
    explicit Canvas(int32_t width = 16, int32_t height = 16) : bitmap(width, height, 32) {
        bitmap.attach(context);
        SetMatrix(context, &Identity);
        SetFlatness(context, 64);
        SetColour(context, Ink);
    }
    // One character per pixel, the top row first.
    std::string picture() { return Picture(bitmap); }
    int32_t stroke(const Path& path, int32_t width, uint32_t cap = CapButt, uint32_t join = JoinMitre,
                   const DashPattern* dash = nullptr, uint32_t closeFigures = 0) {
        return StrokePath(context, path.points.data(), path.types.data(), path.count(), closeFigures, width, cap, join,
                          dash);
    }
    TestContext context;
    TestBitmap bitmap;
};

TEST(StrokePath, WideLinePixelByPixel) {
    Canvas butt(14, 8);
    // From (2, 5) to (12, 5), 2 pixels wide: the rectangle x 2..12, y 4..6.
    const Path line = Path().moveTo(Px(2), Px(5)).lineTo(Px(12), Px(5));
    ASSERT_EQ(butt.stroke(line, Px(2)), 0) << GetErrorText(butt.context);
    EXPECT_EQ(butt.picture(),
              "..............\n"
              "..............\n"
              "..##########..\n"
              "..##########..\n"
              "..............\n"
              "..............\n"
              "..............\n"
              "..............\n");
    EXPECT_EQ(butt.bitmap.pixel(2, 4), 0x000000ffu);
    IntRect changed;
    ASSERT_EQ(GetChangedBox(butt.context, &changed), 0);
    EXPECT_EQ(changed.x0, 2);
    EXPECT_EQ(changed.y0, 4);
    EXPECT_EQ(changed.x1, 12);
    EXPECT_EQ(changed.y1, 6);

    Canvas square(14, 8);
    ASSERT_EQ(square.stroke(line, Px(2), CapSquare), 0);
    Canvas round(14, 8);
    ASSERT_EQ(round.stroke(line, Px(2), CapRound), 0);
    // Square caps reach a pixel further; round caps too, as the centres at 1.5 lie 0.71 from the end.
    const std::string longer =
        "..............\n"
        "..............\n"
        ".############.\n"
        ".############.\n"
        "..............\n"
        "..............\n"
        "..............\n"
        "..............\n";
    EXPECT_EQ(square.picture(), longer);
    EXPECT_EQ(round.picture(), longer);
}

TEST(StrokePath, MitredCornerFillsTheOuterSquare) {
    Canvas canvas(12, 12);
    // An L from (2, 9) down to (2, 2) and right to (9, 2), 2 pixels wide: the corner square 1..3 is filled.
    const Path corner = Path().moveTo(Px(2), Px(9)).lineTo(Px(2), Px(2)).lineTo(Px(9), Px(2));
    ASSERT_EQ(canvas.stroke(corner, Px(2)), 0);
    EXPECT_EQ(canvas.picture(),
              "............\n"
              "............\n"
              "............\n"
              ".##.........\n"
              ".##.........\n"
              ".##.........\n"
              ".##.........\n"
              ".##.........\n"
              ".##.........\n"
              ".########...\n"
              ".########...\n"
              "............\n");
}

TEST(StrokePath, DashedLinePaintsOnlyTheDashes) {
    Canvas canvas(16, 3);
    const DashPattern pattern{2, 0, {Length(3), Length(2)}};
    ASSERT_EQ(canvas.stroke(Path().moveTo(0, Px(1.5)).lineTo(Px(16), Px(1.5)), Px(1), CapButt, JoinMitre, &pattern), 0);
    EXPECT_EQ(canvas.picture(),
              "................\n"
              "###..###..###..#\n"
              "................\n");
}

TEST(StrokePath, StrokeEdgesCanOutgrowTheBuiltInBlock) {
    Canvas canvas(64, 64);
    // A dashed zigzag of some thousand figures: host edge blocks are taken, and all are given back.
    Path zigzag = Path().moveTo(Px(1), Px(1));
    for (int i = 0; i < 40; ++i) zigzag.lineTo(Px(1 + 62 * ((i + 1) % 2)), Px(1 + 1.5 * (i + 1)));
    const DashPattern pattern{2, 0, {Length(0.5), Length(0.25)}};
    test::ResetCounts();
    ASSERT_EQ(canvas.stroke(zigzag, Px(0.5), CapRound, JoinRound, &pattern), 0) << GetErrorText(canvas.context);
    EXPECT_GT(test::Counts().allocations, 0);
    EXPECT_EQ(test::Counts().outstanding(), 0);
}

// A host whose allocator refuses once its outstanding blocks would pass a number of bytes.
struct ByteBudget {
    static inline uint64_t limit = 0;
    static inline uint64_t outstanding = 0;
    static inline int64_t blocks = 0;
    static inline uint64_t peak = 0;
    static void* Allocate(uint64_t size) {
        if (size > limit - outstanding) return nullptr;
        auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
        if (block == nullptr) return nullptr;
        *block = size;
        outstanding += size;
        peak = std::max(peak, outstanding);
        ++blocks;
        return block + 2;
    }
    static void Free(void* block) {
        uint64_t* start = static_cast<uint64_t*>(block) - 2;
        outstanding -= *start;
        --blocks;
        std::free(start);
    }
};

// Painting tiny dashes takes an edge pair or more per dash: a host's allocator that refuses part way fails
// the stroke with "Out of memory", everything taken is given back, nothing is painted, and the same context
// then paints the stroke as a fresh one does.
TEST(StrokePath, RefusedMemoryMidStrokeFailsCleanly) {
    Path zigzag = Path().moveTo(Px(1), Px(1));
    for (int i = 0; i < 12; ++i) zigzag.lineTo(Px(1 + 46 * ((i + 1) % 2)), Px(1 + 3.5 * (i + 1)));
    const DashPattern pattern{2, 0, {Length(0.02), Length(0.01)}};
    struct Case {
        int32_t width;
        uint32_t cap;
    };
    for (const Case& c : {Case{Px(0.5), CapButt}, Case{Px(0.7), CapRound}, Case{0, CapButt}}) {
        Canvas fresh(48, 48);
        ASSERT_EQ(SetMemoryHandlers(fresh.context, ByteBudget::Allocate, ByteBudget::Free), 0);
        ByteBudget::limit = UINT64_MAX;
        ByteBudget::peak = 0;
        ASSERT_EQ(fresh.stroke(zigzag, c.width, c.cap, JoinRound, &pattern), 0) << GetErrorText(fresh.context);
        const std::vector<uint8_t> expected = fresh.bitmap.bits;
        const uint64_t needed = ByteBudget::peak;
        EXPECT_GT(needed, uint64_t{500000});  // host edge blocks for some twenty thousand dashes
        for (uint64_t limit : {uint64_t{0}, uint64_t{40000}, needed / 2, needed - 1}) {
            const std::string name = "width " + std::to_string(c.width) + " limit " + std::to_string(limit);
            Canvas canvas(48, 48);
            ASSERT_EQ(SetMemoryHandlers(canvas.context, ByteBudget::Allocate, ByteBudget::Free), 0);
            ByteBudget::limit = limit;
            const std::vector<uint8_t> before = canvas.bitmap.bits;
            EXPECT_EQ(canvas.stroke(zigzag, c.width, c.cap, JoinRound, &pattern), -1) << name;
            EXPECT_EQ(GetErrorCode(canvas.context), ErrorOutOfMemory) << name;
            EXPECT_EQ(ByteBudget::blocks, 0) << name;
            EXPECT_TRUE(canvas.bitmap.bits == before) << name;
            ByteBudget::limit = UINT64_MAX;
            EXPECT_EQ(canvas.stroke(zigzag, c.width, c.cap, JoinRound, &pattern), 0) << name;
            EXPECT_TRUE(canvas.bitmap.bits == expected) << name;
            EXPECT_EQ(ByteBudget::blocks, 0) << name;
        }
    }
}

TEST(StrokePath, SnappingCopyIsReleased) {
    Canvas canvas;
    ASSERT_EQ(SetStrokePixelSnapping(canvas.context, 1), 0);
    test::ResetCounts();
    ASSERT_EQ(canvas.stroke(Path().moveTo(Px(2.3), Px(2)).lineTo(Px(2.3), Px(12)), Px(1)), 0);
    EXPECT_EQ(test::Counts().allocations, 1);
    EXPECT_EQ(test::Counts().outstanding(), 0);
    // The one-pixel line moved to the pixel centre 2.5 paints column 2 alone.
    for (int32_t y = 2; y < 12; ++y) {
        EXPECT_NE(canvas.bitmap.pixel(2, y), 0u) << y;
        EXPECT_EQ(canvas.bitmap.pixel(1, y), 0u) << y;
        EXPECT_EQ(canvas.bitmap.pixel(3, y), 0u) << y;
    }
}

// Columns painted in each row, bottom row first.
std::vector<std::vector<int32_t>> PaintedColumns(Canvas& canvas) {
    std::vector<std::vector<int32_t>> rows(canvas.bitmap.height());
    for (int32_t y = 0; y < canvas.bitmap.height(); ++y)
        for (int32_t x = 0; x < canvas.bitmap.width(); ++x)
            if (canvas.bitmap.pixel(x, y) != 0) rows[y].push_back(x);
    return rows;
}

TEST(StrokePath, HairlinesPaintOnePixelPerRowWhenSteep) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::vector<std::vector<int32_t>> rows;  // rows 0..15
    };
    const std::vector<int32_t> none;
    const Case cases[] = {
        {"vertical", 5.5, 2.5, 5.5, 12.5,
         {none, none, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, none, none, none}},
        {"diagonal", 2.5, 2.5, 10.5, 10.5,
         {none, none, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, none, none, none, none, none}},
        {"steep", 2.5, 2.5, 4.5, 12.5,
         {none, none, {2}, {2}, {2}, {3}, {3}, {3}, {3}, {3}, {4}, {4}, {4}, none, none, none}},
        {"horizontal", 2.5, 5.5, 10.5, 5.5,
         {none, none, none, none, none, {2, 3, 4, 5, 6, 7, 8, 9, 10}, none, none, none, none, none, none, none, none,
          none, none}},
        // Shallow: every column once, the runs of consecutive rows meeting without overlap.
        {"shallow", 2.5, 2.5, 12.5, 4.5,
         {none, none, {2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12}, none, none, none, none, none, none, none, none, none,
          none, none}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        // Antialiasing is asked for and ignored: hairlines are never anti-aliased.
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        ASSERT_EQ(canvas.stroke(Path().moveTo(Px(c.x0), Px(c.y0)).lineTo(Px(c.x1), Px(c.y1)), 0), 0) << c.name;
        const auto rows = PaintedColumns(canvas);
        for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(rows[y], c.rows[y]) << c.name << " row " << y;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const uint32_t pixel = canvas.bitmap.pixel(x, y);
                EXPECT_TRUE(pixel == 0 || pixel == 0x000000ffu) << c.name;
            }
    }
}

TEST(StrokePath, HairlinesOfAFigureDoNotOverlapInARow) {
    // A thin triangle whose two long sides share rows: XOR shows any pixel painted twice.
    Canvas canvas;
    ASSERT_EQ(SetColour(canvas.context, 0x00ffffff), 0);
    ASSERT_EQ(SetXorPlotting(canvas.context, 0x00ffffff), 0);
    const Path triangle = Path().moveTo(Px(2.5), Px(2.5)).lineTo(Px(13.5), Px(4.5)).lineTo(Px(2.5), Px(6.5)).close();
    ASSERT_EQ(canvas.stroke(triangle, 0), 0);
    Canvas solid;
    ASSERT_EQ(solid.stroke(triangle, 0), 0);
    EXPECT_EQ(canvas.picture(), solid.picture());
}

TEST(StrokePath, HairlineOutsideTheClipPaintsNothing) {
    Canvas canvas;
    IntRect clip{4, 4, 12, 12};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    ASSERT_EQ(ResetChangedBox(canvas.context), 0);
    ASSERT_EQ(canvas.stroke(Path().moveTo(Px(1.5), Px(1.5)).lineTo(Px(1.5), Px(14.5)), 0), 0);
    for (const auto& row : PaintedColumns(canvas)) EXPECT_TRUE(row.empty());
    IntRect changed;
    ASSERT_EQ(GetChangedBox(canvas.context, &changed), 0);
    EXPECT_GE(changed.x0, changed.x1);
    // Crossing the clip, only the inside is painted, and the changed box covers it.
    ASSERT_EQ(canvas.stroke(Path().moveTo(Px(0.5), Px(8.5)).lineTo(Px(15.5), Px(8.5)), 0), 0);
    const auto rows = PaintedColumns(canvas);
    EXPECT_EQ(rows[8], (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(GetChangedBox(canvas.context, &changed), 0);
    EXPECT_EQ(changed.x0, 4);
    EXPECT_EQ(changed.x1, 12);
    EXPECT_EQ(changed.y0, 8);
    EXPECT_EQ(changed.y1, 9);
}

Path BoxPath(double x0, double y0, double x1, double y1, Path path = Path{}) {
    return path.moveTo(Px(x0), Px(y0)).lineTo(Px(x1), Px(y0)).lineTo(Px(x1), Px(y1)).lineTo(Px(x0), Px(y1)).close();
}

// Records `shape` as a sub-pixel region (type 1, or 2 when fine) with the library itself and makes it the
// clip region. The record must outlive the strokes.
std::vector<uint8_t> ClipToSubPixelRegion(Canvas& canvas, const Path& shape, bool fine) {
    std::vector<uint8_t> record(16384);
    EXPECT_EQ(SetAntialiasing(canvas.context, 1), 0);
    EXPECT_EQ(SetFineAntialiasing(canvas.context, fine), 0);
    EXPECT_GT(MakeRegionFromPath(canvas.context, shape.points.data(), shape.types.data(), shape.count(), 0,
                                 reinterpret_cast<RegionRecord*>(record.data()), static_cast<int32_t>(record.size())),
              20);
    uint32_t type;
    std::memcpy(&type, record.data(), sizeof(type));
    EXPECT_EQ(type, fine ? 2u : 1u);
    EXPECT_EQ(SetClipRegion(canvas.context, reinterpret_cast<const RegionRecord*>(record.data())), 0);
    return record;
}

std::vector<std::pair<const char*, Path>> HairlinePaths() {
    return {
        {"vertical", Path().moveTo(Px(5.5), Px(0.5)).lineTo(Px(5.5), Px(15.5))},
        {"diagonal", Path().moveTo(Px(0.5), Px(0.5)).lineTo(Px(15.5), Px(15.5))},
        {"steep", Path().moveTo(Px(2.2), Px(-3)).lineTo(Px(6.7), Px(19))},
        {"shallow", Path().moveTo(Px(-2), Px(3.5)).lineTo(Px(19), Px(8.3))},
        {"horizontal", Path().moveTo(Px(-1), Px(7.5)).lineTo(Px(17), Px(7.5))},
        {"triangle", Path().moveTo(Px(1.5), Px(1.5)).lineTo(Px(14.5), Px(4.5)).lineTo(Px(6.2), Px(14.1)).close()},
        {"star", Path()
                     .moveTo(Px(8), Px(15))
                     .lineTo(Px(3), Px(1))
                     .lineTo(Px(15), Px(10))
                     .lineTo(Px(1), Px(10))
                     .lineTo(Px(13), Px(1))
                     .close()},
    };
}

// Through a region of whole pixels every sub-row covers the same whole pixels, so a hairline paints at full
// coverage exactly the pixels it paints unclipped that lie in the region.
TEST(StrokePath, HairlineThroughASubPixelRegionPaintsInsideItOnly) {
    struct Region {
        const char* name;
        double x0, y0, x1, y1;
    };
    const Region regions[] = {{"box", 3, 2, 11, 13}, {"whole bitmap", -5, -5, 30, 30}, {"one column", 6, 0, 7, 16}};
    bool paintedOutside = false;
    for (bool fine : {false, true})
        for (const Region& region : regions)
            for (const auto& [name, path] : HairlinePaths()) {
                SCOPED_TRACE(testing::Message() << name << " through " << region.name << (fine ? " fine" : ""));
                Canvas plain;
                ASSERT_EQ(plain.stroke(path, 0), 0);
                Canvas clipped;
                const Path shape = BoxPath(region.x0, region.y0, region.x1, region.y1);
                const auto record = ClipToSubPixelRegion(clipped, shape, fine);
                ASSERT_EQ(clipped.stroke(path, 0), 0) << GetErrorText(clipped.context);
                bool painted = false;
                for (int32_t y = 0; y < 16; ++y)
                    for (int32_t x = 0; x < 16; ++x) {
                        const bool inside = x >= region.x0 && x < region.x1 && y >= region.y0 && y < region.y1;
                        const uint32_t expected = inside ? plain.bitmap.pixel(x, y) : 0;
                        paintedOutside |= !inside && plain.bitmap.pixel(x, y) != 0;
                        painted |= expected != 0;
                        ASSERT_EQ(clipped.bitmap.pixel(x, y), expected) << x << ", " << y;
                    }
                // The hit test sees the same pixels.
                EXPECT_EQ(HitTestStroke(clipped.context, path.points.data(), path.types.data(), path.count(), 0, 0,
                                        CapButt, JoinMitre, nullptr),
                          painted ? 1 : 0);
                EXPECT_EQ(test::Counts().outstanding(), 0);
            }
    EXPECT_TRUE(paintedOutside);
}

// Rows the line interval skips still step the region's sub-rows: a staircase region (row y holds pixels
// 0..y) cuts each painted row at its own step.
TEST(StrokePath, HairlineLineIntervalStepsTheRegion) {
    Path staircase;
    for (int32_t y = 0; y < 16; ++y) staircase = BoxPath(0, y, y + 1, y + 1, staircase);
    Path rows;
    for (int32_t y = 0; y < 16; ++y) rows.moveTo(Px(-1), Px(y + 0.5)).lineTo(Px(17), Px(y + 0.5));
    for (bool fine : {false, true}) {
        SCOPED_TRACE(fine ? "fine" : "five sub-rows");
        Canvas canvas;
        const auto record = ClipToSubPixelRegion(canvas, staircase, fine);
        ASSERT_EQ(SetLineInterval(canvas.context, 3, 1), 0);
        ASSERT_EQ(canvas.stroke(rows, 0), 0) << GetErrorText(canvas.context);
        std::string expected;
        for (int32_t y = 15; y >= 0; --y) {
            for (int32_t x = 0; x < 16; ++x) expected += y % 3 == 1 && x <= y ? '#' : '.';
            expected += '\n';
        }
        EXPECT_EQ(canvas.picture(), expected);
        // A fill through the region with the same interval, on the fill's own road, paints the same.
        Canvas filled;
        const auto again = ClipToSubPixelRegion(filled, staircase, fine);
        ASSERT_EQ(SetLineInterval(filled.context, 3, 1), 0);
        const Path everything = BoxPath(-1, -1, 17, 17);
        ASSERT_EQ(FillPath(filled.context, everything.points.data(), everything.types.data(), everything.count(), 0),
                  0);
        EXPECT_EQ(filled.picture(), expected);
        // And a fill after the stroke, every row painted, is the whole staircase.
        ASSERT_EQ(SetLineInterval(canvas.context, 1, 0), 0);
        canvas.bitmap.fill(0);
        ASSERT_EQ(FillPath(canvas.context, everything.points.data(), everything.types.data(), everything.count(), 0),
                  0);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(canvas.bitmap.pixel(x, y) != 0, x <= y) << x << ", " << y;
    }
}

// The coverage road needs a destination it can plot coverage to, with room for the region's sub-row count,
// and a region type it knows.
TEST(StrokePath, HairlineThroughAnIncompatibleRegion) {
    struct Case {
        const char* name;
        uint16_t bits;
        bool fine;
        uint32_t type;  // 0: as recorded
        int32_t result;
    };
    const Case cases[] = {
        {"1 bit", 1, false, 0, -1},
        {"4 bits, eleven sub-rows", 4, true, 0, -1},
        {"8 bits paletted, eleven sub-rows", 8, true, 0, -1},
        {"4 bits, five sub-rows", 4, false, 0, 0},
        {"8 bits paletted, five sub-rows", 8, false, 0, 0},
        {"type 3", 32, false, 3, -1},
    };
    const Path line = Path().moveTo(Px(1.5), Px(1.5)).lineTo(Px(8.5), Px(8.5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The region is recorded at 32 bits, where both sub-row counts can be made.
        Canvas recorder;
        auto record = ClipToSubPixelRegion(recorder, BoxPath(0, 0, 16, 16), c.fine);
        if (c.type != 0) std::memcpy(record.data(), &c.type, sizeof(c.type));
        TestContext contexts[2];
        TestBitmap bitmaps[2] = {TestBitmap(16, 16, c.bits), TestBitmap(16, 16, c.bits)};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(bitmaps[i].attach(contexts[i]), 0);
            ASSERT_EQ(SetMatrix(contexts[i], &Identity), 0);
            SetColour(contexts[i], 0x00ffffff);
            // A background no plotted pixel keeps.
            bitmaps[i].fill(0x55);
        }
        const std::vector<uint8_t> untouched(bitmaps[0].bits.size(), 0x55);
        Context* const context = contexts[0];
        ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(record.data())), 0);
        test::ResetCounts();
        EXPECT_EQ(StrokePath(context, line.points.data(), line.types.data(), line.count(), 0, 0, CapButt, JoinMitre,
                             nullptr),
                  c.result);
        EXPECT_EQ(test::Counts().outstanding(), 0);
        if (c.result != 0) {
            EXPECT_EQ(GetErrorCode(context), ErrorIncompatibleRegion);
            EXPECT_EQ(bitmaps[0].bits, untouched);
        } else {
            // A region over the whole bitmap: what the unclipped hairline paints, at full coverage.
            ASSERT_EQ(StrokePath(contexts[1], line.points.data(), line.types.data(), line.count(), 0, 0, CapButt,
                                 JoinMitre, nullptr),
                      0);
            EXPECT_EQ(bitmaps[0].bits, bitmaps[1].bits);
            EXPECT_NE(bitmaps[0].bits, untouched);
        }
    }
}

TEST(StrokePath, LineIntervalSkipsRows) {
    Canvas canvas;
    ASSERT_EQ(SetLineInterval(canvas.context, 3, 1), 0);
    ASSERT_EQ(canvas.stroke(Path().moveTo(Px(5.5), Px(0.5)).lineTo(Px(5.5), Px(9.5)), 0), 0);
    const auto rows = PaintedColumns(canvas);
    for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(rows[y].size(), (y == 1 || y == 4 || y == 7) ? 1u : 0u) << y;
}

TEST(StrokeExports, RefuseBadArguments) {
    Canvas canvas;
    const Path line = Path().moveTo(0, 0).lineTo(Px(4), 0);
    const PathPoint* p = line.points.data();
    const uint8_t* t = line.types.data();
    PathPoint out[16];
    uint8_t outTypes[16];
    IntRect box;
    struct Case {
        const char* name;
        int32_t result;
        ErrorCode error;
    };
    const Case cases[] = {
        {"cap 3", StrokePath(canvas.context, p, t, 2, 0, 1, 3, 0, nullptr), ErrorBadParameters},
        {"join -1", GetStrokeOutlineSize(canvas.context, p, t, 2, 0, 1, 0, 0xffffffffu, nullptr), ErrorBadParameters},
        {"null points", StrokePath(canvas.context, nullptr, t, 2, 0, 1, 0, 0, nullptr), ErrorBadParameters},
        {"null types", GetStrokeBounds(canvas.context, p, nullptr, 2, &box, 0, 1, 0, 0, nullptr), ErrorBadParameters},
        {"null rectangle", GetStrokeBounds(canvas.context, p, t, 2, nullptr, 0, 1, 0, 0, nullptr), ErrorBadParameters},
        {"null outline", StrokePathToOutline(canvas.context, p, t, 2, nullptr, outTypes, 16, 0, 1, 0, 0, nullptr),
         ErrorBadParameters},
        {"null outline types", StrokePathToOutline(canvas.context, p, t, 2, out, nullptr, 16, 0, 1, 0, 0, nullptr),
         ErrorBadParameters},
        {"count 0", StrokePath(canvas.context, p, t, 0, 0, 1, 0, 0, nullptr), ErrorBadPath},
        {"count -1", GetStrokeOutlineSize(canvas.context, p, t, -1, 0, 1, 0, 0, nullptr), ErrorBadPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, -1) << c.name;
    }
    // Each refusal stored its code: check them one at a time.
    EXPECT_EQ(StrokePath(canvas.context, p, t, 2, 0, 1, 3, 0, nullptr), -1);
    EXPECT_EQ(GetErrorCode(canvas.context), ErrorBadParameters);
    EXPECT_EQ(StrokePath(canvas.context, p, t, 0, 0, 1, 0, 0, nullptr), -1);
    EXPECT_EQ(GetErrorCode(canvas.context), ErrorBadPath);
    EXPECT_EQ(GetStrokeBounds(canvas.context, p, t, 2, nullptr, 0, 1, 0, 0, nullptr), -1);
    EXPECT_EQ(GetErrorCode(canvas.context), ErrorBadParameters);
    // Null output arrays are fine when nothing may be written.
    EXPECT_EQ(StrokePathToOutline(canvas.context, p, t, 1, nullptr, nullptr, 0, 0, 1, CapButt, 0, nullptr), 0);
    // A stroke with no fill chosen fails as a fill does.
    Canvas unfilled;
    ASSERT_EQ(SetDestinationBitmap(unfilled.context, &unfilled.bitmap.header, unfilled.bitmap.bits.data(), 0), 0);
    ASSERT_EQ(SetMatrix(unfilled.context, &Identity), 0);
    EXPECT_EQ(unfilled.stroke(Path().moveTo(Px(1), Px(1)).lineTo(Px(5), Px(5)), Px(1)), -1);
    EXPECT_EQ(GetErrorCode(unfilled.context), ErrorUndefinedFillStyle);
}

struct SizeCase {
    const char* name;
    Path path;
    uint32_t closeFigures;
};

std::vector<SizeCase> SizeCases() {
    return {
        {"line", Path().moveTo(0, 0).lineTo(1000, 0), 0},
        {"dot", Path().moveTo(500, 500), 0},
        {"zigzag", Path().moveTo(0, 0).lineTo(1000, 100).lineTo(0, 200).lineTo(1000, 250).lineTo(990, 2000), 0},
        {"reversal", Path().moveTo(0, 0).lineTo(1000, 0).lineTo(200, 0).lineTo(200, 700), 0},
        {"square", Path().moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).lineTo(0, 1000).close(), 0},
        {"open closed", Path().moveTo(0, 0).lineTo(1000, 0).lineTo(1000, 1000).lineTo(0, 1000), 1},
        {"curves", Path().moveTo(0, 0).curveTo(0, 800, 900, 1200, 1500, 300).lineTo(1600, 1600).curveTo(0, 1600, 1600, 0, 0, 0).close(), 0},
        {"figures", Path().moveTo(0, 0).lineTo(300, 40).moveTo(700, 700).moveTo(900, 0).lineTo(900, 900).lineTo(1000, 0), 0},
    };
}

// GetStrokeOutlineSize is what StrokePathToOutline writes, and one point less does not fit.
TEST(StrokeExports, OutlineSizeIsWhatTheOutlineWrites) {
    TestContext context;
    ASSERT_EQ(SetFlatness(context, 8), 0);
    const DashPattern dashes[] = {{0, 0, {}}, {2, 0, {120, 60}}, {3, 50, {200, 0, 90}}, {1, -30, {77}}};
    std::vector<PathPoint> points(20000);
    std::vector<uint8_t> types(20000);
    for (const SizeCase& c : SizeCases())
        for (int32_t width : {0, 40})
            for (uint32_t cap = 0; cap < 3; ++cap)
                for (uint32_t join = 0; join < 3; ++join)
                    for (uint32_t fitting = 0; fitting < 2; ++fitting)
                        for (const DashPattern& dash : dashes) {
                            ASSERT_EQ(SetDashFitting(context, fitting), 0);
                            const std::string name = std::string(c.name) + " width " + std::to_string(width) + " cap " +
                                                     std::to_string(cap) + " join " + std::to_string(join) + " dash " +
                                                     std::to_string(dash.count) + " fitting " + std::to_string(fitting);
                            const PathPoint* p = c.path.points.data();
                            const uint8_t* t = c.path.types.data();
                            const int32_t n = c.path.count();
                            const int32_t size =
                                GetStrokeOutlineSize(context, p, t, n, c.closeFigures, width, cap, join, &dash);
                            ASSERT_GE(size, 0) << name << ": " << GetErrorText(context);
                            ASSERT_LE(size, 20000) << name;
                            const int32_t written = StrokePathToOutline(context, p, t, n, points.data(), types.data(),
                                                                        20000, c.closeFigures, width, cap, join, &dash);
                            EXPECT_EQ(written, size) << name;
                            // Exactly the size fits.
                            EXPECT_EQ(StrokePathToOutline(context, p, t, n, points.data(), types.data(),
                                                          static_cast<uint32_t>(size), c.closeFigures, width, cap,
                                                          join, &dash),
                                      size)
                                << name;
                            if (size == 0) continue;
                            EXPECT_EQ(StrokePathToOutline(context, p, t, n, points.data(), types.data(),
                                                          static_cast<uint32_t>(size - 1), c.closeFigures, width, cap,
                                                          join, &dash),
                                      -1)
                                << name;
                            EXPECT_EQ(GetErrorCode(context), ErrorBufferFull) << name;
                        }
}

TEST(StrokeExports, OutlineWritesNothingPastItsCapacity) {
    TestContext context;
    const Path line = Path().moveTo(0, 0).lineTo(100, 0);
    PathPoint points[16];
    uint8_t types[16];
    std::memset(types, 0xee, sizeof(types));
    // Round caps: the six arc points are taken at once, so a capacity of 3 writes only the move.
    EXPECT_EQ(StrokePathToOutline(context, line.points.data(), line.types.data(), 2, points, types, 3, 0, 8, CapRound,
                                  JoinMitre, nullptr),
              -1);
    EXPECT_EQ(GetErrorCode(context), ErrorBufferFull);
    EXPECT_EQ(types[0], PT_MOVETO);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(types[i], 0xee) << i;
    // With no room at all, a non-empty outline is full and an empty one is 0.
    EXPECT_EQ(StrokePathToOutline(context, line.points.data(), line.types.data(), 2, points, types, 0, 0, 8, CapButt,
                                  JoinMitre, nullptr),
              -1);
    EXPECT_EQ(GetErrorCode(context), ErrorBufferFull);
    EXPECT_EQ(StrokePathToOutline(context, line.points.data(), line.types.data(), 1, points, types, 0, 0, 8, CapButt,
                                  JoinMitre, nullptr),
              0);
}

using Box = std::vector<int32_t>;

Box Bounds(Context* context, const Path& path, int32_t width, uint32_t cap, uint32_t join = JoinMitre,
           uint32_t closeFigures = 0) {
    IntRect box{1, 2, 3, 4};
    EXPECT_EQ(GetStrokeBounds(context, path.points.data(), path.types.data(), path.count(), &box, closeFigures, width,
                              cap, join, nullptr),
              0);
    return {box.x0, box.y0, box.x1, box.y1};
}

TEST(StrokeExports, BoundsIncludeCapsAndJoins) {
    TestContext context;
    const Path dot = Path().moveTo(100, 100);
    EXPECT_EQ(Bounds(context, dot, 10, CapRound), (Box{95, 95, 105, 105}));
    // Nothing to bound leaves the empty box.
    EXPECT_EQ(Bounds(context, dot, 10, CapButt), (Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}));
    const Path line = Path().moveTo(0, 0).lineTo(100, 0);
    EXPECT_EQ(Bounds(context, line, 8, CapButt), (Box{0, -4, 100, 4}));
    EXPECT_EQ(Bounds(context, line, 8, CapSquare), (Box{-4, -4, 104, 4}));
    EXPECT_EQ(Bounds(context, line, 8, CapRound), (Box{-4, -4, 104, 4}));
    EXPECT_EQ(Bounds(context, line, 0, CapRound), (Box{0, 0, 100, 0}));
    // The mitre tip of a right angle; a bevel stops at the offset lines.
    const Path corner = Path().moveTo(0, 0).lineTo(100, 0).lineTo(100, 100);
    EXPECT_EQ(Bounds(context, corner, 8, CapButt, JoinMitre), (Box{0, -4, 104, 100}));
    EXPECT_EQ(Bounds(context, corner, 8, CapButt, JoinBevel), (Box{0, -4, 104, 100}));
    // Snapping is not applied to bounds.
    ASSERT_EQ(SetStrokePixelSnapping(context, 1), 0);
    EXPECT_EQ(Bounds(context, line, 8, CapButt), (Box{0, -4, 100, 4}));
    // The bounds contain every outline point.
    ASSERT_EQ(SetStrokePixelSnapping(context, 0), 0);
    for (const SizeCase& c : SizeCases())
        for (uint32_t cap = 0; cap < 3; ++cap)
            for (uint32_t join = 0; join < 3; ++join) {
                const Box b = Bounds(context, c.path, 40, cap, join, c.closeFigures);
                const IntRect box{b[0], b[1], b[2], b[3]};
                PathPoint points[4096];
                uint8_t types[4096];
                const int32_t written = StrokePathToOutline(context, c.path.points.data(), c.path.types.data(),
                                                            c.path.count(), points, types, 4096, c.closeFigures, 40,
                                                            cap, join, nullptr);
                ASSERT_GE(written, 0) << c.name;
                for (int32_t i = 0; i < written; ++i) {
                    if (types[i] == PT_BEZIERTO) continue;  // arc controls lie outside the curve
                    EXPECT_TRUE(points[i].x >= box.x0 && points[i].x <= box.x1 && points[i].y >= box.y0 &&
                                points[i].y <= box.y1)
                        << c.name << " cap " << cap << " join " << join << " point " << points[i].x << ", "
                        << points[i].y;
                }
            }
}

// A fixed sequence of draws for the tables of generated strokes.
struct Draws {
    uint64_t state;
    int32_t in(int32_t low, int32_t high) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return low + static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(int64_t{high} - low + 1));
    }
};

DashPattern DrawPattern(Draws& draws) {
    DashPattern pattern{};
    pattern.count = static_cast<uint32_t>(draws.in(1, 5));
    pattern.offset = draws.in(-60, 300);
    for (uint32_t i = 0; i < pattern.count; ++i) pattern.lengths[i] = static_cast<uint32_t>(draws.in(0, 40));
    pattern.lengths[draws.in(0, static_cast<int32_t>(pattern.count) - 1)] += 1;  // never all 0
    return pattern;
}

// The size comes by arithmetic where whole periods of dashes repeat along a segment; the outline is written
// piece by piece. They agree over generated paths (lines and curves, open and closed figures), patterns,
// widths, caps and joins, with and without fitting.
TEST(StrokeExports, OutlineSizeOfLongDashedPathsIsTheWrittenCount) {
    TestContext context;
    ASSERT_EQ(SetFlatness(context, 8), 0);
    std::vector<PathPoint> points(1 << 20);
    std::vector<uint8_t> types(1 << 20);
    Draws draws{22};
    int64_t total = 0;
    for (int round = 0; round < 160; ++round) {
        Path path;
        const int32_t figures = draws.in(1, 3);
        for (int32_t f = 0; f < figures; ++f) {
            path.moveTo(draws.in(-3000, 3000), draws.in(-3000, 3000));
            const int32_t segments = draws.in(1, 5);
            for (int32_t i = 0; i < segments; ++i) {
                if (draws.in(0, 4) == 0) {
                    path.curveTo(draws.in(-3000, 3000), draws.in(-3000, 3000), draws.in(-3000, 3000),
                                 draws.in(-3000, 3000), draws.in(-3000, 3000), draws.in(-3000, 3000));
                } else {
                    path.lineTo(draws.in(-3000, 3000), draws.in(-3000, 3000));
                }
            }
            if (draws.in(0, 2) == 0) path.close();
        }
        const DashPattern dash = DrawPattern(draws);
        const uint32_t closeFigures = static_cast<uint32_t>(draws.in(0, 3) == 0);
        const int32_t width = draws.in(0, 3) == 0 ? 0 : draws.in(1, 90);
        const uint32_t cap = static_cast<uint32_t>(draws.in(0, 2));
        const uint32_t join = static_cast<uint32_t>(draws.in(0, 2));
        ASSERT_EQ(SetDashFitting(context, static_cast<uint32_t>(draws.in(0, 1))), 0);
        const PathPoint* p = path.points.data();
        const uint8_t* t = path.types.data();
        const int32_t n = path.count();
        const int32_t size = GetStrokeOutlineSize(context, p, t, n, closeFigures, width, cap, join, &dash);
        const int32_t written = StrokePathToOutline(context, p, t, n, points.data(), types.data(), 1 << 20,
                                                    closeFigures, width, cap, join, &dash);
        ASSERT_GE(written, 0) << "round " << round << ": " << GetErrorText(context);
        EXPECT_EQ(size, written) << "round " << round;
        total += written;
    }
    // Long enough that most segments hold many periods.
    EXPECT_GT(total, 500000);
}

// The bounds step over whole periods too. For open one-segment figures with butt or square caps (and for
// hairlines) every written point is a bounds point, so the box of the written outline is the bounds.
TEST(StrokeExports, BoundsOfLongDashedLinesAreTheWrittenOutlinesBox) {
    TestContext context;
    std::vector<PathPoint> points(1 << 19);
    std::vector<uint8_t> types(1 << 19);
    Draws draws{7};
    // Paths across the whole i32 range, centred on 0 so that the working frame is the path's own: the caps'
    // points near the limits wrap, and only the stretch between is stepped over. A lone move far off widens
    // the frame and strokes nothing; the short lines' dashes are not lengthened.
    constexpr int32_t Far = INT32_MAX - 200;
    const struct {
        Path path;
        uint32_t lengthen;
    } extremes[] = {
        {Path().moveTo(-Far, 0).lineTo(Far, 0), 18},
        {Path().moveTo(-Far, -Far).lineTo(Far, Far), 18},
        {Path().moveTo(Far, -Far).lineTo(-Far, Far), 18},
        {Path().moveTo(-Far, 5).lineTo(Far, -5), 18},
        {Path().moveTo(0, -Far).lineTo(0, Far), 18},
        {Path().moveTo(-Far, 0).moveTo(Far - 20000, 0).lineTo(Far, 0), 0},
        {Path().moveTo(-Far, -Far).moveTo(Far - 9000, Far - 7000).lineTo(Far, Far), 0},
        {Path().moveTo(Far, Far).moveTo(-Far, 10).lineTo(-Far + 15000, -30), 0},
    };
    for (int round = 0; round < 120 + 2 * static_cast<int>(std::size(extremes)); ++round) {
        Path path;
        DashPattern dash = DrawPattern(draws);
        int32_t width = draws.in(0, 3) == 0 ? 0 : draws.in(1, 60);
        if (round < 120) {
            const int32_t figures = draws.in(1, 3);
            for (int32_t f = 0; f < figures; ++f) {
                path.moveTo(draws.in(-4000, 4000), draws.in(-4000, 4000))
                    .lineTo(draws.in(-4000, 4000), draws.in(-4000, 4000));
            }
        } else {
            const auto& extreme = extremes[(round - 120) / 2];
            path = extreme.path;
            for (uint32_t i = 0; i < dash.count; ++i) dash.lengths[i] <<= extreme.lengthen;
            dash.offset <<= extreme.lengthen;
            width = (round & 1) != 0 ? 0 : 1000;
        }
        const uint32_t cap = draws.in(0, 1) == 0 ? CapButt : CapSquare;
        ASSERT_EQ(SetDashFitting(context, static_cast<uint32_t>(draws.in(0, 1))), 0);
        const PathPoint* p = path.points.data();
        const uint8_t* t = path.types.data();
        const int32_t written = StrokePathToOutline(context, p, t, path.count(), points.data(), types.data(), 1 << 19,
                                                    0, width, cap, JoinMitre, &dash);
        ASSERT_GE(written, 0) << "round " << round << ": " << GetErrorText(context);
        IntRect expected{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t i = 0; i < written; ++i) {
            expected = {std::min(expected.x0, points[i].x), std::min(expected.y0, points[i].y),
                        std::max(expected.x1, points[i].x), std::max(expected.y1, points[i].y)};
        }
        IntRect box{};
        ASSERT_EQ(GetStrokeBounds(context, p, t, path.count(), &box, 0, width, cap, JoinMitre, &dash), 0);
        EXPECT_EQ((Box{box.x0, box.y0, box.x1, box.y1}), (Box{expected.x0, expected.y0, expected.x1, expected.y1}))
            << "round " << round;
    }
}

// Lines of 2^28 and 2^30 units in dashes of 1: counted and bounded at once. Each dash of (1, 1) is one
// figure with both ends capped, and the last boundary falls on the end, so a line of length L holds L / 2
// dashes: 4 points each for butt caps, 14 for round caps, 2 for a hairline. A count past the i32 result is
// "Buffer full", as is any outline at all for an outline call with no room.
TEST(StrokeExports, HugeDashCountsAreCountedExactly) {
    TestContext context;
    const DashPattern ones{2, 0, {1, 1}};
    struct Case {
        int32_t length;
        int32_t width;
        uint32_t cap;
        int64_t pointsPerDash;
    };
    const Case cases[] = {{1000, 2, CapButt, 4},  {1000, 2, CapRound, 14}, {1000, 0, CapButt, 2},
                          {1 << 28, 2, CapButt, 4}, {1 << 28, 0, CapRound, 2}, {1 << 27, 2, CapRound, 14},
                          {1 << 30, 2, CapButt, 4}, {1 << 30, 6, CapRound, 14}};
    std::vector<PathPoint> points(4096);
    std::vector<uint8_t> types(4096);
    for (const Case& c : cases) {
        const Path line = Path().moveTo(0, 0).lineTo(c.length, 0);
        const PathPoint* p = line.points.data();
        const uint8_t* t = line.types.data();
        const int64_t expected = int64_t{c.length} / 2 * c.pointsPerDash;
        const std::string name = "length " + std::to_string(c.length) + " cap " + std::to_string(c.cap);
        const int32_t size = GetStrokeOutlineSize(context, p, t, 2, 0, c.width, c.cap, JoinMitre, &ones);
        if (expected > INT32_MAX) {
            EXPECT_EQ(size, -1) << name;
            EXPECT_EQ(GetErrorCode(context), ErrorBufferFull) << name;
        } else {
            EXPECT_EQ(size, expected) << name;
        }
        EXPECT_EQ(StrokePathToOutline(context, p, t, 2, points.data(), types.data(), 0, 0, c.width, c.cap, JoinMitre,
                                      &ones),
                  -1)
            << name;
        EXPECT_EQ(GetErrorCode(context), ErrorBufferFull) << name;
        if (expected <= 4096) {
            EXPECT_EQ(StrokePathToOutline(context, p, t, 2, points.data(), types.data(), 4096, 0, c.width, c.cap,
                                          JoinMitre, &ones),
                      expected)
                << name;
        }
        // The last dash is [L - 2, L - 1]; butt caps reach half the width across, and nothing beyond its ends.
        if (c.cap == CapButt) {
            IntRect box{};
            ASSERT_EQ(GetStrokeBounds(context, p, t, 2, &box, 0, c.width, c.cap, JoinMitre, &ones), 0) << name;
            EXPECT_EQ((Box{box.x0, box.y0, box.x1, box.y1}), (Box{0, -c.width / 2, c.length - 1, c.width / 2}))
                << name;
        }
    }
}

TEST(StrokeExports, FailedStrokeReleasesItsTemporaries) {
    Canvas canvas;
    ASSERT_EQ(SetStrokePixelSnapping(canvas.context, 1), 0);
    test::ResetCounts();
    PathPoint points[4];
    uint8_t types[4];
    const Path line = Path().moveTo(0, 0).lineTo(Px(10), 0);
    // Outline too small: the snapping copy goes back all the same.
    EXPECT_EQ(StrokePathToOutline(canvas.context, line.points.data(), line.types.data(), 2, points, types, 3, 0, Px(1),
                                  CapButt, JoinMitre, nullptr),
              -1);
    EXPECT_EQ(test::Counts().outstanding(), 0);
    // The copy refused.
    test::RefuseAllocationsAfter(0);
    EXPECT_EQ(canvas.stroke(line, Px(1)), -1);
    EXPECT_EQ(GetErrorCode(canvas.context), ErrorOutOfMemory);
    test::RefuseAllocationsAfter(-1);
}

}  // namespace
}  // namespace gravure
