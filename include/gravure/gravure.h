/* Gravure: a two-dimensional rasterisation library.
 *
 * The host allocates GetContextSize() bytes, initialises them with InitContext and passes the record first
 * to every call that takes one. Calls return 0 (or their result) on success and -1 on failure; the reason
 * stays in the context for GetErrorCode and GetErrorText. Each function carries its ordinal in a comment.
 *
 * The context: ordinary memory (it need not be executable), 16-byte aligned as malloc's blocks are on x86-64;
 * InitContext refuses any other address. One thread uses a context at a time; separate contexts share only
 * constant tables. The host frees the record itself, after ReleaseTemporaryMemory or ClearMemoryHandlers.
 * Failures: the stored code stays until the next failure, ClearError or InitContext (a later success does not
 * clear it), and nothing already done is undone. A null context, or one InitContext has not initialised, makes
 * every call that takes it return -1 (a pointer result: the pointer value -1) without touching it.
 * Units: paths are in user units, by default 1/65536 pixel with y growing downwards from the destination's top
 * edge; the matrix maps them to device units of 1/16384 pixel. Pixel boxes exclude their right and bottom edges.
 * Colours: a colour argument is 0x00BBGGRR, red in the low byte, then green, blue and a transparency byte
 * (0 opaque, 255 fully transparent).
 * Bitmaps: BITMAPINFOHEADER gives the width, height, planes (1), bit count and compression; bits and palettes
 * come separately. Rows are padded to 4 bytes and stored bottom-up (the first row in memory is the image's
 * bottom row) unless a TopDown entry is used. A pixel, by bit count:
 *    1  palette index 0 (black) or 1 (white); the first pixel of a byte in its most significant bit.
 *    2  accepted as a destination, but painting fails with "Invalid bitmap depth".
 *    4  index into the standard 16-colour palette (bit 0 red, 1 green, 2 blue, 3 intensity); the first pixel
 *       of a byte in its high nibble.
 *    8  index into the palette SetPalette was given, or a grey level 0..255 (destination mode non-zero).
 *   16  a little-endian word in the layout of the destination mode: 0 red 5, green 6, blue 5 bits
 *       (red << 11 | green << 5 | blue); 1 red 6, green 5, blue 5 (red << 10 | green << 5 | blue);
 *       2 5-5-5 (red << 10 | green << 5 | blue); 3 red 6, green 6, blue 4 (red << 10 | green << 4 | blue).
 *   32  bytes blue, green, red and a fourth in memory: the word 0x00RRGGBB. With CompressionTransparency the
 *       fourth byte is the pixel's transparency and the colour is stored premultiplied by its opacity. */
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
#define CompressionCmyk 0x80000000u         /* bytes are cyan, magenta, yellow and black ink */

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

/* What GetPathPixelStatistics measures (152 bytes): sums over the covered pixels of a 32-bit destination, x the
 * column, y the row (counted as for the clip rectangle), v a channel byte (the fourth byte is not used). */
typedef struct FillStatistics {
    uint64_t firstPixel; /* address of the first pixel of the first span; 0 when nothing is covered */
    uint64_t count;      /* covered pixels */
    uint64_t red[4];     /* sum of v, of v squared, of v times x, of v times y */
    uint64_t green[4];
    uint64_t blue[4];
    uint64_t sumX;
    uint64_t sumY;
    uint64_t sumXSquared;
    uint64_t sumYSquared;
    uint64_t sumXY;
} FillStatistics;

/* What GetPathHistogram counts (1024 bytes): one counter per channel value 0..255. */
typedef struct ChannelHistogram {
    uint32_t counts[256];
} ChannelHistogram;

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

/* ---- Named values of the integer arguments (the functions take the plain integers) -------------------- */

/* Winding rules of FillPath and the calls that fill a path. The inverse rules paint the clip rectangle
 * outside the path. */
enum {
    WindingRuleEvenOdd = 0,
    WindingRuleNonZero = 1,
    WindingRuleInverseEvenOdd = 2,
    WindingRuleInverseNonZero = 3
};

/* Caps and joins of the stroke calls. A mitre longer than the mitre limit allows falls back to a bevel. */
enum {
    CapStyleButt = 0,
    CapStyleRound = 1,
    CapStyleSquare = 2
};
enum {
    JoinStyleMitre = 0,
    JoinStyleRound = 1,
    JoinStyleBevel = 2
};

/* Dither types of SetDitherType, for 8-bit paletted destinations. Ordered: an ordered dither through the
 * palette's 6 x 6 x 6 colour cube (type 1 is the same). OrderedGreys, the default: the same, but a grey (red =
 * green = blue) is dithered among the palette's greys. FlatGreys: OrderedGreys for flat colours and Nearest for
 * other fills. Nearest (and every type above it): the nearest palette colour, undithered. */
enum {
    DitherTypeOrdered = 0,
    DitherTypeOrderedGreys = 2,
    DitherTypeFlatGreys = 3,
    DitherTypeNearest = 4
};

/* Tile styles of bitmap fills: clamp to the edge pixels, one tile on a background colour, repeat, repeat
 * mirrored. */
enum {
    TileStyleClamp = 0,
    TileStyleSingle = 1,
    TileStyleRepeat = 2,
    TileStyleMirror = 3
};

/* Transparency types, byte 0 of a transparency style word, applied at 32 bits per pixel. Most blends come in
 * three forms: plain (the fill's own transparency: a flat colour's transparency byte), Uniform (one value for
 * every pixel, byte 1 of SetTransparentColour's style word) and PerPixel (taken from a transparency fill).
 * The numbers missing here (10 to 12, 40 to 42, 64 to 71) are refused with "Bad transparency style". */
enum {
    TransparencyTypeNone = 0,
    TransparencyTypeMix = 1,
    TransparencyTypeMultiply = 2,
    TransparencyTypeScreen = 3,
    TransparencyTypeMixUniform = 4,
    TransparencyTypeMultiplyUniform = 5,
    TransparencyTypeScreenUniform = 6,
    TransparencyTypeMixPerPixel = 7,
    TransparencyTypeMultiplyPerPixel = 8,
    TransparencyTypeScreenPerPixel = 9,
    TransparencyTypeContrast = 13,
    TransparencyTypeContrastUniform = 14,
    TransparencyTypeContrastPerPixel = 15,
    TransparencyTypeSaturation = 16,
    TransparencyTypeSaturationUniform = 17,
    TransparencyTypeSaturationPerPixel = 18,
    TransparencyTypeMultiplyLuminance = 19,
    TransparencyTypeMultiplyLuminanceUniform = 20,
    TransparencyTypeMultiplyLuminancePerPixel = 21,
    TransparencyTypeScreenLuminance = 22,
    TransparencyTypeScreenLuminanceUniform = 23,
    TransparencyTypeScreenLuminancePerPixel = 24,
    TransparencyTypeBrightness = 25,
    TransparencyTypeBrightnessUniform = 26,
    TransparencyTypeBrightnessPerPixel = 27,
    TransparencyTypeValue = 28,
    TransparencyTypeValueUniform = 29,
    TransparencyTypeValuePerPixel = 30,
    TransparencyTypeHue = 31,
    TransparencyTypeHueUniform = 32,
    TransparencyTypeHuePerPixel = 33,
    TransparencyTypeAdjust = 34,
    TransparencyTypeAdjustUniform = 35,
    TransparencyTypeAdjustPerPixel = 36,
    TransparencyTypeTone = 37,
    TransparencyTypeToneUniform = 38,
    TransparencyTypeTonePerPixel = 39,
    TransparencyTypeOverlay = 43,
    TransparencyTypeOverlayUniform = 44,
    TransparencyTypeOverlayPerPixel = 45,
    TransparencyTypeHardLight = 46,
    TransparencyTypeHardLightUniform = 47,
    TransparencyTypeHardLightPerPixel = 48,
    TransparencyTypeSoftLight = 49,
    TransparencyTypeSoftLightUniform = 50,
    TransparencyTypeSoftLightPerPixel = 51,
    TransparencyTypeLuminosity = 52,
    TransparencyTypeLuminosityUniform = 53,
    TransparencyTypeLuminosityPerPixel = 54,
    TransparencyTypeColour = 55,
    TransparencyTypeColourUniform = 56,
    TransparencyTypeColourPerPixel = 57,
    TransparencyTypeColourBurn = 58,
    TransparencyTypeColourBurnUniform = 59,
    TransparencyTypeColourBurnPerPixel = 60,
    TransparencyTypeColourDodge = 61,
    TransparencyTypeColourDodgeUniform = 62,
    TransparencyTypeColourDodgePerPixel = 63
};

