/* Gravure: a two-dimensional rasterisation library.
 *
 * The host allocates GetContextSize() bytes, initialises them with InitContext and passes the record first
 * to every call that takes one. Calls return 0 (or their result) on success and -1 on failure; the reason
 * stays in the context for GetErrorCode and GetErrorText. Each function carries its ordinal in a comment. */
#ifndef GRAVURE_GRAVURE_H
#define GRAVURE_GRAVURE_H

#include <stdint.h>

#if defined(GRAVURE_BUILDING)
#define GRAVURE_API __attribute__((visibility("default")))
#else
#define GRAVURE_API
#endif

#ifdef __cplusplus
namespace gravure {
struct Context;
}
typedef gravure::Context Context;
extern "C" {
#else
typedef struct Context Context;
#endif

/* ---- Records the host passes ------------------------------------------------------------------------ */

#ifndef GRAVURE_USE_SYSTEM_BITMAP_RECORDS
/* The public device-independent bitmap records, written from their documented layout. */
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} RGBQUAD;

typedef struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
} PALETTEENTRY;

typedef struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;
#endif

/* Compression values of the library's own 32-bit formats. */
#define CompressionTransparency 0x80000001u /* the fourth byte of each pixel is its transparency */
#define CompressionCmyk 0x80000002u         /* bytes are cyan, magenta, yellow and black ink */

/* Point types, one byte per path point. */
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

/* One path point in user units. */
typedef struct PathPoint {
    int32_t x;
    int32_t y;
} PathPoint;

/* A box of four 32-bit values; as a pixel box its right and bottom edges are exclusive. */
typedef struct IntRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
} IntRect;

/* The transformation from user units to device units (1/16384 pixel). */
typedef struct MatrixRecord {
    int32_t a;    /* x to x, 16.16 */
    int32_t b;    /* x to y, 16.16 */
    int32_t c;    /* y to x, 16.16 */
    int32_t d;    /* y to y, 16.16 */
    int64_t e;    /* x offset in device units x 65536 */
    int64_t f;    /* y offset in device units x 65536 */
    int32_t preX; /* added to every x before the coefficients apply */
    int32_t preY; /* added to every y */
} MatrixRecord;

/* A dash pattern for the stroke functions: count lengths in path units, alternately dash and gap, starting
 * with a dash, entered at the start offset. A count of 0 (or a null pattern) draws no dashes; only the first
 * count lengths are read. More than 8 lengths, or lengths that are all 0, fail with "Bad parameters". */
typedef struct DashPattern {
    uint32_t count;
    int32_t offset;
    uint32_t lengths[8];
} DashPattern;

/* A stroke's outline as StrokePathToOutline writes it: points and point types in the same form as a path,
 * closed figures to be filled together with the non-zero rule, in the units of the input path. */
typedef struct OutlinePath {
    PathPoint* points;
    uint8_t* types;
} OutlinePath;

/* A clip region made by the region exports; its layout belongs to the library. */
typedef struct RegionRecord RegionRecord;

/* A colour ramp in host memory, built for one destination: count (256 or 2048), the start and end colours,
 * then the entries. At 32 bits per pixel an entry is a colour (blue, green, red, transparency bytes): 12 + 4 x
 * count bytes. Below 32 bits four planes of count entries follow, each entry one of the colour's dither pattern
 * rows in the destination's layout: 12 + 16 x count bytes. Rebuild it whenever the destination's pixel format,
 * palette, dither type or dither origin changes. A transparency graduation table is 256 or 2048 plain bytes. */
typedef struct GraduationTable {
    uint32_t count;
    uint32_t startColour; /* red in the low byte */
    uint32_t endColour;   /* painted flat when a fill's frame is degenerate */
    uint32_t entries[1];
} GraduationTable;

