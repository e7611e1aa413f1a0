// A host may run with every floating-point exception unmasked: no export may trap, and each must hand back
// the host's MXCSR as it was, with no status flag of its own left set.
#include <fenv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::Path;
using test::PixelBox;
using test::TestBitmap;
using test::TestContext;

constexpr int32_t Unit = 16384;  // device units per pixel under the identity matrix
// The lowest int32_t is written as -Huge - 1 below, which reaches it without overflow.
constexpr int32_t Huge = std::numeric_limits<int32_t>::max();

// Named where a trap would kill the test binary, so the report says which request trapped.
const char* currentCase = "";

// Returning from a SIGFPE handler would run the trapping instruction again, so this ends the
// process with status 1. It keeps to write and _exit because stdio may not be used inside a signal
// handler.
void ReportTrap(int) {
    const char text[] = "floating-point trap in: ";
    (void)!write(2, text, sizeof(text) - 1);
    (void)!write(2, currentCase, std::strlen(currentCase));
    (void)!write(2, "\n", 1);
    _exit(1);
}

// Runs one call as a host with every exception unmasked and the given rounding and DAZ/FTZ bits, and
// returns the MXCSR the call left. Nothing else runs in between, as the test's own arithmetic would trap.
uint32_t CallAsHost(uint32_t host, const std::function<void()>& call) {
    // Taken before the fenv calls, which on x86 change the MXCSR too, so that the final restore
    // gives the test back its own masks, rounding and flags.
    const uint32_t saved = _mm_getcsr();
    // A flag left pending in the x87 unit would trap as soon as its exceptions are unmasked.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_ALL_EXCEPT);
    // Comes after feenableexcept, which edits the MXCSR mask bits: the call must start from
    // exactly the host word for the later comparison to mean anything.
    _mm_setcsr(host);
    call();
    // Read before fedisableexcept sets mask bits again, otherwise the result would differ from the
    // host word even when the call left it alone.
    const uint32_t after = _mm_getcsr();
    fedisableexcept(FE_ALL_EXCEPT);
    _mm_setcsr(saved);
    return after;
}

// Puts the former handler back at the end of its scope, also when a failed ASSERT leaves the test
// early.
struct TrapReport {
    TrapReport() { previous = signal(SIGFPE, ReportTrap); }
    ~TrapReport() { signal(SIGFPE, previous); }
    void (*previous)(int);
};

// Mask bits 7 to 12 are clear in each word, which unmasks the exceptions. Flag bits 0 to 5 are
// clear as well, so a status flag left behind by an export makes the returned word unequal.
constexpr uint32_t HostWords[] = {
    0,                                          // round to nearest
    _MM_ROUND_DOWN | _MM_FLUSH_ZERO_ON | 0x40,  // round down, flush to zero, denormals are zero
    _MM_ROUND_TOWARD_ZERO,
};

struct Shape {
    const char* name;
    Path path;
};

// The shapes sit where geometry code divides by little or converts a lot: zero height, zero width,
// zero length, and coordinates at both ends of int32_t.
std::vector<Shape> Shapes() {
    Path horizontal;
    horizontal.moveTo(0, 2 * Unit).lineTo(9 * Unit, 2 * Unit);
    Path vertical;
    vertical.moveTo(3 * Unit, -Unit).lineTo(3 * Unit, 20 * Unit);
    Path point;
    point.moveTo(4 * Unit, 4 * Unit).lineTo(4 * Unit, 4 * Unit).close();
    Path curve;
    // Both controls of the first curve coincide with its start, so they give no direction there;
    // the second curve runs back to that start with crossed controls.
    curve.moveTo(Unit, Unit)
        .curveTo(Unit, Unit, Unit, Unit, 9 * Unit, 9 * Unit)
        .curveTo(9 * Unit, Unit, Unit, 9 * Unit, Unit, Unit);
    Path huge;
    // A side from -2^31 to 2^31 - 1 spans 4294967295 units, more than an int32_t difference can
    // hold.
    huge.moveTo(-Huge - 1, -Huge - 1).lineTo(Huge, -Huge - 1).lineTo(Huge, Huge).lineTo(2 * Unit, 3 * Unit).close();
    Path steep;
    // The two long sides start one unit apart at y = 0, which is 1/16384 of a pixel, and meet at y
    // = Huge.
    steep.moveTo(2 * Unit, 0).lineTo(3 * Unit, Huge).lineTo(2 * Unit + 1, 0).close();
    Path hugeCurve;
    hugeCurve.moveTo(0, 0).curveTo(Huge, -Huge - 1, -Huge - 1, Huge, Huge, Huge).close();
    return {
        {"box", PixelBox(1, 1, 6, 5)}, {"horizontal line", horizontal}, {"vertical line", vertical},
        {"single point", point},       {"degenerate curve", curve},     {"huge polygon", huge},
        {"steep sliver", steep},       {"huge curve", hugeCurve},
    };
}