/* ---- Context, errors and memory ---------------------------------------------------------------------- */

/* The version word: the major version in the upper 16 bits, the minor in the lower (0x4000a is 4.10).
 * Takes no context; the argument is ignored. */
GRAVURE_API uint32_t GetVersion(const void* ignored); /* ordinal 1 */
/* The size in bytes of the context record the host allocates (16-byte aligned). */
GRAVURE_API uint64_t GetContextSize(void); /* ordinal 51 */
/* Writes every default into a host-allocated record, whatever it held (nothing is released). A template, when
 * not null, lends its memory handlers and stack-guard settings only; one without the magic fails with "Bad
 * context", the record initialised all the same. A null or not 16-byte aligned record: -1, nothing written. */
GRAVURE_API int32_t InitContext(Context* context, const Context* templateContext); /* ordinal 21 */
/* Copies the whole source record onto the destination (16-byte aligned; its old contents are not released).
 * The copy starts with no temporaries and shares the host tables; set its destination bitmap and fill again
 * before painting with it. A null destination fails with "Bad context". */
GRAVURE_API int32_t CopyContext(Context* source, Context* destination); /* ordinal 54 */
/* The widest destination SetDestinationBitmap accepts: 16384 pixels. Takes no context. */
GRAVURE_API uint32_t GetMaxBitmapWidth(void); /* ordinal 88 */
/* The highest destination SetDestinationBitmap accepts: 65536 rows. Takes no context. */
GRAVURE_API uint32_t GetMaxBitmapHeight(void); /* ordinal 89 */
/* Sets the stored error code back to ErrorNone. */
GRAVURE_API int32_t ClearError(Context* context); /* ordinal 99 */
/* The ErrorCode of the last failure, 0 when none since InitContext or ClearError. */
GRAVURE_API int32_t GetErrorCode(Context* context); /* ordinal 98 */
/* The text of the stored error code ("No error" for 0): constant, owned by the library. */
GRAVURE_API const char* GetErrorText(Context* context); /* ordinal 34 */
/* Curve flattening fails with "Stack overflow" when the stack reaches lowestAddress + 64 (an absolute limit). */
GRAVURE_API int32_t SetStackLimit(Context* context, uint64_t lowestAddress); /* ordinal 41 */
/* Curve flattening fails with "Stack overflow" once a curve has used budget - 64 bytes of stack below its start
 * (a relative limit; the default budget is 16384 bytes). */
GRAVURE_API int32_t SetStackSize(Context* context, uint32_t budget); /* ordinal 87 */
/* Registers the handlers through which the library takes and returns every temporary block; requests that need
 * one without them fail with "Undefined memory handlers". Either null: "Bad parameters", the old ones kept. */
GRAVURE_API int32_t SetMemoryHandlers(Context* context, AllocateHandler allocate, FreeHandler release); /* ordinal 32 */
/* Frees every temporary block the context holds through the free handler; the handlers stay. */
GRAVURE_API int32_t ReleaseTemporaryMemory(Context* context); /* ordinal 33 */
/* Frees every temporary block, then forgets both handlers. */
GRAVURE_API int32_t ClearMemoryHandlers(Context* context); /* ordinal 2 */

/* ---- Destination, clip and changed box ---------------------------------------------------------------- */

/* Paints into the host's bits, rows bottom-up; null bits fail when painting ("No bitmap"). Up to 16384 x 65536
 * pixels of 1, 2, 4, 8, 16 or 32 bits; mode non-zero: 8 bits are grey; mode 0..3: the 16-bit layout (above 3: 2).
 * Resets fill, colour, clip, clip region, matrix, changed box. Errors: "Bad parameters" (null), "Bad bitmap". */
GRAVURE_API int32_t SetDestinationBitmap(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode); /* ordinal 3 */
/* As SetDestinationBitmap, for bitmaps whose first row in memory is the image's top row. */
GRAVURE_API int32_t SetDestinationBitmapTopDown(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode); /* ordinal 101 */
/* Intersects the clip rectangle with the pixel box of two corners (x0, y0), (x1, y1) in user units, each
 * transformed by the matrix and rounded to the nearest pixel; the clip region is kept. Null: "Bad parameters". */
GRAVURE_API int32_t IntersectClipRectangle(Context* context, const PathPoint* corners); /* ordinal 9 */
/* Removes the clip region and clips to a box in pixels, corners ordered and clamped to the bitmap. A box wholly
 * outside clips everything away. Null fails with "Bad parameters" (the clip region already removed). */
GRAVURE_API int32_t SetClipRectangle(Context* context, const IntRect* rectangle); /* ordinal 10 */
/* Writes the clip rectangle in pixels. Null fails with "Bad parameters". */
GRAVURE_API int32_t GetClipRectangle(Context* context, IntRect* rectangle); /* ordinal 38 */
/* Clips to a region MakeRegionFromPath recorded (borrowed: keep it alive while set); its bounds become the clip
 * rectangle. Null removes the region, keeping the rectangle. Anti-aliased fills need a region of their sub-row
 * count (type 1: 5, type 2: 11) and otherwise fail with "Incompatible region". */
GRAVURE_API int32_t SetClipRegion(Context* context, const RegionRecord* region); /* ordinal 11 */
/* The clip region set, or null. */
GRAVURE_API const RegionRecord* GetClipRegion(Context* context); /* ordinal 107 */
/* Empties the changed box. */
GRAVURE_API int32_t ResetChangedBox(Context* context); /* ordinal 43 */
/* Writes the pixel box painted since the last reset; empty: (0x7fffffff, 0x7fffffff, 0x80000000, 0x80000000).
 * Null fails with "Bad parameters". */
