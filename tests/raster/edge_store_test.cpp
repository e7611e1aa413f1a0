#include "raster/edge_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "context/export_frame.h"
#include "context/memory.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Counts;
using test::Path;
using test::TestBitmap;
using test::TestContext;

constexpr int32_t Row = 16384;

// A context whose points map to device units unchanged, with a clip that lets every row through.
class EdgeStoreTest : public ::testing::Test {
protected:
    explicit EdgeStoreTest(bool withHandlers = true) : context_(withHandlers), c(*context_.get()) {
        const MatrixRecord identity = {0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
        SetMatrix(context_, &identity);
        c.clipRectFixed = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        c.shortEdgeRecords = 1;
        c.antialiasActive = 0;
        c.fineAntialias = 0;
        c.closeFigures = 0;
        ResetEdgeStore(c);
    }
    void SetUp() override { test::ResetCounts(); }
    void TearDown() override {
        ResetEdgeStore(c);
        test::ResetCounts();
    }

    // Runs `body` inside an export frame; returns the error code (0 on success).
    template <class Body>
    int32_t Run(Body&& body) {
        if (RunExport(context_.get(), [&](Context& inner) {
                body(inner);
                return 0;
            }) == 0) {
            return 0;
        }
        return context_.error();
    }

    void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { AddEdge(c, PathPoint{x0, y0}, PathPoint{x1, y1}); }

    // The records in store order, through the pointer list.
    std::vector<EdgeRecord> Records() {
        std::vector<EdgeRecord> records;
        if (c.edgeCount == 0) return records;
        for (uint32_t i = 1; i <= c.edgeCount; ++i) records.push_back(*c.edgePointerList[i]);
        return records;
    }

    std::vector<int32_t> ActiveX() const {
        std::vector<int32_t> xs;
        for (EdgeRecord** e = c.activeEdges; *e != nullptr; ++e) xs.push_back((*e)->x);
        return xs;
    }

    TestContext context_;
    Context& c;
};

class EdgeStoreWithoutHandlersTest : public EdgeStoreTest {
protected:
    EdgeStoreWithoutHandlersTest() : EdgeStoreTest(false) {}
};

// The centre rule, plainly: rows r with top < 16384 r + 8192 <= bottom.
bool CrossedRows(int64_t top, int64_t bottom, int64_t& first, int64_t& last) {
    first = INT64_MAX;
    last = INT64_MIN;
    for (int64_t r = top / Row - 2; r <= bottom / Row + 2; ++r) {
        const int64_t centre = r * Row + 8192;
        if (top < centre && centre <= bottom) {
            first = std::min(first, r);
            last = std::max(last, r);
        }
    }
    return first <= last;
}

TEST_F(EdgeStoreTest, PathOfOneMoveYieldsNothing) {
    const PathPoint point = {5 * Row, 5 * Row};
    const uint8_t type = PT_MOVETO;
    c.closeFigures = 0xff;
    int32_t edges = -1;
    ASSERT_EQ(Run([&](Context& inner) { edges = BuildEdgesFromPath(inner, &point, &type, 1); }), 0);
    EXPECT_EQ(edges, 0);
    EXPECT_EQ(c.edgeCount, 0u);
    EXPECT_EQ(c.fillBounds.x0, INT32_MAX);
    EXPECT_EQ(c.fillBounds.x1, INT32_MIN);
}

TEST_F(EdgeStoreTest, HorizontalSegmentOnlyWidensBounds) {
    Add(3 * Row, 2 * Row + 8192, -Row, 2 * Row + 8192);
    EXPECT_EQ(c.edgeCount, 0u);
    EXPECT_EQ(c.fillBounds.x0, -Row);
    EXPECT_EQ(c.fillBounds.x1, 3 * Row);
    EXPECT_EQ(c.fillBounds.y0, 2 * Row + 8192);
    EXPECT_EQ(c.fillBounds.y1, 2 * Row + 8192);
}

// Rows by the centre rule, and ends that cross no centre still widen the bounds.
TEST_F(EdgeStoreTest, RowsFollowTheCentreRule) {
    struct Case {
        int32_t top, bottom;
        bool stored;
        int32_t firstRow, lastRow;
    } cases[] = {
        {8192, 3 * Row + 8192, true, 1, 3},  // a top at a centre excludes it, a bottom at a centre includes it
        {0, 8192, true, 0, 0},
        {0, 8191, false, 0, 0},
        {8191, 8192, true, 0, 0},
        {8192, 8193, false, 0, 0},
        {-Row, 8192, true, -1, 0},
        {-3 * Row, -Row, false, 0, 0},  // no row at or below 0
    };
    for (const Case& k : cases) {
        ResetEdgeStore(c);
        Add(100, k.top, 900, k.bottom);
        EXPECT_EQ(c.fillBounds.y0, k.top);
        EXPECT_EQ(c.fillBounds.y1, k.bottom);
        ASSERT_EQ(c.edgeCount, k.stored ? 1u : 0u) << k.top << " " << k.bottom;
        if (!k.stored) continue;
        const EdgeRecord& record = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
        EXPECT_EQ(record.firstRow, k.firstRow);
        EXPECT_EQ(LastRow(record), k.lastRow);
    }
}

// Random edges against the plain centre rule and the exact x at every crossed row centre.
TEST_F(EdgeStoreTest, RandomEdgesCrossTheRightRowsAtTheRightX) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-20 * Row, 20 * Row);
    for (int trial = 0; trial < 3000; ++trial) {
        ResetEdgeStore(c);
        const int32_t x0 = coordinate(random), y0 = coordinate(random);
        const int32_t x1 = coordinate(random), y1 = coordinate(random);
        Add(x0, y0, x1, y1);
        const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
        int64_t first, last;
        const bool crosses = CrossedRows(top, bottom, first, last) && last >= 0;  // nothing above row 0
        ASSERT_EQ(c.edgeCount, crosses ? 1u : 0u) << x0 << "," << y0 << " " << x1 << "," << y1;
        if (!crosses) continue;
        ASSERT_EQ(BuildEdgePointerList(c), 1);
        EdgeRecord& record = *c.edgePointerList[1];
        EXPECT_EQ(record.firstRow, first);
        EXPECT_EQ(LastRow(record), last);
        EXPECT_EQ(Direction(record), y0 <= y1 ? 1 : -1);
        if (record.step == INT32_MAX || record.step == -INT32_MAX) continue;  // saturated: tested below
        const double ux = y0 <= y1 ? x0 : x1, uy = static_cast<double>(top);
        const double dx = y0 <= y1 ? double(x1) - x0 : double(x0) - x1;
        // Step row by row: the slope is rounded once, so the error grows by at most half a unit a row.
        int64_t x = record.x;
        for (int64_t r = first; r <= last; ++r) {
            const double exact = ux + dx * ((r * Row + 8192) - uy) / double(bottom - top);
            EXPECT_LE(std::fabs(x - exact), 2.0 + 0.5 * double(r - first)) << trial << " row " << r;
            x += record.step;
        }
    }
}

TEST_F(EdgeStoreTest, ExactStartsOfSimpleSlopes) {
    Add(5 * Row, 0, 5 * Row, 4 * Row);  // vertical
    Add(0, 0, 4 * Row, 4 * Row);        // 45 degrees
    Add(0, 4 * Row, 8 * Row, 0);        // drawn upward, two units across per row
    ASSERT_EQ(BuildEdgePointerList(c), 3);
    const std::vector<EdgeRecord> records = Records();
    EXPECT_EQ(records[0].x, 5 * Row);
    EXPECT_EQ(records[0].step, 0);
    EXPECT_EQ(records[1].x, 8192);
    EXPECT_EQ(records[1].step, Row);
    EXPECT_EQ(Direction(records[1]), 1);
    // Stored from its upper end (8 * Row, 0) downward, x decreasing.
    EXPECT_EQ(records[2].x, 8 * Row - Row);
    EXPECT_EQ(records[2].step, -2 * Row);
    EXPECT_EQ(Direction(records[2]), -1);
    EXPECT_EQ(records[2].firstRow, 0);
    EXPECT_EQ(LastRow(records[2]), 3);
}

// The walk adds each edge from the later point to the earlier one: y decreasing along the path gives +1.
TEST_F(EdgeStoreTest, DirectionFollowsThePathWalk) {
    test::Path path;
    path.moveTo(0, 4 * Row).lineTo(Row, 0).lineTo(2 * Row, 4 * Row);
    ASSERT_EQ(Run([&](Context& inner) { BuildEdgesFromPath(inner, path.points.data(), path.types.data(), path.count()); }), 0);
    const std::vector<EdgeRecord> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Direction(records[0]), 1);   // up the path
    EXPECT_EQ(Direction(records[1]), -1);  // down the path
}