typedef enum ErrorCode {
    ErrorNone = 0,
    ErrorBadBitmap = 1,
    ErrorBadContext = 2,
    ErrorBadGraduationStyle = 3,
    ErrorBadGraduationTable = 4,
    ErrorBadTileStyle = 5,
    ErrorBadTransparencyStyle = 6,
    ErrorBadParameters = 7,
    ErrorBadPath = 8,
    ErrorCorruptEdgeTable = 9,
    ErrorIncompatibleBitmaps = 10,
    ErrorIncompatibleRegion = 11,
    ErrorInvalidBitmapDepth = 12,
    ErrorInvalidScanlineRoutine = 13,
    ErrorNoBitmap = 14,
    ErrorMustBe32BitsPerPixel = 15,
    ErrorOutOfMemory = 16,
    ErrorBufferFull = 17,
    ErrorStackOverflow = 18,
    ErrorUndefinedFillStyle = 19,
    ErrorUndefinedMemoryHandlers = 20,
    ErrorUnimplemented = 21,
    ErrorFailed = 22,
    ErrorBadWindingRule = 23,
    ErrorBadBevelStyle = 24,
    ErrorBadChannel = 25,
    ErrorCorruptHeap = 26
} ErrorCode;

/* The host's memory handlers. */
typedef void* (*AllocateHandler)(uint64_t size);
typedef void (*FreeHandler)(void* block);

/* ---- Context, errors and memory ---------------------------------------------------------------------- */

GRAVURE_API uint32_t GetVersion(const void* ignored); /* ordinal 1 */
GRAVURE_API uint64_t GetContextSize(void); /* ordinal 51 */
GRAVURE_API int32_t InitContext(Context* context, const Context* templateContext); /* ordinal 21 */
GRAVURE_API int32_t CopyContext(Context* source, Context* destination); /* ordinal 54 */
GRAVURE_API uint32_t GetMaxBitmapWidth(void); /* ordinal 88 */
GRAVURE_API uint32_t GetMaxBitmapHeight(void); /* ordinal 89 */
GRAVURE_API int32_t ClearError(Context* context); /* ordinal 99 */
GRAVURE_API int32_t GetErrorCode(Context* context); /* ordinal 98 */
GRAVURE_API const char* GetErrorText(Context* context); /* ordinal 34 */
GRAVURE_API int32_t SetStackLimit(Context* context, uint64_t lowestAddress); /* ordinal 41 */
GRAVURE_API int32_t SetStackSize(Context* context, uint32_t budget); /* ordinal 87 */
GRAVURE_API int32_t SetMemoryHandlers(Context* context, AllocateHandler allocate, FreeHandler release); /* ordinal 32 */
GRAVURE_API int32_t ReleaseTemporaryMemory(Context* context); /* ordinal 33 */
GRAVURE_API int32_t ClearMemoryHandlers(Context* context); /* ordinal 2 */

/* ---- Destination, clip and changed box ---------------------------------------------------------------- */

GRAVURE_API int32_t SetDestinationBitmap(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode); /* ordinal 3 */
GRAVURE_API int32_t SetDestinationBitmapTopDown(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode); /* ordinal 101 */
GRAVURE_API int32_t IntersectClipRectangle(Context* context, const PathPoint* corners); /* ordinal 9 */
GRAVURE_API int32_t SetClipRectangle(Context* context, const IntRect* rectangle); /* ordinal 10 */
GRAVURE_API int32_t GetClipRectangle(Context* context, IntRect* rectangle); /* ordinal 38 */
GRAVURE_API int32_t SetClipRegion(Context* context, const RegionRecord* region); /* ordinal 11 */
GRAVURE_API const RegionRecord* GetClipRegion(Context* context); /* ordinal 107 */
GRAVURE_API int32_t ResetChangedBox(Context* context); /* ordinal 43 */
GRAVURE_API int32_t GetChangedBox(Context* context, IntRect* box); /* ordinal 44 */
GRAVURE_API int32_t SetChangedBox(Context* context, const IntRect* box); /* ordinal 59 */
GRAVURE_API int32_t SetAntialiasing(Context* context, uint64_t flag); /* ordinal 4 */
GRAVURE_API int32_t SetFineAntialiasing(Context* context, uint64_t flag); /* ordinal 129 */
GRAVURE_API int32_t SetLineInterval(Context* context, uint32_t interval, uint32_t phase); /* ordinal 150 */

