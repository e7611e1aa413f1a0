// Requests a careless or hostile host makes, as the fuzz targets found them: each paints what it should,
// inside what it should, with work bounded by what it paints.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <string>
#include <vector>

#include "context/context.h"
#include "context/export_frame.h"
#include "raster/edge_store.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::Picture;
using test::PixelBox;
using test::TestBitmap;
using test::TestContext;

constexpr int32_t Unit = 16384;  // device units per pixel under the identity matrix

// Points are device units, y upwards from row 0.
struct Canvas {
    Canvas(int32_t width, int32_t height, uint16_t bits = 32) : bitmap(width, height, bits) {
        EXPECT_EQ(bitmap.attach(context, bits == 8 ? 1 : 0), 0);
        test::SetDeviceMatrix(context);
        EXPECT_EQ(SetColour(context, 0x00ffffff), 0);
    }
    Context& c() { return *context.get(); }
    int32_t Fill(const Path& path, uint32_t rule = 0) {
        return FillPath(context, path.points.data(), path.types.data(), path.count(), rule);
    }
    int32_t Stroke(const Path& path, int32_t width, const DashPattern* dash = nullptr) {
        return StrokePath(context, path.points.data(), path.types.data(), path.count(), 0, width, 0, 0, dash);
    }
    // A hairline stroke refused on its count, after it has chosen its edge records.
    int32_t FailingHairline(int32_t count) {
        const Path line = Path{}.moveTo(0, 0).lineTo(5 * Unit, 5 * Unit);
        return StrokePath(context, line.points.data(), line.types.data(), count, 0, 0, 0, 0, nullptr);
    }
    TestContext context;
    TestBitmap bitmap;
};

int32_t AddLine(Context* context, double x0, double y0, double x1, double y1) {
    const double line[4] = {x0 * Unit, y0 * Unit, x1 * Unit, y1 * Unit};
    return AddLineEdge(context, line, 0);
}

void AddBoxLines(Context* context, double x0, double y0, double x1, double y1) {
    EXPECT_EQ(AddLine(context, x0, y0, x1, y0), 0);
    EXPECT_EQ(AddLine(context, x1, y0, x1, y1), 0);
    EXPECT_EQ(AddLine(context, x1, y1, x0, y1), 0);
    EXPECT_EQ(AddLine(context, x0, y1, x0, y0), 0);
}

// ---- The edge store after a failing hairline stroke ------------------------------------------------------

// A hairline stroke switches the store to its wider records; when it fails before building anything, the
// store must still be one that later requests read and extend in the form they expect.
TEST(HostileRequests, FailedHairlineStrokeEndsAnOpenEdgeList) {
    Canvas canvas(8, 8, 8);
    ASSERT_EQ(SetPixelValue(canvas.context, 0x01010101), 0);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    // Short records up to one short of the built-in block's end: a wider record there would cross it.
    for (int i = 0; i < 2047; ++i) ASSERT_EQ(AddLine(canvas.context, 6, 0, 6.5, 8), 0);
    EXPECT_EQ(canvas.FailingHairline(-5), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadPath);
    // The stroke ended the list; the lines after it make a list of their own.
    AddBoxLines(canvas.context, 1, 1, 3, 4);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(Picture(canvas.bitmap),
              "........\n"
              "........\n"
              "........\n"
              "........\n"
              ".##.....\n"
              ".##.....\n"
              ".##.....\n"
              "........\n");
}

// More short records than the built-in block holds in the wider form, left by a fill: an edge list filled
// without BeginEdgeList after a failing hairline stroke finds nothing to fill.
TEST(HostileRequests, FailedHairlineStrokeLeavesNoListToFill) {
    Canvas canvas(8, 8, 8);
    ASSERT_EQ(SetPixelValue(canvas.context, 0x01010101), 0);
    // 601 coinciding boxes, 1202 edges: under even-odd one shows.
    Path boxes;
    for (int32_t i = 0; i < 601; ++i) boxes = PixelBox(1, 1, 3, 3, boxes);
    ASSERT_EQ(canvas.Fill(boxes), 0);
    const std::string filled = Picture(canvas.bitmap);
    EXPECT_NE(filled.find('#'), std::string::npos);
    EXPECT_EQ(canvas.FailingHairline(-1), -1);
    EXPECT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(Picture(canvas.bitmap), filled);
}

// ---- Divisions and the host's status flags ---------------------------------------------------------------

// Level edges are dropped (hairlines keep theirs as one row) before a slope is divided out, on every row
// grid: no division by zero happens, even where only the host's flags would show it.
TEST(HostileRequests, LevelEdgesAreNeverDivided) {
    struct Grid {
        uint8_t shortRecords;
        uint8_t antialias;
        uint8_t fine;
    };
    const Path box = PixelBox(1, 1, 6, 5);
    for (const Grid grid : {Grid{0xff, 0, 0}, Grid{0xff, 1, 0}, Grid{0xff, 1, 1}, Grid{0, 0, 0}}) {
        Canvas canvas(8, 8);
        Context& c = canvas.c();
        c.shortEdgeRecords = grid.shortRecords;
        c.antialiasActive = grid.antialias;
        c.fineAntialias = grid.fine;
        c.closeFigures = 0xff;
        const uint32_t saved = _mm_getcsr();
        _mm_setcsr(_MM_MASK_MASK);
        const int32_t edges = BuildEdgesFromPath(c, box.points.data(), box.types.data(), box.count());
        const uint32_t flags = _mm_getcsr() & _MM_EXCEPT_MASK;
        _mm_setcsr(saved);
        EXPECT_EQ(edges, grid.shortRecords != 0 ? 2 : 4)
            << int(grid.shortRecords) << int(grid.antialias) << int(grid.fine);
        EXPECT_EQ(flags & _MM_EXCEPT_DIV_ZERO, 0u) << int(grid.shortRecords) << int(grid.antialias) << int(grid.fine);
        ResetEdgeStore(c);
    }
}