// Each way an edge can point: its ends come back downward, its direction says which way it was drawn, and the
// bounds take both x values and both y values whatever the order.
TEST_F(EdgeStoreTest, EndsOrderedAndBoundsWidenInEveryDirection) {
    struct Case {
        const char* what;
        PathPoint start, end;
        int32_t direction;
    } cases[] = {
        {"down and right", {1 * Row, 2 * Row}, {7 * Row, 9 * Row}, 1},
        {"down and left", {7 * Row, 2 * Row}, {1 * Row, 9 * Row}, 1},
        {"up and right", {1 * Row, 9 * Row}, {7 * Row, 2 * Row}, -1},
        {"up and left", {7 * Row, 9 * Row}, {1 * Row, 2 * Row}, -1},
        {"straight down", {4 * Row, 2 * Row}, {4 * Row, 9 * Row}, 1},
        {"straight up", {4 * Row, 9 * Row}, {4 * Row, 2 * Row}, -1},
        {"level", {7 * Row, 5 * Row}, {1 * Row, 5 * Row}, 1},
    };
    for (const Case& k : cases) {
        c.fillBounds = {3 * Row, 4 * Row, 5 * Row, 6 * Row};
        PathPoint start = k.start, end = k.end;
        EXPECT_EQ(OrderEdgeEnds(c, start, end, 0, 20 * Row), k.direction) << k.what;
        EXPECT_LE(start.y, end.y) << k.what;
        const PathPoint upper = k.direction > 0 ? k.start : k.end;
        const PathPoint lower = k.direction > 0 ? k.end : k.start;
        EXPECT_TRUE(start.x == upper.x && start.y == upper.y && end.x == lower.x && end.y == lower.y) << k.what;
        // Only x widens here; AddEdge widens y with the ordered ends.
        EXPECT_EQ(c.fillBounds.x0, std::min({3 * Row, k.start.x, k.end.x})) << k.what;
        EXPECT_EQ(c.fillBounds.x1, std::max({5 * Row, k.start.x, k.end.x})) << k.what;
        EXPECT_EQ(c.fillBounds.y0, 4 * Row) << k.what;
        EXPECT_EQ(c.fillBounds.y1, 6 * Row) << k.what;

        ResetEdgeStore(c);
        c.fillBounds = {3 * Row, 4 * Row, 5 * Row, 6 * Row};
        c.clipRectFixed = {0, 0, 20 * Row, 20 * Row};
        Add(k.start.x, k.start.y, k.end.x, k.end.y);
        EXPECT_EQ(c.fillBounds.y0, std::min({4 * Row, k.start.y, k.end.y})) << k.what;
        EXPECT_EQ(c.fillBounds.y1, std::max({6 * Row, k.start.y, k.end.y})) << k.what;
        if (c.edgeCount == 1) {
            const EdgeRecord& record = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
            EXPECT_EQ(Direction(record), k.direction) << k.what;
        }
    }
}

TEST_F(EdgeStoreTest, ClipRowsRejectWholeEdgesOnly) {
    c.clipRectFixed = {0, 10 * Row, 20 * Row, 20 * Row};
    Add(0, 2 * Row, 5 * Row, 9 * Row);     // above the top: no edge, no bounds
    Add(0, 20 * Row, 5 * Row, 30 * Row);   // at or below the bottom
    EXPECT_EQ(c.edgeCount, 0u);
    EXPECT_EQ(c.fillBounds.x0, INT32_MAX);
    Add(-40 * Row, 5 * Row, 90 * Row, 15 * Row);  // crosses the top: kept whole, x not clipped
    EXPECT_EQ(c.edgeCount, 1u);
    EXPECT_EQ(c.fillBounds.x0, -40 * Row);
    EXPECT_EQ(c.fillBounds.x1, 90 * Row);
    EXPECT_EQ(c.fillBounds.y0, 5 * Row);
    const EdgeRecord& record = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
    EXPECT_EQ(record.firstRow, 5);
}

struct WalkCase {
    uint8_t closeFigures;
    uint32_t edges;
};

// Triangles without horizontal sides, so every side stores an edge. The first is closed explicitly and
// followed by a move; the second is left open.
TEST_F(EdgeStoreTest, ClosingFigures) {
    test::Path path;
    path.moveTo(0, 0).lineTo(4 * Row, 2 * Row).lineTo(Row, 5 * Row).close();
    path.moveTo(10 * Row, 0).lineTo(14 * Row, 2 * Row).lineTo(11 * Row, 5 * Row);
    for (const WalkCase k : {WalkCase{0, 5}, WalkCase{0xff, 6}}) {
        c.closeFigures = k.closeFigures;
        int32_t edges = 0;
        ASSERT_EQ(Run([&](Context& inner) { edges = BuildEdgesFromPath(inner, path.points.data(), path.types.data(), path.count()); }), 0);
        EXPECT_EQ(edges, static_cast<int32_t>(k.edges));
        // Exactly one edge closes the first figure: the one from (0, 0) down to (Row, 5 Row).
        int closing = 0;
        for (const EdgeRecord& record : Records()) {
            closing += record.firstRow == 0 && LastRow(record) == 4 && record.step == 3277 && record.x < 5 * Row;
        }
        EXPECT_EQ(closing, 1);
    }
}

TEST_F(EdgeStoreTest, BadPaths) {
    const PathPoint points[4] = {{0, 0}, {Row, Row}, {2 * Row, 0}, {3 * Row, Row}};
    struct Case {
        std::vector<uint8_t> types;
        int32_t count;
        int32_t error;
    } cases[] = {
        {{PT_MOVETO}, -1, ErrorBadPath},
        {{PT_LINETO, PT_LINETO}, 2, ErrorBadPath},                          // not starting with a move
        {{PT_MOVETO | PT_CLOSEFIGURE, PT_LINETO}, 2, ErrorNone},            // bit 0 of a move is ignored
        {{PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO}, 3, ErrorBadPath},           // curve two points before the end
        {{PT_MOVETO, PT_LINETO, PT_LINETO, PT_BEZIERTO}, 4, ErrorBadPath},  // curve code on the last point
        {{PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO}, 4, ErrorNone},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Run([&](Context& inner) { BuildEdgesFromPath(inner, points, k.types.data(), k.count); }), k.error);
    }
    EXPECT_EQ(Run([&](Context& inner) { BuildEdgesFromPath(inner, nullptr, nullptr, 0); }), 0);
    EXPECT_EQ(Run([&](Context& inner) { BuildEdgesFromPath(inner, nullptr, cases[0].types.data(), 1); }), ErrorBadParameters);
}

// Only bit 1 decides between a curve and the rest, bit 2 between a move and a line.
TEST_F(EdgeStoreTest, PointCodesByTheirBits) {
    const PathPoint points[] = {{0, 0}, {0, 4 * Row}, {Row, 0}, {Row, 4 * Row}};
    const uint8_t types[] = {PT_MOVETO, 0x02 | 0x08, 0x06 | 0x10, 0x02};
    int32_t edges = 0;
    ASSERT_EQ(Run([&](Context& inner) { edges = BuildEdgesFromPath(inner, points, types, 4); }), 0);
    EXPECT_EQ(edges, 2);  // line, move, line
}

// 2049 edges: the last one is the first record of a host block; the pointer list fits in that block's tail.
TEST_F(EdgeStoreTest, StoreGrowsIntoHostBlocks) {
    ASSERT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 2049; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
              }), 0);
    EXPECT_EQ(c.edgeCount, 2049u);
    ASSERT_NE(c.edgeStore.next, nullptr);
    EXPECT_EQ(c.edgeStore.next->next, nullptr);
    const EdgeRecord& last = *reinterpret_cast<EdgeRecord*>(c.edgeStore.next->records);
    EXPECT_EQ(last.x, 2048);
    EXPECT_EQ(Counts().outstanding(), 1);
    ASSERT_EQ(Run([&](Context& inner) { BuildEdgePointerList(inner); }), 0);
    EXPECT_EQ(c.edgePointerListOwned, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c.edgePointerList), c.edgeStore.next->records + sizeof(EdgeRecord));
    for (int32_t i = 0; i < 2049; ++i) ASSERT_EQ(c.edgePointerList[i + 1]->x, i);
    EXPECT_EQ(c.edgePointerList[0], nullptr);
    EXPECT_EQ(c.activeEdges, &c.edgePointerList[2050]);
    EXPECT_EQ(*c.activeEdges, nullptr);
    FreeEdgeBlocks(c);
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(c.edgeStore.next, nullptr);
}

// A full block leaves no room for the list, which then comes from the host.
TEST_F(EdgeStoreTest, PointerListFromTheHostWhenTheBlockIsFull) {
    for (int i = 0; i < 2048; ++i) Add(i, 0, i, Row);
    EXPECT_EQ(c.edgeStore.next, nullptr);
    ASSERT_EQ(Run([&](Context& inner) { BuildEdgePointerList(inner); }), 0);
    EXPECT_EQ(c.edgePointerListOwned, 1);
    EXPECT_EQ(Counts().outstanding(), 1);
    EXPECT_EQ(c.edgePointerList[2048]->x, 2047);
    ASSERT_EQ(Run([&](Context& inner) { BuildEdgePointerList(inner); }), 0);  // the earlier list goes back
    EXPECT_EQ(Counts().outstanding(), 1);
    ResetEdgeStore(c);  // a reset frees what a request left behind
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(c.edgePointerListOwned, 0);
    EXPECT_EQ(c.edgeStoreCursor.next, c.edgeStore.records);
    EXPECT_EQ(c.edgeCount, 0u);
}

uint64_t lastRequest = 0;
void* RecordingAllocate(uint64_t size) {
    lastRequest = size;
    return test::CountingAllocate(size);
}

TEST_F(EdgeStoreTest, HostBlocksAndListsHaveTheirSizes) {
    SetMemoryHandlers(context_, RecordingAllocate, test::CountingFree);
    c.shortEdgeRecords = 0;  // hairline records: 1024 a block
    ResetEdgeStore(c);
    ASSERT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 1025; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
              }), 0);
    EXPECT_EQ(lastRequest, 0x8008u);
    EXPECT_EQ(reinterpret_cast<HairlineEdgeRecord*>(c.edgeStore.next->records)->minX, 1024 - 8192);
    ASSERT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 1023; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
                  BuildEdgePointerList(inner);
              }), 0);
    EXPECT_EQ(lastRequest, 8u * 2048 + 32);
    EXPECT_EQ(reinterpret_cast<HairlineEdgeRecord*>(c.edgePointerList[2048])->minX, 1022 - 8192);
}

