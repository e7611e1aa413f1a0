// Rendering batches through the public header: coverage by the edge rule, depth, shading, textures,
// backgrounds, transparency, anti-aliasing, row output below 32 bits and the batch's life.
#include <fenv.h>
#include <xmmintrin.h>

#include <random>

#include "context/context.h"
#include "triangles/triangle_test_support.h"

namespace gravure::test {
namespace {

constexpr uint32_t Grey = 0x00404040;

// The edge rule as a plain oracle: pixel (x, y) is covered when its centre lies strictly right of the left
// boundary and at or left of the right one, on a row whose centre lies strictly below the top vertex and at
// or above the bottom one (y upwards).
bool Covered(const std::array<std::pair<double, double>, 3>& t, int32_t x, int32_t y) {
    const double cx = x + 0.5, cy = y + 0.5;
    std::vector<double> crossings;
    for (int i = 0; i < 3; ++i) {
        auto [x0, y0] = t[i];
        auto [x1, y1] = t[(i + 1) % 3];
        if (y0 == y1) continue;
        if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
        if (!(cy > y0 && cy <= y1)) continue;
        crossings.push_back(x0 + (cy - y0) * (x1 - x0) / (y1 - y0));
    }
    if (crossings.size() < 2) return false;
    const double left = std::min(crossings[0], crossings[1]), right = std::max(crossings[0], crossings[1]);
    return left < cx && cx <= right;
}

TEST(TriangleRender, FlatTrianglesFollowTheEdgeRule) {
    std::mt19937 random(19);
    std::uniform_real_distribution<double> coordinate(-4.0, 36.0);
    for (int round = 0; round < 60; ++round) {
        Canvas canvas(32, 32);
        const IntRect clip{2, 3, 29, 30};
        ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
        ASSERT_EQ(canvas.Begin(Grey), 0);
        std::array<std::pair<double, double>, 3> t;
        for (auto& [x, y] : t) x = coordinate(random), y = coordinate(random);
        ASSERT_EQ(canvas.AddFlat(Vertex(t[0].first, t[0].second), Vertex(t[1].first, t[1].second),
                                 Vertex(t[2].first, t[2].second), 0x0000ff),
                  0);
        ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1 && Covered(t, x, y);
                ASSERT_EQ(canvas.At(x, y), inside ? 0xff0000u : Grey) << "round " << round << " at " << x << ", " << y;
            }
        }
        EXPECT_EQ(Counts().outstanding(), 0);
    }
}

// A vertex on a row's centre line: the row of the vertex with the smaller y (the first in memory) is not
// covered, the row of the one with the larger y is.
TEST(TriangleRender, VertexOnARowCentre) {
    for (int flip = 0; flip < 2; ++flip) {
        Canvas canvas(16, 16);
        ASSERT_EQ(canvas.Begin(0), 0);
        const double edge = flip ? 9.5 : 3.5, apex = flip ? 3.5 : 9.5;
        ASSERT_EQ(canvas.AddFlat(Vertex(2, edge), Vertex(14, edge), Vertex(8, apex), 0xffffff), 0);
        ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
        if (flip) {
            EXPECT_NE(canvas.At(8, 9), 0u);
            EXPECT_EQ(canvas.At(8, 10), 0u);
        } else {
            EXPECT_EQ(canvas.At(8, 3), 0u);
            EXPECT_NE(canvas.At(8, 4), 0u);
        }
    }
}

TEST(TriangleRender, OneWindingIsRecorded) {
    const TriangleVertex a = Vertex(1, 1), b = Vertex(7, 1), c = Vertex(1, 7);
    const VertexColour white = Colour(255, 255, 255);
    for (int32_t order = 0; order < 2; ++order) {
        int painted = 0;
        for (int winding = 0; winding < 2; ++winding) {
            Canvas canvas(8, 8);
            ASSERT_EQ(canvas.Begin(0), 0);
            ASSERT_EQ(winding ? AddFlatTriangle(canvas.context, &a, &c, &b, &white, order)
                              : AddFlatTriangle(canvas.context, &a, &b, &c, &white, order),
                      0);
            ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
            const bool drawn = canvas.At(2, 2) != 0;
            painted += drawn;
            // order 0 exchanges the second and third vertex, and so the winding that is kept.
            EXPECT_EQ(drawn, (winding == 1) == (order == 1)) << "order " << order << ", winding " << winding;
        }
        EXPECT_EQ(painted, 1);
    }
}

