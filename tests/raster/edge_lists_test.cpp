#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "raster/edge_lists.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::Picture;

constexpr uint32_t Ink = 0x00ff0000;
constexpr int32_t Unit = 16384;  // device units per pixel
constexpr IntRect EmptyBox = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// Points are device units, y upwards from row 0; an 8-bit destination is grey unless `paletted`.
struct Canvas {
    explicit Canvas(int32_t width, int32_t height, uint16_t bits = 8, bool withHandlers = true)
        : context(withHandlers), bitmap(width, height, bits) {
        bitmap.attach(context, bits == 8 ? 1 : 0);
        SetDeviceMatrix(context);
    }
    // The bytes of each row from the top row down, the byte of pixel x at position x.
    std::string bytes() {
        std::string text;
        for (int32_t y = bitmap.height() - 1; y >= 0; --y) {
            for (int32_t x = 0; x < bitmap.width(); ++x) text += std::to_string(bitmap.row(y)[x]) + " ";
            text.back() = '\n';
        }
        return text;
    }
    std::string picture() { return Picture(bitmap); }
    IntRect changed() {
        IntRect box;
        GetChangedBox(context, &box);
        return box;
    }
    TestContext context;
    TestBitmap bitmap;
};

std::string ZeroRows(int32_t width, int32_t height) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) row += x == 0 ? "0" : " 0";
    std::string text;
    for (int32_t y = 0; y < height; ++y) text += row + "\n";
    return text;
}

void ExpectBox(const IntRect& box, const IntRect& expected) {
    EXPECT_EQ(box.x0, expected.x0);
    EXPECT_EQ(box.y0, expected.y0);
    EXPECT_EQ(box.x1, expected.x1);
    EXPECT_EQ(box.y1, expected.y1);
}

int32_t AddLine(Context* context, double x0, double y0, double x1, double y1, bool reverse = false) {
    const double line[4] = {x0 * Unit, y0 * Unit, x1 * Unit, y1 * Unit};
    return AddLineEdge(context, line, reverse ? 1 : 0);
}

// The four sides of a box in pixels, counter-clockwise; `reverse` adds each side the other way.
void AddBox(Context* context, double x0, double y0, double x1, double y1, bool reverse = false) {
    EXPECT_EQ(AddLine(context, x0, y0, x1, y0, reverse), 0);
    EXPECT_EQ(AddLine(context, x1, y0, x1, y1, reverse), 0);
    EXPECT_EQ(AddLine(context, x1, y1, x0, y1, reverse), 0);
    EXPECT_EQ(AddLine(context, x0, y1, x0, y0, reverse), 0);
}

void AddBoxPath(Path& path, double x0, double y0, double x1, double y1) {
    const auto at = [](double v) { return static_cast<int32_t>(v * Unit); };
    path.moveTo(at(x0), at(y0)).lineTo(at(x1), at(y0)).lineTo(at(x1), at(y1)).lineTo(at(x0), at(y1)).close();
}

void SetOversizedClip(Context* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t region[5] = {0, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                                static_cast<uint32_t>(y1)};
    ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(region)), 0);
    ASSERT_EQ(SetClipRegion(context, nullptr), 0);
}

// The coverage one fill of the edge list adds to pixel (px, py) of a box, written from the rule: each of the
// row's five sub-rows whose centre (on the grid y + floor(y / 4), sub-rows of 4096) the box's sides span
// adds the fifths of the pixel between the sides' quantised positions round(5 x / 16384).
int BoxCoverage(int32_t px, int32_t py, double x0, double y0, double x1, double y1) {
    const auto scaled = [](double pixels) {
        const int64_t y = static_cast<int64_t>(std::lround(pixels * Unit));
        return y + (y >> 2);
    };
    const auto fifth = [](double pixels) {
        return static_cast<int64_t>(std::floor((5 * std::lround(pixels * Unit) + 8192) / double{Unit}));
    };
    const auto share = [px](int64_t k) { return std::clamp<int64_t>(k - 5 * px, 0, 5); };
    int total = 0;
    for (int64_t s = 5 * py; s < 5 * py + 5; ++s) {
        const int64_t centre = 4096 * s + 2048;
        if (scaled(y0) < centre && centre <= scaled(y1)) total += static_cast<int>(share(fifth(x1)) - share(fifth(x0)));
    }
    return total;
}