TEST_F(EdgeStoreTest, RefusedMemoryFailsAndLeaksNothing) {
    for (int i = 0; i < 2048; ++i) Add(i, 0, i, Row);
    test::RefuseAllocationsAfter(0);
    EXPECT_EQ(Run([&](Context& inner) { BuildEdgePointerList(inner); }), ErrorOutOfMemory);
    test::RefuseAllocationsAfter(1);  // the block, not the list
    ResetEdgeStore(c);
    EXPECT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 2049; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
                  BuildEdgePointerList(inner);
              }), 0);
    ResetEdgeStore(c);
    test::RefuseAllocationsAfter(1);  // the first host block, not the second
    EXPECT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 4097; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
              }), ErrorOutOfMemory);
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(c.edgeStore.next, nullptr);
}

TEST_F(EdgeStoreWithoutHandlersTest, HostBlockNeedsHandlers) {
    EXPECT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 2048; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
                  BuildEdgePointerList(inner);
              }), ErrorUndefinedMemoryHandlers);
    ResetEdgeStore(c);
    EXPECT_EQ(Run([&](Context& inner) {
                  for (int i = 0; i < 2049; ++i) AddEdge(inner, PathPoint{i, 0}, PathPoint{i, Row});
              }), ErrorUndefinedMemoryHandlers);
}

// ---- Sort ----

// Pending pointers over records whose first rows are `rows`, sorted; returns the rows in list order.
std::vector<int32_t> SortRows(Context& c, const std::vector<int32_t>& rows) {
    std::vector<EdgeRecord> records(rows.size());
    std::vector<EdgeRecord*> list(rows.size() + 2, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        records[i] = EdgeRecord{static_cast<int32_t>(i), 0, rows[i], 0};
        list[i + 1] = &records[i];
    }
    c.edgePointerList = list.data();
    c.activeEdges = &list[rows.size() + 1];
    SortEdgePointers(c);
    std::vector<int32_t> sorted;
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[rows.size() + 1], nullptr);
    std::vector<bool> seen(rows.size(), false);
    for (size_t i = 1; i <= rows.size(); ++i) {
        sorted.push_back(list[i]->firstRow);
        const size_t index = static_cast<size_t>(list[i]->x);
        EXPECT_FALSE(seen[index]);  // a permutation of the records, nothing lost or doubled
        seen[index] = true;
        EXPECT_EQ(list[i]->firstRow, rows[index]);
    }
    c.edgePointerList = nullptr;
    c.activeEdges = nullptr;
    return sorted;
}

std::vector<int32_t> Decreasing(std::vector<int32_t> rows) {
    std::sort(rows.begin(), rows.end(), [](int32_t a, int32_t b) { return a > b; });
    return rows;
}

TEST_F(EdgeStoreTest, SortByDecreasingFirstRow) {
    const std::vector<int32_t> eight = {3, -1, 7, 7, 0, 12, -5, 2};
    const std::vector<int32_t> nine = {3, -1, 7, 7, 0, 12, -5, 2, 4};
    EXPECT_EQ(SortRows(c, eight), Decreasing(eight));
    EXPECT_EQ(SortRows(c, nine), Decreasing(nine));
    EXPECT_EQ(SortRows(c, {}), std::vector<int32_t>{});
    EXPECT_EQ(SortRows(c, {INT32_MIN, INT32_MAX}), (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

// Every short run, on every input of zeros and ones.
TEST_F(EdgeStoreTest, SortShortRunsOfEveryBinaryInput) {
    for (size_t length = 0; length <= 8; ++length) {
        for (uint32_t bits = 0; bits < (1u << length); ++bits) {
            std::vector<int32_t> rows;
            for (size_t i = 0; i < length; ++i) rows.push_back((bits >> i) & 1);
            ASSERT_EQ(SortRows(c, rows), Decreasing(rows)) << length << " " << bits;
        }
    }
}

TEST_F(EdgeStoreTest, SortAgreesWithStdSort) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 400; ++trial) {
        const size_t length = trial < 200 ? static_cast<size_t>(trial) : random() % 3000;
        const int32_t spread = trial % 3 == 0 ? 4 : 1000;
        std::vector<int32_t> rows(length);
        for (int32_t& row : rows) row = static_cast<int32_t>(random() % spread) - spread / 2;
        ASSERT_EQ(SortRows(c, rows), Decreasing(rows)) << trial;
    }
    // Already ordered, reversed and constant runs, the shapes that defeat a careless pivot.
    std::vector<int32_t> rising(20000), falling(20000), constant(20000, 9);
    for (int32_t i = 0; i < 20000; ++i) {
        rising[i] = i;
        falling[i] = -i;
    }
    EXPECT_EQ(SortRows(c, rising), Decreasing(rising));
    EXPECT_EQ(SortRows(c, falling), falling);
    EXPECT_EQ(SortRows(c, constant), constant);
}

// Edges of equal first rows keep the order they were stored in, also when very many share a row (which
// a quicksort that leaves equal keys in place turns quadratic), and whether the sort's scratch is the
// context's or the host's.
TEST_F(EdgeStoreTest, SortKeepsEqualRowsInStoreOrder) {
    std::mt19937 random(23);
    for (const size_t length : {size_t{9}, size_t{100}, size_t{3000}, size_t{16384}, size_t{16385}, size_t{200000}}) {
        std::vector<EdgeRecord> records(length);
        std::vector<EdgeRecord*> list(length + 2, nullptr);
        for (size_t i = 0; i < length; ++i) {
            const int32_t row = length == 200000 ? 7 : static_cast<int32_t>(random() % 5);
            records[i] = EdgeRecord{static_cast<int32_t>(i), 0, row, 0};
            list[i + 1] = &records[i];
        }
        c.edgePointerList = list.data();
        c.activeEdges = &list[length + 1];
        SortEdgePointers(c);
        EXPECT_EQ(Counts().outstanding(), 0);
        for (size_t i = 2; i <= length; ++i) {
            const EdgeRecord& before = *list[i - 1];
            const EdgeRecord& after = *list[i];
            ASSERT_TRUE(before.firstRow > after.firstRow || (before.firstRow == after.firstRow && before.x < after.x))
                << length << " at " << i;
        }
        c.edgePointerList = nullptr;
        c.activeEdges = nullptr;
    }
}

// The pending order against a plain stable sort, over first rows spanning a few rows (the counting form),
// just within and just past its bucket range (the merge sort), negative rows included.
TEST_F(EdgeStoreTest, SortMatchesAStableSortOverEveryRowSpan) {
    std::mt19937 random(41);
    for (const size_t length : {size_t{2}, size_t{32}, size_t{33}, size_t{53}, size_t{400}}) {
        for (const int32_t span : {1, 5, 60, 256, 257, 100000}) {
            for (const int32_t base : {-300, 0, 1 << 20}) {
                std::vector<EdgeRecord> records(length);
                std::vector<EdgeRecord*> list(length + 2, nullptr);
                for (size_t i = 0; i < length; ++i) {
                    records[i] = EdgeRecord{static_cast<int32_t>(i), 0, base + static_cast<int32_t>(random() % span), 0};
                    list[i + 1] = &records[i];
                }
                // Both ends of the span present, so the whole range is used.
                records[0].firstRow = base;
                records[length - 1].firstRow = base + span - 1;
                std::vector<EdgeRecord*> expected(list.begin() + 1, list.end() - 1);
                std::stable_sort(expected.begin(), expected.end(),
                                 [](EdgeRecord* a, EdgeRecord* b) { return a->firstRow > b->firstRow; });
                c.edgePointerList = list.data();
                c.activeEdges = &list[length + 1];
                SortEdgePointers(c);
                EXPECT_EQ(std::vector<EdgeRecord*>(list.begin() + 1, list.end() - 1), expected)
                    << length << " " << span << " " << base;
                EXPECT_EQ(list[0], nullptr);
                EXPECT_EQ(list[length + 1], nullptr);
                c.edgePointerList = nullptr;
                c.activeEdges = nullptr;
            }
        }
    }
}

// ---- Advance ----

// Two edges of a box, the right one ending two rows early: the live edge stays paired with the parked
// one until both have ended.
TEST_F(EdgeStoreTest, AdvanceKeepsAParkedPartner) {
    Add(2 * Row, 0, 2 * Row, 6 * Row);  // rows 0..5
    Add(9 * Row, 0, 9 * Row, 4 * Row);  // rows 0..3
    Add(5 * Row, 2 * Row, 5 * Row, 3 * Row);   // a third edge, row 2 only
    Add(7 * Row, 2 * Row, 7 * Row, 3 * Row);   // and its partner
    ASSERT_EQ(BuildEdgePointerList(c), 4);
    SortEdgePointers(c);
    const int32_t parked = ParkedEdgeX;
    const std::vector<std::vector<int32_t>> expected = {
        {2 * Row, 9 * Row},                   // row 0
        {2 * Row, 9 * Row},                   // row 1
        {2 * Row, 5 * Row, 7 * Row, 9 * Row}, // row 2: the short pair joins in x order
        {2 * Row, 9 * Row},                   // row 3: two parked entries at the end are dropped
        {2 * Row, parked},                    // row 4: the right edge has ended
        {2 * Row, parked},                    // row 5
        {},                                   // row 6: both parked
    };
    for (int32_t row = 0; row < 7; ++row) {
        ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, row); }), 0);
        EXPECT_EQ(ActiveX(), expected[row]) << "row " << row;
    }
}

