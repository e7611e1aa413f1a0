// The measuring requests: a nested fill that paints nothing and sums the destination pixels under the path
// (the statistics fill style), or counts one channel of the current fill (the histogram types).
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// The sums in the order of the host's FillStatistics record.
enum StatisticsSum : uint32_t {
    StatisticsFirstPixel = 0,
    StatisticsCount = 1,
    StatisticsRed = 2,  // each channel: sum of v, of v squared, of v times x, of v times y
    StatisticsGreen = 6,
    StatisticsBlue = 10,
    StatisticsSumX = 14,
    StatisticsSumY = 15,
    StatisticsSumXSquared = 16,
    StatisticsSumYSquared = 17,
    StatisticsSumXY = 18,
};

// Fill-style set-up of FillStyleStatistics (whole pixels only).
void FillStatisticsSetup(Context& context, uint32_t pixelFormat);
// Zeroes the sums; the first row and its address.
RowCursor FillStatisticsStart(Context& context);
void FillStatisticsSpan(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y);
// Turns the doubled and sixfold x sums into the plain ones.
void FillStatisticsFinish(Context& context);

}  // namespace gravure