TEST(BeginEdgeList, Rules) {
    Canvas canvas(4, 4);
    EXPECT_EQ(BeginEdgeList(canvas.context, 4, 0), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(BeginEdgeList(canvas.context, uint64_t{1} << 32, 0), -1);  // compared in 64 bits
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    for (uint64_t rule = 0; rule < 4; ++rule) EXPECT_EQ(BeginEdgeList(canvas.context, rule, 0), 0);

    // The host's fine option goes off until it is set again.
    ASSERT_EQ(SetFineAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    EXPECT_EQ(canvas.context.get()->fineAntialiasOption, 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.context.get()->fineAntialiasOption, 0);
    ASSERT_EQ(SetFineAntialiasing(canvas.context, 1), 0);
    EXPECT_EQ(canvas.context.get()->fineAntialiasOption, 1);
}

// Bounds-only lines grow the changed box outward to whole pixels, unclipped, and paint nothing.
TEST(EdgeList, BoundsOnly) {
    Canvas canvas(8, 8);
    SetColour(canvas.context, Ink);
    const IntRect clip{0, 0, 1, 1};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 7), 0);
    ASSERT_EQ(AddLine(canvas.context, 2.25, 3.75, 0.5, 0.5), 0);
    ExpectBox(canvas.changed(), {0, 0, 3, 4});
    ASSERT_EQ(AddLine(canvas.context, 5, 5, 6, 5), 0);
    ExpectBox(canvas.changed(), {0, 0, 6, 5});
    ASSERT_EQ(AddLine(canvas.context, -1.5, 2, -1.5, 2), 0);  // even a point
    ExpectBox(canvas.changed(), {-2, 0, 6, 5});
    EXPECT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.bytes(), ZeroRows(8, 8));
    ExpectBox(canvas.changed(), {-2, 0, 6, 5});
}

// Without anti-aliasing a list is filled as the path of the same lines would be, the reverse flag turning
// a line's direction.
TEST(EdgeList, WholePixelsAsThePathFill) {
    struct Case {
        uint32_t rule;
        bool reverseOuter, reverseInner;
        bool innerOpposite;  // the path's inner square runs the other way
    } cases[] = {
        {0, false, false, false}, {0, true, true, false}, {0, false, true, true}, {1, false, false, false},
        {1, true, true, false},   {1, false, true, true}, {2, false, false, false}, {3, false, true, true},
        {3, false, false, false},
    };
    for (const Case& c : cases) {
        Canvas list(10, 10, 32);
        SetColour(list.context, Ink);
        ASSERT_EQ(BeginEdgeList(list.context, c.rule, 0), 0);
        AddBox(list.context, 1, 1, 9, 9, c.reverseOuter);
        AddBox(list.context, 3.5, 3.5, 6.5, 6.5, c.reverseInner);
        ASSERT_EQ(FillEdgeList(list.context), 0);

        Canvas path(10, 10, 32);
        SetColour(path.context, Ink);
        Path shape;
        AddBoxPath(shape, 1, 1, 9, 9);
        if (c.innerOpposite) {
            AddBoxPath(shape, 3.5, 6.5, 6.5, 3.5);
        } else {
            AddBoxPath(shape, 3.5, 3.5, 6.5, 6.5);
        }
        ASSERT_EQ(FillPath(path.context, shape.points.data(), shape.types.data(), shape.count(), c.rule), 0);
        EXPECT_EQ(list.picture(), path.picture()) << "rule " << c.rule << " reverse " << c.reverseOuter << c.reverseInner;
        ExpectBox(list.changed(), path.changed());
    }
    // Mixing directions changes the non-zero result only.
    Canvas same(10, 10, 32), mixed(10, 10, 32);
    for (Canvas* canvas : {&same, &mixed}) {
        SetColour(canvas->context, Ink);
        ASSERT_EQ(BeginEdgeList(canvas->context, 1, 0), 0);
        AddBox(canvas->context, 1, 1, 9, 9);
        AddBox(canvas->context, 3.5, 3.5, 6.5, 6.5, canvas == &mixed);
        ASSERT_EQ(FillEdgeList(canvas->context), 0);
    }
    EXPECT_NE(same.picture(), mixed.picture());
    EXPECT_EQ(same.bitmap.pixel(5, 5), 0x000000ffu);
    EXPECT_EQ(mixed.bitmap.pixel(5, 5), 0u);
}