GRAVURE_API int32_t GetChangedBox(Context* context, IntRect* box); /* ordinal 44 */
/* Sets the changed box to the given values, unchecked. Null fails with "Bad parameters". */
GRAVURE_API int32_t SetChangedBox(Context* context, const IntRect* box); /* ordinal 59 */
/* Anti-aliases fills and strokes while flag is non-zero; stored as 0 on a 1-bit destination (the format current
 * at the call: call it after SetDestinationBitmap). */
GRAVURE_API int32_t SetAntialiasing(Context* context, uint64_t flag); /* ordinal 4 */
/* While flag is non-zero, anti-aliased fills sample 11 sub-rows per pixel row instead of 5 on 8-bit grey, 16-
 * and 32-bit destinations. */
GRAVURE_API int32_t SetFineAntialiasing(Context* context, uint64_t flag); /* ordinal 129 */
/* Fills and strokes then paint only the rows y (row 0 the bottom row) with (y - phase) mod interval = 0.
 * An interval of 0, or a phase not below the interval, fails with "Bad parameters". */
GRAVURE_API int32_t SetLineInterval(Context* context, uint32_t interval, uint32_t phase); /* ordinal 150 */

/* ---- Render settings and size queries ----------------------------------------------------------------- */

/* Curve flattening tolerance in path units (the default is 16384, a quarter of a pixel at the default matrix);
 * values below 2 count as 2. */
GRAVURE_API int32_t SetFlatness(Context* context, int32_t value); /* ordinal 13 */
/* The mitre limit in 16.16 (default 10.0): the longest mitre, in stroke widths, before a join falls back to a
 * bevel. Unchecked. */
GRAVURE_API int32_t SetMitreLimit(Context* context, int32_t limit); /* ordinal 14 */
/* While flag is non-zero, dash patterns are stretched or squeezed to fit a whole number of repeats into each
 * straight segment and each curve. */
GRAVURE_API int32_t SetDashFitting(Context* context, uint32_t flag); /* ordinal 15 */
/* While flag is non-zero, strokes with a width snap their points to pixels first, as SnapStrokePathToPixels. */
GRAVURE_API int32_t SetStrokePixelSnapping(Context* context, uint64_t flag); /* ordinal 53 */
/* The stroke pixel snapping switch: 0 or 1. */
GRAVURE_API int32_t GetStrokePixelSnapping(Context* context); /* ordinal 153 */
/* While flag is non-zero, fills snap a copy of their points to pixels first, as SnapPathToPixels. */
GRAVURE_API int32_t SetFillPixelSnapping(Context* context, uint64_t flag); /* ordinal 157 */
/* The fill pixel snapping switch: 0 or 1. */
GRAVURE_API int32_t GetFillPixelSnapping(Context* context); /* ordinal 158 */
/* While flag is non-zero, bitmap fills set up afterwards blend four source pixels per pixel. */
GRAVURE_API int32_t SetBitmapSmoothing(Context* context, uint32_t flag); /* ordinal 105 */
/* While flag is non-zero, bitmap fills set up afterwards are resampled through a filter (wins over smoothing). */
GRAVURE_API int32_t SetBitmapFiltering(Context* context, uint32_t flag); /* ordinal 112 */
/* The widest filter one pass of a filtered bitmap fill may use, clamped to 2..64 (default 64). */
GRAVURE_API int32_t SetMaxFilterTaps(Context* context, int32_t taps); /* ordinal 146 */
/* Sharpness of filtered bitmap fills, a percentage clamped to -65536..65536; negative values blur. */
GRAVURE_API int32_t SetBitmapSharpness(Context* context, int32_t amount); /* ordinal 113 */
/* Blur of filtered bitmap fills: the same setting as SetBitmapSharpness, negated (amount 50 stores -50). */
GRAVURE_API int32_t SetBitmapBlur(Context* context, int32_t amount); /* ordinal 114 */
/* Bytes of a graduation table of 256 entries for the current destination: 4108 below 32 bits per pixel,
 * 1036 at 32 (a 12-byte header and 16 or 4 bytes per entry). */
GRAVURE_API int32_t GetGraduationTableSize(Context* context); /* ordinal 90 */
/* Bytes of a graduation table of 2048 entries: 32780 below 32 bits per pixel, 8204 at 32. */
GRAVURE_API int32_t GetLongGraduationTableSize(Context* context); /* ordinal 92 */
/* Entries of a graduation table: 256. Takes no context. */
GRAVURE_API uint32_t GetGraduationTableLength(void); /* ordinal 91, also 94 and 95 */
/* Entries of a long graduation table: 2048. Takes no context. */
GRAVURE_API uint32_t GetLongGraduationTableLength(void); /* ordinal 93, also 96 and 97 */

/* ---- Colour and palettes ------------------------------------------------------------------------------ */

/* Fills with a flat colour (0x00BBGGRR), ordered-dithered where the destination cannot show it. The pattern
 * is built for the palette, dither type and origin of the moment: set the colour again after changing them.
 * Fails at 2 bits per pixel with "Invalid bitmap depth". */
GRAVURE_API int32_t SetColour(Context* context, uint32_t colour); /* ordinal 23 */
/* Fills with the single pixel value nearest to a colour, undithered. At 32 bits per pixel, depth 1, 4, 8 or 16
 * (with layout, a 16-bit layout 0..3) paints the colour as that depth would show it; other depths paint it as
 * it is. Fails at 2 bits per pixel with "Invalid bitmap depth". */
GRAVURE_API int32_t SetUnditheredColour(Context* context, uint32_t colour, uint32_t depth, uint64_t layout); /* ordinal 64 */
/* Fills with a raw pixel value, repeated across the 32 bits in the destination's layout below 32 bits per pixel
 * (for example 0x55555555 for index 5 at 4 bits per pixel). */
GRAVURE_API int32_t SetPixelValue(Context* context, uint32_t value); /* ordinal 65 */
/* Fills with a colour combined with the destination at 32 bits per pixel: style byte 0 is the transparency type
 * (TransparencyType...), byte 1 the transparency value of the Uniform types (0 opaque, 255 invisible). Below
 * 32 bits it is SetColour. A type not accepted fails with "Bad transparency style". */
GRAVURE_API int32_t SetTransparentColour(Context* context, uint32_t colour, uint32_t style); /* ordinal 24 */
/* Fills by XOR with the pattern of the colour set before, which is not rebuilt; value is only stored as the
 * current colour (so a later SetColour with the same value keeps the pattern). */
GRAVURE_API int32_t SetXorPlotting(Context* context, uint32_t value); /* ordinal 45 */
/* Writes the current fill pattern as 8 rows of 8 pixels in the destination format, rows padded to 4 bytes
 * (32, 64, 128 or 256 bytes). Fails with "Bad parameters" (null), "No bitmap" or "Invalid bitmap depth". */
GRAVURE_API int32_t GetColourPattern(Context* context, void* block); /* ordinal 25 */
/* Keeps a host combine table by pointer, unchecked; no transparency type a host can select reads it. */
GRAVURE_API int32_t SetCombineTable(Context* context, const void* table); /* ordinal 52 */
/* The library's constant 256-entry palette. Also sets the palette mode of later SetPalette calls: 1 (and above 2)
 * a palette laid out as the built-in colours (6 x 6 x 6 cube, 31 greys), searched directly; 0 any palette,
 * reached through the 247 built-in colours; 2 through the 216 cube colours. Clears the colour; sets no palette. */
