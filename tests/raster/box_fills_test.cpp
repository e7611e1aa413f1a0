#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "raster/row_routines.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::TestBitmap;
using test::TestContext;
using test::SetDeviceMatrix;
using test::Picture;

constexpr uint32_t Ink = 0x00ff0000;
constexpr uint32_t White = 0x00ffffff;
constexpr int32_t Unit = 16384;  // device units per pixel

constexpr int32_t Device(double pixels) { return static_cast<int32_t>(pixels * Unit); }
constexpr PathPoint At(double x, double y) { return {Device(x), Device(y)}; }
constexpr IntRect EmptyBox = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

// Points are device units, y upwards from row 0.
struct Canvas {
    explicit Canvas(int32_t width, int32_t height, uint16_t bits = 32) : bitmap(width, height, bits) {
        bitmap.attach(context);
        SetDeviceMatrix(context);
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

std::string EmptyPicture(int32_t width, int32_t height) {
    std::string text;
    for (int32_t y = 0; y < height; ++y) text += std::string(static_cast<size_t>(width), '.') + "\n";
    return text;
}

void ExpectBox(const IntRect& box, const IntRect& expected) {
    EXPECT_EQ(box.x0, expected.x0);
    EXPECT_EQ(box.y0, expected.y0);
    EXPECT_EQ(box.x1, expected.x1);
    EXPECT_EQ(box.y1, expected.y1);
}

// A clip rectangle reaching past the bitmap, as a clip region's bounds leave it once the region is removed.
void SetOversizedClip(Context* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t region[5] = {0, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                                static_cast<uint32_t>(y1)};
    ASSERT_EQ(SetClipRegion(context, reinterpret_cast<const RegionRecord*>(region)), 0);
    ASSERT_EQ(SetClipRegion(context, nullptr), 0);
}

int32_t FillRect(Canvas& canvas, PathPoint a, PathPoint b) {
    const PathPoint corners[2] = {a, b};
    return FillRectangle(canvas.context, corners);
}

// Halves round up on both sides, whichever corner comes first.
TEST(FillRectangle, CornersRoundByTheCentreRule) {
    const std::string expected =
        "......\n"
        "......\n"
        "..##..\n"
        "..##..\n"
        "......\n"
        "......\n";
    const PathPoint cases[][2] = {{At(1.5, 1.5), At(3.5, 3.5)},
                                  {At(3.5, 3.5), At(1.5, 1.5)},
                                  {At(3.5, 1.5), At(1.5, 3.5)},
                                  {{Device(1.5) + 1, Device(1.5) + 1}, {Device(3.5) + 8191, Device(3.5) + 8191}}};
    for (const auto& corners : cases) {
        Canvas canvas(6, 6);
        ASSERT_EQ(SetColour(canvas.context, Ink), 0);
        ASSERT_EQ(FillRect(canvas, corners[0], corners[1]), 0);
        EXPECT_EQ(canvas.picture(), expected);
        EXPECT_EQ(canvas.bitmap.pixel(2, 2), 0x000000ffu);
        ExpectBox(canvas.changed(), {2, 2, 4, 4});
    }
}

TEST(FillRectangle, NothingOutsideTheClip) {
    Canvas canvas(8, 8);
    SetColour(canvas.context, Ink);
    const IntRect clip{0, 0, 4, 4};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    EXPECT_EQ(FillRect(canvas, At(5, 5), At(7, 7)), 0);
    EXPECT_EQ(FillRect(canvas, At(4, 0), At(8, 8)), 0);  // starts on the clip's right edge
    EXPECT_EQ(FillRectangle(canvas.context, nullptr), 0);
    EXPECT_EQ(canvas.picture(), EmptyPicture(8, 8));
    ExpectBox(canvas.changed(), EmptyBox);

    // Partly inside: cut to the clip.
    ASSERT_EQ(FillRect(canvas, At(2, 2), At(7, 7)), 0);
    EXPECT_EQ(canvas.picture(),
              "........\n"
              "........\n"
              "........\n"
              "........\n"
              "..##....\n"
              "..##....\n"
              "........\n"
              "........\n");
    ExpectBox(canvas.changed(), {2, 2, 4, 4});
}

// Whatever the clip rectangle says, only the bitmap is painted, and only its box counts as changed.
TEST(FillRectangle, KeepsToTheBitmap) {
    Canvas canvas(5, 3);
    SetColour(canvas.context, Ink);
    SetOversizedClip(canvas.context, -50, -50, 1000, 1000);
    ASSERT_EQ(FillRect(canvas, At(-30, -30), At(900, 900)), 0);
    EXPECT_EQ(canvas.picture(), "#####\n#####\n#####\n");
    ExpectBox(canvas.changed(), {0, 0, 5, 3});

    Canvas outside(5, 3);
    SetColour(outside.context, Ink);
    SetOversizedClip(outside.context, -50, -50, 1000, 1000);
    ASSERT_EQ(FillRect(outside, At(-30, 0), At(-1, 3)), 0);
    ASSERT_EQ(FillRect(outside, At(5, 0), At(50, 3)), 0);
    EXPECT_EQ(outside.picture(), ".....\n.....\n.....\n");
    ExpectBox(outside.changed(), EmptyBox);
}

// With an interval of 2 and phase 1, rows 1, 3 and 5 of a box over rows 0-5 are painted.
TEST(FillRectangle, LineInterval) {
    Canvas canvas(2, 7);
    SetColour(canvas.context, Ink);
    ASSERT_EQ(SetLineInterval(canvas.context, 2, 1), 0);
    ASSERT_EQ(FillRect(canvas, At(0, 0), At(2, 6)), 0);
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(canvas.bitmap.pixel(0, y) != 0, y == 1 || y == 3 || y == 5) << y;
    ExpectBox(canvas.changed(), {0, 0, 2, 6});
}

// The box road hands each row's span to the format's plotter.
TEST(FillRectangle, EveryPixelFormat) {
    struct Case {
        uint16_t bits;
        uint32_t pattern;
        uint32_t pixel;
    } cases[] = {{1, 0xffffffff, 1}, {4, 0x55555555, 5}, {8, 0x7f7f7f7f, 0x7f}, {16, 0x12341234, 0x1234},
                 {32, 0x00abcdef, 0x00abcdef}};
    for (const Case& c : cases) {
        Canvas canvas(40, 3, c.bits);
        ASSERT_EQ(SetPixelValue(canvas.context, c.pattern), 0);
        ASSERT_EQ(FillRect(canvas, At(3, 0), At(37, 2)), 0) << c.bits;
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = y < 2 && x >= 3 && x < 37;
                ASSERT_EQ(canvas.bitmap.pixel(x, y), inside ? c.pixel : 0u) << c.bits << " bits at " << x << "," << y;
            }
        }
    }
}

