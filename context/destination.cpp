/*
 * Keeps the state that says where painting may go: the destination bitmap's geometry and format,
 * the clip in both pixels and device units, the changed box, the antialiasing flags and the
 * scanline interval. Setting a bitmap comes first, because it resets the clip, fill style, matrix
 * and changed box, and SetClipRectangle cuts to that bitmap's size. The exports run their bodies
 * through RunExport, so a raised error becomes a return of -1 with its code stored in the context.
 * Where one export calls another, CallNested ends the outer one too if the inner one fails.
 */
#include "context/destination.h"

#include <cstring>

#include "context/export_frame.h"
#include "context/fill_style.h"
#include "raster/matrix.h"

namespace gravure {
namespace {

struct DestinationFormat {
    uint32_t pixelFormat;
    uint32_t bitsPerPixel;
};

// Reads everything the header decides before anything is stored, so a refused header changes nothing.
DestinationFormat CheckDestinationHeader(Context& context, const BITMAPINFOHEADER* header, uint32_t mode) {
    if (header == nullptr) RaiseError(context, ErrorBadParameters);
    if (header->biPlanes != 1) RaiseError(context, ErrorBadBitmap);
    // The casts turn a negative size into at least 0x80000000, so one comparison refuses both
    // negative and oversized values. A header that marks a top-down image by a negative height is
    // therefore refused; SetDestinationBitmapTopDown is the way to get that order.
    if (static_cast<uint32_t>(header->biWidth) > static_cast<uint32_t>(MaxBitmapWidth) ||
        static_cast<uint32_t>(header->biHeight) > static_cast<uint32_t>(MaxBitmapHeight)) {
        RaiseError(context, ErrorBadBitmap);
    }
    switch (header->biBitCount) {
    case 32:
        return {header->biCompression == CompressionTransparency ? PixelFormat32BitTransparency : PixelFormat32Bit, 32};
    case 16: return {PixelFormat16Bit, 16};
    case 8: return {mode != 0 ? PixelFormat8BitGrey : PixelFormat8BitPaletted, 8};
    case 4: return {PixelFormat4Bit, 4};
    case 2: return {PixelFormat2Bit, 2};
    case 1: return {PixelFormat1Bit, 1};
    // Depths not listed end here, 24 bits among them. RaiseError does not return, so the function
    // needs no result on this path.
    default: RaiseError(context, ErrorBadBitmap);
    }
}

// Rows are padded to 4 bytes.
uint32_t GetRowBytes(uint32_t width, uint32_t bitsPerPixel) { return ((width * bitsPerPixel + 31) & ~31u) / 8; }

// Pixel values outside the bitmap (a clip that lies wholly outside it) saturate instead of wrapping, so an
// empty clip rectangle never gets a non-empty fixed form.
int32_t ToFixedClip(int32_t pixels) {
    // At 16384 device units to a pixel, 131072 pixels come to 2^31, one more than an int32_t
    // holds. The 64-bit product keeps that value intact for the two tests below.
    const int64_t fixed = static_cast<int64_t>(pixels) * DeviceUnitsPerPixel;
    if (fixed > INT32_MAX) return INT32_MAX;
    if (fixed < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(fixed);
}

// The clip changes in these exports all go through here, which keeps the pixel and device-unit
// forms in step. Writing clipRect alone would leave clipRectFixed describing the old clip.
void StoreClipRectangle(Context& context, const IntRect& rect) {
    context.clipRect = rect;
    context.clipRectFixed = {ToFixedClip(rect.x0), ToFixedClip(rect.y0), ToFixedClip(rect.x1), ToFixedClip(rect.y1)};
}

template <class T>
void OrderPair(T& low, T& high) {
    if (low > high) {
        const T kept = low;
        low = high;
        high = kept;
    }
}

}  // namespace

void ResetLineIntervalCounter(Context& context, int32_t firstRow) {
    const int64_t interval = context.scanlineInterleave.interval;
    // Every row painted, the usual case: no division.
    if (interval == 1) {
        // A count of 1 means that the first row is itself painted.
        context.lineIntervalCounter = 1;
        return;
    }
    // With interval 4, phase 1 and firstRow 3 the remainder is -2, since C++ gives it the
    // dividend's sign. Adding 4 makes 2 rows to go and a counter of 3: rows 3 and 4 are passed
    // over and row 5 is painted.
    int64_t rowsToGo = (static_cast<int64_t>(context.scanlineInterleave.phase) - firstRow) % interval;
    if (rowsToGo < 0) rowsToGo += interval;
    context.lineIntervalCounter = static_cast<int32_t>(static_cast<uint32_t>(rowsToGo + 1));
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t SetDestinationBitmap(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode) {
    return RunExport(context, [&](Context& c) {
        const DestinationFormat format = CheckDestinationHeader(c, header, mode);
        const int32_t width = header->biWidth;
        const int32_t height = header->biHeight;

        // Elements 0 and 2 hold the width and height in pixels, elements 1 and 3 the same sizes in
        // device units; the clip exports clamp against the pixel pair.
        c.bitmapSize[0] = width;
        c.bitmapSize[1] = width * DeviceUnitsPerPixel;
        c.pixelFormat = format.pixelFormat;
        // Three pixels of 16 bits make 48 bits, which round up to 64, so the row takes 8 bytes.
        c.bitmapRowBytes = GetRowBytes(static_cast<uint32_t>(width), format.bitsPerPixel);
        c.bitmapStride = c.bitmapRowBytes;
        c.bitmapSize[2] = height;
        c.bitmapSize[3] = height * DeviceUnitsPerPixel;

        // A colour chosen for the previous bitmap does not carry over: the fill style becomes
        // undefined, so it has to be chosen again after this call.
        c.fillStyle = FillStyleUndefined;
        c.colour = 0;
        for (uint32_t& pixels : c.colourPixels) pixels = 0;
        StoreClipRectangle(c, {0, 0, width, height});
        c.clipRegion = nullptr;

        // User units of 1/65536 pixel, y down from the image's top edge.
        c.matrixRecord = MatrixRecord{0x4000, 0, 0, -0x4000, 0, static_cast<int64_t>(height) << 30, 0, 0};
        CallNested(c, [&] { return SetMatrix(&c, &c.matrixRecord); });
        CallNested(c, [&] { return ResetChangedBox(&c); });

        // Stored after the nested calls, so if one of them fails the context still holds the
        // previous bits pointer.
        c.bitmapBits = static_cast<uint8_t*>(bits);
        c.pixel16Layout = mode > 3 ? 2 : mode;
        return 0;
    });
}

// A null bits pointer stays null, so painting still fails with "No bitmap".
int32_t SetDestinationBitmapTopDown(Context* context, const BITMAPINFOHEADER* header, void* bits, uint32_t mode) {
    return RunExport(context, [&](Context& c) {
        // A failure leaves through CallNested, so the lines below never flip the stride of a
        // bitmap set earlier.
        CallNested(c, [&] { return SetDestinationBitmap(&c, header, bits, mode); });
        // The address must be taken while the stride is still positive. With 3 rows of 8 bytes it
        // becomes bits + 16 and the stride -8, so row 0 is the last row in memory and row 2 is at
        // bits.
        if (c.bitmapBits != nullptr) c.bitmapBits = GetRowAddressOf(c, c.bitmapSize[2] - 1);
        c.bitmapStride = -c.bitmapStride;
        return 0;
    });
}

int32_t SetClipRectangle(Context* context, const IntRect* rectangle) {
    return RunExport(context, [&](Context& c) {
        // The region is dropped before the argument is checked, so a call refused for a null
        // rectangle has still removed it.
        c.clipRegion = nullptr;
        if (rectangle == nullptr) RaiseError(c, ErrorBadParameters);
        IntRect rect = *rectangle;
        OrderPair(rect.x0, rect.x1);
        OrderPair(rect.y0, rect.y1);
        // Each edge is clamped on one side only. With a width of 100, x from 120 to 150 becomes
        // 120 to 100: low above high, which is how an empty clip is stored.
        if (rect.x0 < 0) rect.x0 = 0;
        if (rect.y0 < 0) rect.y0 = 0;
        if (rect.x1 > c.bitmapSize[0]) rect.x1 = c.bitmapSize[0];
        if (rect.y1 > c.bitmapSize[2]) rect.y1 = c.bitmapSize[2];
        StoreClipRectangle(c, rect);
        return 0;
    });
}

// Only the two corners are transformed: under rotation the result is the box of those two points.
int32_t IntersectClipRectangle(Context* context, const PathPoint* corners) {
    return RunExport(context, [&](Context& c) {
        if (corners == nullptr) RaiseError(c, ErrorBadParameters);
        PathPoint low = TransformPoint(c, corners[0]);
        PathPoint high = TransformPoint(c, corners[1]);
        // Ordering follows the transform because the matrix may mirror an axis; the one set with
        // the bitmap flips y, which swaps top and bottom.
        OrderPair(low.x, high.x);
        OrderPair(low.y, high.y);
        IntRect rect{RoundToPixel(low.x), RoundToPixel(low.y), RoundToPixel(high.x),
                     RoundToPixel(high.y)};
        // The current clip is the outer limit, so repeated calls can only shrink it.
        // SetClipRectangle widens it again; the clip region is left alone here.
        if (rect.x0 < c.clipRect.x0) rect.x0 = c.clipRect.x0;
        if (rect.y0 < c.clipRect.y0) rect.y0 = c.clipRect.y0;
        if (rect.x1 > c.clipRect.x1) rect.x1 = c.clipRect.x1;
        if (rect.y1 > c.clipRect.y1) rect.y1 = c.clipRect.y1;
        StoreClipRectangle(c, rect);
        return 0;
    });
}

int32_t GetClipRectangle(Context* context, IntRect* rectangle) {
    return RunExport(context, [&](Context& c) {
        if (rectangle == nullptr) RaiseError(c, ErrorBadParameters);
        *rectangle = c.clipRect;
        return 0;
    });
}

// The region is borrowed; its bounds follow the record's first 32-bit word and are taken as stored.
int32_t SetClipRegion(Context* context, const RegionRecord* region) {
    return RunExport(context, [&](Context& c) {
        c.clipRegion = region;
        // A null region removes the old one but keeps the clip rectangle that its bounds had set.
        if (region != nullptr) {
            int32_t bounds[4];
            std::memcpy(bounds, reinterpret_cast<const uint8_t*>(region) + sizeof(uint32_t), sizeof(bounds));
            StoreClipRectangle(c, {bounds[0], bounds[1], bounds[2], bounds[3]});
        }
        return 0;
    });
}

// Null means that no region is set, while a failed call returns the pointer value -1, so callers
// must tell the two apart.
const RegionRecord* GetClipRegion(Context* context) {
    return RunExport(context, [](Context& c) { return c.clipRegion; });
}

int32_t ResetChangedBox(Context* context) {
    return RunExport(context, [](Context& c) {
        c.changedBox = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        return 0;
    });
}

// After a reset and before any growth, the box comes out inverted, with x0 above x1.
int32_t GetChangedBox(Context* context, IntRect* box) {
    return RunExport(context, [&](Context& c) {
        if (box == nullptr) RaiseError(c, ErrorBadParameters);
        *box = c.changedBox;
        return 0;
    });
}

int32_t SetChangedBox(Context* context, const IntRect* box) {
    return RunExport(context, [&](Context& c) {
        if (box == nullptr) RaiseError(c, ErrorBadParameters);
        c.changedBox = *box;
        return 0;
    });
}

// The 1-bit test reads the format current at the call.
int32_t SetAntialiasing(Context* context, uint64_t flag) {
    return RunExport(context, [&](Context& c) {
        // A request made on a 1-bit bitmap is lost, not kept for later: after a change to a deeper
        // format it must be made again.
        c.antialiasRequested = flag != 0 && c.pixelFormat != PixelFormat1Bit;
        return 0;
    });
}

int32_t SetFineAntialiasing(Context* context, uint64_t flag) {
    return RunExport(context, [&](Context& c) {
        c.fineAntialiasOption = flag != 0;
        return 0;
    });
}

int32_t SetLineInterval(Context* context, uint32_t interval, uint32_t phase) {
    return RunExport(context, [&](Context& c) {
        // These checks keep the divisor in ResetLineIntervalCounter above zero. The counter itself
        // is not reloaded here.
        if (interval == 0 || phase >= interval) RaiseError(c, ErrorBadParameters);
        c.scanlineInterleave = {interval, phase};
        return 0;
    });
}

}  // extern "C"