TEST(TriangleRender, NoTrianglesPaintsTheBackgroundEverywhere) {
    Canvas canvas(9, 7);
    canvas.bitmap.fill(0x55);
    const IntRect clip{2, 2, 4, 4};
    ASSERT_EQ(SetClipRectangle(canvas.context, &clip), 0);
    ASSERT_EQ(canvas.Begin(0x00332211), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(canvas.bitmap.pixel(x, y), 0x00112233u) << x << ", " << y;
    }
    // A batch without triangles stays open, and renders again.
    EXPECT_EQ(RenderTriangleBatch(canvas.context), 0);
}

// Nearer (larger depth) wins whatever the order; at equal depth the first record run keeps the pixel: the
// later-added when both start on the same row.
TEST(TriangleRender, DepthDecidesOverlaps) {
    const auto render = [](double firstZ, double secondZ, int32_t x, int32_t y) {
        Canvas canvas(16, 16);
        EXPECT_EQ(canvas.Begin(0), 0);
        EXPECT_EQ(canvas.AddFlat(Vertex(0, 0, firstZ), Vertex(16, 0, firstZ), Vertex(0, 16, firstZ), 0x0000ff), 0);
        EXPECT_EQ(canvas.AddFlat(Vertex(0, 0, secondZ), Vertex(16, 0, secondZ), Vertex(16, 16, secondZ), 0x00ff00), 0);
        EXPECT_EQ(RenderTriangleBatch(canvas.context), 0);
        return canvas.At(x, y);
    };
    EXPECT_EQ(render(100, 50, 8, 4), 0xff0000u);
    EXPECT_EQ(render(50, 100, 8, 4), 0x00ff00u);
    EXPECT_EQ(render(100, 100, 8, 4), 0x00ff00u);
    // The second triangle starts on a later row here: the first keeps the pixel at equal depth.
    Canvas canvas(16, 16);
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 0), Vertex(16, 0), Vertex(0, 16), 0x0000ff), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 4), Vertex(16, 4), Vertex(16, 16), 0x00ff00), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.At(6, 6), 0xff0000u);
}

