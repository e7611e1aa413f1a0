// A host program that uses only the public header: it sets up a context and a 32-bit destination in its
// own memory and writes what it holds to a PNG file. Until the library paints, the picture shows points
// that the library's matrix has transformed (a square outline rotated by 30 degrees), plotted by the host.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gravure/gravure.h"

namespace {

constexpr int32_t Width = 512;
constexpr int32_t Height = 512;

bool WritePng(const char* path, const std::vector<uint32_t>& pixels) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> line(Width * 3);
    for (int32_t y = 0; y < Height; ++y) {
        // Bottom-up rows: the image's top row is the last one in memory.
        const uint32_t* row = &pixels[static_cast<size_t>(Height - 1 - y) * Width];
        for (int32_t x = 0; x < Width; ++x) {
            line[3 * x] = static_cast<uint8_t>(row[x] >> 16);
            line[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
            line[3 * x + 2] = static_cast<uint8_t>(row[x]);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "demo.png";
    Context* context = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) & ~15ull));
    if (context == nullptr || InitContext(context, nullptr) != 0) return 1;
    SetMemoryHandlers(context, [](uint64_t size) { return std::malloc(size); }, [](void* block) { std::free(block); });

    std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height, 0x00202830);
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), Width, Height, 1, 32, 0, 0, 0, 0, 0, 0};
    if (SetDestinationBitmap(context, &header, pixels.data(), 0) != 0) {
        std::fprintf(stderr, "SetDestinationBitmap: %s\n", GetErrorText(context));
        return 1;
    }

    // Rotate by 30 degrees about the picture's centre: user units stay 1/65536 pixel, y downwards.
    const double angle = 30.0 * 3.14159265358979323846 / 180.0;
    const int32_t cosine = static_cast<int32_t>(std::lround(std::cos(angle) * 0x4000));
    const int32_t sine = static_cast<int32_t>(std::lround(std::sin(angle) * 0x4000));
    MatrixRecord matrix = {cosine, -sine, -sine, -cosine, int64_t{256} << 30, int64_t{256} << 30, -(256 << 16),
                           -(256 << 16)};
    SetMatrix(context, &matrix);

    std::vector<PathPoint> outline;
    for (int32_t i = 0; i <= 320; i += 2) {
        const int32_t a = (96 + i) << 16, b = 96 << 16, c = 416 << 16;
        outline.push_back({a, b});
        outline.push_back({a, c});
        outline.push_back({b, a});
        outline.push_back({c, a});
    }
    std::vector<PathPoint> device(outline.size());
    if (TransformPoints(context, outline.data(), device.data(), static_cast<int32_t>(outline.size())) != 0) {
        std::fprintf(stderr, "TransformPoints: %s\n", GetErrorText(context));
        return 1;
    }
    for (const PathPoint& point : device) {
        const int32_t x = point.x >> 14, y = point.y >> 14;  // device units are 1/16384 pixel, row 0 at the bottom
        if (x < 0 || x >= Width || y < 0 || y >= Height) continue;
        pixels[static_cast<size_t>(y) * Width + x] = 0x00f0c040;
    }

    ClearMemoryHandlers(context);
    std::free(context);
    if (!WritePng(output, pixels)) return 1;
    std::printf("wrote %s\n", output);
    return 0;
}