// The stages' errors come through; the changed box has already grown.
TEST(FillRectangle, Errors) {
    Canvas canvas(4, 4);
    EXPECT_EQ(FillRect(canvas, At(0, 0), At(2, 2)), -1);
    EXPECT_EQ(canvas.context.error(), ErrorUndefinedFillStyle);
    ExpectBox(canvas.changed(), {0, 0, 2, 2});
    EXPECT_EQ(canvas.picture(), "....\n....\n....\n....\n");

    TestContext noBits;
    TestBitmap header(4, 4, 32);
    ASSERT_EQ(SetDestinationBitmap(noBits, &header.header, nullptr, 0), 0);
    SetColour(noBits, Ink);
    const PathPoint corners[2] = {{0, 0}, {65536, 65536}};
    EXPECT_EQ(FillRectangle(noBits, corners), -1);
    EXPECT_EQ(noBits.error(), ErrorNoBitmap);
}

// The pixel that holds the point, without rounding; the clip's right edge is outside.
// A row ahead is asked for by address only; rows of a bottom-up bitmap may lie past either end of the address
// space, where a line address wraps, and the walk over their lines must still end.
TEST(RowPrefetch, RowsPastTheAddressSpaceEndTheWalk) {
    TestContext host;
    Context& context = *host.get();
    context.referenceRoads = 0;
    context.pixelFormat = PixelFormat32Bit;
    const struct {
        uintptr_t row;
        int64_t stride;
        int32_t x0, x1;
    } cases[] = {
        {64, -128, 0, 16},                 // one line just below address 0
        {64, -128, 0, 64},                 // four lines, the last the address space's last
        {UINTPTR_MAX - 63, 64, 0, 32},     // past the top
        {4096, -(int64_t{1} << 31), 0, 8}, // eight rows of the largest stride
    };
    for (const auto& c : cases) {
        context.bitmapStride = c.stride;
        for (int32_t rowsOn = 0; rowsOn <= 8; ++rowsOn) {
            PrefetchRowSpan(context, reinterpret_cast<const uint8_t*>(c.row), rowsOn, c.x0, c.x1);
        }
    }
    SUCCEED();  // returning is the test
}