// ---- Coverage adder slots --------------------------------------------------------------------------------

// Without a clip region the fine scan has no clipped adders: it leaves their slot as it found it instead of
// copying in routines this request never chose.
TEST(HostileRequests, FineScanWithoutRegionLeavesTheClippedAdderAlone) {
    Canvas canvas(8, 8);
    Context& c = canvas.c();
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(SetFineAntialiasing(canvas.context, 1), 0);
    const CoverageAddRoutine stale = RaisingRoutine<ErrorFailed, CoverageAddRoutine>;
    c.clipCoverageAddRoutine = nullptr;
    c.clipCoverageAddRoutineA = c.clipCoverageAddRoutineB = stale;
    ASSERT_EQ(canvas.Fill(PixelBox(1, 1, 6, 5)), 0);
    EXPECT_EQ(c.fineAntialias, 1);
    EXPECT_EQ(c.clipCoverageAddRoutine, nullptr);
    EXPECT_EQ(canvas.bitmap.pixel(3, 3), 0x00ffffffu);
}

// ---- Dash patterns far finer than the path ---------------------------------------------------------------

// A line 2048 pixels long with dashes of 1/64 pixel: the boundaries off the destination are stepped over
// whole periods at a time, so only the dashes near it become edges, and the pixels are those of the same
// dashes on a line that just passes the destination.
TEST(HostileRequests, FineDashesOffTheDestinationAreSteppedOver) {
    const DashPattern dash{2, 0, {256, 768}};
    for (const bool antialias : {false, true}) {
        Canvas canvas(8, 8);
        Canvas reference(8, 8);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialias), 0);
        ASSERT_EQ(SetAntialiasing(reference.context, antialias), 0);
        // The starts lie a whole number of periods apart, and the pixel centres inside dashes.
        Path longLine;
        longLine.moveTo(-(1 << 24) + 896, 4 * Unit).lineTo(1 << 24, 4 * Unit);
        Path shortLine;
        shortLine.moveTo(-(1 << 18) + 896, 4 * Unit).lineTo(1 << 18, 4 * Unit);
        ASSERT_EQ(canvas.Stroke(longLine, 2 * Unit, &dash), 0);
        ASSERT_EQ(reference.Stroke(shortLine, 2 * Unit, &dash), 0);
        EXPECT_LT(canvas.c().edgeCount, 20000u) << antialias;
        EXPECT_EQ(canvas.bitmap.bits, reference.bitmap.bits) << antialias;
        EXPECT_NE(canvas.bitmap.pixel(3, 4), 0u) << antialias;
    }
}

// ---- Steep edges from far away ---------------------------------------------------------------------------

// A sliver whose far corners lie 20000 pixels below the destination: its edges' stepped x stays within the
// edges' own ends, so nothing is painted outside the changed box, and its region's runs stay inside the
// region's bounds.
TEST(HostileRequests, SteepEdgesFromFarAwayStayWithinTheirEnds) {
    Path sliver;
    sliver.moveTo(5520, -328826880).lineTo(59465, 33508).lineTo(33800, -328826880).close();
    for (const bool antialias : {false, true}) {
        Canvas canvas(8, 8);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialias), 0);
        ASSERT_EQ(canvas.Fill(sliver), 0);
        IntRect box;
        ASSERT_EQ(GetChangedBox(canvas.context, &box), 0);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
                if (!inside) {
                    EXPECT_EQ(canvas.bitmap.pixel(x, y), 0u) << x << "," << y << " aa " << antialias;
                }
            }
        }
        if (antialias) continue;
        std::vector<uint8_t> record(4096);
        ASSERT_GT(MakeRegionFromPath(canvas.context, sliver.points.data(), sliver.types.data(), sliver.count(), 0,
                                     reinterpret_cast<RegionRecord*>(record.data()), 4096),
                  20);
        int32_t bounds[4];  // x0, y0, x1, y1 after the type
        std::memcpy(bounds, record.data() + 4, sizeof(bounds));
        // Whole-pixel rows: a 3-byte offset per row, padding to 4 bytes, then the runs (u16 start, u16 end).
        const size_t runs = (20 + 3 * static_cast<size_t>(bounds[3] - bounds[1]) + 4) & ~size_t{3};
        for (int32_t row = 0; row < bounds[3] - bounds[1]; ++row) {
            uint32_t offset = 0;
            std::memcpy(&offset, record.data() + 20 + 3 * row, 3);
            if (offset == 0) continue;
            const uint8_t* run = record.data() + 20 + 3 * row + offset;
            ASSERT_GE(run, record.data() + runs);
            for (;; run += 4) {
                uint16_t start, end;
                std::memcpy(&start, run, 2);
                std::memcpy(&end, run + 2, 2);
                EXPECT_LE(end, bounds[2]) << "row " << row;
                if ((start & 0x8000) != 0) break;
            }
        }
    }
}

}  // namespace
}  // namespace gravure
