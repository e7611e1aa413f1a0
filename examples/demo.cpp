// A host program that uses only the public header: it sets up a context and a 32-bit destination in its
// own memory, paints into it and writes the picture to a PNG file.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gravure/gravure.h"

namespace {

constexpr int32_t Width = 512;
constexpr int32_t Height = 1060;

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

// Three overlapping discs of cubic curves and a bar across them, each 40% transparent at 32 bits per pixel
// (below 32 bits the same colours paint opaque, dithered to the destination), with its top-left at (x, y).
void PaintTransparentScene(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const uint32_t colours[4] = {0x000000ff, 0x0000ff00, 0x00ff0000, 0x00ffffff};
    const double centres[3][2] = {{60, 70}, {110, 70}, {85, 115}};
    for (int n = 0; n < 4; ++n) {
        std::vector<PathPoint> points;
        std::vector<uint8_t> types;
        if (n < 3) {
            const double cx = x + centres[n][0], cy = y + centres[n][1], r = 42, k = r * 0.5523;
            const double curve[13][2] = {{cx + r, cy},     {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},
                                         {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy},     {cx - r, cy - k},
                                         {cx - k, cy - r}, {cx, cy - r},     {cx + k, cy - r}, {cx + r, cy - k},
                                         {cx + r, cy}};
            for (int i = 0; i < 13; ++i) {
                points.push_back({user(curve[i][0]), user(curve[i][1])});
                types.push_back(i == 0 ? PT_MOVETO : PT_BEZIERTO);
            }
        } else {
            const double bar[4][2] = {{x + 10, y + 150}, {x + 160, y + 150}, {x + 160, y + 170}, {x + 10, y + 170}};
            for (int i = 0; i < 4; ++i) {
                points.push_back({user(bar[i][0]), user(bar[i][1])});
                types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
            }
        }
        types.back() |= PT_CLOSEFIGURE;
        SetTransparentColour(context, colours[n], 4 | (100u << 8));  // mix, uniform transparency 100 of 255
        FillPath(context, points.data(), types.data(), static_cast<int32_t>(points.size()), 1);
    }
}

// The blend families side by side, one tile each along a band 370 pixels wide whose top is at y: four
// coloured bars under an anti-aliased diamond of one colour blended by the family's uniform type at
// transparency 48.
void PaintBlendFamilies(Context* context, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const uint32_t uniformTypes[10] = {
        TransparencyTypeMultiplyUniform,          TransparencyTypeScreenUniform,
        TransparencyTypeMultiplyLuminanceUniform, TransparencyTypeScreenLuminanceUniform,
        TransparencyTypeValueUniform,             TransparencyTypeHueUniform,
        TransparencyTypeOverlayUniform,           TransparencyTypeHardLightUniform,
        TransparencyTypeColourBurnUniform,        TransparencyTypeColourDodgeUniform,
    };
    const uint32_t bars[4] = {0x00e0e0e0, 0x002040c0, 0x0040c060, 0x00303030};
    SetAntialiasing(context, 1);
    for (int i = 0; i < 10; ++i) {
        const double x = 4 + i * 37;
        for (int bar = 0; bar < 4; ++bar) {
            SetColour(context, bars[bar]);
            PathPoint corners[2] = {{user(x + bar * 9), user(y)}, {user(x + bar * 9 + 9), user(y + 44)}};
            FillRectangle(context, corners);
        }
        const PathPoint diamond[4] = {{user(x + 18), user(y + 2)}, {user(x + 35), user(y + 22)},
                                      {user(x + 18), user(y + 42)}, {user(x + 1), user(y + 22)}};
        const uint8_t types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
        SetTransparentColour(context, 0x002090f0, uniformTypes[i] | 48u << 8);
        if (FillPath(context, diamond, types, 4, 0) != 0) std::fprintf(stderr, "FillPath: %s\n", GetErrorText(context));
    }
    SetAntialiasing(context, 0);
}

// The second blend families in the band right of the dashes, one tile 30 pixels wide each from x: a ramp of
// five bars from dark to light under an anti-aliased octagon blended by the family's uniform type at
// transparency 32. The last tile adjusts what lies underneath by a hue turn and raised contrast.
void PaintSecondBlendFamilies(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    struct Tile {
        uint32_t type, colour;
    };
    const Tile tiles[7] = {
        {TransparencyTypeContrastUniform, 0x00ffffff},   {TransparencyTypeBrightnessUniform, 0x00404040},
        {TransparencyTypeSaturationUniform, 0x00ffffff}, {TransparencyTypeSoftLightUniform, 0x0030a0ff},
        {TransparencyTypeLuminosityUniform, 0x00c0f0f0}, {TransparencyTypeColourUniform, 0x00ff4020},
        {TransparencyTypeAdjustUniform, 0},
    };
    const uint32_t bars[5] = {0x00402010, 0x00a03020, 0x0040a060, 0x00c08040, 0x00d0e0f0};
    SetAntialiasing(context, 1);
    SetHueShift(context, 150.0);
    SetContrast(context, 0.5);
    for (int i = 0; i < 7; ++i) {
        const double left = x + i * 30;
        for (int bar = 0; bar < 5; ++bar) {
            SetColour(context, bars[bar]);
            PathPoint corners[2] = {{user(left + bar * 6), user(y)}, {user(left + bar * 6 + 6), user(y + 36)}};
            FillRectangle(context, corners);
        }
        PathPoint octagon[8];
        for (int k = 0; k < 8; ++k) {
            const double angle = (k + 0.5) * 3.14159265358979 / 4;
            octagon[k] = {user(left + 15 + 13 * std::cos(angle)), user(y + 18 + 16 * std::sin(angle))};
        }
        const uint8_t types[8] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO,
                                  PT_LINETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
        SetTransparentColour(context, tiles[i].colour, tiles[i].type | 32u << 8);
        if (FillPath(context, octagon, types, 8, 0) != 0) std::fprintf(stderr, "FillPath: %s\n", GetErrorText(context));
    }
    SetHueShift(context, 0.0);
    SetContrast(context, 0.0);
    SetAntialiasing(context, 0);
}

// The finished picture converted by the library to an 8-bit picture on the default palette (two-neighbour
// error diffusion) and a 1-bit black-and-white one (four-neighbour error diffusion), each written as a PNG
// beside the main one: demo.png gives demo-8bpp.png and demo-1bpp.png.
void WriteConvertedPictures(Context* context, std::vector<uint32_t>& pixels, const char* output) {
    std::string stem = output;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) stem.resize(stem.size() - 4);
    const LOGPALETTE* palette = GetDefaultPalette(context, 0);
    SetPalette(context, palette);
    SetConversionPalette(context, nullptr);
    const BITMAPINFOHEADER source = {sizeof(BITMAPINFOHEADER), Width, Height, 1, 32, 0, 0, 0, 0, 0, 0};
    for (const uint16_t depth : {uint16_t{8}, uint16_t{1}}) {
        const size_t rowBytes = (static_cast<size_t>(Width) * depth + 31) / 32 * 4;
        std::vector<uint8_t> converted(rowBytes * Height);
        const BITMAPINFOHEADER destination = {sizeof(BITMAPINFOHEADER), Width, Height, 1, depth, 0, 0, 0, 0, 0, 0};
        if (ConvertBitmap(context, &source, pixels.data(), &destination, converted.data(), depth == 8 ? 0 : 3) != 0) {
            std::fprintf(stderr, "ConvertBitmap: %s\n", GetErrorText(context));
            continue;
        }
        std::vector<uint32_t> shown(pixels.size());
        for (size_t y = 0; y < static_cast<size_t>(Height); ++y) {
            for (size_t x = 0; x < static_cast<size_t>(Width); ++x) {
                const uint8_t* row = &converted[y * rowBytes];
                if (depth == 1) {
                    shown[y * Width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xffffff : 0;
                } else {
                    const PALETTEENTRY e = palette->palPalEntry[row[x]];
                    shown[y * Width + x] = uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue;
                }
            }
        }
        const std::string path = stem + (depth == 8 ? "-8bpp.png" : "-1bpp.png");
        if (WritePng(path.c_str(), shown)) std::printf("wrote %s\n", path.c_str());
    }
}

// A shaded, textured cube in perspective, its hidden faces removed by the depth row, rendered as one
// anti-aliased triangle batch into a panel of its own and shown at (x, y) in the picture.
void PaintTriangleCube(Context* context, std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    constexpr int32_t PanelWidth = 130, PanelHeight = 76;
    std::vector<uint32_t> panel(static_cast<size_t>(PanelWidth) * PanelHeight);
    BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), PanelWidth, PanelHeight, 1, 32, 0, 0, 0, 0, 0, 0};
    SetDestinationBitmap(context, &header, panel.data(), 0);
    // Centred in the panel: user units stay 1/65536 pixel, y downwards.
    const MatrixRecord centred = {0x4000, 0, 0, -0x4000, int64_t{PanelWidth / 2} << 30, int64_t{PanelHeight / 2} << 30,
                                  0, 0};
    SetMatrix(context, &centred);
    SetAntialiasing(context, 1);
    SetTrianglePerspectiveCorrection(context, 1);
    std::vector<uint32_t> checker(16 * 16);
    for (int32_t i = 0; i < 256; ++i) checker[i] = ((i / 16 / 4 + i % 16 / 4) % 2) ? 0x00ffffff : 0x00a0a0a0;
    const TextureRecord texture = {0, 16, 16, 64, 1, 32, 0, checker.data(), nullptr};
    if (BeginTriangleBatch(context, 0, 300, 0x00302820, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                           0, 0, 0, 0) != 0 ||
        SetTriangleTexture(context, &texture, 1, 1) != 0) {
        std::fprintf(stderr, "BeginTriangleBatch: %s\n", GetErrorText(context));
        return;
    }
    const double ax = 0.55, ay = 0.75;
    const auto place = [&](const double (&p)[3]) {
        const double y1 = p[1] * std::cos(ax) - p[2] * std::sin(ax), z1 = p[1] * std::sin(ax) + p[2] * std::cos(ax);
        const double x2 = p[0] * std::cos(ay) + z1 * std::sin(ay), z2 = -p[0] * std::sin(ay) + z1 * std::cos(ay);
        return TriangleVertex{x2 * 24 * 65536.0, y1 * 24 * 65536.0, z2 * 60};
    };
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const TexturePoint corners[4] = {{0, 0}, {16 * 65536.0, 0}, {16 * 65536.0, 16 * 65536.0}, {0, 16 * 65536.0}};
    const VertexColour black = {0, 0, 0, 0};
    for (const auto& face : faces) {
        TriangleVertex v[4];
        VertexColour k[4];
        for (int i = 0; i < 4; ++i) {
            const int corner = face[i];
            const double p[3] = {corner & 4 ? 1.0 : -1.0, corner & 2 ? 1.0 : -1.0, corner & 1 ? 1.0 : -1.0};
            v[i] = place(p);
            // Each corner its own colour, lit from the front: Gouraud shading across the faces.
            const double light = 0.55 + 0.45 * (v[i].z / 60 + 1) / 2;
            k[i] = {static_cast<int32_t>(light * (p[0] > 0 ? 255 : 90) * 65536),
                    static_cast<int32_t>(light * (p[1] > 0 ? 230 : 120) * 65536),
                    static_cast<int32_t>(light * (p[2] > 0 ? 255 : 100) * 65536), 0};
        }
        for (int half = 0; half < 2; ++half) {
            const int a = 0, b = half ? 2 : 1, c = half ? 3 : 2;
            // The order that keeps the triangle whichever way it faces: the depth row hides the far ones.
            const double facing = (v[b].x - v[a].x) * (v[c].y - v[a].y) - (v[b].y - v[a].y) * (v[c].x - v[a].x);
            AddShadedTexturedTriangle(context, &v[a], &v[b], &v[c], &k[a], &k[b], &k[c], &black, &black, &black,
                                      &corners[a], &corners[b], &corners[c], facing > 0 ? 1 : 0);
        }
    }
    if (RenderTriangleBatch(context) != 0) std::fprintf(stderr, "RenderTriangleBatch: %s\n", GetErrorText(context));
    SetAntialiasing(context, 0);
    for (int32_t row = 0; row < PanelHeight; ++row) {
        for (int32_t column = 0; column < PanelWidth; ++column) {
            pixels[static_cast<size_t>(Height - 1 - y - (PanelHeight - 1 - row)) * Width + x + column] =
                panel[static_cast<size_t>(row) * PanelWidth + column] & 0x00ffffff;
        }
    }
}