TEST(FillPoint, PaintsThePixelHoldingThePoint) {
    Canvas canvas(6, 8);
    SetColour(canvas.context, Ink);
    const PathPoint point = At(2.99, 5.0);
    ASSERT_EQ(FillPoint(canvas.context, &point), 0);
    EXPECT_EQ(canvas.picture(),
              "......\n"
              "......\n"
              "..#...\n"
              "......\n"
              "......\n"
              "......\n"
              "......\n"
              "......\n");
    ExpectBox(canvas.changed(), {2, 5, 3, 6});

    const IntRect clip{0, 0, 4, 8};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    const PathPoint misses[] = {At(4, 1), At(1, 8), {-1, 0}, {0, -1}};
    for (const PathPoint& miss : misses) EXPECT_EQ(FillPoint(canvas.context, &miss), 0);
    EXPECT_EQ(FillPoint(canvas.context, nullptr), 0);
    const PathPoint corner = {Device(4) - 1, Device(8) - 1};
    ASSERT_EQ(FillPoint(canvas.context, &corner), 0);
    EXPECT_NE(canvas.bitmap.pixel(3, 7), 0u);
    ExpectBox(canvas.changed(), {2, 5, 4, 8});
    int painted = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 6; ++x) painted += canvas.bitmap.pixel(x, y) != 0;
    EXPECT_EQ(painted, 2);
}

TEST(FillPoint, LineIntervalAndBitmapBounds) {
    Canvas canvas(4, 6);
    SetColour(canvas.context, Ink);
    ASSERT_EQ(SetLineInterval(canvas.context, 2, 1), 0);
    const PathPoint skipped = At(1.5, 4.5), painted = At(1.5, 5.5);
    ASSERT_EQ(FillPoint(canvas.context, &skipped), 0);
    ASSERT_EQ(FillPoint(canvas.context, &painted), 0);
    EXPECT_EQ(canvas.bitmap.pixel(1, 4), 0u);
    EXPECT_NE(canvas.bitmap.pixel(1, 5), 0u);

    Canvas wide(4, 4);
    SetColour(wide.context, Ink);
    SetOversizedClip(wide.context, -10, -10, 100, 100);
    const PathPoint beyond[] = {At(4, 1), At(-1, 1), At(1, 4), At(50, 50)};
    for (const PathPoint& point : beyond) EXPECT_EQ(FillPoint(wide.context, &point), 0);
    EXPECT_EQ(wide.picture(), "....\n....\n....\n....\n");
    ExpectBox(wide.changed(), EmptyBox);
}

// The inverse rules paint the clip rectangle outside the path through the box fill, also when nothing of
// the path is left to cut out.
TEST(FillPathInverse, PaintsTheClipRectangle) {
    struct Case {
        uint32_t rule;
        Path path;
    };
    Path outside;
    outside.moveTo(Device(10), Device(0)).lineTo(Device(12), Device(0)).lineTo(Device(12), Device(2)).close();
    Path oneEdge;
    oneEdge.moveTo(Device(1), Device(0)).lineTo(Device(1), Device(3));
    const Case cases[] = {{2, Path{}}, {3, Path{}}, {2, outside}, {3, outside}, {2, oneEdge}};
    for (const Case& c : cases) {
        Canvas canvas(6, 4);
        SetColour(canvas.context, Ink);
        const IntRect clip{1, 1, 5, 3};
        ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
        ASSERT_EQ(FillPath(canvas.context, c.path.points.data(), c.path.types.data(), c.path.count(), c.rule), 0);
        EXPECT_EQ(canvas.picture(),
                  "......\n"
                  ".####.\n"
                  ".####.\n"
                  "......\n")
            << "rule " << c.rule << ", " << c.path.count() << " points";
        ExpectBox(canvas.changed(), {1, 1, 5, 3});
    }

    // A clip reaching past the bitmap paints the bitmap only.
    Canvas canvas(3, 3);
    SetColour(canvas.context, Ink);
    SetOversizedClip(canvas.context, -5, -5, 40, 40);
    ASSERT_EQ(FillPath(canvas.context, nullptr, nullptr, 0, 2), 0);
    EXPECT_EQ(canvas.picture(), "###\n###\n###\n");
    ExpectBox(canvas.changed(), {0, 0, 3, 3});
}

