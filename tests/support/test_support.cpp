/*
 * Implements the fixtures the tests draw with. A context is allocated in host memory and
 * initialised, a bitmap is attached to it as the destination, and paths are built up point by
 * point; the result is then read back pixel by pixel, as text or as a PNG. Pixel readers go
 * through one row lookup that hides the difference between bottom-up and top-down storage, so
 * callers must pass the same topDown value they attached with.
 */
#include "support/test_support.h"

#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef GRAVURE_TESTS_HAVE_PNG
#include <png.h>
#endif

namespace gravure::test {
namespace {

// Every test starts and ends with the floating-point environment a host starts with: a test that unmasks
// the x87 exceptions and gives back only the MXCSR must not trap a later test of the same run.
class FloatEnvironmentReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { fesetenv(FE_DFL_ENV); }
    void OnTestEnd(const testing::TestInfo&) override { fesetenv(FE_DFL_ENV); }
};

// Initialising this constant registers the listener, so no test has to ask for it. Append passes
// ownership to the test framework, which deletes the listener.
const bool floatEnvironmentResetInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FloatEnvironmentReset);
    return true;
}();

}  // namespace

TestContext::TestContext(bool withHandlers) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: 100 bytes become 112, and 112 stay 112.
    context_ = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) & ~uint64_t{15}));
    InitContext(context_, nullptr);
    if (withHandlers) SetMemoryHandlers(context_, CountingAllocate, CountingFree);
}

TestContext::~TestContext() {
    // The handlers are cleared while the context's memory still exists; the block itself came from
    // aligned_alloc, not from the handlers, and goes back through free.
    ClearMemoryHandlers(context_);
    std::free(context_);
}

RawContext::RawContext(uint8_t fill) {
    const uint64_t size = (GetContextSize() + 15) & ~uint64_t{15};
    bytes = static_cast<uint8_t*>(std::aligned_alloc(16, size));
    std::memset(bytes, fill, size);
}

RawContext::~RawContext() { std::free(bytes); }

TestBitmap::TestBitmap(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    // Rounds the row's bits up to whole 32-bit words. Nine pixels of 4 bits are 36 bits, (36 + 31)
    // / 32 gives 2 words, so the row takes 8 bytes.
    rowBytes_ = ((static_cast<uint32_t>(width) * bitCount + 31) / 32) * 4;
    bits.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0);
}

uint8_t* TestBitmap::row(int32_t y, bool topDown) {
    // In a top-down bitmap of height 10, row 0 is memory row 9 and row 9 is memory row 0.
    const int32_t memoryRow = topDown ? height() - 1 - y : y;
    return bits.data() + static_cast<size_t>(memoryRow) * rowBytes_;
}

uint32_t TestBitmap::pixel(int32_t x, int32_t y, bool topDown) {
    const uint8_t* r = row(y, topDown);
    switch (header.biBitCount) {
    // Below 8 bits the leftmost pixel sits in the highest bits of its byte. At 2 bits, x = 5 lies
    // in byte 1 and is shifted down by 6 - 2 * 1 = 4.
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    case 2: return (r[x / 4] >> (6 - 2 * (x % 4))) & 3;
    case 4: return (r[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return r[x];
    case 16: return static_cast<uint32_t>(r[2 * x] | (r[2 * x + 1] << 8));
    default: {
        uint32_t value;
        // Copying the bytes avoids reading them through a pointer of another type.
        std::memcpy(&value, r + 4 * x, 4);
        return value;
    }
    }
}

void TestBitmap::fill(uint8_t value) { std::memset(bits.data(), value, bits.size()); }

int32_t TestBitmap::attach(Context* context, uint32_t mode, bool topDown) {
    return topDown ? SetDestinationBitmapTopDown(context, &header, bits.data(), mode)
                   : SetDestinationBitmap(context, &header, bits.data(), mode);
}

bool TestBitmap::writePng(const std::string& path, bool topDown) {
#ifdef GRAVURE_TESTS_HAVE_PNG
    // A false result means that no picture was written: another pixel depth, a file that did not
    // open, or a build without PNG support.
    if (header.biBitCount != 32) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width(), height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> line(static_cast<size_t>(width()) * 3);
    // The image's top row is the library's last row.
    for (int32_t y = height() - 1; y >= 0; --y) {
        const uint8_t* r = row(y, topDown);
        for (int32_t x = 0; x < width(); ++x) {
            // Pixels lie in memory as blue, green, red and a fourth byte; the PNG row wants red
            // first and drops the fourth.
            line[3 * x] = r[4 * x + 2];
            line[3 * x + 1] = r[4 * x + 1];
            line[3 * x + 2] = r[4 * x];
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
#else
    (void)path;
    (void)topDown;
    return false;
#endif
}

Path& Path::moveTo(int32_t x, int32_t y) {
    points.push_back({x, y});
    types.push_back(PT_MOVETO);
    return *this;
}

Path& Path::lineTo(int32_t x, int32_t y) {
    points.push_back({x, y});
    types.push_back(PT_LINETO);
    return *this;
}

Path& Path::curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    // All three points of a curve carry the same type, so points and types stay equally long.
    for (const PathPoint& p : {PathPoint{x1, y1}, PathPoint{x2, y2}, PathPoint{x3, y3}}) {
        points.push_back(p);
        types.push_back(PT_BEZIERTO);
    }
    return *this;
}

Path& Path::close() {
    // Closing adds no point but sets a flag on the last one, and does nothing on an empty path.
    if (!types.empty()) types.back() |= PT_CLOSEFIGURE;
    return *this;
}

void SetDeviceMatrix(Context* context) {
    const MatrixRecord identity{0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
    EXPECT_EQ(SetMatrix(context, &identity), 0);
}

Path PixelPolygon(const std::vector<std::pair<double, double>>& pixels, Path path) {
    for (size_t i = 0; i < pixels.size(); ++i) {
        // One pixel is 16384 units here, so 1.5 becomes 24576; rounding keeps a fraction from
        // being cut towards zero.
        const int32_t x = static_cast<int32_t>(std::lround(pixels[i].first * 16384));
        const int32_t y = static_cast<int32_t>(std::lround(pixels[i].second * 16384));
        i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
    }
    return path.close();
}

Path PixelBox(double x0, double y0, double x1, double y1, Path path) {
    return PixelPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, std::move(path));
}

std::string Picture(TestBitmap& bitmap) {
    std::string text;
    for (int32_t y = bitmap.height() - 1; y >= 0; --y) {
        for (int32_t x = 0; x < bitmap.width(); ++x) text += bitmap.pixel(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

}  // namespace gravure::test