// Two crossing edges swap; a parked first edge is swapped behind its live partner.
TEST_F(EdgeStoreTest, AdvanceSwapsCrossingPairs) {
    Add(0, 0, 8 * Row, 8 * Row);  // x = (r + 0.5) Row
    Add(8 * Row, 0, 0, 8 * Row);  // x = (7.5 - r) Row
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    for (int32_t row = 0; row < 8; ++row) {
        ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, row); }), 0);
        const double left = std::min(row + 0.5, 7.5 - row) * Row, right = std::max(row + 0.5, 7.5 - row) * Row;
        EXPECT_EQ(ActiveX(), (std::vector<int32_t>{int32_t(left), int32_t(right)})) << row;
    }

    ResetEdgeStore(c);
    Add(0, 0, 0, 2 * Row);              // rows 0..1
    Add(9 * Row, 0, 9 * Row, 4 * Row);  // rows 0..3
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    for (int32_t row = 0; row < 3; ++row) ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, row); }), 0);
    EXPECT_EQ(ActiveX(), (std::vector<int32_t>{9 * Row, ParkedEdgeX}));
}

// Edges join at their first row with x brought there, also when the walk starts below their top.
TEST_F(EdgeStoreTest, AdvanceJoinsLateEdgesAtTheirRow) {
    Add(0, 0, 40 * Row, 40 * Row);           // x = (r + 0.5) Row
    Add(100 * Row, 0, 100 * Row, 40 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 10); }), 0);
    EXPECT_EQ(ActiveX(), (std::vector<int32_t>{10 * Row + 8192, 100 * Row}));
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 11); }), 0);
    EXPECT_EQ(ActiveX(), (std::vector<int32_t>{11 * Row + 8192, 100 * Row}));
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 45); }), 0);  // past both ends
    EXPECT_EQ(ActiveX(), std::vector<int32_t>{});

    ResetEdgeStore(c);
    Add(0, 0, 0, 3 * Row);
    Add(Row, 0, Row, 3 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 5); }), 0);  // parked as they join
    EXPECT_EQ(ActiveX(), std::vector<int32_t>{});
    EXPECT_EQ(c.activeEdges, c.edgePointerList + 1);
}

// Four and more: insertion sort, equal x keeping their order, trailing parked edges dropped.
TEST_F(EdgeStoreTest, AdvanceOrdersManyEdges) {
    Add(6 * Row, 0, 6 * Row, 3 * Row);
    Add(1 * Row, 0, 1 * Row, 3 * Row);
    Add(4 * Row, 0, 4 * Row, 3 * Row);
    Add(4 * Row, 0, 4 * Row, 3 * Row);
    Add(3 * Row, 0, 3 * Row, 3 * Row);
    Add(0, 0, 0, 3 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 6);
    SortEdgePointers(c);
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 0); }), 0);
    EXPECT_EQ(ActiveX(), (std::vector<int32_t>{0, Row, 3 * Row, 4 * Row, 4 * Row, 6 * Row}));
    std::vector<EdgeRecord*> before(c.activeEdges, c.activeEdges + 6);
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 1); }), 0);
    EXPECT_EQ(std::vector<EdgeRecord*>(c.activeEdges, c.activeEdges + 6), before);  // nothing moves
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 3); }), 0);
    EXPECT_EQ(ActiveX(), std::vector<int32_t>{});
}

TEST_F(EdgeStoreTest, OddActiveEdgesCorruptTheTable) {
    Add(0, 0, 0, 3 * Row);
    Add(Row, 0, Row, 3 * Row);
    Add(2 * Row, 0, 2 * Row, 3 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 3);
    SortEdgePointers(c);
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 0); }), 0);  // joining does not pair
    EXPECT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 1); }), ErrorCorruptEdgeTable);
}

// ---- Slopes beyond the i32 step ----

// x at the centre of `row` of the edge from `upper` down to `lower`, exactly.
long double TrueCentreX(PathPoint upper, PathPoint lower, int32_t row) {
    const long double dx = static_cast<long double>(lower.x) - upper.x;
    const long double dy = static_cast<long double>(lower.y) - upper.y;
    return upper.x + dx * ((static_cast<long double>(row) * Row + 8192) - upper.y) / dy;
}

// The x the walker sees at every row of an edge, with a vertical partner far right to make a pair. With a
// saturated step, rows where the true x is left of the destination only need an x left of it too, and
// elsewhere x is exact; an ordinary step is rounded once, so its error grows by half a unit a row.
void ExpectCentreXs(Context& c, PathPoint a, PathPoint b) {
    ResetEdgeStore(c);
    AddEdge(c, a, b);
    if (c.edgeCount == 0) return;  // crosses no centre
    AddEdge(c, PathPoint{1 << 28, INT32_MIN}, PathPoint{1 << 28, INT32_MAX - 1});
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    const PathPoint upper = a.y <= b.y ? a : b, lower = a.y <= b.y ? b : a;
    const EdgeRecord& edge = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
    const long double slope = (static_cast<long double>(lower.x) - upper.x) * Row / (static_cast<long double>(lower.y) - upper.y);
    const bool saturated = std::fabs(static_cast<double>(slope)) >= 2147483648.0;
    const int32_t first = edge.firstRow, last = LastRow(edge);
    for (int32_t row = first; row <= last; ++row) {
        ASSERT_EQ(RunExport(&c, [row](Context& inner) {
                      AdvanceActiveEdges(inner, row);
                      return 0;
                  }), 0);
        const long double exact = TrueCentreX(upper, lower, row);
        if (!saturated) {
            EXPECT_LE(std::fabs(static_cast<double>(edge.x - exact)), 2.0 + 0.5 * (row - first)) << row;
        } else if (exact < 0) {
            EXPECT_LE(edge.x, 0) << row;
        } else {
            EXPECT_EQ(edge.x, std::min<int32_t>(static_cast<int32_t>(std::ceil(exact)), ParkedEdgeX - 1)) << row;
        }
    }
}

// Near-horizontal edges crossing one row centre: x there is exact, not the product of a saturated step.
TEST_F(EdgeStoreTest, SteepStepKeepsTheCentreX) {
    struct Case {
        PathPoint start, end;
        int32_t x;
    } cases[] = {
        {{0, 8190}, {1 << 24, 8194}, 1 << 23},  // dy 4, the centre halfway
        {{1 << 24, 8194}, {0, 8190}, 1 << 23},  // the same edge drawn upward
        {{3 * Row, 8191}, {3 * Row + (1 << 26), 8192}, 3 * Row + (1 << 26)},  // the centre at the lower end
        {{3 * Row, 8191}, {3 * Row - (1 << 26), 8195}, 3 * Row - (1 << 24)},
        {{INT32_MIN, 8191}, {INT32_MAX, 8193}, 0},  // the widest dx, ceil(2^31 - 1/2)
        {{INT32_MAX, 8191}, {INT32_MIN, 8193}, 0},
    };
    for (const Case& k : cases) {
        ResetEdgeStore(c);
        AddEdge(c, k.start, k.end);
        ASSERT_EQ(c.edgeCount, 1u);
        const EdgeRecord& record = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
        EXPECT_EQ(record.firstRow, 0);
        EXPECT_EQ(LastRow(record), 0);
        EXPECT_EQ(record.x, k.x);
    }
}

// Across two row centres with an x step past 2^31: the row where the edge can be on the destination gets
// its exact x, the other lies left of every pixel, as the true x does.
TEST_F(EdgeStoreTest, SteepStepAcrossTwoRows) {
    const PathPoint upperLeft = {INT32_MIN, 8191}, lowerRight = {1 << 27, 8191 + 16385};
    const PathPoint upperRight = {1 << 27, 8191}, lowerLeft = {INT32_MIN, 8191 + 16385};
    ExpectCentreXs(c, upperLeft, lowerRight);  // exact at the lower row, 2^27
    ExpectCentreXs(c, lowerRight, upperLeft);
    ExpectCentreXs(c, upperRight, lowerLeft);  // exact at the upper row
    ExpectCentreXs(c, PathPoint{INT32_MIN, 8191}, PathPoint{INT32_MAX, 8192 + 16384});
    ExpectCentreXs(c, PathPoint{-(1 << 30), 8000}, PathPoint{INT32_MAX, 8000 + 16585});
    EXPECT_EQ(reinterpret_cast<EdgeRecord*>(c.edgeStore.records)->step, INT32_MAX);
}

// Random steep edges of every size, all against the exact centre x.
TEST_F(EdgeStoreTest, RandomSteepEdges) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 2000; ++trial) {
        const int32_t y0 = static_cast<int32_t>(random() % (3 * Row));
        const int32_t y1 = y0 + 1 + static_cast<int32_t>(random() % (trial % 2 ? 40 : 20000));
        const PathPoint a = {static_cast<int32_t>(random()), y0}, b = {static_cast<int32_t>(random()), y1};
        ExpectCentreXs(c, a, b);
        if (HasFailure()) {
            ADD_FAILURE() << a.x << "," << a.y << " " << b.x << "," << b.y;
            break;
        }
    }
}