// Gouraud channels against the plane through the vertex colours at each pixel centre.
TEST(TriangleRender, GouraudFollowsThePlane) {
    Canvas canvas(32, 32);
    ASSERT_EQ(canvas.Begin(0), 0);
    TriangleVertex v[3] = {Vertex(1, 1), Vertex(1, 30), Vertex(30, 2)};
    const VertexColour k[3] = {Colour(255, 0, 10), Colour(0, 255, 10), Colour(0, 0, 250)};
    ASSERT_LT(Facing(v[0], v[1], v[2]), 0);
    ASSERT_EQ(AddShadedTriangle(canvas.context, &v[0], &v[1], &v[2], &k[0], &k[1], &k[2], 1), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    const double x1 = 1, y1 = 1, x2 = 1, y2 = 30, x3 = 30, y3 = 2;
    const double area = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    int checked = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const std::array<std::pair<double, double>, 3> t = {{{x1, y1}, {x2, y2}, {x3, y3}}};
            if (!Covered(t, x, y)) continue;
            const double cx = x + 0.5, cy = y + 0.5;
            const double w2 = ((cx - x1) * (y3 - y1) - (cy - y1) * (x3 - x1)) / area;
            const double w3 = ((cy - y1) * (x2 - x1) - (cx - x1) * (y2 - y1)) / area;
            const double w1 = 1 - w2 - w3;
            const double red = w1 * 255, green = w2 * 255, blue = w1 * 10 + w2 * 10 + w3 * 250;
            const uint32_t p = canvas.At(x, y);
            EXPECT_NEAR((p >> 16) & 255, red, 1.0) << x << ", " << y;
            EXPECT_NEAR((p >> 8) & 255, green, 1.0) << x << ", " << y;
            EXPECT_NEAR(p & 255, blue, 1.0) << x << ", " << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

// A 32-bit texture whose texel (c, r) holds c in blue and r in green, mapped one texel per pixel.
struct CoordinateTexture {
    CoordinateTexture(int32_t size) : texels(static_cast<size_t>(size) * size) {
        for (int32_t r = 0; r < size; ++r) {
            for (int32_t c = 0; c < size; ++c) texels[static_cast<size_t>(r) * size + c] = 0x400000u | (r << 8) | c;
        }
        record = {0, size, size, 4 * size, 1, 32, 0, texels.data(), nullptr};
    }
    std::vector<uint32_t> texels;
    TextureRecord record;
};

TEST(TriangleRender, TexturedPixelsTakeTheTexelUnderTheirCentre) {
    for (int perspective = 0; perspective < 2; ++perspective) {
        Canvas canvas(32, 32);
        CoordinateTexture texture(32);
        ASSERT_EQ(SetTrianglePerspectiveCorrection(canvas.context, perspective), 0);
        ASSERT_EQ(canvas.Begin(0), 0);
        ASSERT_EQ(SetTriangleTexture(canvas.context, &texture.record, 1, 1), 0);
        // A constant depth: the perspective form gives the affine mapping.
        TriangleVertex v[3] = {Vertex(0, 0), Vertex(0, 32), Vertex(32, 0)};
        TexturePoint t[3] = {{0, 0}, {0, 32 * 65536.0}, {32 * 65536.0, 0}};
        // White, nothing added: kind 40, the texel itself.
        const VertexColour white = Colour(255, 255, 255), black = Colour(0, 0, 0);
        ASSERT_EQ(AddFlatTexturedTriangle(canvas.context, &v[0], &v[1], &v[2], &white, &black, &t[0], &t[1], &t[2], 1), 0);
        ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
        for (int32_t y = 0; y < 31; ++y) {
            for (int32_t x = 0; x + y < 31; ++x) {
                EXPECT_EQ(canvas.At(x, y), 0x400000u | (uint32_t(y) << 8) | uint32_t(x))
                    << (perspective ? "perspective " : "affine ") << x << ", " << y;
            }
        }
    }
}

TEST(TriangleRender, ShadeCodeFifteenDarkensToAThird) {
    Canvas canvas(8, 4);
    TestBitmap background(8, 4, 32);
    for (size_t i = 0; i < background.bits.size(); i += 4) background.bits[i] = 200, background.bits[i + 1] = 99;
    std::vector<uint8_t> pattern(96 * 96, 15);
    pattern[95 * 96 + 1] = 0;    // row 0 reads pattern row 95: its column 1 stays
    pattern[94 * 96 + 2] = 30;   // row 1 column 2 lightens by two thirds
    ASSERT_EQ(BeginTriangleBatch(canvas.context, 0, Distance, 0, &background.header, background.bits.data(), nullptr, 0,
                                 0, pattern.data(), nullptr, nullptr, 0, 0, 0, 0, 0),
              0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.At(0, 0), 0x002143u);  // round(200 / 3) = 67, round(99 / 3) = 33
    EXPECT_EQ(canvas.At(1, 0), 0x63c8u);
    EXPECT_EQ(canvas.At(2, 1), 0xaacbedu);  // 0 + 255 x 2/3, 99 + 156 x 2/3 = 203, 200 + 55 x 2/3 = 236.7
}

TEST(TriangleRender, MaskBlendsItsColourIn) {
    Canvas canvas(4, 2);
    TestBitmap background(4, 2, 24);
    TestBitmap mask(4, 2, 8);
    background.fill(100);
    // The mask's top row (the last in memory) serves destination row 0.
    mask.row(1)[0] = 255, mask.row(1)[1] = 128, mask.row(0)[2] = 255;
    ASSERT_EQ(BeginTriangleBatch(canvas.context, 0, Distance, 0, &background.header, background.bits.data(), nullptr, 0,
                                 0, nullptr, &mask.header, mask.bits.data(), 0xff0000ff, 0, 0, 0, 0),
              0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.At(0, 0), 0xff0000u);
    EXPECT_EQ(canvas.At(1, 0), 0xb23232u);  // k = 128: round(100 x 127 / 255) = 50, + 128 for red
    EXPECT_EQ(canvas.At(3, 0), 0x646464u);
    EXPECT_EQ(canvas.At(2, 1), 0xff0000u);
    // Strength 0 leaves the background.
    ASSERT_EQ(BeginTriangleBatch(canvas.context, 0, Distance, 0, &background.header, background.bits.data(), nullptr, 0,
                                 0, nullptr, &mask.header, mask.bits.data(), 0x000000ff, 0, 0, 0, 0),
              0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.At(0, 0), 0x646464u);
}

// A 3 x 2 background repeats across and down, starting at its column 1 and its row 1 (from the top).
TEST(TriangleRender, BackgroundBitmapTiles) {
    Canvas canvas(7, 5);
    TestBitmap background(3, 2, 32);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) reinterpret_cast<uint32_t*>(background.row(y))[x] = 0x10 * (y + 1) + x;
    }
    ASSERT_EQ(BeginTriangleBatch(canvas.context, 0, Distance, 0, &background.header, background.bits.data(), nullptr, 1,
                                 1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
              0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    for (int32_t y = 0; y < 5; ++y) {
        // Destination row y shows background row (1 + y) mod 2 counted from the top, memory row 1 - that.
        const int32_t memoryRow = 1 - (1 + y) % 2;
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(canvas.bitmap.pixel(x, y), 0x10u * (memoryRow + 1) + (1 + x) % 3) << x << ", " << y;
        }
    }
}

TEST(TriangleRender, TransparencyMixesWithTheBackground) {
    Canvas canvas(16, 8);
    ASSERT_EQ(canvas.Begin(0x00204060, 128), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 0), Vertex(6, 0), Vertex(0, 8), 0x00e0c0a0), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(10, 0), Vertex(16, 0), Vertex(16, 8), 0x00e0c0a0), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    const auto mix = [](uint32_t p, uint32_t b) {
        return ((((257 * p) * (257 * 127)) >> 16) + (((257 * b) * (257 * 128)) >> 16)) >> 8;
    };
    EXPECT_EQ(canvas.At(1, 1), (mix(0xe0, 0x20) << 16) | (mix(0xc0, 0x40) << 8) | mix(0xa0, 0x60));
    EXPECT_EQ(canvas.At(8, 1), 0x604020u);  // between the two triangles
}