// An inverse rule with a single edge paints the clip rectangle; an empty list paints nothing at all.
TEST(EdgeList, InverseRules) {
    Canvas canvas(4, 3, 32);
    SetColour(canvas.context, Ink);
    ASSERT_EQ(BeginEdgeList(canvas.context, 2, 0), 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.picture(), "....\n....\n....\n");
    ASSERT_EQ(BeginEdgeList(canvas.context, 3, 0), 0);
    ASSERT_EQ(AddLine(canvas.context, 1, 0, 1, 2), 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.picture(), "####\n####\n####\n");
}

// With anti-aliasing no fill is painted: each fill adds the covered fifths of five sub-rows to the byte of
// each pixel, 25 for a pixel wholly inside.
TEST(EdgeListCoverage, AddsToTheDestinationBytes) {
    Canvas canvas(6, 5);
    SetColour(canvas.context, 0x00ffffff);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        AddBox(canvas.context, 1, 1, 4, 3);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
    }
    EXPECT_EQ(canvas.bytes(),
              "0 0 0 0 0 0\n"
              "0 0 0 0 0 0\n"
              "0 50 50 50 0 0\n"
              "0 50 50 50 0 0\n"
              "0 0 0 0 0 0\n");
    ExpectBox(canvas.changed(), {1, 1, 4, 3});

    // A right side at 2.5 pixels gives column 2 three fifths per sub-row, a left side there two: the half
    // fifth rounds up, to position 13.
    Canvas halves(6, 2, 8);
    SetAntialiasing(halves.context, 1);
    ASSERT_EQ(BeginEdgeList(halves.context, 1, 0), 0);
    AddBox(halves.context, 0, 0, 2.5, 1);
    AddBox(halves.context, 2.5, 1, 5, 2);
    ASSERT_EQ(FillEdgeList(halves.context), 0);
    EXPECT_EQ(halves.bytes(),
              "0 0 10 25 25 0\n"
              "25 25 15 0 0 0\n");
}

// Boxes with fractional sides, also starting and ending in one eight-pixel word, on a destination holding
// other values: every byte changes by the rule's coverage and no other byte changes.
TEST(EdgeListCoverage, FractionalBoxesAgainstTheRule) {
    struct Box {
        double x0, y0, x1, y1;
    } boxes[] = {{3.2, 1.1, 5.6, 2.9}, {0.1, 0.3, 19.7, 3.85}, {8.45, 0.5, 8.55, 3.5}, {6.9, 2.2, 17.3, 2.4},
                 {0, 0, 20, 4}};
    for (const Box& b : boxes) {
        Canvas canvas(18, 4);  // rows of 20 bytes: two of padding
        canvas.bitmap.fill(7);
        SetAntialiasing(canvas.context, 1);
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        AddBox(canvas.context, b.x0, b.y0, b.x1, b.y1);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 18; ++x) {
                ASSERT_EQ(canvas.bitmap.row(y)[x], 7 + BoxCoverage(x, y, b.x0, b.y0, std::min(b.x1, 18.0), b.y1))
                    << "box from " << b.x0 << " at " << x << "," << y;
            }
            for (uint32_t i = 18; i < canvas.bitmap.rowBytes(); ++i) EXPECT_EQ(canvas.bitmap.row(y)[i], 7);
        }
    }
}

