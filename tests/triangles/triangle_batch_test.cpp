// The batch and its settings: opening, textures, bounds and the vertex-colour conversion.
#include <cmath>
#include <limits>

#include "context/context.h"
#include "triangles/triangle_test_support.h"

namespace gravure::test {
namespace {

// The largest double below 2^63, paired with -2^63. A minimum above the maximum marks a box that
// holds nothing yet, and both values are exact doubles, so they can be compared with EXPECT_EQ.
constexpr double EmptyMinimum = 9223372036854774784.0;
constexpr double EmptyMaximum = -9223372036854775808.0;

TEST(TriangleBatch, TransparencyOf255TurnsAntialiasingOff) {
    Canvas canvas(8, 8);
    ASSERT_EQ(SetAntialiasing(canvas.context, 1), 0);
    // The second argument is the transparency. 254, the neighbour of 255, must still leave
    // anti-aliasing active.
    ASSERT_EQ(canvas.Begin(0, 254), 0);
    EXPECT_EQ(canvas.context.get()->antialiasActive, 1);
    // Opens over the batch that is still open, with no render or release in between, and the flag
    // is decided anew.
    ASSERT_EQ(canvas.Begin(0, 255), 0);
    EXPECT_EQ(canvas.context.get()->antialiasActive, 0);
    // Its triangles are not painted: the render gives the background alone.
    ASSERT_EQ(canvas.AddFlat(Vertex(0, 0), Vertex(8, 0), Vertex(0, 8), 0xffffff), 0);
    ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(canvas.At(x, y), 0u);
    }
}

TEST(TriangleBatch, TextureKindsByDepthAndFlags) {
    Canvas canvas(4, 4);
    ASSERT_EQ(canvas.Begin(0), 0);
    std::vector<uint8_t> texels(64, 0);
    const RGBQUAD palette[256] = {};
    struct Case {
        uint16_t bits;
        uint64_t repeat, noBorder;
        int32_t error;
    };
    // Among these cases 1, 16, 24 and 32 bits need noBorder set, 2 bits needs it clear, and 4 and
    // 8 bits pass as given. A wrong flag for a known depth is a bad parameter, while an unknown
    // depth such as 3 or 64 is a bad bitmap. The 32-bit case with repeat alone shows that repeat
    // does not stand in for noBorder.
    const Case cases[] = {
        {1, 0, 0, ErrorBadParameters}, {1, 0, 1, ErrorNone},          {1, 1, 1, ErrorNone},
        {2, 0, 0, ErrorNone},          {2, 0, 1, ErrorBadParameters}, {2, 1, 1, ErrorBadParameters},
        {4, 0, 0, ErrorNone},          {8, 1, 1, ErrorNone},          {16, 0, 0, ErrorBadParameters},
        {16, 1, 1, ErrorNone},         {24, 0, 0, ErrorBadParameters}, {24, 0, 1, ErrorNone},
        {32, 1, 0, ErrorBadParameters}, {32, 0, 1, ErrorNone},         {3, 0, 1, ErrorBadBitmap},
        {64, 0, 1, ErrorBadBitmap},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that an error left by a refused texture is not read as the
        // result of the next one.
        ClearError(canvas.context);
        // Rows of 8 bytes are just enough for two 32-bit texels, so one record shape serves the
        // depths up to 32.
        TextureRecord texture{0, 2, 2, 8, 1, c.bits, 0, texels.data(), palette};
        // A refused texture also ends the batch, so the good cases after it show that setting a
        // texture needs no open batch.
        EXPECT_EQ(SetTriangleTexture(canvas.context, &texture, c.repeat, c.noBorder), c.error == ErrorNone ? 0 : -1)
            << c.bits << " bits, repeat " << c.repeat << ", noBorder " << c.noBorder;
        EXPECT_EQ(canvas.context.error(), c.error) << c.bits << " bits";
    }
}

TEST(TriangleBatch, TextureRecordsThatCannotBeRead) {
    Canvas canvas(4, 4);
    ASSERT_EQ(canvas.Begin(0), 0);
    std::vector<uint8_t> texels(64, 0);
    const RGBQUAD palette[256] = {};
    // The record that passes. Each case below starts from a copy and changes one field, so the
    // error can only come from that field.
    const TextureRecord good{0, 2, 2, 8, 1, 8, 0, texels.data(), palette};
    struct Case {
        TextureRecord record;
        int32_t error;
    };
    std::vector<Case> cases;
    TextureRecord r = good;
    r.type = 1, cases.push_back({r, ErrorBadBitmap});
    r = good, r.planes = 2, cases.push_back({r, ErrorBadBitmap});
    r = good, r.bits = nullptr, cases.push_back({r, ErrorBadBitmap});
    // A missing palette is a bad bitmap here, but a bad parameter in SetTrianglePalettedTexture.
    r = good, r.palette = nullptr, cases.push_back({r, ErrorBadBitmap});
    r = good, r.width = 0, cases.push_back({r, ErrorBadParameters});
    r = good, r.height = 65536, cases.push_back({r, ErrorBadParameters});
    r = good, r.width = -3, cases.push_back({r, ErrorBadParameters});
    for (const Case& c : cases) {
        ClearError(canvas.context);
        EXPECT_EQ(SetTriangleTexture(canvas.context, &c.record, 0, 0), -1);
        EXPECT_EQ(canvas.context.error(), c.error);
    }
    EXPECT_EQ(SetTriangleTexture(canvas.context, &good, 0, 0), 0);
    // A null record is accepted and is not an error.
    EXPECT_EQ(SetTriangleTexture(canvas.context, nullptr, 0, 0), 0);
}

TEST(TriangleBatch, PalettedTextureChecks) {
    Canvas canvas(4, 4);
    ASSERT_EQ(canvas.Begin(0), 0);
    // One mebibyte covers the largest case, 4 x 65537 bytes, so no size in the table describes
    // more texels than exist.
    std::vector<uint8_t> texels(1 << 20, 0);
    const RGBQUAD palette[256] = {};
    struct Case {
        int32_t width, height;
        uint16_t bits;
        bool palette;
        int32_t error;
    };
    // Expects 1 bit to be refused here, although SetTriangleTexture takes it. The two size limits
    // report differently: height 65537 is a bad bitmap, while a width or height of 65536, like a
    // zero size, is a bad parameter.
    const Case cases[] = {
        {4, 4, 8, true, ErrorNone},          {4, 4, 2, true, ErrorNone},         {4, 4, 1, true, ErrorBadBitmap},
        {4, 65537, 8, true, ErrorBadBitmap}, {4, 65536, 2, true, ErrorBadParameters},
        {4, 0, 8, true, ErrorBadParameters}, {0, 4, 8, true, ErrorBadParameters}, {65536, 1, 2, true, ErrorBadParameters},
        {4, 4, 8, false, ErrorBadParameters},
    };
    for (const Case& c : cases) {
        ClearError(canvas.context);
        // The zero after the bit count is the compression, BI_RGB. The image size may stay 0 for
        // uncompressed bitmaps.
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bits, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(SetTrianglePalettedTexture(canvas.context, &header, texels.data(), c.palette ? palette : nullptr, 0, 0),
                  c.error == ErrorNone ? 0 : -1)
            << c.width << " x " << c.height << " at " << c.bits;
        EXPECT_EQ(canvas.context.error(), c.error);
    }
}

TEST(TriangleBatch, BoundsWithoutTrianglesAreTheChangedBox) {
    Canvas canvas(16, 16);
    ASSERT_EQ(canvas.Begin(0), 0);
    IntRect bounds{};
    ASSERT_EQ(GetTriangleBatchBounds(canvas.context, &bounds), 0);
    // The empty integer box is inverted as well, its minimum at INT32_MAX and its maximum at
    // INT32_MIN, so a caller must test for that before using it as a size.
    EXPECT_EQ(bounds.x0, INT32_MAX);
    EXPECT_EQ(bounds.y1, INT32_MIN);
    double exact[4];
    ASSERT_EQ(GetTriangleBatchBoundsExact(canvas.context, exact), 0);
    EXPECT_EQ(exact[0], EmptyMinimum);
    EXPECT_EQ(exact[1], EmptyMinimum);
    EXPECT_EQ(exact[2], EmptyMaximum);
    EXPECT_EQ(exact[3], EmptyMaximum);

    const IntRect box{2, 3, 5, 7};
    // The box is set after the batch was opened, and the next query already reports it.
    ASSERT_EQ(SetChangedBox(canvas.context, &box), 0);
    ASSERT_EQ(GetTriangleBatchBounds(canvas.context, &bounds), 0);
    EXPECT_EQ(bounds.x0, 2);
    EXPECT_EQ(bounds.y1, 7);
    ASSERT_EQ(GetTriangleBatchBoundsExact(canvas.context, exact), 0);
    EXPECT_EQ(exact[0], 2.0);
    EXPECT_EQ(exact[1], 3.0);
    // Coordinates have 14 fraction bits. The upper edges come back as the last position inside
    // their pixel, 16383 / 16384 past the whole number, while the lower edges stay whole. The sum
    // is exact in a double.
    EXPECT_EQ(exact[2], 5.0 + 16383.0 / 16384.0);
    EXPECT_EQ(exact[3], 7.0 + 16383.0 / 16384.0);

    EXPECT_EQ(GetTriangleBatchBounds(canvas.context, nullptr), -1);
    EXPECT_EQ(canvas.context.error(), ErrorBadParameters);
    EXPECT_EQ(GetTriangleBatchBoundsExact(canvas.context, nullptr), -1);
}

// A bounds-only batch records nothing, yet every add (also a rejected one) widens the bounds.
TEST(TriangleBatch, BoundsOfAddedVertices) {
    for (int antialiased = 0; antialiased < 2; ++antialiased) {
        Canvas canvas(16, 16);
        ASSERT_EQ(SetAntialiasing(canvas.context, antialiased), 0);
        // The third argument asks for bounds only.
        ASSERT_EQ(canvas.Begin(0, 0, 1), 0);
        // Zero area: never recorded, but part of the bounds.
        TriangleVertex a = Vertex(1.25, 2.5), b = Vertex(3, 2.5), c = Vertex(10.75, 2.5);
        const VertexColour colour = Colour(1, 2, 3);
        ASSERT_EQ(AddFlatTriangle(canvas.context, &a, &b, &c, &colour, 1), 0);
        TriangleVertex d = Vertex(4, 9.5);
        // Order 0 exchanges the second and third vertex, which turns this triangle into the
        // winding that a recording batch drops. Its vertex at y = 9.5 must still reach the bounds.
        ASSERT_EQ(AddFlatTriangle(canvas.context, &a, &d, &c, &colour, 0), 0);
        IntRect bounds{};
        ASSERT_EQ(GetTriangleBatchBounds(canvas.context, &bounds), 0);
        EXPECT_EQ(bounds.x0, 1);
        // 2.5 rounds to 3 by (b + 8192) >> 14; anti-aliased it is quarter row 10, shifted down to row 2.
        EXPECT_EQ(bounds.y0, antialiased ? 2 : 3);
        // Without anti-aliasing 10.75 gives (176128 + 8192) >> 14 = 11, and 9.5 gives 10 in the
        // same way. The anti-aliased bounds must agree on this side.
        EXPECT_EQ(bounds.x1, 11);
        EXPECT_EQ(bounds.y1, 10);
        double exact[4];
        ASSERT_EQ(GetTriangleBatchBoundsExact(canvas.context, exact), 0);
        EXPECT_EQ(exact[0], 1.25);
        EXPECT_EQ(exact[1], 2.5);
        // Anti-aliased coordinates are four times as fine: 10.75 becomes 704512, and 3 is added
        // before the division by 4. The maximum therefore lies 0.75 / 16384 beyond the vertex,
        // while the minimum is exact in both modes.
        EXPECT_EQ(exact[2], antialiased ? (10.75 * 65536.0 + 3.0) * 0.25 / 16384.0 : 10.75);
        // Nothing was recorded: the render paints the background alone.
        ASSERT_EQ(RenderTriangleBatch(canvas.context), 0);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(canvas.At(x, y), 0u);
        }
    }
}