// Anti-aliased: a white triangle covering half of a pixel's 16 samples over black gives 128.
TEST(TriangleRender, AntialiasedHalfCoverage) {
    Canvas canvas(16, 8);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(canvas.Begin(0), 0);
    // The right edge is vertical at x = 10.5: quarter columns 40 and 41 of pixel 10 are covered.
    ASSERT_EQ(canvas.AddFlat(Vertex(0, -4), Vertex(10.5, -4), Vertex(10.5, 12), 0xffffff), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.bitmap.pixel(10, 6), 0x00808080u);
    EXPECT_EQ(canvas.bitmap.pixel(9, 6), 0x01ffffffu);  // all 16 samples: fourth byte 16 >> 4
    EXPECT_EQ(canvas.bitmap.pixel(11, 6), 0xff000000u);  // the row fill of an anti-aliased batch
    EXPECT_EQ(Counts().outstanding(), 0);
}

TEST(TriangleRender, CoverageAlphaAveragesTheSamples) {
    Canvas canvas(8, 4);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(BeginTriangleBatch(canvas.context, 0, Distance, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                 nullptr, 0, 0, 1, 0, 0),
              0);
    // Quarter columns 20 to 23 (pixel 5) on one quarter row only: 4 samples of colour 200.
    ASSERT_EQ(canvas.AddFlat(Vertex(5.0, 1.0), Vertex(6.0, 1.0), Vertex(5.0, 1.26), 0xc8c8c8), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(6.0, 1.0), Vertex(6.0, 1.26), Vertex(5.0, 1.26), 0xc8c8c8), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(canvas.bitmap.pixel(5, 1), 0x40c8c8c8u);
    EXPECT_EQ(canvas.bitmap.pixel(4, 1), 0u);
}

