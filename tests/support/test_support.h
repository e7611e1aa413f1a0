// Helpers shared by the tests: a context with counting memory handlers, bitmaps of every pixel format with
// pixel readers in the library's row order, small path builders and a PNG dump for looking at a failure.
#pragma once

#include <cfenv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "gravure/gravure.h"
#include "support/host_memory.h"

namespace gravure::test {

// A host-allocated, initialised context; optionally with the counting handlers.
class TestContext {
public:
    explicit TestContext(bool withHandlers = true);
    ~TestContext();
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    Context* get() const { return context_; }
    operator Context*() const { return context_; }
    int32_t error() const { return GetErrorCode(context_); }

private:
    Context* context_;
};

// A raw block of GetContextSize() bytes filled with one byte value, not initialised.
struct RawContext {
    explicit RawContext(uint8_t fill);
    ~RawContext();
    RawContext(const RawContext&) = delete;
    RawContext& operator=(const RawContext&) = delete;
    Context* get() const { return reinterpret_cast<Context*>(bytes); }
    uint8_t* bytes;
};

// A bitmap in host memory, rows padded to 4 bytes and stored bottom-up unless `topDown`. Its bits lie
// between guard pages, so a painting test faults on any write past the bitmap's last byte.
class TestBitmap {
public:
    TestBitmap(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0);

    BITMAPINFOHEADER header{};
    GuardedBytes bits;
    int32_t width() const { return header.biWidth; }
    int32_t height() const { return header.biHeight; }
    uint32_t rowBytes() const { return rowBytes_; }

    // Row y in the library's order: row 0 is the image's bottom row, the first row in memory for bottom-up
    // bitmaps and the last for top-down ones.
    uint8_t* row(int32_t y, bool topDown = false);
    // The raw pixel value (palette index, 16-bit word, 32-bit word) at (x, y) in the library's order.
    uint32_t pixel(int32_t x, int32_t y, bool topDown = false);
    void fill(uint8_t value);

    int32_t attach(Context* context, uint32_t mode = 0, bool topDown = false);
    bool writePng(const std::string& path, bool topDown = false);

private:
    uint32_t rowBytes_;
};

// A host palette record with room for every entry.
struct HostPalette {
    uint16_t version = 0x300;
    uint16_t count = 0;
    PALETTEENTRY entries[256] = {};
    const LOGPALETTE* get() const { return reinterpret_cast<const LOGPALETTE*>(this); }
    void add(uint8_t r, uint8_t g, uint8_t b, uint8_t flags = 0) { entries[count++] = {r, g, b, flags}; }
};

// Path builders in user units of the default matrix (65536 per pixel, y down from the top edge).
struct Path {
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    Path& moveTo(int32_t x, int32_t y);
    Path& lineTo(int32_t x, int32_t y);
    Path& curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    Path& close();
    int32_t count() const { return static_cast<int32_t>(points.size()); }
};

inline constexpr int32_t Pixels(double pixels) { return static_cast<int32_t>(pixels * 65536.0); }

// An identity matrix: user units equal device units (1/16384 pixel), y upwards from row 0.
void SetDeviceMatrix(Context* context);
// Appends to `path` a closed figure through the given positions in pixels, for the identity matrix.
Path PixelPolygon(const std::vector<std::pair<double, double>>& pixels, Path path = Path{});
Path PixelBox(double x0, double y0, double x1, double y1, Path path = Path{});

// One character per pixel, the image's top row first, '#' where the pixel differs from 0.
std::string Picture(TestBitmap& bitmap);

// Runs body with invalid operations, division by zero and overflow unmasked, then restores the host's MXCSR;
// true when the body left the control bits (all but the exception flags) as it found them.
template <class Body>
bool RunWithExceptionsUnmasked(Body body) {
    const uint32_t host = _mm_getcsr();
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const uint32_t unmasked = _mm_getcsr();
    body();
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(host);
    return (after & ~uint32_t{_MM_EXCEPT_MASK}) == (unmasked & ~uint32_t{_MM_EXCEPT_MASK});
}

}  // namespace gravure::test