// Edges at the ends of the coordinate range: the rounded step carries x past the i32 range, which saturates
// instead of wrapping, and a live edge never takes the parked value.
TEST_F(EdgeStoreTest, ExtremeCoordinatesStayLive) {
    Add(INT32_MAX, 0, INT32_MAX, 16 * Row);
    Add(INT32_MAX - 24, 0, INT32_MAX, 16 * Row);  // 1.5 a row, rounded to 2
    Add(INT32_MIN + 24, 0, INT32_MIN, 16 * Row);
    Add(INT32_MIN, 0, INT32_MIN, 16 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 4);
    SortEdgePointers(c);
    for (int32_t row = 0; row < 16; ++row) {
        ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, row); }), 0);
        const std::vector<int32_t> xs = ActiveX();
        ASSERT_EQ(xs.size(), 4u) << row;
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
        EXPECT_LE(xs[0], INT32_MIN + 24);
        EXPECT_GE(xs[3], INT32_MAX - 24);
        EXPECT_LT(xs[3], ParkedEdgeX);
    }
    EXPECT_EQ(ActiveX(), (std::vector<int32_t>{INT32_MIN, INT32_MIN, ParkedEdgeX - 1, ParkedEdgeX - 1}));
    ASSERT_EQ(Run([&](Context& inner) { AdvanceActiveEdges(inner, 16); }), 0);
    EXPECT_EQ(ActiveX(), std::vector<int32_t>{});
}

// ---- Sub-row grids ----

// Scaling plainly: 5 sub-rows of 4096 or 11 of 2048 per row.
int64_t SubRowY(int64_t y, bool fine) {
    return fine ? y + 3 * static_cast<int64_t>(std::floor(y / 8.0)) : y + static_cast<int64_t>(std::floor(y / 4.0));
}

TEST_F(EdgeStoreTest, AntialiasedEdgesUseSubRows) {
    c.antialiasActive = 1;
    Add(0, 0, Row, Row);
    c.fineAntialias = 1;
    Add(0, 0, Row, Row);
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    const std::vector<EdgeRecord> records = Records();
    EXPECT_EQ(records[0].firstRow, 0);
    EXPECT_EQ(LastRow(records[0]), 4);
    EXPECT_EQ(records[0].step, 3277);  // 16384 * 4096 / 20480 = 3276.8
    EXPECT_EQ(records[0].x, 1639);     // 1638.4 at the first sub-row centre
    EXPECT_EQ(records[1].firstRow, 0);
    EXPECT_EQ(LastRow(records[1]), 10);
    EXPECT_EQ(records[1].step, 1489);  // 16384 * 2048 / 22528 = 1489.45
    EXPECT_EQ(records[1].x, 745);

    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> coordinate(-(1 << 30), 1 << 30);
    for (const bool fine : {false, true}) {
        c.fineAntialias = fine;
        const int32_t unit = fine ? 2048 : 4096;
        for (int trial = 0; trial < 2000; ++trial) {
            ResetEdgeStore(c);
            const int32_t x = coordinate(random) >> 8;
            int32_t y0 = coordinate(random), y1 = y0 + static_cast<int32_t>(random() % (8 * Row));
            if (trial % 2) y0 = y1 - static_cast<int32_t>(random() % 5000);
            if (trial < 2) (trial ? y0 : y1) = trial ? INT32_MIN : INT32_MAX;
            Add(x, y0, x + 77, y1);
            const int64_t top = SubRowY(y0, fine), bottom = SubRowY(y1, fine);
            int64_t first = INT64_MAX, last = INT64_MIN;
            for (int64_t r = top / unit - 2; r <= bottom / unit + 2; ++r) {
                const int64_t centre = r * unit + unit / 2;
                if (top < centre && centre <= bottom) {
                    first = std::min(first, r);
                    last = std::max(last, r);
                }
            }
            const bool stored = first <= last && last >= 0;
            ASSERT_EQ(c.edgeCount, stored ? 1u : 0u) << y0 << " " << y1;
            if (!stored) continue;
            const EdgeRecord& record = *reinterpret_cast<EdgeRecord*>(c.edgeStore.records);
            EXPECT_EQ(record.firstRow, first);
            EXPECT_EQ(LastRow(record), last);
        }
    }
}

// ---- Hairline records ----

HairlineEdgeRecord HairlineAt(Context& c, size_t index) {
    return reinterpret_cast<HairlineEdgeRecord*>(c.edgeStore.records)[index];
}

TEST_F(EdgeStoreTest, HairlineRecords) {
    c.shortEdgeRecords = 0;
    Add(900, 7000, 100, 5000);                  // one row: no centre rule, nothing rejected
    Add(0, 0, 4 * Row, 2 * Row);                // two units a row
    Add(0, Row - 1, 1 << 30, Row);              // slope past the i32 step
    Add(5 * Row, 3 * Row, 5 * Row, 3 * Row);    // a point: nothing
    ASSERT_EQ(c.edgeCount, 3u);

    const HairlineEdgeRecord flat = HairlineAt(c, 0);
    EXPECT_EQ(flat.firstRow, 0);
    EXPECT_EQ(flat.lastRow, 0);
    EXPECT_EQ(flat.step, 0);
    EXPECT_EQ(flat.entry, 100 - 8192);
    EXPECT_EQ(flat.minX, 100 - 8192);
    EXPECT_EQ(flat.maxX, 900 + 8192);
    EXPECT_EQ(flat.width, 800 + 16384);

    const HairlineEdgeRecord sloped = HairlineAt(c, 1);
    EXPECT_EQ(sloped.firstRow, 0);
    EXPECT_EQ(sloped.lastRow, 2);
    EXPECT_EQ(sloped.step, 2 * Row);
    EXPECT_EQ(sloped.width, 2 * Row);
    EXPECT_EQ(sloped.entry, 0);  // centre x 16384 less half the width
    EXPECT_EQ(sloped.minX, -8192);
    EXPECT_EQ(sloped.maxX, 4 * Row + 8192);

    const HairlineEdgeRecord steep = HairlineAt(c, 2);
    EXPECT_EQ(steep.firstRow, 0);
    EXPECT_EQ(steep.lastRow, 1);
    EXPECT_EQ(steep.step, 0);
    EXPECT_EQ(steep.entry, (1 << 29) - 8192);
    EXPECT_EQ(steep.minX, (1 << 29) - 8192);
    EXPECT_EQ(steep.maxX, (1 << 29) + 8192);
    EXPECT_EQ(steep.width, Row);
}

TEST_F(EdgeStoreTest, HairlineAdvance) {
    c.shortEdgeRecords = 0;
    Add(0, 0, 4 * Row, 2 * Row);         // rows 0..2, runs of two units moving right
    Add(-Row, Row, -Row, Row + 100);     // row 1 only
    ASSERT_EQ(BuildEdgePointerList(c), 2);
    SortEdgePointers(c);
    const auto entries = [&] {
        std::vector<std::pair<int32_t, int32_t>> runs;
        for (EdgeRecord** e = c.activeEdges; *e != nullptr; ++e) {
            const HairlineEdgeRecord& h = *reinterpret_cast<HairlineEdgeRecord*>(*e);
            runs.emplace_back(h.entry, std::min(h.right, h.maxX));
        }
        return runs;
    };
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    AdvanceHairlineEdges(c, 0);
    EXPECT_EQ(entries(), (Runs{{0, 2 * Row}}));
    AdvanceHairlineEdges(c, 1);  // the short edge joins, ordered by entry
    EXPECT_EQ(entries(), (Runs{{-Row - 8192, -Row + 8192}, {2 * Row, 4 * Row}}));
    AdvanceHairlineEdges(c, 2);  // a parked entry leaves at once, whatever its place
    EXPECT_EQ(entries(), (Runs{{4 * Row, 4 * Row + 8192}}));
    AdvanceHairlineEdges(c, 3);
    EXPECT_EQ(entries(), Runs{});

    // Joining below the first row steps the run there.
    ResetEdgeStore(c);
    Add(0, 0, 8 * Row, 4 * Row);
    ASSERT_EQ(BuildEdgePointerList(c), 1);
    AdvanceHairlineEdges(c, 2);
    EXPECT_EQ(entries(), (Runs{{4 * Row, 6 * Row}}));
}

// ---- The order of the active edges: the same order, entry for entry, as the plain insertion sort used
// before, within n log n moves when many edges join on one row or cross, and the same pixels ----

// ---- The reference: the plain routine, kept as it was ----

int32_t RefClampLive(int64_t x) { return x < INT32_MIN ? INT32_MIN : x > MaxLiveEdgeX ? MaxLiveEdgeX : int32_t(x); }
int32_t RefClamp32(int64_t x) { return x < INT32_MIN ? INT32_MIN : x > INT32_MAX ? INT32_MAX : int32_t(x); }

void RefStep(EdgeRecord& e, int32_t row) { e.x = row > LastRow(e) ? ParkedEdgeX : RefClampLive(int64_t{e.x} + e.step); }
void RefJoin(EdgeRecord& e, int32_t row) {
    e.x = row > LastRow(e) ? ParkedEdgeX : RefClampLive(e.x + (int64_t{row} - e.firstRow) * e.step);
}
void RefStep(HairlineEdgeRecord& e, int32_t row) {
    if (row > e.lastRow) {
        e.entry = ParkedEdgeX;
        return;
    }
    e.right = RefClamp32(int64_t{e.right} + e.step);
    const int64_t left = int64_t{e.right} - e.width;
    e.entry = RefClampLive(left > e.minX ? left : e.minX);
}
void RefJoin(HairlineEdgeRecord& e, int32_t row) {
    if (row > e.lastRow) {
        e.entry = ParkedEdgeX;
        return;
    }
    int64_t left = e.entry;
    if (row != e.firstRow) left += (int64_t{row} - e.firstRow) * e.step;
    e.right = RefClamp32(left + e.width);
    e.entry = RefClampLive(left > e.minX ? left : e.minX);
}

template <class Record>
int32_t RefPosition(EdgeRecord* e) {
    return *reinterpret_cast<int32_t*>(e);
}