GRAVURE_API const LOGPALETTE* GetDefaultPalette(Context* context, uint8_t mode); /* ordinal 22 */
/* Copies the palette of an 8-bit paletted destination and builds its colour maps (an entry whose flags byte
 * has bit 7 set is never chosen). Null, over 256 entries, or none that may be chosen: "Bad parameters". */
GRAVURE_API int32_t SetPalette(Context* context, const LOGPALETTE* palette); /* ordinal 49 */
/* 1 when mode equals the palette mode and all 256 entry slots equal those of the palette set (the record must
 * have room for 256 entries), else 0. Null fails with "Bad parameters". */
GRAVURE_API int32_t IsCurrentPalette(Context* context, const LOGPALETTE* palette, uint8_t mode); /* ordinal 83 */
/* How colours are dithered on 8-bit paletted destinations (DitherType...; default DitherTypeOrderedGreys). */
GRAVURE_API int32_t SetDitherType(Context* context, uint8_t type); /* ordinal 82 */
/* Moves the ordered dither pattern: pixel (x, y) uses column (x - x origin) and row (y + y origin) of the 4 x 4
 * pattern (y counts rows from the bottom). */
GRAVURE_API int32_t SetDitherOrigin(Context* context, int32_t x, int32_t y); /* ordinal 39 */

/* ---- Colour tables and colour spaces ------------------------------------------------------------------- */

/* HsvColour: hue in bits 0..15 (65536 per turn, 0 = red), saturation in bits 16..23, value in bits 24..31.
 * The tables are borrowed and must stay alive while they are in use; a null separation table selects its
 * default (the ink ramps, and the identity curve for the under-colour removal and black generation). */
/* Tables of separation plates: per ink (cyan, magenta, yellow, black) 256 screen colours 0x00RRGGBB by ink level,
 * and 256-byte curves for under-colour removal and black generation. */
GRAVURE_API int32_t SetSeparationTables(Context* context, const uint32_t* cyan, const uint32_t* magenta, const uint32_t* yellow, const uint32_t* black, const uint8_t* underColourRemoval, const uint8_t* blackGeneration); /* ordinal 81 */
/* Keeps a colour cube of 32768 colours (0x00RRGGBB, key red + 32 green + 1024 blue in 5-bit levels) by
 * pointer, or null; unchecked. */
GRAVURE_API int32_t SetColourLookupTable(Context* context, const uint32_t* table); /* ordinal 85 */
/* Weights of red, green and blue in every luminance; (77, 151, 28) gives the defaults. Weights summing to 0 or
 * beyond 32 bits fail with "Bad parameters". */
GRAVURE_API int32_t SetGreyWeights(Context* context, uint32_t red, uint32_t green, uint32_t blue); /* ordinal 104 */
/* Keeps the palette bitmap conversion reads by pointer, or null; unchecked. */
GRAVURE_API int32_t SetConversionPalette(Context* context, const LOGPALETTE* palette); /* ordinal 84 */
/* Bounds the error that error-diffusing conversions carry: min(count, 256) levels (default 64). */
GRAVURE_API int32_t SetErrorDiffusionLimit(Context* context, uint32_t count); /* ordinal 115 */
/* An HsvColour as a colour 0x00BBGGRR. Takes no context. */
GRAVURE_API uint32_t ConvertHSVToRGB(uint32_t hsv); /* ordinal 29 */
/* A colour 0x00BBGGRR (its fourth byte ignored) as an HsvColour. Takes no context. */
GRAVURE_API uint32_t ConvertRGBToHSV(uint32_t colour); /* ordinal 30 */

/* ---- Tone tables --------------------------------------------------------------------------------------- */

/* Builds the tone types' darkening and lightening curves for a strength 0..255 (default 128; 256 and above
 * count as 128): the strength raises the floor of lightening and lowers the ceiling of darkening. */
GRAVURE_API int32_t SetToneTables(Context* context, uint64_t strength); /* ordinal 108 */
/* A value as the tone types adjust it: control below 128 darkens by strength 255 - 2 control, 128 and above
 * lightens by 2 control - 255. */
GRAVURE_API int64_t ApplyToneAdjustment(Context* context, uint8_t control, uint8_t value); /* ordinal 109 */
/* As SetToneTables, for the lightening curve only. */
GRAVURE_API int32_t SetLightenToneTable(Context* context, uint64_t strength); /* ordinal 110 */
/* As SetToneTables, for the darkening curve only. */
GRAVURE_API int32_t SetDarkenToneTable(Context* context, uint64_t strength); /* ordinal 111 */

/* ---- Colour adjustment of bitmap fills ---------------------------------------------------------------- */

/* Settings that the next bitmap-fill set-up turns into its tables; a fill set up earlier keeps its own.
 * Values are clamped and kept in single precision; a NaN takes the lower bound. Each returns 0. */
/* Brightness -1..1 (0 none). */
GRAVURE_API int32_t SetBrightness(Context* context, double brightness); /* ordinal 136 */
/* Contrast -1..1 (0 none, 1 a hard threshold at one half). */
GRAVURE_API int32_t SetContrast(Context* context, double contrast); /* ordinal 137 */
/* The tone curve's bias -1..1 (0 none, -1 black below white, 1 white above black). */
GRAVURE_API int32_t SetToneCurveBias(Context* context, double bias); /* ordinal 142 */
/* The tone curve's gain -1..1 (0 none, -1 a hard threshold, 1 flat at one half above black). */
GRAVURE_API int32_t SetToneCurveGain(Context* context, double gain); /* ordinal 143 */
/* Blends each channel's built-in curve into its tone curve, -1..1: below 0 the darkening one, above the
 * lightening one. */
GRAVURE_API int32_t SetToneCurveMix(Context* context, double mix); /* ordinal 178 */
/* Channel 0 red, 1 green, 2 blue, 3 master; above 3 fails with "Bad channel". Gamma 0.1..10 (1 none). */
GRAVURE_API int32_t SetChannelGamma(Context* context, uint64_t channel, double gamma); /* ordinal 138 */
/* Input levels low..high of a channel (a channel within the master's); low above high inverts. Equal
 * levels fail with "Bad parameters", a channel above 3 with "Bad channel". */
GRAVURE_API int32_t SetChannelInputRange(Context* context, uint64_t channel, uint8_t low, uint8_t high); /* ordinal 144 */
/* Output levels of a channel (0 to 3, else "Bad channel"); equal or inverted levels are allowed. */
GRAVURE_API int32_t SetChannelOutputRange(Context* context, uint64_t channel, uint8_t low, uint8_t high); /* ordinal 145 */
/* Saturation -4..4: below 0 toward the luminance grey (-4 all the way), above 0 away from it. */
GRAVURE_API int32_t SetSaturation(Context* context, double saturation); /* ordinal 140 */
/* Turns every hue by -180..180 degrees. */
GRAVURE_API int32_t SetHueShift(Context* context, double degrees); /* ordinal 160 */
/* Moves colours toward the hue 0..360 degrees (keeping their largest and smallest channels) by the
 * amount 0..1 (0 off). */
GRAVURE_API int32_t SetColourise(Context* context, double hue, double amount); /* ordinal 161 */
/* Recolours in HSV toward the target HsvColour: mode 0 off, 1 and 2 two mappings of saturation and value
 * with strengths p and q (0 stands for 255; q = 0 makes both 255). A mode above 2 fails with "Bad parameters". */