TEST(TriangleBatch, ConvertVertexColourClampsAndRounds) {
    // One channel below the range, one above it and one that is not a number. The 7 in the fourth
    // place must be ignored.
    const float channels[4] = {-5.0f, 20000000.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f};
    VertexColour colour{1, 2, 3, 99};
    ASSERT_EQ(ConvertVertexColour(channels, &colour), 0);
    EXPECT_EQ(colour.red, 0);
    // The upper limit is 255 * 65536, full intensity with 16 fraction bits.
    EXPECT_EQ(colour.green, 16711680);
    // Comparisons with a NaN are false, so a clamp has to be arranged to send it to a limit. Here
    // it must become 0.
    EXPECT_EQ(colour.blue, 0);
    // The fourth member keeps what the caller had stored, since only three channels are written.
    EXPECT_EQ(colour.fourth, 99);
    // The current rounding mode: 2.5 goes to the even neighbour by default.
    const float halves[3] = {2.5f, 3.5f, 65536.75f};
    ASSERT_EQ(ConvertVertexColour(halves, &colour), 0);
    EXPECT_EQ(colour.red, 2);
    EXPECT_EQ(colour.green, 4);
    EXPECT_EQ(colour.blue, 65537);
    EXPECT_EQ(ConvertVertexColour(nullptr, &colour), -1);
}

