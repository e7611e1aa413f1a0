// Opening a triangle batch, its textures and settings, its bounds, and the vertex-colour conversion.
#include <cstring>

#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "context/memory.h"
#include "raster/edge_store.h"
#include "raster/fill_driver.h"
#include "raster/format_converters.h"
#include "tables/pixel_tables.h"
#include "triangles/texel_fetchers.h"
#include "triangles/triangle_batch.h"
#include "triangles/triangle_rows.h"

namespace gravure {

namespace {

// An empty range has its minimum above its maximum. These are the largest double below 2^63 and
// exactly -2^63, so both still fit a 64-bit integer, and the first vertex to widen the bounds
// replaces them.
constexpr double EmptyMinimum = 9223372036854774784.0;
constexpr double EmptyMaximum = -9223372036854775808.0;
constexpr int32_t MaxTextureExtent = 65535;

// HostColour (red low) to PixelColour (blue low); the fourth byte stays.
constexpr uint32_t ToPixelColour(uint32_t host) {
    // The masks keep green and the fourth byte in place while the outer two bytes swap: 0x00332211
    // becomes 0x00112233. Applying it twice gives back the input.
    return (host & 0xff00ff00u) | ((host & 0xff) << 16) | ((host >> 16) & 0xff);
}

// Rows are padded to a multiple of four bytes, and the width is widened first so that the product
// with the depth is formed in 64 bits. Five pixels at 24 bits take 15 bytes and pad to 16; five at
// 4 bits take 20 bits and pad to 4 bytes.
int64_t GetSourceRowBytes(int32_t width, uint32_t bits) {
    const int64_t w = width;
    return bits == 24 ? (3 * w + 3) & ~int64_t{3} : (w * bits + 31) / 32 * 4;
}

// Validates the bitmap before storing anything, then records where reading starts. Only pointers
// to the bits and palette are kept, so the caller's memory must outlive the batch.
void SetUpBackgroundBitmap(Context& context, const BITMAPINFOHEADER& header, const void* bits,
                           const RGBQUAD* palette, int32_t offsetX, int32_t offsetY) {
    TriangleState& state = context.triangles;
    TriangleBackground& background = state.triangleBackground;
    // The class doubles as the index into the reader table below, so a negative one has to be
    // refused before that lookup.
    const int32_t depthClass = GetSourceDepthClass(header.biBitCount);
    if (bits == nullptr || header.biWidth <= 0 || header.biHeight <= 0 || header.biPlanes != 1 || depthClass < 0) {
        RaiseError(context, ErrorBadBitmap);
    }
    if (header.biBitCount <= 8 && palette == nullptr) RaiseError(context, ErrorBadParameters);
    // The readers start inside the bitmap.
    if (offsetX < 0 || offsetX >= header.biWidth || offsetY < 0 || offsetY >= header.biHeight) {
        RaiseError(context, ErrorBadParameters);
    }
    background.palette = reinterpret_cast<const uint32_t*>(palette);
    background.offsetX = offsetX;
    background.width = header.biWidth;
    background.height = header.biHeight;
    background.rowBytes = GetSourceRowBytes(header.biWidth, header.biBitCount);
    const uint8_t* first = static_cast<const uint8_t*>(bits);
    // Rows are stored bottom-up, so the top row is the last in memory. With height 10 and offsetY
    // 3, reading starts at stored row 6 and 7 rows remain, counting that one, before the bottom is
    // passed.
    background.topRow = first + (header.biHeight - 1) * background.rowBytes;
    background.currentRow = first + (header.biHeight - offsetY - 1) * background.rowBytes;
    background.rowsRemaining = header.biHeight - offsetY;
    state.triangleBackgroundRoutine = TriangleBackgroundReaderTable[depthClass];
}

// Accepts only 8-bit masks and replaces the do-nothing row finish routine. The choice of routine
// reads opaqueBackground, so the batch flags must have their final values before this is called.
void SetUpMask(Context& context, const BITMAPINFOHEADER& header, const void* bits, uint32_t colour) {
    TriangleState& state = context.triangles;
    if (bits == nullptr || header.biWidth <= 0 || header.biHeight <= 0 || header.biPlanes != 1 ||
        header.biBitCount != 8) {
        RaiseError(context, ErrorBadBitmap);
    }
    // Every destination row and column reads a mask byte.
    if (header.biWidth < context.bitmapSize[0] || header.biHeight < context.bitmapSize[2]) {
        RaiseError(context, ErrorBadParameters);
    }
    TriangleMask& mask = state.triangleMask;
    mask.rowBytes = (int64_t{header.biWidth} + 3) & ~int64_t{3};
    mask.topRow = static_cast<const uint8_t*>(bits) + (header.biHeight - 1) * mask.rowBytes;
    mask.height = header.biHeight;
    mask.colour = ToPixelColour(colour);
    state.triangleRowFinishRoutine =
        state.triangleBatchFlags.opaqueBackground ? ApplyOpaqueBackgroundMask : ApplyBackgroundMask;
}

// The clip rectangle within the destination, in quarter pixels when anti-aliased, with its pixel-centre
// bounds in device units.
void SetUpTriangleClip(Context& context, bool antialiased) {
    // The clip is cut to the destination, whose width is bitmapSize[0] and height bitmapSize[2]. A
    // clip lying wholly outside is not refused; it leaves a low edge at or above its high edge.
    const IntRect& clip = context.clipRect;
    const int32_t limits[4] = {0, 0, context.bitmapSize[0], context.bitmapSize[2]};
    int32_t box[4] = {clip.x0 > 0 ? clip.x0 : 0, clip.y0 > 0 ? clip.y0 : 0,
                      clip.x1 < limits[2] ? clip.x1 : limits[2], clip.y1 < limits[3] ? clip.y1 : limits[3]};
    TriangleClip& triangleClip = context.triangles.triangleClip;
    for (int i = 0; i < 4; ++i) {
        const int32_t value = antialiased ? box[i] * 4 : box[i];
        triangleClip.box[i] = value;
        // A row or column is 16384 units, so half of one moves each edge inwards to a centre.
        // Without anti-aliasing, edges 10 and 20 give 172032 and 319488, the centres of pixels 10
        // and 19.
        triangleClip.centres[i] = static_cast<double>(value) * 16384.0 + (i < 2 ? 8192.0 : -8192.0);
    }
}

// Marks a combination of depth and addressing that has no kind; SetTriangleTexture turns it into a
// parameter error.
constexpr int8_t Refused = -1;
// TriangleTextureKind by depth: noBorder clear, noBorder with repeat clear, noBorder with repeat.
struct TextureKindRow {
    uint16_t bits;
    int8_t kinds[3];
};
// Depths 4 and 8 accept all three addressing choices. Depth 2 works only with noBorder clear, and
// depths 1, 16, 24 and 32 only with it set. The numbers are kinds in their own right, not
// positions: the 32-bit kinds come before the 24-bit ones.
constexpr TextureKindRow TriangleTextureKindTable[7] = {
    {1, {Refused, 0, 1}},        {2, {2, Refused, Refused}}, {4, {3, 4, 5}},   {8, {6, 7, 8}},
    {16, {Refused, 9, 10}},      {24, {Refused, 13, 14}},    {32, {Refused, 11, 12}},
};

}  // namespace

bool IsTriangleBatchOpen(const Context& context) {
    const TriangleState& state = context.triangles;
    if (!state.batchOpen) return false;
    // A bounds-only batch allocates no buckets, so it must be answered before the bucket test,
    // which would report it as closed.
    if (state.triangleBatchFlags.boundsOnly) return true;
    // Released temporaries, or another request's use of the edge store, end the batch.
    return context.triangleBuckets != nullptr && context.edgeStoreCursor.next == state.openedStoreCursor;
}

}  // namespace gravure

