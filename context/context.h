// The context record: every piece of state the library keeps lives here, grouped by the subsystem that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bitmapfill/bitmap_fill_state.h"
#include "bitmapfill/slot_state.h"
#include "blend/adjust_underneath_state.h"
#include "context/box_fill_state.h"
#include "context/colour_adjustment_state.h"
#include "context/region_state.h"
#include "context/routine_kinds.h"
#include "context/stroker_state.h"
#include "convert/conversion_state.h"
#include "graduation/conical_columns.h"
#include "graduation/graduation_state.h"
#include "graduation/mapped_fill_state.h"
#include "graduation/multi_colour_state.h"
#include "gravure/gravure.h"
#include "triangles/triangle_state.h"

namespace gravure {

inline constexpr uint32_t ContextMagic = 0x490fdaa2;
inline constexpr int32_t MaxBitmapWidth = 16384;
inline constexpr int32_t MaxBitmapHeight = 65536;
inline constexpr int32_t DeviceUnitsPerPixel = 16384;
inline constexpr uint32_t ContextVersion = 0x4000a;

enum PixelFormat : uint32_t {
    PixelFormat1Bit = 0,
    PixelFormat2Bit = 1,
    PixelFormat4Bit = 2,
    PixelFormat8BitPaletted = 3,
    PixelFormat8BitGrey = 4,
    PixelFormat16Bit = 5,
    PixelFormat32Bit = 6,
    PixelFormat32BitTransparency = 7,
};

enum StackLimitMode : uint8_t {
    StackLimitModeAbsolute = 0,
    StackLimitModeRelative = 1,
    StackLimitModeDefault = 0xff,  // relative, with the default budget
};

// The working form of a transformation: pairs ready for one packed multiply each.
struct DoubleMatrix {
    double xRow[2];         // a, c
    double yRow[2];         // b, d
    double translation[2];  // e, f
    double preOffset[2];    // preX, preY, unscaled
};

struct ScanlineInterleave {
    uint32_t interval;
    uint32_t phase;
};

struct GreyWeights {
    uint16_t words[8];  // blue, green, red, 0, twice
    float weights[4];   // the words as fractions of 65535, then 0
};

struct ChannelRange {
    int32_t low[4];   // red, green, blue, master
    int32_t high[4];
};

struct ColouriseHsv {
    uint8_t mode;
    uint8_t strength;
    uint32_t target;
    uint32_t factors[3];
};

struct LuminanceGraduationColours {
    uint32_t channels[2][3];
    uint32_t hsv[2];
};

struct MaskOptions {
    float strength;
    uint8_t threshold;
    int32_t filterAmount;
    uint8_t bitmapSet;
};

struct ChannelTriple {
    uint8_t red, green, blue;
};

// A block of edge records taken from the host; the blocks of one request form a chain.
inline constexpr size_t EdgeBlockBytes = 32768;
struct HostEdgeBlock {
    uint8_t records[EdgeBlockBytes];
    HostEdgeBlock* next;
};

struct EdgeRecord;

// One coverage word of a row while its sub-rows are added: the shares of the spans that start or end in it,
// and how much of the full value the words from it on gain (both eight bytes added without carries).
struct CoverageCell {
    uint64_t shares;
    uint64_t step;
};

struct EdgeStoreCursor {
    uint8_t* next;  // next free byte of the current block
    uint8_t* end;   // the current block's link slot
};

// A palette as the host hands it over, room for every entry.
struct PaletteRecord {
    uint16_t version;
    uint16_t count;
    PALETTEENTRY entries[256];
};

struct PaletteArea {
    PaletteRecord paletteCopy;
    PaletteRecord builtPaletteCopy;
    uint8_t cubeToPaletteMap[256];
    uint8_t paletteToCubeMap[256];
    uint32_t paletteChannelTables[3][256];  // red, green, blue of each entry
    uint32_t greyDitherRows[4][256];
    uint8_t greyRamp[527];
    uint8_t nearestColourMap[32768];
};

struct Context;
using HueSectorRoutine = ChannelTriple (*)(const Context& context, const uint8_t* pixel);

struct Context {
    // Export frame
    uint32_t magic;
    uint8_t errorCode;
    uint64_t savedStack;
    uint32_t savedFloatControl;
    int32_t scratchPoint[2];
    uint32_t scratchCount;

    // Processor identification, leaf 1
    uint32_t cpuFeaturesEdx;
    uint32_t cpuFeaturesEcx;
    uint32_t cpuFeaturesLeaf7Ebx;  // leaf 7, sub-leaf 0; the AVX2 bit only when the system saves its registers
    uint8_t referenceRoads;  // non-zero: the plain twins of the fast roads, which the tests compare them with

    // Stack guard of curve flattening
    uint8_t stackLimitMode;
    uint64_t stackLimit;
    uint64_t stackLimitAddress;
    uint32_t stackLimitSize;