TEST(TriangleBatch, OpeningRefusesWhatItCannotRead) {
    Canvas canvas(8, 8);
    TestBitmap background(4, 4, 8);
    TestBitmap shortMask(8, 7, 8);
    TestBitmap wideMask(8, 8, 8);
    TestBitmap deepMask(8, 8, 16);
    const RGBQUAD palette[256] = {};
    // Copies of the valid header with one field spoilt, so that each refusal has a single cause.
    BITMAPINFOHEADER noPlanes = background.header;
    noPlanes.biPlanes = 2;
    BITMAPINFOHEADER sixBits = background.header;
    sixBits.biBitCount = 6;
    struct Case {
        const char* name;
        int32_t distance;
        const BITMAPINFOHEADER* header;
        const RGBQUAD* palette;
        int32_t offsetX, offsetY;
        const BITMAPINFOHEADER* mask;
        int32_t error;
    };
    // Offsets must lie inside the 4 x 4 background: 4 is one past its last column and is refused,
    // while the good case uses 3 on both axes. The mask must have at least the 8 rows of the
    // destination, so 7 are too few. The good case comes last because it leaves a batch open.
    const Case cases[] = {
        {"distance 0", 0, nullptr, nullptr, 0, 0, nullptr, ErrorBadParameters},
        {"planes", 5, &noPlanes, palette, 0, 0, nullptr, ErrorBadBitmap},
        {"bit count", 5, &sixBits, palette, 0, 0, nullptr, ErrorBadBitmap},
        {"no palette", 5, &background.header, nullptr, 0, 0, nullptr, ErrorBadParameters},
        {"offset x", 5, &background.header, palette, 4, 0, nullptr, ErrorBadParameters},
        {"offset y", 5, &background.header, palette, 0, -1, nullptr, ErrorBadParameters},
        {"short mask", 5, nullptr, nullptr, 0, 0, &shortMask.header, ErrorBadParameters},
        {"mask depth", 5, nullptr, nullptr, 0, 0, &deepMask.header, ErrorBadBitmap},
        {"good", 5, &background.header, palette, 3, 3, &wideMask.header, ErrorNone},
    };
    for (const Case& c : cases) {
        ClearError(canvas.context);
        // The 16-bit mask is given the bits of the 8-bit one, which are too few for it, so it must
        // be refused by its header before pixels are read.
        const void* maskBits = c.mask == &shortMask.header ? shortMask.bits.data() : wideMask.bits.data();
        EXPECT_EQ(BeginTriangleBatch(canvas.context, 0, c.distance, 0, c.header, background.bits.data(), c.palette,
                                     c.offsetX, c.offsetY, nullptr, c.mask, maskBits, 0, 0, 0, 0, 0),
                  c.error == ErrorNone ? 0 : -1)
            << c.name;
        EXPECT_EQ(canvas.context.error(), c.error) << c.name;
        // A refused opening must hand back whatever it had taken, while a good one keeps exactly
        // one allocation.
        EXPECT_EQ(Counts().outstanding(), c.error == ErrorNone ? 1 : 0) << c.name;
    }
    // An open batch that is never rendered gives its memory back here.
    ASSERT_EQ(ReleaseTemporaryMemory(canvas.context), 0);
    EXPECT_EQ(Counts().outstanding(), 0);
}

// Two bits per pixel has no row writer: the opening fails after taking the buckets, and gives them back.
TEST(TriangleBatch, TwoBitDestinationIsRefused) {
    // The third argument is the depth of the destination.
    Canvas canvas(8, 8, 2);
    EXPECT_EQ(canvas.Begin(0), -1);
    // An unsuitable destination depth has its own error, unlike the background and mask depths
    // above, which report ErrorBadBitmap.
    EXPECT_EQ(canvas.context.error(), ErrorInvalidBitmapDepth);
    EXPECT_EQ(Counts().outstanding(), 0);
}

}  // namespace
}  // namespace gravure::test