// A four-colour graduation, a corner colour at each corner of a 56 x 76 panel from (x, y).
void PaintFourColourPanel(Context* context, double x, double y) {
    const auto point = [&](double px, double py) {
        return PathPoint{static_cast<int32_t>(std::lround((x + px) * 65536.0)),
                         static_cast<int32_t>(std::lround((y + py) * 65536.0))};
    };
    const PathPoint p0 = point(0, 0), p1 = point(56, 0), p2 = point(0, 76);
    SetFourColourGraduatedFill(context, 0, 0x000030ff, 0x0000e0ff, 0x00ff4040, 0x00ffd0a0, &p0, &p1, &p2);
    const PathPoint corners[2] = {point(0, 0), point(56, 76)};
    FillRectangle(context, corners);
}

// 24-bit rows of 6 texels padded to 20 bytes: red across, green down, a white texel at (0, 0).
const BITMAPINFOHEADER DemoTexelsHeader = {sizeof(BITMAPINFOHEADER), 6, 6, 1, 24, 0, 0, 0, 0, 0, 0};
std::vector<uint8_t> MakeDemoTexels() {
    std::vector<uint8_t> texels(20 * 6, 0);
    for (int v = 0; v < 6; ++v) {
        for (int u = 0; u < 6; ++u) {
            uint8_t* texel = &texels[static_cast<size_t>(v) * 20 + 3 * u];
            texel[0] = u == 0 && v == 0 ? 255 : 96, texel[1] = static_cast<uint8_t>(40 * v + 40), texel[2] = static_cast<uint8_t>(40 * u + 40);
        }
    }
    return texels;
}