// A byte that would pass 255 stops there; nothing carries into its neighbour.
TEST(EdgeListCoverage, Saturates) {
    Canvas canvas(9, 1);
    for (int32_t x = 0; x < 9; ++x) canvas.bitmap.row(0)[x] = static_cast<uint8_t>(240 + x);
    SetAntialiasing(canvas.context, 1);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    AddBox(canvas.context, 0, 0, 8, 1);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.bytes(), "255 255 255 255 255 255 255 255 248\n");
}

// The adder alone, against the per-pixel rule, over many spans: bytes outside the covered pixels are never
// written, and each saturates on its own.
TEST(EdgeListCoverage, SpanAdderAgainstTheRule) {
    std::mt19937 random(128);
    std::uniform_int_distribution<int32_t> position(0, 40 * Unit);
    std::uniform_int_distribution<int> start(0, 255);
    for (int round = 0; round < 2000; ++round) {
        int32_t x0 = position(random), x1 = position(random);
        if (x0 == x1) continue;
        if (x0 > x1) std::swap(x0, x1);
        // The row ends with the last covered pixel, so a write past it shows under the sanitizer; the pixels
        // before the first covered one must keep their values (none of them is 255).
        const int32_t first = x0 / Unit, end = (x1 + Unit - 1) / Unit;
        std::vector<uint8_t> row(static_cast<size_t>(end)), expected(row.size());
        for (int32_t px = 0; px < end; ++px) row[px] = static_cast<uint8_t>(px < first ? start(random) % 255 : start(random));
        expected = row;
        const int64_t k0 = (5 * int64_t{x0} + 8192) / Unit, k1 = (5 * int64_t{x1} + 8192) / Unit;
        for (int32_t px = 0; px < end; ++px) {
            const auto share = [px](int64_t k) { return std::clamp<int64_t>(k - 5 * px, 0, 5); };
            expected[px] = static_cast<uint8_t>(std::min<int64_t>(255, expected[px] + share(k1) - share(k0)));
        }
        AddEdgeListCoverage(row.data(), x0, x1);
        ASSERT_EQ(row, expected) << "span " << x0 << " to " << x1;
    }
}

TEST(EdgeListCoverage, ClipAndBitmapBounds) {
    // The clip rectangle cuts the coverage.
    Canvas clipped(6, 4);
    SetAntialiasing(clipped.context, 1);
    const IntRect clip{2, 1, 4, 3};
    ASSERT_EQ(SetClipRectangle(clipped.context, &clip), 0);
    ASSERT_EQ(BeginEdgeList(clipped.context, 0, 0), 0);
    AddBox(clipped.context, 0.5, 0.5, 5.5, 3.5);
    ASSERT_EQ(FillEdgeList(clipped.context), 0);
    EXPECT_EQ(clipped.bytes(),
              "0 0 0 0 0 0\n"
              "0 0 25 25 0 0\n"
              "0 0 25 25 0 0\n"
              "0 0 0 0 0 0\n");
    ExpectBox(clipped.changed(), {2, 1, 4, 3});

    // A clip rectangle reaching past the bitmap leaves every byte outside it alone, and the changed box
    // stays on the bitmap. The bitmap's rows are its whole buffer, so a stray byte shows under the sanitizer.
    Canvas wide(5, 3);
    SetAntialiasing(wide.context, 1);
    SetOversizedClip(wide.context, -40, -40, 400, 400);
    ASSERT_EQ(BeginEdgeList(wide.context, 0, 0), 0);
    AddBox(wide.context, -20, -20, 200, 200);
    ASSERT_EQ(FillEdgeList(wide.context), 0);
    EXPECT_EQ(wide.bytes(), "25 25 25 25 25\n25 25 25 25 25\n25 25 25 25 25\n");
    ExpectBox(wide.changed(), {0, 0, 5, 3});
}