// The joining edges at the front, then an insertion sort over the whole part. False on an unpaired edge.
template <class Record, bool pairs>
bool RefAdvance(EdgeRecord**& activeEdges, int32_t row) {
    for (EdgeRecord** e = activeEdges; *e != nullptr; e += pairs ? 2 : 1) {
        RefStep(*reinterpret_cast<Record*>(e[0]), row);
        if (pairs) {
            if (e[1] == nullptr) return false;
            RefStep(*reinterpret_cast<Record*>(e[1]), row);
        }
    }
    while (activeEdges[-1] != nullptr) {
        Record& edge = *reinterpret_cast<Record*>(activeEdges[-1]);
        if (edge.firstRow > row) break;
        --activeEdges;
        RefJoin(edge, row);
    }
    EdgeRecord** active = activeEdges;
    size_t count = 0;
    while (active[count] != nullptr) ++count;
    if (count == 2 && pairs) {
        const int32_t first = RefPosition<Record>(active[0]), second = RefPosition<Record>(active[1]);
        if (first < second) return true;
        if (first == ParkedEdgeX && second == ParkedEdgeX) {
            active[0] = nullptr;
            return true;
        }
        std::swap(active[0], active[1]);
        return true;
    }
    for (size_t i = 1; i < count; ++i) {
        EdgeRecord* moving = active[i];
        const int32_t position = RefPosition<Record>(moving);
        size_t j = i;
        while (j > 0 && RefPosition<Record>(active[j - 1]) > position) {
            active[j] = active[j - 1];
            --j;
        }
        active[j] = moving;
    }
    while (count > 0 && RefPosition<Record>(active[count - 1]) == ParkedEdgeX) --count;
    active[count] = nullptr;
    return true;
}

// ---- Two copies of one edge set: the library's and the reference's ----

template <class Record>
struct EdgeSet {
    std::vector<Record> records;
    std::vector<EdgeRecord*> list;
    EdgeRecord** active = nullptr;

    // Pending edges by decreasing first row (stable), as SortEdgePointers leaves them.
    explicit EdgeSet(const std::vector<Record>& from) : records(from), list(from.size() + 2, nullptr) {
        std::vector<size_t> order(records.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return records[a].firstRow > records[b].firstRow; });
        for (size_t i = 0; i < order.size(); ++i) list[i + 1] = reinterpret_cast<EdgeRecord*>(&records[order[i]]);
        active = &list[records.size() + 1];
    }
    std::vector<size_t> ActiveIndices(EdgeRecord** from) const {
        std::vector<size_t> indices;
        for (EdgeRecord** e = from; *e != nullptr; ++e) {
            indices.push_back(static_cast<size_t>(reinterpret_cast<Record*>(*e) - records.data()));
        }
        return indices;
    }
};

class ActiveEdgeOrderTest : public EdgeStoreTest {
protected:
    // Runs both over rows `first` to `last`, comparing the active part entry for entry at every row; with
    // `stepped`, the library's side goes through one ActiveEdgeStepper.
    template <class Record, bool pairs, bool stepped = false>
    void ExpectSameOrders(const std::vector<Record>& records, int32_t first, int32_t last, const char* what) {
        EdgeSet<Record> library(records), reference(records);
        c.edgePointerList = library.list.data();
        c.activeEdges = library.active;
        ActiveEdgeStepper stepper(c);
        for (int32_t row = first; row <= last; ++row) {
            const bool paired = RefAdvance<Record, pairs>(reference.active, row);
            const int32_t error = Run([&](Context& inner) {
                if (stepped) {
                    stepper.Advance(row);
                } else if (pairs) {
                    AdvanceActiveEdges(inner, row);
                } else {
                    AdvanceHairlineEdges(inner, row);
                }
            });
            ASSERT_EQ(error, paired ? 0 : int32_t{ErrorCorruptEdgeTable}) << what << " row " << row;
            if (!paired) break;
            ASSERT_EQ(c.activeEdges - c.edgePointerList, reference.active - reference.list.data()) << what << " row " << row;
            ASSERT_EQ(library.ActiveIndices(c.activeEdges), reference.ActiveIndices(reference.active))
                << what << " row " << row;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(std::memcmp(&library.records[i], &reference.records[i], sizeof(Record)), 0) << what << " " << i;
        }
        EXPECT_EQ(Counts().outstanding(), 0);
        c.edgePointerList = nullptr;
        c.activeEdges = nullptr;
    }
};

EdgeRecord Short(int32_t x, int32_t step, int32_t firstRow, int32_t lastRow, int32_t direction = 1) {
    return EdgeRecord{x, step, firstRow,
                      (static_cast<uint32_t>(lastRow) & 0xffffff) | (static_cast<uint32_t>(uint8_t(direction)) << 24)};
}

// Edges in pairs of one first and last row (as closed shapes give), x from a few values so that many are
// equal, steps from none to steep so that they cross; with `unpaired`, some rows differ within a pair.
std::vector<EdgeRecord> RandomShortEdges(std::mt19937& random, size_t pairs, int32_t rows, int32_t joinRows,
                                         int32_t xs, int32_t steps, bool unpaired) {
    std::vector<EdgeRecord> records;
    for (size_t i = 0; i < pairs; ++i) {
        const int32_t first = static_cast<int32_t>(random() % joinRows) * (rows / joinRows);
        const int32_t last = first + static_cast<int32_t>(random() % rows);
        for (int k = 0; k < 2; ++k) {
            const int32_t x = static_cast<int32_t>(random() % xs) * 1000;
            const int32_t step = steps == 0 ? 0 : static_cast<int32_t>(random() % (2 * steps + 1)) - steps;
            const int32_t end = unpaired && random() % 8 == 0 ? first + static_cast<int32_t>(random() % rows) : last;
            records.push_back(Short(x, step * 250, first, end, k == 0 ? 1 : -1));
        }
    }
    std::shuffle(records.begin(), records.end(), random);
    return records;
}

struct ShortEdgeCase {
    const char* what;
    size_t pairs;
    int32_t rows, joinRows, xs, steps;
    bool unpaired;
};
constexpr ShortEdgeCase ShortEdgeCases[] = {
        {"one pair", 1, 6, 1, 3, 2, false},
        {"a few, crossing", 12, 20, 5, 30, 30, false},
        {"a few joining on one row", 16, 12, 1, 6, 3, false},
        {"equal x, no steps", 40, 20, 4, 2, 0, false},
        {"all join on one row", 1500, 30, 1, 5000, 0, false},
        {"all join on one row, equal x", 1500, 30, 1, 3, 1, false},
        {"many crossings", 600, 40, 2, 400, 20, false},
        {"joins on many rows, crossing", 800, 64, 32, 800, 8, false},
        {"few x, steep", 300, 50, 10, 4, 40, false},
        {"unpaired ends", 200, 30, 6, 50, 4, true},
        // Long quiet stretches between joins and ends, with crossings in them.
        {"two pairs, long rows, crossing", 2, 400, 2, 30, 40, false},
        {"a few, long rows", 6, 300, 3, 60, 8, false},
        {"many, long rows, steep", 64, 200, 4, 100, 60, false},
        // Something joins on nearly every row, as a stroke's short outline edges do, with quiet rows between.
        {"joins on most rows, short edges", 30, 60, 60, 80, 12, false},
        {"joins on most rows, few edges", 4, 24, 24, 20, 6, false},
};

TEST_F(ActiveEdgeOrderTest, ShortEdgesInTheOrderOfThePlainSort) {
    std::mt19937 random(97);
    for (const ShortEdgeCase& k : ShortEdgeCases) {
        for (int trial = 0; trial < 3; ++trial) {
            const auto records = RandomShortEdges(random, k.pairs, k.rows, k.joinRows, k.xs, k.steps, k.unpaired);
            ExpectSameOrders<EdgeRecord, true>(records, -1, k.rows * 2 + 2, k.what);
        }
    }
}

// The stepper of the fused scan: on rows where nothing ends or joins it only adds and checks the order, and it
// must leave what the plain advance leaves on every row.
TEST_F(ActiveEdgeOrderTest, StepperLeavesThePlainOrders) {
    std::mt19937 random(98);
    for (const ShortEdgeCase& k : ShortEdgeCases) {
        for (int trial = 0; trial < 3; ++trial) {
            const auto records = RandomShortEdges(random, k.pairs, k.rows, k.joinRows, k.xs, k.steps, k.unpaired);
            ExpectSameOrders<EdgeRecord, true, true>(records, -1, k.rows * 2 + 2, k.what);
        }
    }
    // Lone pairs: equal x swap, crossing, a saturating step, a parked partner kept.
    const std::vector<std::vector<EdgeRecord>> pairs = {
        {Short(5000, 0, 0, 40), Short(5000, 0, 0, 40)},
        {Short(9000, -200, 0, 60), Short(5000, 200, 0, 60)},
        {Short(MaxLiveEdgeX - 3, INT32_MAX, 0, 30), Short(0, 1, 0, 30)},
        {Short(INT32_MIN + 5, -INT32_MAX, 0, 30), Short(0, -1, 0, 30)},
        {Short(5000, 0, 0, 40), Short(9000, 0, 0, 20)},
        {Short(1000, 0, 0, 30), Short(2000, 0, 0, 30), Short(1500, 0, 12, 14), Short(1500, 0, 12, 14)},
    };
    for (const auto& set : pairs) ExpectSameOrders<EdgeRecord, true, true>(set, 0, 64, "stepped pairs");
}

// ---- The fused scan's copy of the active list ----