    // Memory handlers and the temporaries taken through them
    AllocateHandler allocateHandler;
    FreeHandler freeHandler;
    void* pointCopy;
    void* triangleBuckets;
    EdgeRecord** edgePointerList;
    uint8_t edgePointerListOwned;  // the list came from the host, not from an edge block's free tail

    // Current colour
    uint32_t colour;
    uint32_t colourPixels[4];
    const void* combineTable;

    // Option bytes
    uint8_t ditherType;
    uint8_t paletteMode;
    uint8_t builtPaletteMode;
    uint8_t fineAntialiasOption;
    uint8_t fineAntialias;
    uint8_t antialiasRequested;
    uint8_t antialiasActive;
    uint8_t subScanlineStepping;
    uint8_t dashFitting;
    uint8_t strokePixelSnapping;
    uint8_t fillPixelSnapping;
    uint8_t bitmapSmoothing;
    uint8_t bitmapFiltering;
    uint8_t windingRule;
    uint8_t closeFigures;
    uint8_t shortEdgeRecords;
    uint8_t edgeBoundsOnly;
    uint8_t captureActive;

    // Render settings
    int32_t ditherOrigin[2];
    int32_t bitmapSharpness;
    int32_t fillSharpness;
    int32_t transparencySharpness;
    int32_t maxFilterTaps;
    int32_t mitreLimit;
    int32_t flatness;
    ScanlineInterleave scanlineInterleave;
    int32_t lineIntervalCounter;

    // Fill selection
    uint32_t fillStyle;
    uint32_t transparencyStyle;
    uint32_t transparencyKind;
    uint32_t fillKind;
    uint32_t spanIndex;
    uint8_t transparencyValue;
    uint8_t graduationTransparencyValue;

    // Routine slots of the request
    FillStartRoutine fillStartRoutine;
    LineStartRoutine lineStartRoutine;
    SpanRoutine spanRoutine;
    LineEndRoutine lineEndRoutine;
    FillEndRoutine fillEndRoutine;
    CoverageAddRoutine coverageAddRoutine;
    CoveragePlotRoutine coveragePlotRoutine;
    SpanRoutine maskNextSpanRoutine1;
    SpanRoutine maskNextSpanRoutine2;
    SpanRoutine colourGeneratorRoutine;
    SpanRoutine fillSpanRoutine;
    FillStartRoutine savedFillStartRoutine;
    LineStartRoutine savedLineStartRoutine;
    LineEndRoutine savedLineEndRoutine;
    FillStartRoutine clipSavedFillStartRoutine;
    LineStartRoutine clipSavedLineStartRoutine;
    SpanRoutine clipSavedSpanRoutine;
    SpanRoutine convertedSpanRoutine;
    SpanRoutine separatedSpanRoutine;
    SpanRoutine cubeMappedSpanRoutine;
    SpanRoutine ownTransparencyInnerRoutine;
    const int8_t* flatChannelRows[7];  // interpolation rows a format 7 flat blend prepares once per request
    uint32_t* histogramBuffer;         // the host's 256 counters while a histogram request fills

    // Span selection
    uint8_t colourAdjustFlags[7];  // by ColourAdjustFlag: the stages still to be applied per pixel
    uint8_t separationEnabled;
    uint8_t colourCubeEnabled;
    uint32_t separationMode;  // 0..3: cyan, magenta, yellow, black
    uint32_t colourCubeMode;  // 0..2
    SpanRoutine codeBufferRoutine;         // the specialisation a span set-up chose for this request
    alignas(16) uint8_t codeBuffer[4096];  // its parameter block

    // Format converters and recolouring
    SpanRoutine outputCode;  // the 16-bit writer compiled for this request's layout (PrepareDither16Code)
    struct OutputCodeState {
        const uint32_t* red;  // the layout's quantisers, indexed by a channel byte plus its dither offset
        const uint32_t* green;
        const uint8_t* blue;
    } outputCodeState;

    // Edge store and curve flattening
    EdgeStoreCursor edgeStoreCursor;
    uint32_t edgeCount;
    int32_t figureStart[2];
    int32_t edgeDirection;
    EdgeRecord** activeEdges;
    int32_t curveFlatness;
    CurvePointRoutine curvePointRoutine;
    int32_t curvePreviousPoint[2];

    // Anti-aliased scan
    int32_t coverageRange[2];  // device units: smallest span start and largest span end since the last clear
    uint8_t coverageCellsInUse;  // set while a scan adds to coverageCells: cells may be left non-zero by a failure
    SubScanlineWalkRoutine subScanlineWalkRoutine;
    SubScanlineWalkRoutine subScanlineAdvanceRoutine;
    SubScanlineWalkRoutine subScanlineEndRoutine;
    CoverageAddRoutine coverageAddRoutineA;
    CoverageAddRoutine coverageAddRoutineB;
    CoverageAddRoutine clipCoverageAddRoutine;
    CoverageAddRoutine clipCoverageAddRoutineA;
    CoverageAddRoutine clipCoverageAddRoutineB;