GRAVURE_API int32_t SetColouriseHSV(Context* context, uint8_t mode, uint32_t target, uint8_t p, uint8_t q); /* ordinal 174 */
/* Maps each colour's luminance onto a graduation from colour 1 to colour 2 (red in the low byte): mode 0 off,
 * 1 in RGB, 2 in HSV the short way round the hue circle, 3 the long way; a mode above 3 counts as 1. */
GRAVURE_API int32_t SetLuminanceGraduation(Context* context, uint64_t mode, uint32_t colour1, uint32_t colour2); /* ordinal 141 */
/* Colour temperature -1..1: 5000 K at -1, 6504 K (neutral) at 0, 8000 K at 1; 0 switches it off. */
GRAVURE_API int32_t SetColourTemperature(Context* context, double amount); /* ordinal 154 */
/* Writes the temperature's 3 x 3 matrix to 9 floats, column by column: out[3j + i] is the weight of input
 * channel i (red, green, blue) in output channel j. 0 gives the identity; null fails with "Bad parameters". */
GRAVURE_API int32_t GetColourTemperatureMatrix(Context* context, double amount, float* matrix); /* ordinal 155 */
/* Writes four 256-byte tables: each colour channel's input table (null: the identity) followed by its tone
 * curve, and the master input table copied. Any output null fails with "Bad parameters". */
GRAVURE_API int32_t GetToneCurves(Context* context, const uint8_t* redIn, const uint8_t* greenIn, const uint8_t* blueIn, const uint8_t* masterIn, uint8_t* redOut, uint8_t* greenOut, uint8_t* blueOut, uint8_t* masterOut); /* ordinal 147 */
/* Options of the lighten mask bitmap: strength 0..1, threshold level, filter amount. Clears the mask bitmap,
 * which is given again after its options. */
GRAVURE_API int32_t SetLightenMaskOptions(Context* context, double strength, uint8_t threshold, int32_t filterAmount); /* ordinal 166 */
/* The same for the darken mask bitmap. */
GRAVURE_API int32_t SetDarkenMaskOptions(Context* context, double strength, uint8_t threshold, int32_t filterAmount); /* ordinal 167 */

/* ---- Geometry ------------------------------------------------------------------------------------------ */

/* The transformation to device units: x' = (a (x + preX) + c (y + preY) + e) / 65536, y' = (b (x + preX) +
 * d (y + preY) + f) / 65536, in double precision and rounded; any matrix is accepted. SetDestinationBitmap sets
 * a = 0x4000, d = -0x4000, f = height x 2^30, the rest 0. Null fails with "Bad parameters". */
GRAVURE_API int32_t SetMatrix(Context* context, const MatrixRecord* matrix); /* ordinal 12 */
/* The largest 16.16 coefficient for which the farthest coordinate of a user-unit box, scaled by it and added
 * to the matrix's offset e (x) or f (y), stays within 2^50; 0x7fffffff when no axis limits it. Takes no context. */
GRAVURE_API uint32_t GetMatrixScaleLimit(const MatrixRecord* matrix, const IntRect* rectangle); /* ordinal 66 */
/* Writes the inclusive box of the points (control points too), in path units; count 0 writes the empty box.
 * No context: -1 for a null box, a negative count or null points with a positive count. */
GRAVURE_API int32_t GetPointsBounds(const PathPoint* points, int32_t count, IntRect* bounds); /* ordinal 35 */
/* As GetPointsBounds; exact non-zero bounds each cubic by the curve itself (types then required; a short curve
 * fails with "Bad path"). A null box, a negative count or null points fail with "Bad parameters". */
GRAVURE_API int32_t GetPathBounds(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, IntRect* bounds, uint32_t exact); /* ordinal 16 */
/* Writes the points in device units (1/16384 pixel), transformed as a fill transforms them; source and
 * destination may be one array. Null arrays or a count below 1 fail with "Bad parameters". */
GRAVURE_API int32_t TransformPoints(Context* context, const PathPoint* source, PathPoint* destination, int32_t count); /* ordinal 17 */
/* Snaps in place each run of points sharing an x or a y (the ends of vertical and horizontal lines) to the
 * nearest pixel boundary, every figure taken as closed; under a matrix that is not axis-aligned nothing changes.
 * Null arrays or a count below 1 fail with "Bad parameters", a short curve with "Bad path". */
GRAVURE_API int32_t SnapPathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count); /* ordinal 159 */
/* As SnapPathToPixels for a stroke of the width (path units): an axis whose transformed width is an odd number
 * of pixels snaps to pixel centres, an even one to boundaries; width 0 changes nothing. */
GRAVURE_API int32_t SnapStrokePathToPixels(Context* context, PathPoint* points, const uint8_t* types, int32_t count, uint8_t closeFigures, int32_t width); /* ordinal 46 */

/* ---- Fills --------------------------------------------------------------------------------------------- */

/* Winding rules: 0 even-odd, 1 non-zero, 2 and 3 their inverse forms (the clip rectangle outside the path). */
/* Fills a path with the current fill. Points are PathPoints in user units, one type byte each: PT_MOVETO starts a
 * figure, PT_LINETO draws a line, PT_BEZIERTO begins a cubic of three points; every figure is closed. Errors:
 * "Bad parameters" (rule above 3), "Bad path" (negative count, no leading move, short curve), "Out of memory",
 * "Stack overflow", "No bitmap", "Undefined fill style", and "Invalid bitmap depth" at 2 bits per pixel. */
GRAVURE_API int32_t FillPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule); /* ordinal 6 */
/* Fills the pixel box of two corners (x0, y0), (x1, y1) in user units, each transformed and rounded to the
 * nearest pixel (a pixel is inside when its centre is). A null pointer paints nothing. */
GRAVURE_API int32_t FillRectangle(Context* context, const PathPoint* corners); /* ordinal 5 */
/* Fills the one pixel under a point in user units. A null pointer paints nothing. */
GRAVURE_API int32_t FillPoint(Context* context, const PathPoint* point); /* ordinal 40 */
/* Edge flags: bit 0 anti-aliases the edge from corner 0 to 1, bit 1 from 1 to 2, bit 2 from 2 to 0. */
/* Fills a triangle of three corners in user units. With anti-aliasing on and an edge flagged, the flagged edges
 * are anti-aliased and the others kept pixel-sharp; otherwise it is filled as a path without anti-aliasing.
 * Null corners fail with "Bad parameters". */
GRAVURE_API int32_t FillTriangle(Context* context, const PathPoint* corner0, const PathPoint* corner1, const PathPoint* corner2, uint32_t edgeFlags); /* ordinal 86 */
/* Incremental edge lists. A line record is 32 bytes, not necessarily aligned: four doubles x0, y0, x1, y1 in
 * user units. With anti-aliasing FillEdgeList paints no fill: it adds 0 to 25 of coverage per pixel to the
 * destination row's bytes, one byte per pixel (8 bits per pixel and more), saturating at 255. */
/* Starts an edge list filled by the winding rule (0..3, else "Bad parameters"); with boundsOnly non-zero its lines
 * only grow the changed box. Switches fine anti-aliasing off until SetFineAntialiasing. Any other request ends
 * the list. */