// The fill just saved bent onto the quadrilateral of four corners, showing two frames across and two down.
void FillMappedQuad(Context* context, const double (&corners)[4][2]) {
    CornerMappingRecord mapping = {};
    for (int i = 0; i < 4; ++i) mapping.p[i][0] = corners[i][0] * 65536.0, mapping.p[i][1] = corners[i][1] * 65536.0;
    mapping.q[1][0] = 2;
    mapping.q[2][1] = 2;
    SetMappedFill(context, &mapping);
    std::vector<PathPoint> quad;
    for (int i : {0, 1, 3, 2}) quad.push_back({static_cast<int32_t>(corners[i][0] * 65536.0), static_cast<int32_t>(corners[i][1] * 65536.0)});
    const uint8_t types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    FillPath(context, quad.data(), types, 4, 0);
}

// Mapped fills near (x, y): above, the four-colour graduation mirrored; below, the 6 x 6 bitmap smoothed and
// mirrored, each saved and bent onto a quadrilateral.
void PaintMappedPanel(Context* context, double x, double y) {
    const PathPoint p0{0, 0}, p1{65536, 0}, p2{0, 65536};
    SetFourColourGraduatedFill(context, 2, 0x000030ff, 0x0000e0ff, 0x00ff4040, 0x00ffd0a0, &p0, &p1, &p2);
    SaveFillStyle(context);
    FillMappedQuad(context, {{x + 8, y}, {x + 58, y + 4}, {x, y + 36}, {x + 52, y + 32}});
    const std::vector<uint8_t> texels = MakeDemoTexels();
    SetBitmapSmoothing(context, 1);
    SetBitmapFill(context, &DemoTexelsHeader, texels.data(), 3, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    SetBitmapSmoothing(context, 0);
    SaveFillStyle(context);
    FillMappedQuad(context, {{x + 2, y + 40}, {x + 56, y + 44}, {x + 6, y + 76}, {x + 50, y + 70}});
}

// A linear and a square graduation, and a bar faded across by a linear graduated transparency: three panels
// 108 x 50 pixels from (x, y).
void PaintGraduations(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const auto point = [&](double px, double py) { return PathPoint{user(x + px), user(y + py)}; };
    const auto panel = [&](double left) {
        const PathPoint corners[2] = {point(left, 0), point(left + 108, 50)};
        FillRectangle(context, corners);
    };
    // Sized for the destination by the library; rebuilt for every destination it is used with.
    std::vector<uint8_t> memory(static_cast<size_t>(GetGraduationTableSize(context)));
    GraduationTable* table = reinterpret_cast<GraduationTable*>(memory.data());
    table->count = 256;

    // Entry 0 along the line through p0 and p1, the last entry along its parallel through p2.
    BuildGraduationTable(context, 0x0000e0ff, 0x00ff4020, 1, table);  // orange to blue through the hues
    PathPoint p0 = point(10, 0), p1 = point(10, 50), p2 = point(118, 0);
    SetGraduatedFill(context, 0, table, &p0, &p1, &p2);
    panel(10);

    // Square, repeating: rings of the parallelogram with half-axes p1 - p0 and p2 - p0.
    BuildGraduationTable(context, 0x00ffffff, 0x00604020, 0, table);
    p0 = point(182, 25), p1 = point(218, 25), p2 = point(182, 0);
    SetGraduatedFill(context, 3 | 0x80, table, &p0, &p1, &p2);
    panel(128);

    uint8_t fade[256];
    BuildTransparencyTable(context, 0, 255, fade);  // opaque to clear
    p0 = point(246, 0), p1 = point(246, 50), p2 = point(354, 0);
    SetGraduatedTransparency(context, 0, fade, &p0, &p1, &p2);
    SetTransparentColour(context, 0x0040e0a0, 7);  // mix by the transparency fill
    panel(246);
}

// A radial, a conical and a four-point perspective graduation: three panels 44 x 50 pixels from (x, y).
void PaintCurvedGraduations(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const auto point = [&](double px, double py) { return PathPoint{user(x + px), user(y + py)}; };
    const auto panel = [&](double left) {
        const PathPoint corners[2] = {point(left, 0), point(left + 44, 50)};
        FillRectangle(context, corners);
    };
    std::vector<uint8_t> memory(static_cast<size_t>(GetGraduationTableSize(context)));
    GraduationTable* table = reinterpret_cast<GraduationTable*>(memory.data());
    table->count = 256;

    // Radial: white at p0 to deep red on the ellipse through p1 and p2, and beyond it.
    BuildGraduationTable(context, 0x00ffffff, 0x002010a0, 0, table);
    PathPoint p0 = point(18, 20), p1 = point(40, 20), p2 = point(18, 48);
    SetGraduatedFill(context, 1, table, &p0, &p1, &p2);
    panel(0);

    // Conical: round the origin from the direction of p1, through the hues both ways.
    BuildGraduationTable(context, 0x0000ffff, 0x00ff0000, 1, table);
    p0 = point(70, 25), p1 = point(90, 5);
    SetGraduatedFill(context, 2, table, &p0, &p1, &p1);
    panel(48);

    // Exact perspective: repeating square rings on a quadrilateral that narrows towards its far edge.
    BuildGraduationTable(context, 0x00f0e0c0, 0x00305070, 0, table);
    const PathPoint c0 = point(112, 46), c1 = point(124, 46), c2 = point(122, 34), c3 = point(108, 36);
    SetPerspectiveGraduatedFill(context, 3 | 0x80, table, &c0, &c1, &c2, &c3);
    panel(96);
}

// A 6 x 6 bitmap in each tile style (clamp, single tile on grey, repeat, mirror), 26 x 26 panels from (x, y),
// and below them a band of it faded by an 8-bit ramp bitmap as transparency, mirrored along the band.
void PaintBitmapFills(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const auto point = [&](double px, double py) { return PathPoint{user(x + px), user(y + py)}; };
    const std::vector<uint8_t> texels = MakeDemoTexels();
    const BITMAPINFOHEADER source = DemoTexelsHeader;
    for (uint32_t tile = 0; tile < 4; ++tile) {
        const double left = 36.0 * tile;
        // Three pixels a texel from 4 pixels inside the panel, so every style shows beyond the tile.
        const PathPoint p0 = point(left + 4, 4), p1 = point(left + 22, 4), p2 = point(left + 4, 22);
        SetBitmapFill(context, &source, texels.data(), tile, &p0, &p1, &p2, 0x00808080, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        const PathPoint corners[2] = {point(left, 0), point(left + 26, 26)};
        FillRectangle(context, corners);
    }
    std::vector<uint8_t> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(17 * i);
    const BITMAPINFOHEADER rampHeader = {sizeof(BITMAPINFOHEADER), 16, 1, 1, 8, 0, 0, 0, 0, 0, 0};
    const PathPoint q0 = point(0, 30), q1 = point(70, 30), q2 = point(0, 56);
    SetBitmapTransparency(context, &rampHeader, ramp.data(), 3, &q0, &q1, &q2, 0, nullptr);  // index = transparency
    const PathPoint p0 = point(0, 30), p1 = point(12, 30), p2 = point(0, 42);
    SetBitmapFill(context, &source, texels.data(), 2 | 7 << 8, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const PathPoint band[2] = {point(0, 30), point(140, 56)};
    FillRectangle(context, band);

    // Below the band: the bitmap repeated in perspective on four corners, and smoothed, turned by 30 degrees
    // and magnified four times, mirrored.
    const PathPoint c0 = point(6, 62), c1 = point(64, 62), c2 = point(56, 86), c3 = point(0, 80);
    SetPerspectiveBitmapFill(context, &source, texels.data(), 2, &c0, &c1, &c2, &c3, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
    const PathPoint perspective[2] = {point(0, 60), point(70, 88)};
    FillRectangle(context, perspective);
    SetBitmapSmoothing(context, 1);
    const double turn = 0.5235987755982988, size = 24.0;
    const PathPoint s0 = point(90, 62), s1 = point(90 + size * std::cos(turn), 62 + size * std::sin(turn));
    const PathPoint s2 = point(90 - size * std::sin(turn), 62 + size * std::cos(turn));
    SetBitmapFill(context, &source, texels.data(), 3, &s0, &s1, &s2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const PathPoint smoothed[2] = {point(76, 60), point(140, 88)};
    FillRectangle(context, smoothed);
    SetBitmapSmoothing(context, 0);
}

// A 160 x 160 zone plate minified four times onto 40 x 40 pixels, unfiltered (moire) and filtered, and
// beside them a colour ramp lightened through a mask bitmap of a disc: three panels from (x, y).
void PaintFilteredPanels(Context* context, double x, double y) {
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const auto point = [&](double px, double py) { return PathPoint{user(x + px), user(y + py)}; };
    constexpr int32_t Size = 160;
    std::vector<uint8_t> plate(static_cast<size_t>(Size) * Size * 3);
    for (int32_t v = 0; v < Size; ++v) {
        for (int32_t u = 0; u < Size; ++u) {
            const double du = u - Size / 2 + 0.5, dv = v - Size / 2 + 0.5;
            const auto level = static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos((du * du + dv * dv) * 0.02)));
            uint8_t* texel = &plate[(static_cast<size_t>(v) * Size + u) * 3];
            texel[0] = level, texel[1] = level, texel[2] = static_cast<uint8_t>(255 - level / 2);
        }
    }
    const BITMAPINFOHEADER plateHeader = {sizeof(BITMAPINFOHEADER), Size, Size, 1, 24, 0, 0, 0, 0, 0, 0};
    for (int filtered = 0; filtered < 2; ++filtered) {
        const double left = 44.0 * filtered;
        SetBitmapFiltering(context, static_cast<uint64_t>(filtered));
        const PathPoint p0 = point(left, 0), p1 = point(left + 40, 0), p2 = point(left, 40);
        SetBitmapFill(context, &plateHeader, plate.data(), 0, &p0, &p1, &p2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        const PathPoint corners[2] = {p0, point(left + 40, 40)};
        FillRectangle(context, corners);
    }
    SetBitmapFiltering(context, 0);

    // The ramp: red across, blue down, 8 x 8 texels; the mask: a dark disc on white, 16 x 16 grey levels.
    std::vector<uint8_t> ramp(8 * 8 * 3), disc(16 * 16);
    for (int32_t v = 0; v < 8; ++v) {
        for (int32_t u = 0; u < 8; ++u) {
            uint8_t* texel = &ramp[(static_cast<size_t>(v) * 8 + u) * 3];
            texel[0] = static_cast<uint8_t>(30 * v), texel[1] = 40, texel[2] = static_cast<uint8_t>(30 * u);
        }
    }
    for (int32_t v = 0; v < 16; ++v) {
        for (int32_t u = 0; u < 16; ++u) {
            const double r = std::hypot(u - 7.5, v - 7.5);
            disc[static_cast<size_t>(v) * 16 + u] = static_cast<uint8_t>(r < 6.0 ? 0 : 255);
        }
    }
    const BITMAPINFOHEADER rampHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 24, 0, 0, 0, 0, 0, 0};
    const BITMAPINFOHEADER discHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 8, 0, 0, 0, 0, 0, 0};
    SetLightenMaskOptions(context, 0.6, 200, 0);
    const PathPoint m0 = point(88, 0), m1 = point(128, 0), m2 = point(88, 40);
    SetLightenMaskBitmap(context, &discHeader, disc.data(), 0, &m0, &m1, &m2, nullptr);
    SetBitmapFill(context, &rampHeader, ramp.data(), 0, &m0, &m1, &m2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const PathPoint masked[2] = {m0, point(128, 40)};
    FillRectangle(context, masked);
    SetLightenMaskOptions(context, 0.0, 0, 0);  // and the mask bitmap with it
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

    // User units are 1/65536 pixel with y growing downwards from the top edge.
    const auto user = [](double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); };
    const auto fill = [&](const std::vector<PathPoint>& points, const std::vector<uint8_t>& types, uint32_t rule,
                          uint32_t colour) {
        SetColour(context, colour);
        if (FillPath(context, points.data(), types.data(), static_cast<int32_t>(points.size()), rule) != 0) {
            std::fprintf(stderr, "FillPath: %s\n", GetErrorText(context));
        }
    };

    // Two five-pointed stars: even-odd leaves the pentagon open, non-zero fills it.
    for (int rule = 0; rule < 2; ++rule) {
        std::vector<PathPoint> star;
        std::vector<uint8_t> types;
        const double cx = 128 + 256 * rule, cy = 128, radius = 100;
        for (int i = 0; i < 5; ++i) {
            const double angle = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
            star.push_back({user(cx + radius * std::cos(angle)), user(cy + radius * std::sin(angle))});
            types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
        }
        types.back() |= PT_CLOSEFIGURE;
        fill(star, types, static_cast<uint32_t>(rule), rule ? 0x0040c0f0 : 0x00f0a040);
    }

    // Rounded rectangles of cubic curves, overlapping in three colours.
    const uint32_t colours[3] = {0x004060e0, 0x0060d060, 0x00e06060};
    for (int n = 0; n < 3; ++n) {
        const double x = 40 + n * 70, y = 280 + n * 30, w = 180, h = 120, r = 36, k = r * 0.5523;
        std::vector<PathPoint> points;
        std::vector<uint8_t> types;
        const auto add = [&](double px, double py, uint8_t type) {
            points.push_back({user(x + px), user(y + py)});
            types.push_back(type);
        };
        add(r, 0, PT_MOVETO);
        add(w - r, 0, PT_LINETO);
        add(w - r + k, 0, PT_BEZIERTO), add(w, r - k, PT_BEZIERTO), add(w, r, PT_BEZIERTO);
        add(w, h - r, PT_LINETO);
        add(w, h - r + k, PT_BEZIERTO), add(w - r + k, h, PT_BEZIERTO), add(w - r, h, PT_BEZIERTO);
        add(r, h, PT_LINETO);
        add(r - k, h, PT_BEZIERTO), add(0, h - r + k, PT_BEZIERTO), add(0, h - r, PT_BEZIERTO);
        add(0, r, PT_LINETO);
        add(0, r - k, PT_BEZIERTO), add(r - k, 0, PT_BEZIERTO), add(r, 0, PT_BEZIERTO);
        types.back() |= PT_CLOSEFIGURE;
        fill(points, types, 1, colours[n]);
    }

    // Nested squares, the inner one traced the other way: a frame under both rules.
    std::vector<PathPoint> squares = {{user(380), user(300)}, {user(480), user(300)}, {user(480), user(400)},
                                      {user(380), user(400)}, {user(405), user(325)}, {user(405), user(375)},
                                      {user(455), user(375)}, {user(455), user(325)}};
    std::vector<uint8_t> squareTypes = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE,
                                        PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    fill(squares, squareTypes, 1, 0x00f0f0f0);

    // Strokes: butt caps with mitre joins, round caps with round joins, square caps with bevel joins, and a
    // dashed line with round caps; all anti-aliased.
    SetAntialiasing(context, 1);
    for (uint32_t style = 0; style < 3; ++style) {
        const double x = 30 + style * 95;
        std::vector<PathPoint> zigzag = {{user(x), user(540)}, {user(x + 25), user(480)}, {user(x + 50), user(540)},
                                         {user(x + 75), user(480)}};
        std::vector<uint8_t> types = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO};
        SetColour(context, 0x00f0c080);
        StrokePath(context, zigzag.data(), types.data(), 4, 0, user(9), style, style, nullptr);
    }
    {
        std::vector<PathPoint> line = {{user(320), user(510)}, {user(490), user(510)}};
        std::vector<uint8_t> types = {PT_MOVETO, PT_LINETO};
        DashPattern dashes = {2, 0, {static_cast<uint32_t>(user(18)), static_cast<uint32_t>(user(12))}};
        SetColour(context, 0x00ffa0ff);
        StrokePath(context, line.data(), types.data(), 2, 0, user(6), 1, 1, &dashes);
    }
    SetAntialiasing(context, 0);

    // Stripes clipped by a region made from an ellipse of curves.
    {
        std::vector<uint8_t> region(1 << 16);
        const double cx = 256, cy = 240, rx = 120, ry = 28, kx = rx * 0.5523, ky = ry * 0.5523;
        const double curve[13][2] = {{cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},
                                     {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky},
                                     {cx - kx, cy - ry}, {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky},
                                     {cx + rx, cy}};
        std::vector<PathPoint> ellipse;
        std::vector<uint8_t> types;
        for (int i = 0; i < 13; ++i) {
            ellipse.push_back({user(curve[i][0]), user(curve[i][1])});
            types.push_back(i == 0 ? PT_MOVETO : PT_BEZIERTO);
        }
        types.back() |= PT_CLOSEFIGURE;
        RegionRecord* record = reinterpret_cast<RegionRecord*>(region.data());
        if (MakeRegionFromPath(context, ellipse.data(), types.data(), 13, 0, record,
                               static_cast<int32_t>(region.size())) < 0) {
            std::fprintf(stderr, "MakeRegionFromPath: %s\n", GetErrorText(context));
        } else {
            SetClipRegion(context, record);
            for (int stripe = 0; stripe < 16; ++stripe) {
                SetColour(context, stripe % 2 ? 0x00f0e0a0 : 0x00a03060);
                PathPoint corners[2] = {{user(120 + stripe * 17), user(200)}, {user(137 + stripe * 17), user(280)}};
                FillRectangle(context, corners);
            }
            SetClipRegion(context, nullptr);
            IntRect whole = {0, 0, Width, Height};
            SetClipRectangle(context, &whole);
        }
    }

    // The same thin wedge aliased (left) and anti-aliased (right).
    for (int antialiased = 0; antialiased < 2; ++antialiased) {
        const double x = 20 + antialiased * 130;
        std::vector<PathPoint> wedge = {{user(x), user(700)}, {user(x + 110), user(560)}, {user(x + 118), user(570)}};
        std::vector<uint8_t> types = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
        SetAntialiasing(context, static_cast<uint64_t>(antialiased));
        fill(wedge, types, 0, 0x0080e0ff);
    }

    // A rectangle and a triangle whose long edge alone is anti-aliased.
    SetAntialiasing(context, 1);
    SetColour(context, 0x00a0a0f0);
    PathPoint corners[2] = {{user(290), user(560)}, {user(350), user(700)}};
    FillRectangle(context, corners);
    SetColour(context, 0x0060f0a0);
    PathPoint a = {user(370), user(700)}, b = {user(490), user(700)}, c = {user(380), user(560)};
    FillTriangle(context, &a, &b, &c, 2);
    SetAntialiasing(context, 0);
    PaintFourColourPanel(context, 388, 216);
    PaintMappedPanel(context, 450, 216);

    PaintGraduations(context, 0, 942);
    PaintCurvedGraduations(context, 364, 942);
    PaintBitmapFills(context, 366, 404);
    PaintFilteredPanels(context, 2, 222);

    // The translucent scene at 32 bits per pixel, in the picture's bottom band.
    SetAntialiasing(context, 1);
    PaintTransparentScene(context, 0, 760);
    SetAntialiasing(context, 0);

    PaintBlendFamilies(context, 712);
    PaintSecondBlendFamilies(context, 300, 518);

    // The same scene in a 16-bit (5-6-5) and an 8-bit paletted destination, shown beside it by the host.
    {
        const LOGPALETTE* palette = GetDefaultPalette(context, 0);  // searched through the built-in colours
        std::vector<uint16_t> deep(170 * 200, 0);
        std::vector<uint8_t> paletted(172 * 200, 0);
        BITMAPINFOHEADER header16 = {sizeof(BITMAPINFOHEADER), 170, 200, 1, 16, 0, 0, 0, 0, 0, 0};
        BITMAPINFOHEADER header8 = {sizeof(BITMAPINFOHEADER), 170, 200, 1, 8, 0, 0, 0, 0, 0, 0};
        SetDestinationBitmap(context, &header16, deep.data(), 0);
        PaintTransparentScene(context, 0, 0);
        SetDestinationBitmap(context, &header8, paletted.data(), 0);
        SetPalette(context, palette);
        PaintTransparentScene(context, 0, 0);
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 170; ++x) {
                const uint32_t p = deep[static_cast<size_t>(y) * 170 + x];
                const uint32_t r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
                const PALETTEENTRY e = palette->palPalEntry[paletted[static_cast<size_t>(y) * 172 + x]];
                // The band starts 760 pixels below the top edge; memory row 0 is the bottom row.
                const size_t row = static_cast<size_t>(y) + (Height - 960);
                if (p != 0) pixels[row * Width + 171 + x] = (r << 16) | (g << 8) | b;
                if (e.peRed | e.peGreen | e.peBlue) {
                    pixels[row * Width + 342 + x] = (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
                }
            }
        }
    }

    // An edge-list coverage mask: anti-aliased lines add coverage (25 = full) into an 8-bit destination,
    // which the host then shows as grey in the picture's bottom band.
    std::vector<uint8_t> mask(static_cast<size_t>(Width) * 40, 0);
    BITMAPINFOHEADER maskHeader = {sizeof(BITMAPINFOHEADER), Width, 40, 1, 8, 0, 0, 0, 0, 0, 0};
    SetDestinationBitmap(context, &maskHeader, mask.data(), 1);
    SetAntialiasing(context, 1);
    BeginEdgeList(context, 0, 0);
    for (int i = 0; i < 8; ++i) {
        const double x = 20 + i * 60;
        const double lines[3][4] = {{x, 35, x + 25, 5}, {x + 25, 5, x + 50, 35}, {x + 50, 35, x, 35}};
        for (const auto& line : lines) {
            const double record[4] = {line[0] * 65536, line[1] * 65536, line[2] * 65536, line[3] * 65536};
            AddLineEdge(context, record, 0);
        }
    }
    if (FillEdgeList(context) != 0) std::fprintf(stderr, "FillEdgeList: %s\n", GetErrorText(context));
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < Width; ++x) {
            const uint32_t level = mask[static_cast<size_t>(y) * Width + x] * 255u / 25u;
            if (level != 0) pixels[static_cast<size_t>(y + 10) * Width + x] = level * 0x010101u;
        }
    }

    PaintTriangleCube(context, pixels, 380, 703);

    WriteConvertedPictures(context, pixels, output);
    ClearMemoryHandlers(context);
    std::free(context);
    if (!WritePng(output, pixels)) return 1;
    std::printf("wrote %s\n", output);
    return 0;
}