/* ---- Render settings and size queries ----------------------------------------------------------------- */

GRAVURE_API int32_t SetFlatness(Context* context, int32_t value); /* ordinal 13 */
GRAVURE_API int32_t SetMitreLimit(Context* context, int32_t limit); /* ordinal 14 */
GRAVURE_API int32_t SetDashFitting(Context* context, uint32_t flag); /* ordinal 15 */
GRAVURE_API int32_t SetStrokePixelSnapping(Context* context, uint64_t flag); /* ordinal 53 */
GRAVURE_API int32_t GetStrokePixelSnapping(Context* context); /* ordinal 153 */
GRAVURE_API int32_t SetFillPixelSnapping(Context* context, uint64_t flag); /* ordinal 157 */
GRAVURE_API int32_t GetFillPixelSnapping(Context* context); /* ordinal 158 */
GRAVURE_API int32_t SetBitmapSmoothing(Context* context, uint32_t flag); /* ordinal 105 */
GRAVURE_API int32_t SetBitmapFiltering(Context* context, uint32_t flag); /* ordinal 112 */
GRAVURE_API int32_t SetMaxFilterTaps(Context* context, int32_t taps); /* ordinal 146 */
GRAVURE_API int32_t SetBitmapSharpness(Context* context, int32_t amount); /* ordinal 113 */
GRAVURE_API int32_t SetBitmapBlur(Context* context, int32_t amount); /* ordinal 114 */
GRAVURE_API int32_t GetGraduationTableSize(Context* context); /* ordinal 90 */
GRAVURE_API int32_t GetLongGraduationTableSize(Context* context); /* ordinal 92 */
GRAVURE_API uint32_t GetGraduationTableLength(void); /* ordinal 91, also 94 and 95 */
GRAVURE_API uint32_t GetLongGraduationTableLength(void); /* ordinal 93, also 96 and 97 */

/* ---- Colour and palettes ------------------------------------------------------------------------------ */

GRAVURE_API int32_t SetColour(Context* context, uint32_t colour); /* ordinal 23 */
GRAVURE_API int32_t SetUnditheredColour(Context* context, uint32_t colour, uint32_t depth, uint64_t layout); /* ordinal 64 */
GRAVURE_API int32_t SetPixelValue(Context* context, uint32_t value); /* ordinal 65 */
GRAVURE_API int32_t SetTransparentColour(Context* context, uint32_t colour, uint32_t style); /* ordinal 24 */
GRAVURE_API int32_t SetXorPlotting(Context* context, uint32_t value); /* ordinal 45 */
GRAVURE_API int32_t GetColourPattern(Context* context, void* block); /* ordinal 25 */
GRAVURE_API int32_t SetCombineTable(Context* context, const void* table); /* ordinal 52 */
GRAVURE_API const LOGPALETTE* GetDefaultPalette(Context* context, uint8_t mode); /* ordinal 22 */
GRAVURE_API int32_t SetPalette(Context* context, const LOGPALETTE* palette); /* ordinal 49 */
GRAVURE_API int32_t IsCurrentPalette(Context* context, const LOGPALETTE* palette, uint8_t mode); /* ordinal 83 */
GRAVURE_API int32_t SetDitherType(Context* context, uint8_t type); /* ordinal 82 */
GRAVURE_API int32_t SetDitherOrigin(Context* context, int32_t x, int32_t y); /* ordinal 39 */

/* ---- Colour tables and colour spaces ------------------------------------------------------------------- */

/* HsvColour: hue in bits 0..15 (65536 per turn, 0 = red), saturation in bits 16..23, value in bits 24..31.
 * The tables are borrowed and must stay alive while they are in use; a null separation table selects its
 * default (the ink ramps, and the identity curve for the under-colour removal and black generation). */