// Below 32 bits: triangles through the row writer, the rest of the row from the fill units.
TEST(TriangleRender, GreyDestination) {
    for (int antialiased = 0; antialiased < 2; ++antialiased) {
        Canvas canvas(13, 6, 8);
        ASSERT_EQ(canvas.bitmap.attach(canvas.context, 1), 0);  // grey
        SetDeviceMatrix(canvas.context);
        canvas.bitmap.fill(7);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        ASSERT_EQ(canvas.Begin(0x00808080), 0);
        ASSERT_EQ(canvas.AddFlat(Vertex(3, -1), Vertex(9, -1), Vertex(9, 9), 0xffffff), 0);
        ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
        for (int32_t y = 0; y < 6; ++y) {
            EXPECT_EQ(canvas.bitmap.pixel(1, y), 128u) << y;
            EXPECT_EQ(canvas.bitmap.pixel(11, y), 128u) << y;
            EXPECT_EQ(canvas.bitmap.pixel(8, y), 255u) << y;
        }
    }
}

// Triangles far beyond the destination, in every road, write nothing outside its rows.
TEST(TriangleRender, NothingWrittenOutsideTheDestination) {
    struct Road {
        uint16_t bits;
        int antialiased;
        uint8_t transparency;
    };
    for (const Road road : {Road{32, 0, 0}, Road{32, 1, 0}, Road{32, 0, 100}, Road{8, 0, 0}, Road{16, 1, 0},
                            Road{4, 0, 0}, Road{1, 1, 40}}) {
        TestContext context;
        const int32_t width = 13, height = 9;
        TestBitmap shape(width, height, road.bits);
        const size_t guard = 64;
        std::vector<uint8_t> memory(shape.bits.size() + 2 * guard, 0xa5);
        BITMAPINFOHEADER header = shape.header;
        ASSERT_EQ(SetDestinationBitmap(context, &header, memory.data() + guard, 0), 0);
        SetDeviceMatrix(context);
        ASSERT_EQ(SetAntialiasing(context, road.antialiased), 0);
        ASSERT_EQ(BeginTriangleBatch(context, 0, Distance, 0x123456, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                     nullptr, 0, 0, 0, 0, road.transparency),
                  0);
        TriangleVertex v[3] = {Vertex(-100, -50, 3), Vertex(-40, 300, 3), Vertex(400, -70, 3)};
        const VertexColour k[3] = {Colour(255, 0, 0), Colour(0, 255, 0), Colour(0, 0, 255)};
        ASSERT_EQ(AddShadedTriangle(context, &v[0], &v[1], &v[2], &k[0], &k[1], &k[2], 1), 0);
        ASSERT_EQ(RenderTriangleBatch(context), 0);
        for (size_t i = 0; i < guard; ++i) {
            ASSERT_EQ(memory[i], 0xa5) << road.bits << " bits";
            ASSERT_EQ(memory[memory.size() - 1 - i], 0xa5) << road.bits << " bits";
        }
    }
}

TEST(TriangleRender, TheBatchIsConsumed) {
    Canvas canvas(8, 8);
    const VertexColour white = Colour(255, 255, 255);
    TriangleVertex a = Vertex(0, 0), b = Vertex(0, 8), c = Vertex(8, 0);
    // Before any batch, after a render, and after an add that failed.
    EXPECT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), -1);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    EXPECT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), -1);
    // A vertex at the eye.
    ASSERT_EQ(canvas.Begin(0), 0);
    TriangleVertex eye = Vertex(1, 1, Distance);
    EXPECT_EQ(AddFlatTriangle(canvas.context, &a, &eye, &c, &white, 1), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    // A refused texture releases the temporaries, and with them the batch.
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), 0);
    TextureRecord bad{1, 1, 1, 4, 1, 32, 0, nullptr, nullptr};
    EXPECT_EQ(SetTriangleTexture(canvas.context, &bad, 0, 0), -1);
    EXPECT_EQ(Counts().outstanding(), 0);
    EXPECT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), -1);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    // Another request's edges in between end the batch too.
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &white, 1), 0);
    SetColour(canvas.context, 0xffffff);
    Path path = PixelBox(1, 1, 3, 3);
    ASSERT_EQ(FillPath(canvas.context, path.points.data(), path.types.data(), path.count(), 0), 0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    ASSERT_EQ(ReleaseTemporaryMemory(canvas.context), 0);
    EXPECT_EQ(Counts().outstanding(), 0);
}