GRAVURE_API int32_t BeginEdgeList(Context* context, uint64_t windingRule, uint64_t boundsOnly); /* ordinal 126 */
/* Adds one line record, transformed by the matrix, reversed when reverse is non-zero. Null: "Bad parameters". */
GRAVURE_API int32_t AddLineEdge(Context* context, const void* line, uint64_t reverse); /* ordinal 127 */
/* Fills the list and consumes it (the next list needs BeginEdgeList). Without anti-aliasing it fills like
 * FillPath with the current fill; the coverage road needs 8 bits per pixel or more ("Invalid bitmap depth"). */
GRAVURE_API int32_t FillEdgeList(Context* context); /* ordinal 128 */

/* ---- Strokes ------------------------------------------------------------------------------------------- */

/* Caps: 0 butt, 1 round, 2 square. Joins: 0 mitre, 1 round, 2 bevel. The width is in path units; 0 strokes a
 * hairline, one pixel wide and never anti-aliased. closeFigures non-zero treats every figure as closed; dash
 * may be null. StrokePathToOutline returns the number of points written, at most capacity, and fails with
 * "Buffer full" when the outline is larger (with a capacity of 0, unless the outline is empty). */
/* Strokes a path with the current fill, anti-aliased when a width is given and anti-aliasing is on.
 * Fails with "Bad parameters" (cap, join, dash, null arrays), "Bad path" and the errors of FillPath. */
GRAVURE_API int32_t StrokePath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 7 */
/* Writes the stroke's outline into outPoints and outTypes (room for capacity points) instead of painting it. */
GRAVURE_API int32_t StrokePathToOutline(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, PathPoint* outPoints, uint8_t* outTypes, uint32_t capacity, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 18 */
/* The number of points StrokePathToOutline would write for the same arguments. */
GRAVURE_API int32_t GetStrokeOutlineSize(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 156 */
/* Writes the inclusive box of the stroke in path units, caps and joins included; the empty box when there is
 * nothing to bound. Null box: "Bad parameters". */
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
/* Records the path's pixels inside the clip into region (size bytes); returns the bytes used. */
GRAVURE_API int32_t MakeRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, RegionRecord* region, int32_t size); /* ordinal 19 */
/* As MakeRegionFromPath over the whole destination; returns the bytes used. */
GRAVURE_API int32_t MakeUnclippedRegionFromPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, RegionRecord* region, int32_t size); /* ordinal 60 */
/* Entries that only fail with "Unimplemented". */
GRAVURE_API int32_t RaiseUnimplemented61(Context* context); /* ordinal 61 */
/* Fails with "Unimplemented". */
GRAVURE_API int32_t RaiseUnimplemented106(Context* context); /* ordinal 106 */

/* ---- Scrolling and hit tests --------------------------------------------------------------------------- */

/* Moves every pixel from (x, y) to (x + dx, y - dy), rows with their padding, and the dither origin by (dx, dy).
 * An amount that reaches the row length or the height moves only the dither origin. */
/* The clip and the changed box are neither used nor changed; without destination bits it fails with "No bitmap". */
GRAVURE_API int32_t ScrollDestinationBitmap(Context* context, int32_t dx, int32_t dy); /* ordinal 20 */
/* 1 when the filled path covers at least one pixel inside the clip, 0 when none; needs no destination bits. */
GRAVURE_API int32_t HitTestPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule); /* ordinal 37 */
/* 1 when the stroke StrokePath would paint covers at least one pixel inside the clip, 0 when none. */
GRAVURE_API int32_t HitTestStroke(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash); /* ordinal 100 */

/* ---- Pixel statistics ---------------------------------------------------------------------------------- */

/* Sums the destination pixels the filled path covers inside the clip into the host's 152-byte record (zeroed
 * when none is); paints nothing and leaves the changed box. Errors: "Bad parameters" (null record), "Must be 32
 * bits per pixel", "Invalid scanline routine" (anti-aliasing on), and those of FillPath. */
GRAVURE_API int32_t GetPathPixelStatistics(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, FillStatistics* statistics); /* ordinal 58 */
/* Counts one channel (0 red, 1 green, 2 blue, 3 luminance by the grey weights) of the current graduated, bitmap or
 * mapped fill over the pixels the path covers into the host's 256 counters (1024 bytes, zeroed first); a fill with
 * its own transparency counts each pixel by its opacity 255 - t. Paints nothing, never anti-aliased. Errors: "Bad
 * graduation style" (no such fill), "Bad channel", "Bad parameters" (null counters), "Must be 32 bits per pixel". */
GRAVURE_API int32_t GetPathHistogram(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t windingRule, ChannelHistogram* histogram, uint32_t channel); /* ordinal 151 */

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
 * (style above 3). Points are in user units. */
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

/* ---- Bitmap fills ------------------------------------------------------------------------------------- */

/* Makes a borrowed bitmap (1-32 bits, CMYK; 1 to 2^30 - 1 wide, 1 to 65535 high) the fill, texel (0, 0) at p0, (w, 0)
 * at p1, (0, h) at p2; style: tile, type | 0x40 combine | 0x80 mask, value, output options; palette, tables copied.
 * Fails: Bad parameters, Bad bitmap, Bad transparency style, Bad tile style. */
GRAVURE_API int32_t SetBitmapFill(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, uint32_t outsideColour, const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, const uint8_t* fourthTable); /* ordinal 27 */
/* As SetBitmapFill on four corners in order round a quadrilateral: p0 takes texel (0, 0), p1 (width, 0), p2
 * (width, height), p3 (0, height); no smoothing or filtering. A trapezoid with horizontal parallel sides is
 * stepped per row, any other quadrilateral divides per pixel. */
GRAVURE_API int32_t SetPerspectiveBitmapFill(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3, uint32_t outsideColour, const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, const uint8_t* fourthTable); /* ordinal 55 */
/* SetBitmapFill with style << 8 (clamped tiles, outside colour 0), then fills the parallelogram p0, p1,
 * p1 + p2 - p0, p2 (even-odd). Errors of both calls. */
GRAVURE_API int32_t PlotBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, const uint8_t* fourthTable); /* ordinal 36 */
/* SetPerspectiveBitmapFill with style << 8 and outside colour 0, then fills the quadrilateral p0 to p3. */
GRAVURE_API int32_t PlotPerspectiveBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3, const RGBQUAD* palette, const uint8_t* redTable, const uint8_t* greenTable, const uint8_t* blueTable, const uint8_t* fourthTable); /* ordinal 57 */
/* Makes a bitmap the transparency fill (0 opaque), placed as SetBitmapFill places it; style byte 0 tile style, bit 15:
 * a 32-bit bitmap's fourth byte, else luminance (palette index). outside: the byte outside a single tile; table: 256
 * bytes by index or level (null: default). A degenerate frame removes it (outside for every pixel). */
GRAVURE_API int32_t SetBitmapTransparency(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, uint8_t outside, const uint8_t* table); /* ordinal 8 */
/* As SetBitmapTransparency on four corners, as SetPerspectiveBitmapFill places them. */
GRAVURE_API int32_t SetPerspectiveBitmapTransparency(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const PathPoint* p3, uint8_t outside, const uint8_t* table); /* ordinal 56 */
/* Sets the lighten mask bitmap, weighing each pixel by how far its luminance lies below the mask threshold;
 * it acts on bitmap fills set up after it. Style and errors as SetBitmapTransparency; palette as SetBitmapFill. */