    // Regions
    RegionBuffer regionBuffer;  // recording into the host's buffer
    RegionClipState regionClip;  // reading the clip region

    // Stroker
    int32_t strokeWidth;
    uint32_t strokeCap;
    uint32_t strokeJoin;
    IntRect* strokeOutputBounds;
    StrokerIo strokerIo;
    StrokeInputBounds strokeInputBounds;
    StrokerState strokerState;
    StrokeSegmentRoutine strokeSegmentRoutine;

    // Triangle fill
    FillTriangleWork fillTriangleWork;

    // Destination bitmap, clip and changed box
    uint8_t* bitmapBits;
    uint32_t pixelFormat;
    int32_t bitmapSize[4];  // width, width x 16384, height, height x 16384
    int64_t bitmapStride;
    uint32_t bitmapRowBytes;
    uint32_t pixel16Layout;
    IntRect fillBounds;
    IntRect changedBox;
    IntRect clipRect;
    IntRect clipRectFixed;
    const RegionRecord* clipRegion;

    // Transformation
    MatrixRecord matrixRecord;
    DoubleMatrix matrix;
    DoubleMatrix pointTransform;

    // Host colour tables
    const void* separationTables[6];
    const void* colourLookupTable;
    const LOGPALETTE* conversionPalette;
    uint32_t errorDiffusionLimit;
    uint32_t ditherNoiseState;

    // Colour adjustment of bitmap fills
    LuminanceGraduationColours luminanceGraduationColours;
    uint8_t luminanceGraduationMode;
    ChannelRange channelInputRange;
    ChannelRange channelOutputRange;
    float channelGamma[4];
    uint32_t hueShift;
    HueSectorRoutine hueAdjustRoutine;
    const int8_t* colouriseRow;
    uint32_t colouriseFraction;
    ColouriseHsv colouriseHsv;
    float curveBias;
    float brightness;
    float contrast;
    float builtInCurveMix;
    float curveGain;
    float saturation;
    MaskOptions maskOptions[2];  // lighten, darken
    uint32_t colourMatrixActive;
    ColourAdjustmentState colourAdjustment;  // the temperature matrix and what the set-up derives
    AdjustUnderneathState adjustUnderneath;  // and what the adjust-underneath blends derive per request

    // Grey conversion
    GreyWeights greyWeights;
    uint32_t greyTables[3][256];  // red, green, blue

    // Tone tables: rows of the interpolation table, one per channel value
    const int8_t* darkenToneRows[256];
    const int8_t* lightenToneRows[256];

    // Triangle renderer
    TriangleState triangles;

    // Source slots of bitmap fills and graduations; graduated fills
    SlotState slots;
    BitmapFillState bitmapFill;
    GraduationState graduation;
    MultiColourState multiColour;
    MappedFillState mapped;

    // Hit tests and pixel statistics
    uint32_t pixelCount;           // the hit flag: 1 once the hit test's nested fill reached a span
    uint64_t statisticsSums[19];  // the statistics fill style's sums, as the host's FillStatistics

    // Large areas
    alignas(16) uint32_t spanBuffer[16384];  // one PixelColour, or destination-format pixels, per x
    alignas(16) uint32_t transparencySpanBuffer[16384];
    alignas(16) uint8_t coverageBuffer[131072];  // one coverage byte per pixel, read eight at a time
    alignas(16) CoverageCell coverageCells[MaxBitmapWidth / 8 + 1];  // a row's coverage words in the making
    ConicalColumns conicalColumns[2];  // colour fill, transparency fill
    alignas(16) int32_t regionWorkArea[RegionWorkAreaBytes / 4];  // the clip region's decoded sub-row
    PaletteArea paletteArea;
    ConversionState conversionState;  // bitmap conversion
    ConversionScratch conversionScratch;
    TriangleRowAreas triangleRows;
    HostEdgeBlock edgeStore;  // the built-in block; its link starts the chain of host blocks
    SlotRowTable slotRowTables[SourceSlotCount];
};

static_assert(std::is_standard_layout_v<Context>);
static_assert(std::is_trivially_copyable_v<Context>);
static_assert(offsetof(Context, magic) == 0);

// The transparency byte of the current colour, read and written alone.
inline uint8_t GetColourTransparency(const Context& context) { return static_cast<uint8_t>(context.colour >> 24); }
inline void SetColourTransparency(Context& context, uint8_t value) {
    context.colour = (context.colour & 0x00ffffffu) | (uint32_t{value} << 24);
}

// AVX2 (processor leaf 7, EBX bit 5): the wide forms run only where it is usable; tests clear the bit to
// run the SSE2 forms.
inline constexpr uint32_t Avx2Bit = 1u << 5;
inline bool HasAvx2(const Context& context) { return (context.cpuFeaturesLeaf7Ebx & Avx2Bit) != 0; }

inline bool IsValidContext(const Context* context) { return context != nullptr && context->magic == ContextMagic; }

}  // namespace gravure