TEST(TriangleRender, AChangedDestinationIsRefused) {
    Canvas canvas(8, 8);
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 0), Vertex(8, 0), Vertex(0, 8), 0xffffff), 0);
    TestBitmap wider(16, 8, 32);
    ASSERT_EQ(wider.attach(canvas.context), 0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    EXPECT_EQ(canvas.context.error(), ErrorIncompatibleBitmaps);
    EXPECT_EQ(Counts().outstanding(), 0);
    // A bounds-only batch below 32 bits has no row writer to render with.
    TestBitmap grey(8, 8, 8);
    ASSERT_EQ(grey.attach(canvas.context, 1), 0);
    ASSERT_EQ(canvas.Begin(0, 0, 1), 0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    EXPECT_EQ(canvas.context.error(), ErrorInvalidScanlineRoutine);
}

TEST(TriangleRender, OutOfMemoryLeavesNothingBehind) {
    Canvas canvas(64, 64);
    ASSERT_EQ(canvas.Begin(0), 0);
    RefuseAllocationsAfter(0);
    int32_t result = 0;
    for (int i = 0; i < 400 && result == 0; ++i) {
        result = canvas.AddFlat(Vertex(i % 60, 0), Vertex(i % 60 + 3, 0), Vertex(i % 60, 50), 0xffffff);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(canvas.context.error(), ErrorOutOfMemory);
    EXPECT_EQ(Counts().outstanding(), 0);
    RefuseAllocationsAfter(-1);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    ASSERT_EQ(canvas.Begin(0), 0);
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 0), Vertex(8, 0), Vertex(0, 8), 0xffffff), 0);
    RefuseAllocationsAfter(0);
    EXPECT_EQ(RenderTriangleBatch(canvas.context), -1);
    EXPECT_EQ(canvas.context.error(), ErrorOutOfMemory);
    EXPECT_EQ(Counts().outstanding(), 0);
}

// Every road once with the host's exceptions unmasked: nothing traps and the control word comes back.
TEST(TriangleRender, NoFloatingPointTrap) {
    std::vector<uint8_t> texels(16 * 16, 3);
    RGBQUAD palette[256] = {};
    palette[3] = {10, 20, 30, 0};
    const TextureRecord texture{0, 16, 16, 16, 1, 8, 0, texels.data(), palette};
    for (int antialiased = 0; antialiased < 2; ++antialiased) {
        Canvas canvas(24, 24);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        ASSERT_EQ(SetTrianglePerspectiveCorrection(canvas.context, 1), 0);
        const uint32_t saved = _mm_getcsr();
        feenableexcept(FE_ALL_EXCEPT);
        const uint32_t host = _mm_getcsr();
        int32_t results = canvas.Begin(0x102030, 30);
        results |= SetTriangleTexture(canvas.context, &texture, 1, 1);
        TriangleVertex v[3] = {Vertex(0.3, 0.7, -300.1), Vertex(2.1, 23.3, 10.7), Vertex(22.9, 1.1, 400.3)};
        const VertexColour k[3] = {Colour(255.3, 0, 0), Colour(0, 254.9, 0), Colour(0, 0, 255)};
        const TexturePoint t[3] = {{0.3, 0.1}, {100000.7, 3.3}, {5.5, 900000.1}};
        results |= AddShadedTexturedTriangle(canvas.context, &v[0], &v[1], &v[2], &k[0], &k[1], &k[2], &k[2], &k[1],
                                             &k[0], &t[0], &t[1], &t[2], 1);
        double exact[4];
        results |= GetTriangleBatchBoundsExact(canvas.context, exact);
        results |= RenderTriangleBatch(canvas.context);
        const float channels[3] = {1.3f, 2.7f, 3.5f};
        VertexColour colour;
        results |= ConvertVertexColour(channels, &colour);
        const uint32_t after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(results, 0);
        EXPECT_EQ(after, host);
    }
}

}  // namespace
}  // namespace gravure::test
