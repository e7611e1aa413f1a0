#include "raster/pixel_statistics.h"

#include <cmath>
#include <cstring>

#include "blend/transparency_types.h"
#include "context/export_frame.h"
#include "context/fill_style.h"
#include "raster/row_routines.h"

namespace gravure {
namespace {

// The host's settings come back on every way out of the nested fill, failures included.
class CaptureScope {
public:
    CaptureScope(Context& context, uint32_t fillStyle)
        : context_(context), fillStyle_(context.fillStyle), transparencyStyle_(context.transparencyStyle),
          antialiasRequested_(context.antialiasRequested) {
        context.fillStyle = fillStyle;
        context.captureActive = 1;
    }
    ~CaptureScope() {
        context_.captureActive = 0;
        context_.fillStyle = fillStyle_;
        context_.transparencyStyle = transparencyStyle_;
        context_.antialiasRequested = antialiasRequested_;
    }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

private:
    Context& context_;
    const uint32_t fillStyle_;
    const uint32_t transparencyStyle_;
    const uint8_t antialiasRequested_;
};

}  // namespace

void FillStatisticsSetup(Context& context, uint32_t pixelFormat) {
    if (pixelFormat != PixelFormat32Bit && pixelFormat != PixelFormat32BitTransparency) {
        RaiseError(context, ErrorMustBe32BitsPerPixel);
    }
    context.fillStartRoutine = FillStatisticsStart;
    context.lineEndRoutine = AdvanceRow;
    context.spanRoutine = FillStatisticsSpan;
    context.fillEndRoutine = FillStatisticsFinish;
}

// The row address is formed in 64 bits like every other request's, so rows beyond 2 GB of bitmap are
// measured where they lie.
RowCursor FillStatisticsStart(Context& context) {
    std::memset(context.statisticsSums, 0, sizeof(context.statisticsSums));
    return GetRowAddress(context);
}

void FillStatisticsSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    uint64_t* sums = context.statisticsSums;
    const uint8_t* pixel = row + 4 * static_cast<int64_t>(firstX);
    if (sums[StatisticsFirstPixel] == 0) sums[StatisticsFirstPixel] = reinterpret_cast<uintptr_t>(pixel);
    const uint64_t n = static_cast<uint64_t>(endX - firstX);
    const uint64_t x0 = static_cast<uint64_t>(firstX);
    const uint64_t row64 = static_cast<uint64_t>(y);
    sums[StatisticsCount] += n;
    sums[StatisticsSumY] += n * row64;
    sums[StatisticsSumYSquared] += n * row64 * row64;
    // Twice and six times the sums of x and x squared over the run, so that every term stays an integer.
    const uint64_t doubledX = n * (2 * x0 + n - 1);
    sums[StatisticsSumX] += doubledX;
    sums[StatisticsSumXY] += doubledX * row64;
    sums[StatisticsSumXSquared] += n * ((n - 1) * (2 * n - 1) + 6 * x0 * (x0 + n - 1));
    for (uint64_t x = x0; x < x0 + n; ++x, pixel += 4) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            // Red is byte 2 of the pixel, blue byte 0.
            const uint64_t v = pixel[2 - channel];
            uint64_t* channelSums = sums + StatisticsRed + 4 * channel;
            channelSums[0] += v;
            channelSums[1] += v * v;
            channelSums[2] += v * x;
            channelSums[3] += v * row64;
        }
    }
}

void FillStatisticsFinish(Context& context) {
    uint64_t* sums = context.statisticsSums;
    sums[StatisticsSumX] >>= 1;
    sums[StatisticsSumXY] >>= 1;
    // At most 6 x 2^30 pixels x 2^28 per square: the sum fits a signed 64-bit integer.
    const double sixth = static_cast<double>(static_cast<int64_t>(sums[StatisticsSumXSquared])) * (1.0 / 6.0);
    sums[StatisticsSumXSquared] = static_cast<uint64_t>(std::llround(sixth));
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t GetPathPixelStatistics(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                               uint32_t windingRule, FillStatistics* statistics) {
    return RunExport(context, [&](Context& c) {
        if (statistics == nullptr) RaiseError(c, ErrorBadParameters);
        // A path that covers nothing never reaches the fill start.
        std::memset(c.statisticsSums, 0, sizeof(c.statisticsSums));
        {
            CaptureScope scope(c, FillStyleStatistics);
            CallNested(c, [&] { return FillPath(&c, points, types, count, windingRule); });
        }
        static_assert(sizeof(FillStatistics) == sizeof(c.statisticsSums));
        std::memcpy(statistics, c.statisticsSums, sizeof(FillStatistics));
        return 0;
    });
}

int32_t GetPathHistogram(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                         uint32_t windingRule, ChannelHistogram* histogram, uint32_t channel) {
    return RunExport(context, [&](Context& c) {
        if (c.fillStyle != FillStyleSpan) RaiseError(c, ErrorBadGraduationStyle);
        if (channel > 3) RaiseError(c, ErrorBadChannel);
        if (histogram == nullptr) RaiseError(c, ErrorBadParameters);
        {
            CaptureScope scope(c, FillStyleSpan);
            // A fill that brings its own transparency counts each pixel by its opacity.
            const bool weighted = (c.transparencyStyle & (StyleCombineOwnTransparency | StyleMaskByOwnTransparency)) != 0;
            c.transparencyStyle = TransparencyHistogramRed + channel + (weighted ? 4 : 0);
            c.antialiasRequested = 0;
            std::memset(histogram, 0, sizeof(ChannelHistogram));
            c.histogramBuffer = histogram->counts;
            CallNested(c, [&] { return FillPath(&c, points, types, count, windingRule); });
        }
        return 0;
    });
}

}  // extern "C"