// One byte per pixel at the row address plus x runs past a row below 8 bits per pixel: refused there.
TEST(EdgeListCoverage, RefusedBelowEightBits) {
    for (uint16_t bits : {4, 1}) {
        Canvas canvas(16, 2, 32);
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        TestBitmap narrow(16, 2, bits);
        ASSERT_EQ(narrow.attach(canvas.context), 0);
        SetDeviceMatrix(canvas.context);
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        AddBox(canvas.context, 0, 0, 16, 2);
        EXPECT_EQ(FillEdgeList(canvas.context), -1) << bits;
        EXPECT_EQ(canvas.context.error(), ErrorInvalidBitmapDepth);
        EXPECT_TRUE(std::all_of(narrow.bits.begin(), narrow.bits.end(), [](uint8_t b) { return b == 0; }));
    }
    // Every depth from 8 bits up takes one byte per pixel.
    for (uint16_t bits : {16, 32}) {
        Canvas canvas(4, 1, bits);
        SetAntialiasing(canvas.context, 1);
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        AddBox(canvas.context, 0, 0, 3, 1);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        std::vector<uint8_t> expected(canvas.bitmap.bits.size(), 0);
        expected[0] = expected[1] = expected[2] = 25;
        EXPECT_EQ(canvas.bitmap.bits, expected) << bits;
    }
}

TEST(EdgeList, Errors) {
    Canvas canvas(4, 4);
    EXPECT_EQ(AddLineEdge(canvas.context, nullptr, 0), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    // The record need not be aligned.
    SetAntialiasing(canvas.context, 1);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    const double lines[2][4] = {{1.0 * Unit, 0, 1.0 * Unit, 4.0 * Unit}, {3.0 * Unit, 4.0 * Unit, 3.0 * Unit, 0}};
    alignas(8) uint8_t unaligned[1 + sizeof(lines)];
    std::memcpy(unaligned + 1, lines, sizeof(lines));
    ASSERT_EQ(AddLineEdge(canvas.context, unaligned + 1, 0), 0);
    ASSERT_EQ(AddLineEdge(canvas.context, unaligned + 1 + sizeof(lines[0]), 0), 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.bytes(), "0 25 25 0\n0 25 25 0\n0 25 25 0\n0 25 25 0\n");

    // No destination bits: the coverage road fails like every painting request, after the changed box grew.
    TestContext noBits;
    TestBitmap header(4, 4, 8);
    ASSERT_EQ(SetDestinationBitmap(noBits, &header.header, nullptr, 1), 0);
    SetDeviceMatrix(noBits);
    SetAntialiasing(noBits, 1);
    ASSERT_EQ(BeginEdgeList(noBits, 0, 0), 0);
    AddBox(noBits, 0, 0, 2, 2);
    EXPECT_EQ(FillEdgeList(noBits), -1);
    EXPECT_EQ(noBits.error(), ErrorNoBitmap);
    IntRect changed;
    GetChangedBox(noBits, &changed);
    ExpectBox(changed, {0, 0, 2, 2});
}

// An edge list may be unbalanced: a live edge whose partner has ended pairs with the parked one and runs to
// the clip's right side; an edge without any partner is a corrupt table.
TEST(EdgeListCoverage, UnbalancedLists) {
    Canvas canvas(6, 4);
    SetAntialiasing(canvas.context, 1);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    ASSERT_EQ(AddLine(canvas.context, 1, 0, 1, 4), 0);
    ASSERT_EQ(AddLine(canvas.context, 3, 2, 3, 0), 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.bytes(),
              "0 25 25 25 25 25\n"
              "0 25 25 25 25 25\n"
              "0 25 25 0 0 0\n"
              "0 25 25 0 0 0\n");

    Canvas lone(6, 4);
    SetAntialiasing(lone.context, 1);
    ASSERT_EQ(BeginEdgeList(lone.context, 1, 0), 0);
    ASSERT_EQ(AddLine(lone.context, 1, 0, 3, 4), 0);
    EXPECT_EQ(FillEdgeList(lone.context), -1);
    EXPECT_EQ(lone.context.error(), ErrorCorruptEdgeTable);
    EXPECT_EQ(lone.bytes(), ZeroRows(6, 4));
}

// A list is consumed by its fill; filling again, or adding lines to a list another request ended, never
// reaches records that were scanned or freed.
TEST(EdgeList, EndsOfAList) {
    for (bool antialiased : {false, true}) {
        test::ResetCounts();
        Canvas canvas(8, 4, 8);
        ASSERT_EQ(SetPixelValue(canvas.context, 0x01010101), 0);
        SetAntialiasing(canvas.context, antialiased);
        // More lines than the built-in block holds take host blocks, released by the fill.
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        // 1101 coinciding boxes: under even-odd one shows.
        for (int i = 0; i < 1101; ++i) AddBox(canvas.context, 1, 1, 3, 3);
        EXPECT_GT(test::Counts().allocations, 0);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        EXPECT_EQ(test::Counts().outstanding(), 0);
        const uint8_t value = antialiased ? 25 : 1;
        const std::string once = canvas.bytes();
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = (y == 1 || y == 2) && (x == 1 || x == 2);
                EXPECT_EQ(canvas.bitmap.row(y)[x], inside ? value : 0) << x << "," << y;
            }
        }
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        EXPECT_EQ(canvas.bytes(), once);

        // A line after the fill starts a fresh list.
        AddBox(canvas.context, 5, 1, 6, 2);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        EXPECT_EQ(canvas.bitmap.row(1)[5], value);
        EXPECT_EQ(canvas.bitmap.row(1)[1], value);

        // A path fill that took host blocks has freed them; lines added afterwards do not write into them.
        Path comb;
        for (int32_t i = 0; i < 1100; ++i) {
            comb.moveTo(i * 64, 0).lineTo(i * 64 + 32, 0).lineTo(i * 64 + 32, 4 * Unit).lineTo(i * 64, 4 * Unit).close();
        }
        ASSERT_EQ(FillPath(canvas.context, comb.points.data(), comb.types.data(), comb.count(), 0), 0);
        EXPECT_EQ(test::Counts().outstanding(), 0);
        canvas.bitmap.fill(0);
        AddBox(canvas.context, 6, 2, 7, 3);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        EXPECT_EQ(canvas.bitmap.row(2)[6], value);
        EXPECT_EQ(test::Counts().outstanding(), 0);
    }
}