GRAVURE_API int32_t SetSeparationTables(Context* context, const uint32_t* cyan, const uint32_t* magenta, const uint32_t* yellow, const uint32_t* black, const uint8_t* underColourRemoval, const uint8_t* blackGeneration); /* ordinal 81 */
GRAVURE_API int32_t SetColourLookupTable(Context* context, const uint32_t* table); /* ordinal 85 */
GRAVURE_API int32_t SetGreyWeights(Context* context, uint32_t red, uint32_t green, uint32_t blue); /* ordinal 104 */
GRAVURE_API int32_t SetConversionPalette(Context* context, const LOGPALETTE* palette); /* ordinal 84 */
GRAVURE_API int32_t SetErrorDiffusionLimit(Context* context, uint32_t count); /* ordinal 115 */
GRAVURE_API uint32_t ConvertHSVToRGB(uint32_t hsv); /* ordinal 29 */
GRAVURE_API uint32_t ConvertRGBToHSV(uint32_t colour); /* ordinal 30 */

/* ---- Tone tables --------------------------------------------------------------------------------------- */

GRAVURE_API int32_t SetToneTables(Context* context, uint64_t strength); /* ordinal 108 */
GRAVURE_API int64_t ApplyToneAdjustment(Context* context, uint8_t control, uint8_t value); /* ordinal 109 */
GRAVURE_API int32_t SetLightenToneTable(Context* context, uint64_t strength); /* ordinal 110 */
GRAVURE_API int32_t SetDarkenToneTable(Context* context, uint64_t strength); /* ordinal 111 */

/* ---- Geometry ------------------------------------------------------------------------------------------ */

GRAVURE_API int32_t SetMatrix(Context* context, const MatrixRecord* matrix); /* ordinal 12 */
GRAVURE_API uint32_t GetMatrixScaleLimit(const MatrixRecord* matrix, const IntRect* rectangle); /* ordinal 66 */
GRAVURE_API int32_t GetPointsBounds(const PathPoint* points, int32_t count, IntRect* bounds); /* ordinal 35 */
GRAVURE_API int32_t GetPathBounds(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, IntRect* bounds, uint32_t exact); /* ordinal 16 */
GRAVURE_API int32_t TransformPoints(Context* context, const PathPoint* source, PathPoint* destination, int32_t count); /* ordinal 17 */
GRAVURE_API int32_t SnapPathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count); /* ordinal 159 */
GRAVURE_API int32_t SnapStrokePathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count, uint8_t closeFigures, int32_t width); /* ordinal 46 */

/* ---- Fills --------------------------------------------------------------------------------------------- */

/* Winding rules: 0 even-odd, 1 non-zero, 2 and 3 their inverse forms (the clip rectangle outside the path). */
GRAVURE_API int32_t FillPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule); /* ordinal 6 */
GRAVURE_API int32_t FillRectangle(Context* context, const PathPoint* corners); /* ordinal 5 */
GRAVURE_API int32_t FillPoint(Context* context, const PathPoint* point); /* ordinal 40 */
/* Edge flags: bit 0 anti-aliases the edge from corner 0 to 1, bit 1 from 1 to 2, bit 2 from 2 to 0. */
GRAVURE_API int32_t FillTriangle(Context* context, const PathPoint* corner0, const PathPoint* corner1, const PathPoint* corner2, uint32_t edgeFlags); /* ordinal 86 */
/* Incremental edge lists. A line record is 32 bytes, not necessarily aligned: four doubles x0, y0, x1, y1 in
 * user units. With anti-aliasing FillEdgeList paints no fill: it adds 0 to 25 of coverage per pixel to the
 * destination row's bytes, one byte per pixel (8 bits per pixel and more), saturating at 255. */
GRAVURE_API int32_t BeginEdgeList(Context* context, uint64_t windingRule, uint64_t boundsOnly); /* ordinal 126 */
GRAVURE_API int32_t AddLineEdge(Context* context, const void* line, uint64_t reverse); /* ordinal 127 */
GRAVURE_API int32_t FillEdgeList(Context* context); /* ordinal 128 */

/* ---- Strokes ------------------------------------------------------------------------------------------- */

/* Caps: 0 butt, 1 round, 2 square. Joins: 0 mitre, 1 round, 2 bevel. The width is in path units; 0 strokes a
 * hairline, one pixel wide and never anti-aliased. closeFigures non-zero treats every figure as closed; dash
 * may be null. StrokePathToOutline returns the number of points written, at most capacity, and fails with
 * "Buffer full" when the outline is larger (with a capacity of 0, unless the outline is empty). */