struct Matrix {
    const char* name;
    MatrixRecord record;
};

// A factor of one is 0x10000 here. The zero matrix maps the whole shape onto one point and has no
// inverse.
constexpr Matrix Matrices[] = {
    {"identity", {0x10000, 0, 0, 0x10000, 0, 0, 0, 0}},
    {"huge scale", {0x7fffffff, 0, 0, 0x7fffffff, 0, 0, 0, 0}},
    {"huge skew and offset",
     {-0x7fffffff - 1, 0x7fffffff, 0x7fffffff, -0x7fffffff - 1, INT64_MAX, INT64_MIN, Huge, -Huge}},
    {"zero", {0, 0, 0, 0, 0, 0, 0, 0}},
};

// Values the host's record cannot hold but that must not trap either, set straight into the context.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr DoubleMatrix SpecialMatrices[] = {
    {{NaN, 0}, {0, 1}, {0, 0}, {0, 0}},
    {{Infinity, -Infinity}, {Infinity, 1}, {0, Infinity}, {0, 0}},
    {{1, 0}, {0, 1}, {NaN, -Infinity}, {Infinity, NaN}},
};

struct Format {
    uint16_t bits;
    uint32_t compression;
};
constexpr Format Formats[] = {{1, 0}, {4, 0}, {8, 0}, {16, 0}, {32, 0}, {32, CompressionTransparency}};

// Every painting, stroking, region, hit-test and geometry request, on one shape.
std::vector<std::pair<const char*, std::function<void()>>> Requests(Context* c, Path& path, TestBitmap& bitmap) {
    // Static because the returned closures run after this function has ended and still write into
    // these buffers.
    static std::vector<uint8_t> region(1 << 16);
    static std::vector<PathPoint> outPoints(1 << 12);
    static std::vector<uint8_t> outTypes(1 << 12);
    static const DashPattern dash{3, 5, {3 << 16, 1 << 16, 7 << 14}};
    // AddLineEdge takes doubles, so NaN, infinite and 1e300 ends reach it directly, which integer
    // path points could not carry.
    static const double lines[][4] = {{0, 0, 9 * Unit, 0},
                                      {2 * Unit, 0, 2 * Unit, 9 * Unit},
                                      {0, 0, 1e300, -1e300},
                                      {NaN, 0, 3 * Unit, Infinity},
                                      {-Infinity, NaN, Infinity, 5 * Unit}};
    // The closures keep these raw pointers, so the path must outlive them and its vectors must not
    // grow meanwhile. Requests that alter points work on copies, as the next request needs the
    // shape unchanged.
    PathPoint* p = path.points.data();
    const uint8_t* t = path.types.data();
    const int32_t n = path.count();
    RegionRecord* record = reinterpret_cast<RegionRecord*>(region.data());
    const int32_t size = static_cast<int32_t>(region.size());
    return {
        {"FillPath",
         [=] {
             FillPath(c, p, t, n, 0);
             FillPath(c, p, t, n, 3);
         }},
        {"FillRectangle", [=] { FillRectangle(c, p); }},
        {"FillPoint", [=] { FillPoint(c, p); }},
        {"FillTriangle",
         [=] {
             // A path with fewer than three points would make p + 2 read past its end.
             if (n >= 3) FillTriangle(c, p, p + 1, p + 2, 7);
         }},
        {"edge list",
         [=] {
             BeginEdgeList(c, 1, 0);
             for (const auto& line : lines) AddLineEdge(c, line, 0);
             FillEdgeList(c);
         }},
        {"StrokePath",
         [=] {
             StrokePath(c, p, t, n, 0, 0, 0, 0, nullptr);
             StrokePath(c, p, t, n, 1, 3 << 16, 1, 1, nullptr);
             StrokePath(c, p, t, n, 0, 2 << 16, 2, 0, &dash);
         }},
        {"StrokePathToOutline",
         [=] { StrokePathToOutline(c, p, t, n, outPoints.data(), outTypes.data(), 1 << 12, 0, 1 << 16, 1, 0, &dash); }},
        {"GetStrokeOutlineSize", [=] { GetStrokeOutlineSize(c, p, t, n, 1, 1 << 16, 2, 2, nullptr); }},
        {"GetStrokeBounds",
         [=] {
             IntRect bounds;
             GetStrokeBounds(c, p, t, n, &bounds, 0, 1 << 16, 1, 1, &dash);
         }},
        {"MakeRegionFromPath",
         [=] {
             // The region becomes the clip only on a positive result, so a failed request leaves
             // no unfinished record in use. The null region afterwards lets later requests run
             // without this clip.
             if (MakeRegionFromPath(c, p, t, n, 1, record, size) > 0) SetClipRegion(c, record);
             FillPath(c, p, t, n, 2);
             SetClipRegion(c, nullptr);
         }},
        {"MakeUnclippedRegionFromPath", [=] { MakeUnclippedRegionFromPath(c, p, t, n, 0, record, size); }},
        {"HitTestPath", [=] { HitTestPath(c, p, t, n, 1); }},
        {"HitTestStroke", [=] { HitTestStroke(c, p, t, n, 0, 1 << 16, 0, 0, &dash); }},
        {"GetPathBounds",
         [=] {
             IntRect bounds;
             GetPathBounds(c, p, t, n, &bounds, 1);
         }},
        {"TransformPoints",
         [=] {
             PathPoint copy[2] = {p[0], p[n - 1]};
             TransformPoints(c, copy, copy, 2);
         }},
        {"SnapPathToPixels",
         [=] {
             std::vector<PathPoint> copy(p, p + n);
             SnapPathToPixels(c, copy.data(), t, n);
             SnapStrokePathToPixels(c, copy.data(), t, n, 1, 3 << 16);
         }},
        {"IntersectClipRectangle",
         [=, &bitmap] {
             const IntRect whole{0, 0, bitmap.width(), bitmap.height()};
             // The shape's rectangle may narrow the clip to nothing; setting the whole bitmap next
             // gives the following requests pixels to paint again.
             IntersectClipRectangle(c, p);
             SetClipRectangle(c, &whole);
         }},
        {"ScrollDestinationBitmap", [=] { ScrollDestinationBitmap(c, -3, 2); }},
    };
}