// The copy as the fused scan drives it (quiet rows stepped, event rows taken in one pass, the plain stepper
// where it hands back or refuses), against the reference advance at every row: the same edges in the same
// order at the same x, and the same records once written back.
TEST_F(ActiveEdgeOrderTest, CopyLeavesThePlainOrders) {
    const auto expectSame = [&](const std::vector<EdgeRecord>& records, int32_t first, int32_t last, const char* what) {
        EdgeSet<EdgeRecord> library(records), reference(records);
        c.edgePointerList = library.list.data();
        c.activeEdges = library.active;
        ActiveEdgeStepper stepper(c);
        ActiveEdgeCopy copy;
        for (int32_t row = first; row <= last; ++row) {
            const bool paired = RefAdvance<EdgeRecord, true>(reference.active, row);
            const int32_t error = Run([&](Context& inner) {
                if (copy.Loaded()) {
                    if (row <= copy.QuietEnd()) {
                        copy.Step();
                        return;
                    }
                    const ActiveEdgeCopy::RowResult result = copy.Event(inner, row);
                    if (result != ActiveEdgeCopy::RowRefused) return;
                }
                stepper.Advance(row);
                copy.Load(inner);
            });
            ASSERT_EQ(error, paired ? 0 : int32_t{ErrorCorruptEdgeTable}) << what << " row " << row;
            if (!paired) break;
            ASSERT_EQ(c.activeEdges - c.edgePointerList, reference.active - reference.list.data()) << what << " row " << row;
            const std::vector<size_t> expected = reference.ActiveIndices(reference.active);
            if (!copy.Loaded()) {
                ASSERT_EQ(library.ActiveIndices(c.activeEdges), expected) << what << " row " << row;
                continue;
            }
            ASSERT_EQ(copy.Count(), expected.size()) << what << " row " << row;
            for (size_t i = 0; i < copy.Count(); ++i) {
                ASSERT_EQ(static_cast<size_t>(copy.Edges()[i] - reinterpret_cast<EdgeRecord*>(library.records.data())),
                          expected[i]) << what << " row " << row << " entry " << i;
                ASSERT_EQ(copy.Positions()[i], reference.records[expected[i]].x) << what << " row " << row;
            }
        }
        if (copy.Loaded()) copy.WriteBack(c);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(std::memcmp(&library.records[i], &reference.records[i], sizeof(EdgeRecord)), 0) << what << " " << i;
        }
        c.edgePointerList = nullptr;
        c.activeEdges = nullptr;
    };
    std::mt19937 random(99);
    for (const ShortEdgeCase& k : ShortEdgeCases) {
        for (int trial = 0; trial < 3; ++trial) {
            const auto records = RandomShortEdges(random, k.pairs, k.rows, k.joinRows, k.xs, k.steps, k.unpaired);
            expectSame(records, -1, k.rows * 2 + 2, k.what);
        }
    }
    // Sums past the i32 range in the copy's vector step, next to ordinary edges; a list that grows past the
    // copy's capacity by joins and shrinks back under it.
    std::vector<EdgeRecord> wide = {Short(MaxLiveEdgeX - 3, INT32_MAX, 0, 30), Short(0, 1, 0, 30),
                                    Short(INT32_MIN + 5, -INT32_MAX, 0, 30), Short(0, -1, 0, 30),
                                    Short(100, 7, 0, 30),  Short(MaxLiveEdgeX - 40, 20, 0, 30)};
    expectSame(wide, 0, 40, "saturating steps");
    std::vector<EdgeRecord> many;
    for (int32_t i = 0; i < 200; ++i) {
        // Pairs share their rows, so the list stays in pairs.
        const int32_t pair = i / 2;
        const int32_t firstRow = i < 100 ? 0 : 2 + (i - 100) / 10;
        many.push_back(Short(i * 3000 % 70000, (i % 7 - 3) * 300, firstRow, firstRow + 6 + pair % 5, i % 2 ? 1 : -1));
    }
    expectSame(many, 0, 40, "past the capacity");
}

// Pairs of two: equal live x swap, a parked second stays, two parked leave.
TEST_F(ActiveEdgeOrderTest, PairsKeepTheirOwnRule) {
    const std::vector<std::vector<EdgeRecord>> sets = {
        {Short(5000, 0, 0, 4), Short(5000, 0, 0, 4)},
        {Short(5000, 0, 0, 4), Short(9000, 0, 0, 2)},
        {Short(9000, 0, 0, 2), Short(5000, 0, 0, 4)},
        {Short(9000, -2000, 0, 5), Short(5000, 2000, 0, 5)},
        {Short(1000, 0, 0, 3), Short(2000, 0, 0, 3), Short(1500, 0, 2, 2), Short(1500, 0, 2, 2)},
        // Four down to two: the two left are not a pair of two, so equal x keep their order.
        {Short(5000, 0, 0, 4), Short(5000, 0, 0, 4), Short(1000, 0, 0, 1), Short(2000, 0, 0, 1)},
        {Short(1000, 0, 0, 1), Short(5000, 0, 0, 4), Short(5000, 0, 0, 4), Short(2000, 0, 0, 1)},
    };
    for (const auto& set : sets) ExpectSameOrders<EdgeRecord, true>(set, 0, 7, "pairs");
}

HairlineEdgeRecord Hairline(std::mt19937& random, int32_t rows, int32_t joinRows, int32_t xs) {
    HairlineEdgeRecord e{};
    e.firstRow = static_cast<int32_t>(random() % joinRows) * (rows / joinRows);
    e.lastRow = e.firstRow + static_cast<int32_t>(random() % rows);
    e.step = (static_cast<int32_t>(random() % 41) - 20) * 400;
    e.width = std::max(std::abs(e.step), 16384);
    e.entry = static_cast<int32_t>(random() % xs) * 1000;
    e.minX = e.entry - static_cast<int32_t>(random() % 3) * 20000;
    e.maxX = e.entry + 200000;
    return e;
}

TEST_F(ActiveEdgeOrderTest, HairlinesInTheOrderOfThePlainSort) {
    std::mt19937 random(5);
    for (const int32_t joinRows : {1, 4, 40}) {
        for (const int32_t xs : {3, 2000}) {
            std::vector<HairlineEdgeRecord> records;
            for (int i = 0; i < 1200; ++i) records.push_back(Hairline(random, 40, joinRows, xs));
            ExpectSameOrders<HairlineEdgeRecord, false>(records, -1, 82, "hairlines");
        }
    }
    std::vector<HairlineEdgeRecord> two = {Hairline(random, 4, 1, 1), Hairline(random, 4, 1, 1)};
    ExpectSameOrders<HairlineEdgeRecord, false>(two, 0, 9, "two hairlines");
}

// ---- The work bound ----

uint64_t Log2Ceiling(size_t n) {
    uint64_t bits = 1;
    while ((size_t{1} << bits) < n) ++bits;
    return bits;
}

// What made the plain sort quadratic: very many edges joining on one row in falling x (each crossing the whole
// part), and very many active edges reversing their order in one row. Both stay within a few n log n moves.
TEST_F(ActiveEdgeOrderTest, OrderingWorkStaysWithinNLogN) {
    for (const size_t length : {size_t{300}, size_t{5000}, size_t{100000}}) {
        const uint64_t bound = 6 * length * Log2Ceiling(length) + 8 * length;
        std::vector<EdgeRecord> records(length);
        std::vector<EdgeRecord*> list(length + 2, nullptr);

        // All joined, in falling x (the last joined at the front, so the part reads x = 0, 1, 2 ... reversed).
        for (size_t i = 0; i < length; ++i) {
            records[i] = Short(static_cast<int32_t>(length - i) % 977 * 16, 0, 0, 10);
            list[i + 1] = &records[i];
        }
        std::vector<EdgeRecord*> expected(list.begin() + 1, list.end() - 1);
        std::stable_sort(expected.begin(), expected.end(), [](EdgeRecord* a, EdgeRecord* b) { return a->x < b->x; });
        c.activeEdges = &list[1];
        uint64_t moves = 0;
        ASSERT_EQ(Run([&](Context& inner) { moves = OrderActiveEdges(inner, length, 0, false, true); }), 0);
        EXPECT_LE(moves, bound) << length;
        EXPECT_EQ(std::vector<EdgeRecord*>(list.begin() + 1, list.end() - 1), expected) << length;

        // Already active, all reversed at once; then a half joining into the other half.
        for (size_t i = 0; i < length; ++i) records[i].x = static_cast<int32_t>(length - i);
        for (size_t i = 0; i < length; ++i) list[i + 1] = &records[i];
        ASSERT_EQ(Run([&](Context& inner) { moves = OrderActiveEdges(inner, 0, length, true, true); }), 0);
        EXPECT_LE(moves, bound) << length;
        for (size_t i = 1; i < length; ++i) ASSERT_LT(list[i]->x, list[i + 1]->x);

        for (size_t i = 0; i < length; ++i) records[i].x = static_cast<int32_t>(i % 2 == 0 ? length - i : i);
        for (size_t i = 0; i < length; ++i) list[i + 1] = &records[i];
        const size_t joined = length / 2;
        std::vector<EdgeRecord*> halves(list.begin() + 1, list.end() - 1);
        std::stable_sort(halves.begin(), halves.begin() + joined, [](EdgeRecord* a, EdgeRecord* b) { return a->x < b->x; });
        std::stable_sort(halves.begin() + joined, halves.end(), [](EdgeRecord* a, EdgeRecord* b) { return a->x < b->x; });
        std::vector<EdgeRecord*> merged(length);
        std::merge(halves.begin(), halves.begin() + joined, halves.begin() + joined, halves.end(), merged.begin(),
                   [](EdgeRecord* a, EdgeRecord* b) { return a->x < b->x; });
        ASSERT_EQ(Run([&](Context& inner) { moves = OrderActiveEdges(inner, joined, length - joined, true, true); }), 0);
        EXPECT_LE(moves, bound) << length;
        EXPECT_EQ(std::vector<EdgeRecord*>(list.begin() + 1, list.end() - 1), merged) << length;
        EXPECT_EQ(Counts().outstanding(), 0);
        c.activeEdges = nullptr;
    }
}