GRAVURE_API int32_t StrokePath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 7 */
GRAVURE_API int32_t StrokePathToOutline(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, PathPoint* outPoints, uint8_t* outTypes, uint32_t capacity, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 18 */
GRAVURE_API int32_t GetStrokeOutlineSize(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 156 */
GRAVURE_API int32_t GetStrokeBounds(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, IntRect* bounds, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 42 */
/* Cubic control distances (4.28, fractions of the radius) of arcs whose end directions have the cosine k/256,
 * indexed from -256 to 256. Hosts reach it through the global offset table (code built position-independent,
 * -fPIC, or the address from dlsym): a copy relocation into an executable takes only the entries from 0 on. */
GRAVURE_API extern const int32_t StrokeArcTable[]; /* ordinal 125 */

/* ---- Regions ------------------------------------------------------------------------------------------- */

/* A region record, as the region functions write it into the host's buffer (little-endian, any alignment):
 * u32 type (0 whole pixels; 1 and 2 sub-pixel spans, 5 or 11 sub-rows per pixel row), then the pixel bounds
 * x0, y0, x1, y1 (i32, x1 and y1 exclusive), then from byte 20 the body.
 * Type 0: one 3-byte unsigned offset per row y0 .. y1 - 1, counted from the offset's own first byte to the row's
 * first run (0: the row has no runs); 1 to 4 bytes of padding up to the next 4-byte boundary; then each row's
 * runs in increasing x, u16 x start and u16 x end (exclusive), bit 15 of x start marking the row's last run.
 * A row with the same runs as the row before points at that row's runs.
 * Types 1 and 2: one record per sub-row, then the end. A record whose first u32 has bit 31 clear is a list of
 * (i32 x start, i32 x end) pairs in 1/16384 pixel, bit 31 of the last x end set; 0x80000000 + k stands for
 * k + 1 sub-rows, each adding the (i32, i32) pairs of deltas that follow to the spans of the sub-row before;
 * 0xC0000000 + k for k + 1 sub-rows without spans; 0xFFFFFFFF ends the record.
 * Both functions record the path as FillPath would fill it (anti-aliased: types 1, 2) and return the bytes
 * used, 20 with a zeroed header when nothing is covered. A size below 20, or one too small for the record,
 * fails with "Buffer full". MakeRegionFromPath reads the size as signed; MakeUnclippedRegionFromPath reads it
 * as unsigned and records over the whole destination, whatever the clip rectangle and clip region, which it
 * leaves as they were. */
GRAVURE_API int32_t MakeRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, RegionRecord* region, int32_t size); /* ordinal 19 */
GRAVURE_API int32_t MakeUnclippedRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, RegionRecord* region, int32_t size); /* ordinal 60 */
/* Entries that only fail with "Unimplemented". */
GRAVURE_API int32_t RaiseUnimplemented61(Context* context); /* ordinal 61 */
GRAVURE_API int32_t RaiseUnimplemented106(Context* context); /* ordinal 106 */

/* ---- Scrolling and hit tests --------------------------------------------------------------------------- */

/* Moves every pixel from (x, y) to (x + dx, y - dy), rows with their padding, and the dither origin by (dx, dy).
 * An amount that reaches the row length or the height moves only the dither origin. */
GRAVURE_API int32_t ScrollDestinationBitmap(Context* context, int32_t dx, int32_t dy); /* ordinal 20 */
/* 1 when the filled path covers at least one pixel inside the clip, 0 when none; needs no destination bits. */
GRAVURE_API int32_t HitTestPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule); /* ordinal 37 */
/* 1 when the stroke StrokePath would paint covers at least one pixel inside the clip, 0 when none. */
GRAVURE_API int32_t HitTestStroke(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 100 */

/* ---- Graduation tables --------------------------------------------------------------------------------- */

/* Sets entry index (below the count) of a table built for the current destination, from a colour (red in the
 * low byte) or, with hsv non-zero, an HsvColour. Fails with "Bad graduation table" for a null table, a count
 * other than 256 or 2048, or an index at or above the count; "Invalid bitmap depth" at 2 bits per pixel. */
GRAVURE_API int32_t SetGraduationTableEntry(Context* context, uint32_t colour, uint32_t hsv, GraduationTable* table, uint32_t index); /* ordinal 50 */
/* Fills every entry of a table whose count the host has set (256 or 2048) with a ramp from the start colour
 * (entry 0) to the end colour (the last entry); mode 0 in red, green and blue (and at 32 bits transparency),
 * 1 in HSV the shorter way round the hue circle, any other mode the longer way. Errors as above. */
GRAVURE_API int32_t BuildGraduationTable(Context* context, uint32_t startColour, uint32_t endColour, uint32_t mode, GraduationTable* table); /* ordinal 28 */
/* As BuildGraduationTable, always in the 32-bit layout (12 + 4 x count bytes), whatever the destination. */
GRAVURE_API int32_t BuildGraduationTable32Bpp(Context* context, uint32_t startColour, uint32_t endColour, uint32_t mode, GraduationTable* table); /* ordinal 72 */
/* Writes 256 transparency bytes (0 opaque, 255 clear) ramped from start to end (their low bytes) into a
 * 256-byte table. Fails with "Bad graduation table" for a null table. */
GRAVURE_API int32_t BuildTransparencyTable(Context* context, uint32_t start, uint32_t end, uint8_t* table); /* ordinal 48 */

/* ---- Graduated fills ----------------------------------------------------------------------------------- */

/* Makes a graduation the current fill. Style byte 0: 0 linear (entry 0 on the line through p0 and p1, the last
 * entry on its parallel through p2), 1 radial (the last entry on the ellipse of conjugate half-axes p1 - p0 and
 * p2 - p0), 2 conical (by the angle around p0 from the direction of p1: entry 0 there, the last entry opposite;
 * p2 is not read and it never repeats), 3 square (the last entry on the parallelogram of those half-axes), bit 7
 * repeats; byte 1 a transparency type, byte 2 its value. The table (count 256 or 2048, built for
 * this destination: 12 + 4 x count bytes at 32 bits per pixel, 12 + 16 x count below) is borrowed and must
 * stay alive while the fill is current. A degenerate frame paints the table's end colour flat. Errors: "Bad
 * parameters" (a null pointer), "Bad graduation table", "Bad transparency style", "Bad graduation style"
 * (style above 3). Painting a radial or conical fill reports "Unimplemented" for now. Points are in user units. */
GRAVURE_API int32_t SetGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 26 */
/* As SetGraduatedFill on four corners in order around a quadrilateral, which take the frame coordinates
 * (0, 0), (1, 0), (1, 1), (0, 1): a linear graduation runs from the side p0-p1 to the side p3-p2. */
GRAVURE_API int32_t SetPerspectiveGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3); /* ordinal 62 */
/* Replaces the three-point frame of the current fill, keeping everything else; a degenerate frame changes
 * nothing. "Bad parameters" for a null point, "Bad graduation style" for a fill without a three-point frame. */
GRAVURE_API int32_t SetFillGeometry(Context* context, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 172 */
/* Makes a graduation of transparency bytes (0 opaque) the transparency fill, used by the per-pixel transparency
 * types at 32 bits per pixel. Style byte 0: 0 linear, 1 radial, 2 conical, 3 square; byte 1 non-zero: the borrowed table has 2048
 * bytes, else 256; byte 2 non-zero: it repeats. A degenerate frame means no transparency fill and the table's
 * last byte for every pixel. Errors: "Bad parameters", "Bad graduation style". */
GRAVURE_API int32_t SetGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 47 */
/* As SetGraduatedTransparency on four corners, as SetPerspectiveGraduatedFill places them. */
GRAVURE_API int32_t SetPerspectiveGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3); /* ordinal 63 */
/* Replaces the three-point frame of the transparency fill; errors as SetFillGeometry. */
GRAVURE_API int32_t SetTransparencyGeometry(Context* context, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 173 */

#ifdef __cplusplus
}
#endif

#endif