using namespace gravure;

extern "C" {

// Resets the batch state, validates the inputs, allocates the row buckets and marks the batch open
// as the last step. Textures and the paletted slot are cleared here, so they must be set after
// this call. The perspective correction setting is not touched and carries over from one batch to
// the next.
int32_t BeginTriangleBatch(Context* context, uint8_t boundsOnly, int32_t distance, uint32_t backgroundColour,
                           const BITMAPINFOHEADER* backgroundHeader, const void* backgroundBits,
                           const RGBQUAD* backgroundPalette, int32_t backgroundOffsetX, int32_t backgroundOffsetY,
                           const uint8_t* shadePattern, const BITMAPINFOHEADER* maskHeader, const void* maskBits,
                           uint32_t maskColour, int32_t opaqueBackground, int32_t coverageAlpha,
                           uint64_t patternAlpha, uint8_t transparency) {
    return RunExport(context, [&](Context& c) {
        TriangleState& state = c.triangles;
        TriangleBatchFlags& flags = state.triangleBatchFlags;
        // Cleared before any check, so an error raised further down leaves the batch closed
        // instead of half configured.
        state.batchOpen = 0;
        TriangleTextures& textures = state.textures;
        textures.triangleTexture1Set = 0;
        textures.trianglePalettedTextureSet = 0;
        textures.trianglePalettedTextureMode = 0;
        textures.triangleTexture1 = nullptr;
        textures.triangleTexture1Kind = 0;
        flags.boundsOnly = boundsOnly != 0;

        // A transparency of 255 turns anti-aliasing off even when the context requests it.
        const bool antialiased = transparency != 255 && c.antialiasRequested != 0;
        c.antialiasActive = antialiased;
        state.antialiased = antialiased;

        // d = 0 would divide by zero here and project every vertex onto one point.
        if (distance == 0) RaiseError(c, ErrorBadParameters);
        state.viewDistance[0] = distance;
        // The reciprocal is stored beside the distance so that projection can multiply instead of
        // divide.
        state.viewDistance[1] = 1.0 / distance;

        // The anti-aliased scale is four times the plain one, because positions are then counted
        // in quarter pixels, matching the clip box and the bucket rows.
        const double scale = antialiased ? 1.0 / 16384.0 : 1.0 / 65536.0;
        state.projectionTerms[0] = c.matrixRecord.a * scale;
        state.projectionTerms[1] = c.matrixRecord.d * scale;
        state.projectionTerms[2] = static_cast<double>(c.matrixRecord.e) * scale;
        state.projectionTerms[3] = static_cast<double>(c.matrixRecord.f) * scale;

        TriangleBackground& background = state.triangleBackground;
        const uint32_t colour = ToPixelColour(backgroundColour);
        background.rowFill[0] = background.rowFill[1] = colour;
        background.bufferFill[0] = background.bufferFill[1] = colour;
        // Stays null when no background bitmap is given, so a row pointer from an earlier batch
        // cannot survive.
        background.currentRow = nullptr;
        flags.backgroundBitmapSet = 0;
        if (backgroundHeader != nullptr) {
            flags.backgroundBitmapSet = 1;
            // With a bitmap the buffer starts from zero rather than from the background colour,
            // while rowFill keeps the colour.
            background.bufferFill[0] = background.bufferFill[1] = 0;
            SetUpBackgroundBitmap(c, *backgroundHeader, backgroundBits, backgroundPalette, backgroundOffsetX,
                                  backgroundOffsetY);
        }

        flags.opaqueBackground = 0;
        flags.coverageAlpha = 0;
        flags.patternAlpha = 0;
        // Opaque background and coverage alpha apply only to anti-aliased batches; otherwise the
        // caller's values are ignored and the flags stay zero.
        if (antialiased) {
            flags.opaqueBackground = opaqueBackground != 0;
            flags.coverageAlpha = coverageAlpha != 0;
        }
        // Pattern alpha counts only together with coverage alpha. In that mode the caller's
        // opaqueBackground is overridden: the background is opaque exactly when a background
        // bitmap was supplied.
        if (flags.coverageAlpha) {
            flags.patternAlpha = patternAlpha != 0;
            flags.opaqueBackground = flags.backgroundBitmapSet;
        }

        flags.batchTransparency = transparency;
        state.triangleScanlinePassRoutine = DoNothing<uint32_t*, int32_t>;
        // The mixing pass is installed only for plain batches with non-zero transparency; all
        // others keep the do-nothing routine, so the pointer is callable in every case.
        if (!antialiased && transparency != 0) {
            state.triangleScanlinePassRoutine = flags.backgroundBitmapSet ? MixTransparentBitmapRow : MixTransparentRow;
        }
        PrepareTriangleMix(c);

        if (antialiased) {
            // Anti-aliased rows start with a full fourth byte, except under coverage alpha, where
            // both fills are zero and pixels start out clear.
            background.rowFill[0] = background.rowFill[1] = colour | 0xff000000u;
            if (flags.coverageAlpha) {
                background.rowFill[0] = background.rowFill[1] = 0;
                background.bufferFill[0] = background.bufferFill[1] = 0;
            }
        }

        state.triangleRowFinishRoutine = DoNothing<uint32_t*, int32_t>;
        // Must follow the default routine set just above, which would otherwise overwrite the
        // mask's choice.
        if (maskHeader != nullptr) SetUpMask(c, *maskHeader, maskBits, maskColour);
        state.shadePattern = shadePattern;

        state.triangleCount = 0;
        flags.palettedSlot = 0;
        ResetEdgeStore(c);
        void* buckets = c.triangleBuckets;
        // The pointer is detached before the block is freed, so the context does not hold a freed
        // array if a later step raises an error.
        c.triangleBuckets = nullptr;
        FreeMemory(c, buckets);

        SetUpTriangleClip(c, antialiased);
        // Records the destination's size, format and row stride as they stand at opening, for
        // bounds-only batches too.
        state.openedSize[0] = c.bitmapSize[0];
        state.openedSize[1] = c.bitmapSize[2];
        state.openedFormat = c.pixelFormat;
        state.openedRowBytes = c.bitmapRowBytes;
        // A bounds-only batch needs neither destination bits nor buckets and skips this whole
        // step.
        if (!flags.boundsOnly) {
            if (c.bitmapBits == nullptr) RaiseError(c, ErrorNoBitmap);
            // One bucket per scanline, and four scanlines per pixel row when anti-aliased: a
            // height of 100 gives 400 buckets.
            state.bucketRows = antialiased ? 4 * c.bitmapSize[2] : c.bitmapSize[2];
            const uint64_t bytes = static_cast<uint64_t>(state.bucketRows) * sizeof(TriangleBucket);
            void* array = AllocateMemory(c, bytes);
            if (array == nullptr) RaiseError(c, ErrorOutOfMemory);
            // Allocated memory is cleared so that every bucket starts empty; the array is attached
            // to the context only after that.
            std::memset(array, 0, bytes);
            c.triangleBuckets = array;
            // Destinations below 32 bits need a writer that converts finished rows, chosen by
            // format. For 32-bit ones the writer pointer is left as it was.
            if (IsPixelFormatBelow32(c.pixelFormat)) {
                state.triangleRowWriterRoutine = TriangleRowWriterTable[c.pixelFormat];
                if (c.pixelFormat == PixelFormat16Bit) PrepareDither16Code(c);
                PrepareBackgroundFillUnits(c);
            }
        }

        state.triangleBounds[0] = state.triangleBounds[1] = EmptyMinimum;
        state.triangleBounds[2] = state.triangleBounds[3] = EmptyMaximum;
        // Taken after ResetEdgeStore, since IsTriangleBatchOpen compares the live cursor with this
        // value.
        state.openedStoreCursor = c.edgeStoreCursor.next;
        state.batchOpen = 1;
        return 0;
    });
}

int32_t SetTrianglePerspectiveCorrection(Context* context, int32_t flag) {
    return RunExport(context, [flag](Context& c) {
        c.triangles.perspectiveCorrection = flag != 0;
        return 0;
    });
}

// Sets the direct texture, or removes it when the record is null. The set flag drops first, so a
// refused texture leaves none active. The record, its bits and its palette are kept by pointer and
// must stay valid while the texture is in use.
int32_t SetTriangleTexture(Context* context, const TextureRecord* texture, uint64_t repeat, uint64_t noBorder) {
    return RunExport(context, [&](Context& c) {
        TriangleTextures& textures = c.triangles.textures;
        textures.triangleTexture1Set = 0;
        textures.triangleTexture1Kind = 0;
        if (texture == nullptr) {
            textures.triangleTexture1 = nullptr;
            return 0;
        }
        const uint32_t bits = texture->bitsPerPixel;
        const TextureKindRow* row = nullptr;
        for (const TextureKindRow& candidate : TriangleTextureKindTable) {
            if (candidate.bits == bits) row = &candidate;
        }
        if (texture->type != 0 || texture->planes != 1 || texture->bits == nullptr || row == nullptr ||
            (bits <= 8 && texture->palette == nullptr)) {
            RaiseError(c, ErrorBadBitmap);
        }
        // The repeat flag matters only when noBorder is set. An 8-bit texture with both set takes
        // column 2, which is kind 8.
        const int8_t kind = row->kinds[noBorder == 0 ? 0 : repeat == 0 ? 1 : 2];
        if (kind == Refused) RaiseError(c, ErrorBadParameters);
        // Repeat addressing takes coordinates modulo width x 65536 and height x 65536, in 32 bits.
        if (texture->width < 1 || texture->width > MaxTextureExtent || texture->height < 1 ||
            texture->height > MaxTextureExtent) {
            RaiseError(c, ErrorBadParameters);
        }
        textures.triangleTexture1 = texture;
        textures.texture1 = {static_cast<const uint8_t*>(texture->bits),
                             reinterpret_cast<const uint32_t*>(texture->palette), texture->width, texture->height,
                             texture->rowBytes};
        // Kinds are stored times four, so kind 8 is held as 32; readers of this field must expect
        // that step.
        textures.triangleTexture1Kind = 4 * static_cast<uint32_t>(kind);
        textures.triangleTexture1Set = 1;
        return 0;
    });
}

// Sets the single paletted texture, shared by both slots, and the tint of the slot selected at the
// time. The palette is copied, so the caller may release it afterwards, but the bits are kept by
// pointer.
int32_t SetTrianglePalettedTexture(Context* context, const BITMAPINFOHEADER* header, const void* bits,
                                   const RGBQUAD* palette, int32_t tint, uint32_t tintColour) {
    return RunExport(context, [&](Context& c) {
        TriangleState& state = c.triangles;
        TriangleTextures& textures = state.textures;
        textures.trianglePalettedTextureSet = 0;
        if (header == nullptr || bits == nullptr || header->biPlanes != 1 ||
            static_cast<uint32_t>(header->biHeight) > 65536 ||
            (header->biBitCount != 2 && header->biBitCount != 4 && header->biBitCount != 8)) {
            RaiseError(c, ErrorBadBitmap);
        }
        // The size is held x 65536 in 32 bits, and every index needs its palette entry.
        if (palette == nullptr || header->biWidth < 1 || header->biWidth > MaxTextureExtent || header->biHeight < 1 ||
            header->biHeight > MaxTextureExtent) {
            RaiseError(c, ErrorBadParameters);
        }
        const uint32_t depth = header->biBitCount;
        textures.palettedTextureSize[0] = static_cast<uint32_t>(header->biWidth) << 16;
        textures.palettedTextureSize[1] = static_cast<uint32_t>(header->biHeight) << 16;
        textures.palettedTexture = {static_cast<const uint8_t*>(bits), nullptr, header->biWidth, header->biHeight,
                                    GetSourceRowBytes(header->biWidth, depth)};
        textures.palettedTextureDepth = depth == 2 ? 0 : depth == 4 ? 1 : 2;
        // Copies 4, 16 or 256 entries according to depth, whatever number the header declares, so
        // the caller's palette must be that long.
        std::memcpy(textures.palettedTexturePalette, palette, (size_t{1} << depth) * sizeof(RGBQUAD));
        textures.palettedTexture.palette = textures.palettedTexturePalette;
        const uint32_t slot = state.triangleBatchFlags.palettedSlot;
        // A white tint would change nothing and counts as no tint, but only with a zero fourth
        // byte: 0xffffffff still counts as tinted.
        const bool tinted = tint != 0 && tintColour != 0x00ffffffu;
        textures.slotTinted[slot] = tinted;
        if (tinted) {
            for (int lane = 0; lane < 4; ++lane) {
                // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535
                // and 0x80 becomes 0x8080.
                textures.tintColours[slot][lane] = static_cast<uint16_t>(257 * ((tintColour >> (8 * lane)) & 255));
            }
            // The mode stays at 2 until the next BeginTriangleBatch, even if slot 1 is later set
            // again without a tint.
            if (slot == 1) textures.trianglePalettedTextureMode = 2;
        }
        textures.trianglePalettedTextureSet = 1;
        return 0;
    });
}

// Any non-zero flag selects slot 1. Call it before SetTrianglePalettedTexture, which files its
// tint under the current slot; opening a batch goes back to slot 0.
int32_t SelectPalettedTextureSlot(Context* context, int32_t flag) {
    return RunExport(context, [flag](Context& c) {
        c.triangles.triangleBatchFlags.palettedSlot = flag != 0;
        return 0;
    });
}

// Returns the union of the context's changed box and the triangle bounds in whole pixels. With no
// triangle bounds gathered, the changed box is returned unchanged.
int32_t GetTriangleBatchBounds(Context* context, IntRect* bounds) {
    return RunExport(context, [bounds](Context& c) {
        if (bounds == nullptr) RaiseError(c, ErrorBadParameters);
        const TriangleState& state = c.triangles;
        IntRect result = c.changedBox;
        const double* b = state.triangleBounds;
        if (b[0] <= b[2]) {
            int64_t pixels[4];
            for (int i = 0; i < 4; ++i) {
                // Adding half of 16384 before the shift rounds to the nearest unit: 40960, or 2.5,
                // becomes 3. When anti-aliased the result is in quarter pixels, so minima round
                // down and maxima up: a minimum of 7 gives pixel 1, a maximum of 5 gives pixel 2.
                pixels[i] = AddWrapping(ConvertToInt64(b[i]), int64_t{8192}) >> 14;
                if (state.antialiased) pixels[i] = i < 2 ? pixels[i] >> 2 : AddWrapping(pixels[i], int64_t{3}) >> 2;
            }
            const auto low = [](int64_t v, int32_t box) { return static_cast<int32_t>(v < box ? v : box); };
            const auto high = [](int64_t v, int32_t box) { return static_cast<int32_t>(v > box ? v : box); };
            result = {low(pixels[0], result.x0), low(pixels[1], result.y0), high(pixels[2], result.x1),
                      high(pixels[3], result.y1)};
        }
        *bounds = result;
        return 0;
    });
}

// Gives the same union as GetTriangleBatchBounds, but in fractional pixels. It works on a local
// copy, so asking repeatedly does not widen the stored bounds.
int32_t GetTriangleBatchBoundsExact(Context* context, double* bounds) {
    return RunExport(context, [bounds](Context& c) {
        if (bounds == nullptr) RaiseError(c, ErrorBadParameters);
        const TriangleState& state = c.triangles;
        double b[4] = {state.triangleBounds[0], state.triangleBounds[1], state.triangleBounds[2],
                       state.triangleBounds[3]};
        if (!IsEmpty(c.changedBox)) {
            // A whole pixel is 16384 units, or four times that when the bounds are in quarter
            // pixels.
            const int64_t unit = state.antialiased ? 65536 : 16384;
            const IntRect& box = c.changedBox;
            const double corners[4] = {static_cast<double>(box.x0 * unit), static_cast<double>(box.y0 * unit),
                                       static_cast<double>(box.x1 * unit + unit - 1),
                                       static_cast<double>(box.y1 * unit + unit - 1)};
            for (int i = 0; i < 2; ++i) {
                if (corners[i] < b[i]) b[i] = corners[i];
                if (corners[i + 2] > b[i + 2]) b[i + 2] = corners[i + 2];
            }
        }
        // Brings quarter-pixel units back to pixel units, with a small upward allowance on the
        // maxima before the division by four.
        if (state.antialiased) {
            b[2] += 3.0;
            b[3] += 3.0;
            for (double& value : b) value *= 0.25;
        }
        // An empty range on either axis returns the empty markers undivided, so a caller can
        // recognise them by the minimum exceeding the maximum.
        if (b[0] > b[2] || b[1] > b[3]) {
            bounds[0] = bounds[1] = EmptyMinimum;
            bounds[2] = bounds[3] = EmptyMaximum;
        } else {
            for (int i = 0; i < 4; ++i) bounds[i] = b[i] / 16384.0;
        }
        return 0;
    });
}

// No context, so no frame: the conversions run here with every exception masked.
int32_t ConvertVertexColour(const float* channels, VertexColour* colour) {
    if (channels == nullptr || colour == nullptr) return -1;
    const uint32_t host = _mm_getcsr();
    // Only the mask bits are added, so the host's rounding mode stays in force during the
    // conversion.
    _mm_setcsr(host | _MM_MASK_MASK);
    int32_t* outputs[3] = {&colour->red, &colour->green, &colour->blue};
    for (int i = 0; i < 3; ++i) {
        float value = channels[i];
        // The negated comparison also catches NaN, which fails every ordered comparison and so
        // becomes 0; a plain value < 0 test would let it through.
        if (!(value >= 0.0f)) value = 0.0f;
        if (value > 16711680.0f) value = 16711680.0f;
        *outputs[i] = ConvertToInt32(value);
    }
    // Restoring the saved word also discards any exception flags raised by the conversions, so the
    // host sees its state unchanged.
    _mm_setcsr(host);
    return 0;
}

}  // extern "C"