// A host that refuses the scratch (or has no handlers) gets the same order by insertion, and no failure.
TEST_F(ActiveEdgeOrderTest, RefusedScratchStillOrders) {
    const size_t length = 3000;
    std::vector<EdgeRecord> records(length);
    std::vector<EdgeRecord*> list(length + 2, nullptr);
    for (size_t i = 0; i < length; ++i) {
        records[i] = Short(static_cast<int32_t>(length - i) / 3, 0, 0, 10);
        list[i + 1] = &records[i];
    }
    std::vector<EdgeRecord*> expected(list.begin() + 1, list.end() - 1);
    std::stable_sort(expected.begin(), expected.end(), [](EdgeRecord* a, EdgeRecord* b) { return a->x < b->x; });
    test::RefuseAllocationsAfter(0);
    c.activeEdges = &list[1];
    ASSERT_EQ(Run([&](Context& inner) { OrderActiveEdges(inner, length / 2, length - length / 2, true, true); }), 0);
    test::RefuseAllocationsAfter(-1);
    EXPECT_EQ(std::vector<EdgeRecord*>(list.begin() + 1, list.end() - 1), expected);
    EXPECT_EQ(Counts().outstanding(), 0);
    c.activeEdges = nullptr;
}

// A row where edges cross now and then costs the crossings, no more.
TEST_F(ActiveEdgeOrderTest, NearlyOrderedRowsCostTheirCrossings) {
    const size_t length = 10000;
    std::vector<EdgeRecord> records(length);
    std::vector<EdgeRecord*> list(length + 2, nullptr);
    for (size_t i = 0; i < length; ++i) {
        records[i] = Short(static_cast<int32_t>(i * 10 + (i % 100 == 0 ? 15 : 0)), 0, 0, 10);  // 100 crossings
        list[i + 1] = &records[i];
    }
    c.activeEdges = &list[1];
    uint64_t moves = 0;
    ASSERT_EQ(Run([&](Context& inner) { moves = OrderActiveEdges(inner, 0, length, true, true); }), 0);
    EXPECT_EQ(moves, 100u);
    const int before = Counts().allocations;
    EXPECT_EQ(before, 0);  // no scratch needed
    c.activeEdges = nullptr;
}

// ---- Pixels ----

constexpr uint32_t Ink = 0x00ff0000;
constexpr int32_t Unit = Row;

struct Canvas {
    Canvas(int32_t width, int32_t height) : bitmap(width, height, 32) {
        bitmap.attach(context);
        test::SetDeviceMatrix(context);
        SetColour(context, Ink);
    }
    TestContext context;
    TestBitmap bitmap;
};

// Many edges on one row and many crossings, aliased, against the winding number at each pixel centre: 150
// upright boxes overlapping all starting on row 2, then 120 diagonals at 45 degrees a quarter pixel off the
// centres, crossing each other.
TEST(ActiveEdgeOrderPixels, ManyEdgesOnOneRowAndManyCrossingsAgainstTheWindingNumber) {
    const int32_t size = 96;
    std::mt19937 random(31);
    std::vector<std::pair<PathPoint, PathPoint>> segments;  // from, to, as the figures run
    Path path;
    for (int i = 0; i < 150; ++i) {
        const int32_t x0 = static_cast<int32_t>(random() % 80), x1 = x0 + 1 + static_cast<int32_t>(random() % 15);
        const int32_t y1 = 3 + static_cast<int32_t>(random() % 90);
        const bool clockwise = random() % 2 == 0;
        std::vector<PathPoint> corners = {{x0 * Unit, 2 * Unit}, {x1 * Unit, 2 * Unit}, {x1 * Unit, y1 * Unit},
                                          {x0 * Unit, y1 * Unit}};
        if (clockwise) std::reverse(corners.begin(), corners.end());
        path.moveTo(corners[0].x, corners[0].y);
        for (int k = 1; k < 4; ++k) path.lineTo(corners[k].x, corners[k].y);
        for (int k = 0; k < 4; ++k) segments.push_back({corners[k], corners[(k + 1) % 4]});
    }
    for (int i = 0; i < 60; ++i) {
        // A thin parallelogram along a diagonal, leaning right or left.
        const int32_t lean = random() % 2 == 0 ? 1 : -1;
        const int32_t x = (static_cast<int32_t>(random() % 60) + (lean < 0 ? 36 : 0)) * Unit + Unit / 4;
        const int32_t y0 = static_cast<int32_t>(random() % 30) * Unit, height = (20 + static_cast<int32_t>(random() % 40)) * Unit;
        const int32_t width = (1 + static_cast<int32_t>(random() % 6)) * Unit;
        std::vector<PathPoint> corners = {{x, y0}, {x + width, y0}, {x + width + lean * height, y0 + height},
                                          {x + lean * height, y0 + height}};
        path.moveTo(corners[0].x, corners[0].y);
        for (int k = 1; k < 4; ++k) path.lineTo(corners[k].x, corners[k].y);
        for (int k = 0; k < 4; ++k) segments.push_back({corners[k], corners[(k + 1) % 4]});
    }
    for (const uint32_t rule : {0u, 1u}) {
        Canvas canvas(size, size);
        ASSERT_EQ(FillPath(canvas.context, path.points.data(), path.types.data(), path.count(), rule), 0);
        for (int32_t py = 0; py < size; ++py) {
            for (int32_t px = 0; px < size; ++px) {
                const int64_t cx = int64_t{px} * Unit + Unit / 2, cy = int64_t{py} * Unit + Unit / 2;
                int winding = 0, crossings = 0;
                for (const auto& [a, b] : segments) {
                    if (!((a.y < cy && cy <= b.y) || (b.y < cy && cy <= a.y))) continue;
                    // Exact: every edge here is upright or at 45 degrees.
                    const int64_t x = a.x + (cy - a.y) * (int64_t{b.x} - a.x) / (int64_t{b.y} - a.y);
                    if (x < cx) {
                        ++crossings;
                        winding += b.y > a.y ? 1 : -1;
                    }
                }
                const bool inside = rule == 0 ? (crossings & 1) != 0 : winding != 0;
                ASSERT_EQ(canvas.bitmap.pixel(px, py) != 0, inside) << "rule " << rule << " pixel " << px << "," << py;
            }
        }
    }
}

// Anti-aliased and hairline: figures that share no pixel paint the same together (every edge starting on one
// sub-row, the stars crossing themselves) as one by one, where the active part never holds more than a figure.
TEST(ActiveEdgeOrderPixels, FiguresTogetherPaintAsOneByOne) {
    const int32_t columns = 40, width = columns * 6, height = 24;
    std::vector<Path> figures;
    std::mt19937 random(8);
    for (int32_t i = 0; i < columns; ++i) {
        // A five-pointed star inside its own 6-pixel column, its top point on the shared top.
        const double cx = i * 6 + 3.0, cy = 12.0, r = 2.6 + (random() % 5) * 0.05;
        Path path;
        for (int k = 0; k < 5; ++k) {
            const double angle = 3.14159265358979 * (0.5 + 0.8 * k);
            const int32_t x = static_cast<int32_t>(std::lround((cx + r * std::cos(angle)) * Unit));
            const int32_t y = static_cast<int32_t>(std::lround((cy + r * std::sin(angle) * 3.5) * Unit));
            k == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
        }
        figures.push_back(path);
    }
    Path all;
    for (const Path& figure : figures) {
        all.points.insert(all.points.end(), figure.points.begin(), figure.points.end());
        all.types.insert(all.types.end(), figure.types.begin(), figure.types.end());
    }
    for (const int mode : {0, 1, 2, 3}) {  // non-zero and even-odd, coarse and fine; then the hairlines
        Canvas together(width, height), apart(width, height);
        for (Canvas* canvas : {&together, &apart}) {
            SetAntialiasing(canvas->context, 1);
            SetFineAntialiasing(canvas->context, mode >= 2 ? 1 : 0);
            SetColour(canvas->context, 0x80ff8040);
        }
        const uint32_t rule = mode % 2;
        ASSERT_EQ(FillPath(together.context, all.points.data(), all.types.data(), all.count(), rule), 0);
        for (const Path& figure : figures) {
            ASSERT_EQ(FillPath(apart.context, figure.points.data(), figure.types.data(), figure.count(), rule), 0);
        }
        ASSERT_EQ(std::memcmp(together.bitmap.bits.data(), apart.bitmap.bits.data(), together.bitmap.rowBytes() * height), 0)
            << "mode " << mode;
    }
    Canvas together(width, height), apart(width, height);
    ASSERT_EQ(StrokePath(together.context, all.points.data(), all.types.data(), all.count(), 1, 0, 0, 0, nullptr), 0);
    for (const Path& figure : figures) {
        ASSERT_EQ(StrokePath(apart.context, figure.points.data(), figure.types.data(), figure.count(), 1, 0, 0, 0, nullptr),
                  0);
    }
    ASSERT_EQ(std::memcmp(together.bitmap.bits.data(), apart.bitmap.bits.data(), together.bitmap.rowBytes() * height), 0);
}

}  // namespace
}  // namespace gravure