// ---- Triangles ------------------------------------------------------------------------------------------

int32_t FillTri(Canvas& canvas, const PathPoint corners[3], uint32_t flags) {
    return FillTriangle(canvas.context, &corners[0], &corners[1], &corners[2], flags);
}

std::string PathPicture(int32_t width, int32_t height, const PathPoint corners[3], uint16_t bits = 32) {
    Canvas canvas(width, height, bits);
    SetColour(canvas.context, Ink);
    Path path;
    path.moveTo(corners[0].x, corners[0].y).lineTo(corners[1].x, corners[1].y).lineTo(corners[2].x, corners[2].y).close();
    EXPECT_EQ(FillPath(canvas.context, path.points.data(), path.types.data(), 3, 0), 0);
    return canvas.picture();
}

// Without anti-aliasing requested, or with no edge flagged, a triangle is the even-odd path fill of its
// corners.
TEST(FillTriangle, PathRoadIsTheEvenOddFill) {
    std::mt19937 random(86);
    std::uniform_int_distribution<int32_t> coordinate(-2 * Unit, 18 * Unit);
    for (int round = 0; round < 40; ++round) {
        const PathPoint corners[3] = {{coordinate(random), coordinate(random)},
                                      {coordinate(random), coordinate(random)},
                                      {coordinate(random), coordinate(random)}};
        const std::string expected = PathPicture(16, 16, corners);
        Canvas plain(16, 16);
        SetColour(plain.context, Ink);
        ASSERT_EQ(FillTri(plain, corners, 7), 0);
        EXPECT_EQ(plain.picture(), expected) << "round " << round;

        Canvas unflagged(16, 16);
        SetColour(unflagged.context, Ink);
        ASSERT_EQ(SetAntialiasing(unflagged.context, 1), 0);
        ASSERT_EQ(FillTri(unflagged, corners, 8), 0);  // bit 3 is not an edge
        EXPECT_EQ(unflagged.picture(), expected) << "round " << round;
        EXPECT_EQ(unflagged.context.get()->antialiasRequested, 1);
    }
}

// Anti-aliasing requested before a 1-bit destination was set reaches no coverage stage: the path road.
TEST(FillTriangle, OneBitDestinationTakesThePathRoad) {
    const PathPoint corners[3] = {At(0.4, 0.3), At(7.7, 1.9), At(3.2, 7.6)};
    Canvas canvas(8, 8);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    TestBitmap oneBit(8, 8, 1);
    ASSERT_EQ(oneBit.attach(canvas.context), 0);
    SetDeviceMatrix(canvas.context);
    SetColour(canvas.context, Ink);
    ASSERT_EQ(canvas.context.get()->antialiasRequested, 1);
    ASSERT_EQ(FillTri(canvas, corners, 7), 0);
    EXPECT_EQ(Picture(oneBit), PathPicture(8, 8, corners, 1));
}