GRAVURE_API int32_t SetLightenMaskBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette); /* ordinal 168 */
/* The same for the darken mask bitmap, weighing luminance above 255 less the threshold. */
GRAVURE_API int32_t SetDarkenMaskBitmap(Context* context, const BITMAPINFOHEADER* header, const void* bits, uint32_t style, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, const RGBQUAD* palette); /* ordinal 169 */
/* The passes a filtered fill of a width x height bitmap on the frame p0, p1, p2 needs (1 without filtering),
 * and in *amount the sharpness or blur for each pass. "Bad parameters" for a null pointer. */
GRAVURE_API int32_t GetBitmapFilterPasses(Context* context, uint32_t width, uint32_t height, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2, int32_t* amount); /* ordinal 152 */
/* Entries that only fail with "Unimplemented". */
GRAVURE_API int32_t RaiseUnimplemented170(Context* context); /* ordinal 170 */
/* Fails with "Unimplemented". */
GRAVURE_API int32_t RaiseUnimplemented171(Context* context); /* ordinal 171 */
/* ---- Three-colour, four-colour and two-circle graduations --------------------------------------------- */

/* Blends colour1 at p0, colour2 at p1, colour3 at p2 (red in the low byte, transparency byte dropped). Style
 * byte 0: 0 projects outside points onto the triangle, 1 extends each edge's blend, 2 and 3 tile the plane with
 * triangles; byte 1 a transparency type, byte 2 its value; byte 3 bits 0-1 a separation plate, bit 2
 * separation on, bits 3-4 colour-cube mode 1 to 3. A degenerate frame paints colour1 flat. Errors: "Bad
 * parameters" (a null point), "Bad graduation style" (byte 0 above 3), "Bad transparency style". */
GRAVURE_API int32_t SetThreeColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2, uint32_t colour3, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 67 */
/* As SetThreeColourGraduatedFill on four corners c0..c3 around a quadrilateral ((0, 0), (1, 0), (1, 1), (0, 1)).
 * Corners that are not a parallelogram or a trapezoid with horizontal sides divide per pixel; so do the
 * four-corner forms below. */
GRAVURE_API int32_t SetPerspectiveThreeColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2, uint32_t colour3, const PathPoint* c0, const PathPoint* c1, const PathPoint* c2, const PathPoint* c3); /* ordinal 70 */
/* Blends bilinearly colour1 at p0, colour2 at p1, colour3 at p1 + p2 - p0, colour4 at p2. Style byte 0: 0 and 1
 * clamp outside the frame, 2 and 3 repeat it mirrored; bytes 1-3 and errors as SetThreeColourGraduatedFill. */
GRAVURE_API int32_t SetFourColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 68 */
/* As SetFourColourGraduatedFill on four corners c0..c3 (colour1 at c0, colour2 at c1, colour3 at c2, colour4 at c3). */
GRAVURE_API int32_t SetPerspectiveFourColourGraduatedFill(Context* context, uint32_t style, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, const PathPoint* c0, const PathPoint* c1, const PathPoint* c2, const PathPoint* c3); /* ordinal 69 */
/* The transparency fill of three values (low bytes, 0 opaque) by the rules of SetThreeColourGraduatedFill's
 * byte 0; other bytes ignored. A degenerate frame means value1 everywhere. Errors: "Bad parameters", "Bad
 * graduation style". */
GRAVURE_API int32_t SetThreeValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2, uint32_t value3, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 74 */
/* As SetThreeValueGraduatedTransparency on four corners. */
GRAVURE_API int32_t SetPerspectiveThreeValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2, uint32_t value3, const PathPoint* c0, const PathPoint* c1, const PathPoint* c2, const PathPoint* c3); /* ordinal 75 */
/* The transparency fill of four values by the rules of SetFourColourGraduatedFill; errors as above. */
GRAVURE_API int32_t SetFourValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, const PathPoint* p0, const PathPoint* p1, const PathPoint* p2); /* ordinal 76 */
/* As SetFourValueGraduatedTransparency on four corners. */
GRAVURE_API int32_t SetPerspectiveFourValueGraduatedTransparency(Context* context, uint32_t style, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, const PathPoint* c0, const PathPoint* c1, const PathPoint* c2, const PathPoint* c3); /* ordinal 77 */
/* Graduates from the frame's ellipse (entry 0) to the circle through rim around centre (the last entry); points
 * by value, x in the low and y in the high 32 bits. The table is read as 12 + 4 x count bytes (build it with
 * BuildGraduationTable32Bpp); outside the cone the fill is clear. Style byte 0 non-zero: repeating; bytes 1, 2
 * as SetGraduatedFill. Errors: "Bad parameters", "Bad graduation table", "Bad transparency style". */
GRAVURE_API int32_t SetTwoCircleGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, uint64_t p0, uint64_t p1, uint64_t p2, uint64_t centre, uint64_t rim); /* ordinal 162 */
/* As SetTwoCircleGraduatedFill on four corners, the frame's circle the unit circle of the mapped square. */
GRAVURE_API int32_t SetPerspectiveTwoCircleGraduatedFill(Context* context, uint32_t style, const GraduationTable* table, uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t centre, uint64_t rim); /* ordinal 163 */
/* The two-circle graduation of transparency bytes (255 outside the cone). Style byte 0 non-zero: the table has
 * 2048 bytes, else 256; byte 1 non-zero: repeating. A degenerate frame means the last byte everywhere. */
GRAVURE_API int32_t SetTwoCircleGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, uint64_t p0, uint64_t p1, uint64_t p2, uint64_t centre, uint64_t rim); /* ordinal 164 */
/* As SetTwoCircleGraduatedTransparency on four corners. */
GRAVURE_API int32_t SetPerspectiveTwoCircleGraduatedTransparency(Context* context, uint32_t style, const uint8_t* table, uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t centre, uint64_t rim); /* ordinal 165 */

/* ---- Mapped fills ------------------------------------------------------------------------------------- */

/* Corners P0 (u, v = 0, 0), P1 (1, 0), P2 (0, 1), P3 (1, 1) in path units, and the points Q0, Q1, Q2 of the
 * saved fill's frame shown at P0, P1, P2: 7 pairs of doubles, 112 bytes. */
typedef struct CornerMappingRecord {
    double p[4][2];
    double q[3][2];
} CornerMappingRecord;

/* Saves the current fill's kind and span index and the transparency fill's kind for the mapped fills. */
GRAVURE_API int32_t SaveFillStyle(Context* context); /* ordinal 175 */
/* Shows the saved colour fill bent onto the four corners (the fill style stays). Its frame runs 0 to 1 along the
 * axes (a bitmap's whole tile; filtered bitmaps are shown smoothed); tables as BuildGraduationTable32Bpp builds
 * them. "Bad parameters" for a null record; a saved fill that cannot be mapped fails at the first fill: "Bad
 * graduation style", "Bad tile style" for four-point bitmap fills, "Bad parameters" for a saved bitmap whose
 * slot another bitmap set-up has changed since it was saved. */