// Edges that run on past the bitmap are left mid-way by the scan, not parked: a second fill of the same list
// would start them from the wrong place, so it finds the list empty.
TEST(EdgeList, SecondFillFindsTheListEmpty) {
    for (bool antialiased : {false, true}) {
        Canvas canvas(8, 4, 8);
        ASSERT_EQ(SetPixelValue(canvas.context, 0x01010101), 0);
        SetAntialiasing(canvas.context, antialiased);
        ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
        ASSERT_EQ(AddLine(canvas.context, 0, -3, 4, 7), 0);
        ASSERT_EQ(AddLine(canvas.context, 7, 7, 3, -3), 0);
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        const std::string once = canvas.bytes();
        EXPECT_NE(once, ZeroRows(8, 4));
        ASSERT_EQ(FillEdgeList(canvas.context), 0);
        EXPECT_EQ(canvas.bytes(), once) << "anti-aliased " << antialiased;
    }
}

// A copied context holds the source's cursor: its list is not the copy's, and is never scanned there.
TEST(EdgeList, CopiedContextStartsAfresh) {
    Canvas canvas(4, 4);
    SetAntialiasing(canvas.context, 1);
    ASSERT_EQ(BeginEdgeList(canvas.context, 0, 0), 0);
    AddBox(canvas.context, 0, 0, 2, 2);
    TestContext copy;
    ASSERT_EQ(CopyContext(canvas.context, copy), 0);
    EXPECT_EQ(FillEdgeList(copy), 0);
    EXPECT_EQ(canvas.bitmap.row(0)[0], 0);
    ASSERT_EQ(FillEdgeList(canvas.context), 0);
    EXPECT_EQ(canvas.bitmap.row(0)[0], 25);
}

}  // namespace
}  // namespace gravure