// Every request on every shape, format and matrix, anti-aliased and not, under each host word.
TEST(FloatState, RequestsNeverTrapAndLeaveTheHostWord) {
    TrapReport report;
    std::vector<Shape> shapes = Shapes();
    for (const Format& format : Formats) {
        for (const bool antialias : {false, true}) {
            // One index runs over both tables: 0 to 3 pick Matrices and 4 to 6 pick
            // SpecialMatrices, so m = 5 in a label means SpecialMatrices[1].
            for (size_t m = 0; m < std::size(Matrices) + std::size(SpecialMatrices); ++m) {
                // A new context and bitmap for each combination keep its matrix, clip and errors
                // from reaching the next one.
                TestContext context;
                TestBitmap bitmap(13, 11, format.bits, format.compression);
                ASSERT_EQ(bitmap.attach(context), 0);
                ASSERT_EQ(SetColour(context, 0x00336699), 0);
                ASSERT_EQ(SetAntialiasing(context, antialias), 0);
                if (m < std::size(Matrices)) {
                    ASSERT_EQ(SetMatrix(context, &Matrices[m].record), 0);
                } else {
                    context.get()->matrix = SpecialMatrices[m - std::size(Matrices)];
                }
                for (Shape& shape : shapes) {
                    for (const auto& [name, call] : Requests(context, shape.path, bitmap)) {
                        // Built before the exceptions are unmasked and alive until the last host
                        // word is done, since currentCase points into its buffer.
                        const std::string label = std::string(name) + " on " + shape.name + ", matrix " +
                                                  std::to_string(m) + ", " + std::to_string(format.bits) + " bits" +
                                                  (antialias ? ", anti-aliased" : "");
                        currentCase = label.c_str();
                        for (const uint32_t host : HostWords) {
                            ASSERT_EQ(CallAsHost(host, call), host) << label;
                        }
                    }
                }
            }
        }
    }
    // The last label has been destroyed, so the pointer must stop naming its buffer.
    currentCase = "";
}

}  // namespace
}  // namespace gravure