TEST(FillTriangle, Errors) {
    Canvas canvas(4, 4);
    SetColour(canvas.context, Ink);
    const PathPoint corner = At(1, 1);
    EXPECT_EQ(FillTriangle(canvas.context, nullptr, &corner, &corner, 0), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(FillTriangle(canvas.context, &corner, &corner, nullptr, 7), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);

    // The nested path fill's error comes back, and the host's anti-aliasing switch with it.
    Canvas unset(4, 4);
    ASSERT_EQ(SetAntialiasing(unset.context, 1), 0);
    const PathPoint corners[3] = {At(0, 0), At(4, 0), At(0, 4)};
    EXPECT_EQ(FillTri(unset, corners, 0), -1);
    EXPECT_EQ(unset.context.error(), ErrorUndefinedFillStyle);
    EXPECT_EQ(unset.context.get()->antialiasRequested, 1);
    EXPECT_EQ(FillTri(unset, corners, 7), -1);
    EXPECT_EQ(unset.context.error(), ErrorUndefinedFillStyle);
}

// Corners between two consecutive row centres cross none: nothing is painted on either road.
TEST(FillTriangle, FlatTriangleBetweenRowCentres) {
    const PathPoint corners[3] = {{Device(1), Device(2.5) + 1}, {Device(7), Device(3.5) - 1}, {Device(4), Device(3)}};
    for (uint32_t flags : {0u, 1u, 7u}) {
        Canvas canvas(8, 6);
        SetColour(canvas.context, White);
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        ASSERT_EQ(FillTri(canvas, corners, flags), 0);
        EXPECT_EQ(canvas.picture(), "........\n........\n........\n........\n........\n........\n") << flags;
        ExpectBox(canvas.changed(), EmptyBox);
    }
}

// The coverage the anti-aliased road gives a triangle, from its geometry: per row the two edges that cross
// the row centre; per sub-row (centres at y + (i + 1/2) / 5) an anti-aliased edge's x on its line, kept
// within its corners' x range, an aliased edge's x at the row centre on the nearest pixel boundary; the span
// between them adds 3 per seventeenth of each pixel it covers (51 per sub-row, 255 per row). The corners
// are chosen so that every position is a whole device unit: y multiples of 4 and slopes the sub-row grid
// divides exactly.
std::vector<int> TriangleCoverage(const PathPoint c[3], uint32_t flags, int32_t width, int32_t height,
                                  IntRect clip) {
    std::vector<int> coverage(static_cast<size_t>(width) * height, 0);
    const double x0 = clip.x0 * double{Unit}, x1 = clip.x1 * double{Unit};
    const auto position17 = [](double x) { return static_cast<int64_t>(std::floor((17 * x + 8192) / Unit)); };
    for (int32_t row = clip.y0; row < clip.y1; ++row) {
        const double centre = row * double{Unit} + 8192;
        struct Crossing {
            PathPoint a, b;
            bool antialiased;
            double xAtCentre;
        };
        std::vector<Crossing> crossings;
        for (int k = 0; k < 3; ++k) {
            PathPoint a = c[k], b = c[(k + 1) % 3];
            if (a.y > b.y) std::swap(a, b);
            if (!(a.y < centre && centre <= b.y)) continue;
            const double x = a.x + (centre - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            crossings.push_back({a, b, ((flags >> k) & 1) != 0, x});
        }
        if (crossings.empty()) continue;
        EXPECT_EQ(crossings.size(), 2u);
        // Where the two meet at the centre (a lower corner on it), the one further left just above is left.
        const auto xAbove = [centre](const Crossing& e) {
            return e.a.x + (centre - 1 - e.a.y) * (double(e.b.x) - e.a.x) / (double(e.b.y) - e.a.y);
        };
        if (crossings[1].xAtCentre < crossings[0].xAtCentre ||
            (crossings[1].xAtCentre == crossings[0].xAtCentre && xAbove(crossings[1]) < xAbove(crossings[0]))) {
            std::swap(crossings[0], crossings[1]);
        }
        for (int i = 0; i < 5; ++i) {
            const double scaledCentre = 20480.0 * row + 4096.0 * i + 2048.0;
            double ends[2];
            for (int side = 0; side < 2; ++side) {
                const Crossing& e = crossings[side];
                double x;
                if (e.antialiased) {
                    x = e.a.x + (scaledCentre - 1.25 * e.a.y) * (double(e.b.x) - e.a.x) / (1.25 * (double(e.b.y) - e.a.y));
                    x = std::clamp(x, double(std::min(e.a.x, e.b.x)), double(std::max(e.a.x, e.b.x)));
                } else {
                    x = std::floor((e.xAtCentre + 8192) / Unit) * Unit;
                }
                EXPECT_EQ(x, std::floor(x)) << "inexact test geometry";
                ends[side] = x;
            }
            if (ends[0] >= x1) continue;
            const double left = std::max(ends[0], x0), right = std::min(ends[1], x1);
            if (!(left < right)) continue;
            const int64_t k0 = position17(left), k1 = position17(right);
            for (int32_t px = 0; px < width; ++px) {
                const auto share = [px](int64_t k) { return std::clamp<int64_t>(k - 17 * px, 0, 17); };
                coverage[static_cast<size_t>(row) * width + px] += static_cast<int>(3 * (share(k1) - share(k0)));
            }
        }
    }
    return coverage;
}

std::string CoverageText(const std::vector<int>& coverage, int32_t width) {
    std::string text;
    for (size_t i = 0; i < coverage.size(); ++i) {
        text += std::to_string(coverage[i]) + ((i + 1) % width == 0 ? "\n" : " ");
    }
    return text;
}

struct TriangleCase {
    const char* name;
    PathPoint corners[3];
    int32_t width, height;
    IntRect clip;
};

const TriangleCase ExactTriangles[] = {
    {"plain", {At(1.5, 1), At(6.5, 5), At(1.5, 9)}, 8, 10, {0, 0, 8, 10}},
    // Sub-rows above the top corner and below the middle one meet the corners' x range.
    {"clamped", {At(1.5, 1.375), At(5.5625, 4.625), At(1.5, 7.875)}, 8, 9, {0, 0, 8, 9}},
    // The middle corner lies on row 10's centre: the upper edge serves through row 10, the lower from 11.
    {"middle on a centre", {At(1.25, 2.5), At(11.25, 10.5), At(1.25, 18.5)}, 14, 20, {0, 0, 14, 20}},
    {"clipped", {At(1.5, 1), At(6.5, 5), At(1.5, 9)}, 8, 10, {2, 2, 5, 7}},
};

// Each edge flag anti-aliases its own edge only; full pixels get 255, pixel-sharp sides 0 or 255.
TEST(FillTriangle, EdgeFlagsAgainstGeometry) {
    for (const TriangleCase& t : ExactTriangles) {
        for (uint32_t flags = 0; flags < 8; ++flags) {
            Canvas canvas(t.width, t.height);
            SetColour(canvas.context, White);
            ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
            ASSERT_EQ(SetClipRectangle(canvas.context, &t.clip), 0);
            ASSERT_EQ(FillTri(canvas, t.corners, flags), 0) << t.name;
            std::vector<int> painted(static_cast<size_t>(t.width) * t.height);
            for (int32_t y = 0; y < t.height; ++y)
                for (int32_t x = 0; x < t.width; ++x)
                    painted[static_cast<size_t>(y) * t.width + x] = static_cast<int>(canvas.bitmap.pixel(x, y) & 0xff);
            const std::vector<int> expected = TriangleCoverage(t.corners, flags, t.width, t.height, t.clip);
            EXPECT_EQ(CoverageText(painted, t.width), CoverageText(expected, t.width)) << t.name << ", flags " << flags;

            // Every flagged side shows partial values, no unflagged one does.
            bool partial = false;
            for (int value : painted) partial |= value != 0 && value != 255;
            if (std::string(t.name) == "plain") {
                EXPECT_EQ(partial, flags != 0) << flags;
            }
        }
    }
}

// The rows the triangle covers, whole-pixel x: the changed box of the anti-aliased road.
TEST(FillTriangle, AntialiasedChangedBox) {
    const TriangleCase& t = ExactTriangles[0];
    Canvas canvas(t.width, t.height);
    SetColour(canvas.context, White);
    SetAntialiasing(canvas.context, 1);
    ASSERT_EQ(FillTri(canvas, t.corners, 1), 0);
    ExpectBox(canvas.changed(), {1, 1, 7, 9});
}

// A nearly flat edge: its step per row lies far outside the i32 range, yet it crosses row 4's centre at
// x = 500 pixels, right of the bitmap, so the sliver between it and the vertical side fills row 4.
TEST(FillTriangle, NearlyFlatEdge) {
    const PathPoint corners[3] = {{0, Device(4.5) - 4}, {Device(1000), Device(4.5) + 4}, {0, Device(4.5) + 4}};
    struct Case {
        uint32_t flags;
        uint32_t value;  // of row 4
    } cases[] = {{0, 255}, {4, 255}, {2, 255}, {1, 153}, {7, 153}};
    for (const Case& c : cases) {
        Canvas canvas(16, 8);
        SetColour(canvas.context, White);
        ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
        ASSERT_EQ(FillTri(canvas, corners, c.flags), 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(canvas.bitmap.pixel(x, y) & 0xff, y == 4 ? c.value : 0u)
                    << "flags " << c.flags << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace gravure