GRAVURE_API int32_t SetMappedFill(Context* context, const CornerMappingRecord* mapping); /* ordinal 176 */
/* The same for the saved transparency fill, as the transparency fill. */
GRAVURE_API int32_t SetMappedTransparency(Context* context, const CornerMappingRecord* mapping); /* ordinal 177 */

/* ---- Bitmap conversion -------------------------------------------------------------------------------- */

/* Converts by method byte 0 (byte 1 set: continue the last diffusion) into a destination of the same size, each
 * height rows of width x depth bits padded to 4 bytes (2: 24-bit methods 9, 11); 32 to 32, method 1 works in place
 * over a HostColour in destinationBits. Fails: Bad parameters, Incompatible bitmaps, Bad bitmap, Unimplemented. */
GRAVURE_API int32_t ConvertBitmap(Context* context, const BITMAPINFOHEADER* sourceHeader, void* sourceBits, const BITMAPINFOHEADER* destinationHeader, void* destinationBits, uint32_t method); /* ordinal 31 */
/* ---- Triangle renderer --------------------------------------------------------------------------------- */

/* A vertex in user units (x, y as path points) with its depth z along the viewing axis; the eye is at z = d. */
typedef struct TriangleVertex {
    double x;
    double y;
    double z;
} TriangleVertex;

/* Red, green, blue and an unused fourth value, each 16.16 (255.0 = 0x00FF0000). */
typedef struct VertexColour {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t fourth;
} VertexColour;

/* A texture position in 1/65536 texel: column u, row v. */
typedef struct TexturePoint {
    double u;
    double v;
} TexturePoint;

/* Texture 1 (40 bytes): row 0 is the first row in memory, rowBytes apart; a palette of RGBQUADs at 8 bits per
 * pixel and below. */
typedef struct TextureRecord {
    uint32_t type; /* 0 */
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint16_t planes; /* 1 */
    uint16_t bitsPerPixel;
    uint32_t reserved;
    const void* bits;
    const RGBQUAD* palette;
} TextureRecord;

/* Opens a batch over the whole destination: a background colour (HostColour) or bitmap, with an optional
 * 96 x 96 shade pattern and an 8-bit mask at least the destination's size; distance d must not be 0;
 * transparency 0 opaque .. 255 unpainted. Errors "Bad bitmap", "Bad parameters", "Out of memory",
 * "Invalid bitmap depth" (2 bits per pixel). */
GRAVURE_API int32_t BeginTriangleBatch(Context* context, uint8_t boundsOnly, int32_t distance, uint32_t backgroundColour, const BITMAPINFOHEADER* backgroundHeader, const void* backgroundBits, const RGBQUAD* backgroundPalette, int32_t backgroundOffsetX, int32_t backgroundOffsetY, const uint8_t* shadePattern, const BITMAPINFOHEADER* maskHeader, const void* maskBits, uint32_t maskColour, int32_t opaqueBackground, int32_t coverageAlpha, uint64_t patternAlpha, uint8_t transparency); /* ordinal 78 */
/* Non-zero: texture coordinates are interpolated with perspective correction from the next batch's adds. */
GRAVURE_API int32_t SetTrianglePerspectiveCorrection(Context* context, int32_t flag); /* ordinal 116 */
/* Sets texture 1 (null clears it) for the adds that follow; width and height 1..65535. Errors "Bad bitmap"
 * (record), "Bad parameters" (a refused repeat and border combination, or the size). */
GRAVURE_API int32_t SetTriangleTexture(Context* context, const TextureRecord* texture, uint64_t repeat, uint64_t noBorder); /* ordinal 117 */
/* Sets the 2, 4 or 8-bit paletted texture (2^bits palette entries, width and height 1..65535) of both slots
 * and the tint of the selected one: a PixelColour, 0x00FFFFFF or a zero flag for none. Errors as above. */
GRAVURE_API int32_t SetTrianglePalettedTexture(Context* context, const BITMAPINFOHEADER* header, const void* bits, const RGBQUAD* palette, int32_t tint, uint32_t tintColour); /* ordinal 118 */
/* Selects paletted-texture slot 1 (non-zero) or 0 for the tint and the adds that follow. */
GRAVURE_API int32_t SelectPalettedTextureSlot(Context* context, int32_t flag); /* ordinal 124 */
/* The pixel box of every vertex added to the batch, joined with the changed box. "Bad parameters" for null. */
GRAVURE_API int32_t GetTriangleBatchBounds(Context* context, IntRect* bounds); /* ordinal 103 */
/* The same as four doubles in pixels (min x, min y, max x, max y). "Bad parameters" for null. */
GRAVURE_API int32_t GetTriangleBatchBoundsExact(Context* context, double* bounds); /* ordinal 149 */
/* Three floats (0.0 .. 16711680.0, NaN as 0) into the red, green and blue of a VertexColour; the fourth value
 * is left. Returns 0, or -1 for a null pointer. */
GRAVURE_API int32_t ConvertVertexColour(const float* channels, VertexColour* colour); /* ordinal 119 */
/* The adds: order 0 exchanges the second and third vertex. A triangle facing away, of zero area or outside
 * the clip is not recorded. Errors "Bad parameters" (null, no open batch, a vertex at the eye, a paletted
 * add without texture 1), "Out of memory". The textured forms add plain triangles while no texture is set. */
GRAVURE_API int32_t AddShadedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2, const VertexColour* k3, int32_t order); /* ordinal 79 */
/* As AddShadedTriangle with one colour k for the whole triangle. */
GRAVURE_API int32_t AddFlatTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k, int32_t order); /* ordinal 102 */
/* Textured by texture 1 at points T, with the colour S added to the textured one; errors as above. */
GRAVURE_API int32_t AddShadedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2, const VertexColour* k3, const VertexColour* s1, const VertexColour* s2, const VertexColour* s3, const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3, int32_t order); /* ordinal 120 */
/* As AddShadedTexturedTriangle with one colour k and one added colour s. */
GRAVURE_API int32_t AddFlatTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k, const VertexColour* s, const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3, int32_t order); /* ordinal 121 */
/* Also the paletted texture at points P over texture 1 (which must be set) while the paletted texture is set. */
GRAVURE_API int32_t AddShadedPalettedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2, const VertexColour* k3, const VertexColour* s1, const VertexColour* s2, const VertexColour* s3, const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3, const TexturePoint* p1, const TexturePoint* p2, const TexturePoint* p3, int32_t order); /* ordinal 122 */
/* As AddShadedPalettedTexturedTriangle with one colour k and one added colour s. */
GRAVURE_API int32_t AddFlatPalettedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2, const TriangleVertex* v3, const VertexColour* k, const VertexColour* s, const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3, const TexturePoint* p1, const TexturePoint* p2, const TexturePoint* p3, int32_t order); /* ordinal 123 */
/* Repaints the whole destination: the background, and the batch's triangles inside the clip, nearest first;
 * the batch is then consumed (one without triangles stays open). Errors "Bad parameters" (no open batch),
 * "Incompatible bitmaps" (the destination changed), "Invalid scanline routine", "Out of memory". */
GRAVURE_API int32_t RenderTriangleBatch(Context* context); /* ordinal 80 */

#ifdef __cplusplus
}
#endif

#endif
