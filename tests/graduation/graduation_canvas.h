// Destinations of every pixel format with graduation tables whose entries reveal their index (and, below
// 32 bits, their plane) in every painted pixel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_support.h"

namespace gravure::graduation_test {

using test::TestBitmap;
using test::TestContext;

constexpr int32_t Px = 16384;  // user units per pixel under the device matrix

// A destination of one pixel format and a graduation table whose entries the host writes itself, so that
// each painted pixel shows which entry (and, below 32 bits, which plane) it came from.
struct Format {
    uint16_t bitCount;
    uint32_t mode;
    uint32_t compression;
    const char* name;
};
constexpr Format Formats[] = {
    {1, 0, 0, "1 bit"},       {4, 0, 0, "4 bits"},  {8, 0, 0, "8 bits paletted"},
    {8, 1, 0, "8 bits grey"}, {16, 0, 0, "16 bits"}, {32, 0, 0, "32 bits"},
    {32, 0, CompressionTransparency, "32 bits with transparency"},
};

// What pixel x of a row with plane p shows for entry i.
inline uint32_t Revealed(const Format& format, uint32_t i, uint32_t p) {
    switch (format.bitCount) {
    case 1: return (i + p) & 1;
    case 4: return (i + 4 * p) & 15;
    case 8: return (i + 64 * p) & 0xff;
    case 16: return i ^ (p << 12);
    default: return 0x00a50000u | i;
    }
}

// The table entry that makes Revealed appear in every pixel position of the layout.
inline uint32_t RevealingEntry(const Format& format, uint32_t i, uint32_t p) {
    const uint32_t v = Revealed(format, i, p);
    switch (format.bitCount) {
    case 1: return v != 0 ? 0xffffffffu : 0;
    case 4: return v << 4 | v << 12 | v << 16 | v << 24;
    case 8: return v * 0x01010101u;
    case 16: return v | v << 16;
    default: return v;
    }
}

struct Canvas {
    TestContext context;
    TestBitmap bitmap;
    std::vector<uint32_t> table;
    Canvas(const Format& format, int32_t width, int32_t height, uint32_t entries)
        : bitmap(width, height, format.bitCount, format.compression), table(3 + 4 * size_t{entries}) {
        EXPECT_EQ(bitmap.attach(context, format.mode), 0);
        test::SetDeviceMatrix(context);
        table[0] = entries;
        table[2] = 0x00123456;  // the end colour
        const uint32_t planes = format.bitCount == 32 ? 1 : 4;
        for (uint32_t p = 0; p < planes; ++p) {
            for (uint32_t i = 0; i < entries; ++i) table[3 + p * entries + i] = RevealingEntry(format, i, p);
        }
    }
    GraduationTable* graduation() { return reinterpret_cast<GraduationTable*>(table.data()); }
    int32_t fillAll() {
        const PathPoint corners[2] = {{0, 0}, {bitmap.width() * Px, bitmap.height() * Px}};
        return FillRectangle(context, corners);
    }
};

inline int64_t FloorOf(double value) { return static_cast<int64_t>(std::floor(value)); }

}  // namespace gravure::graduation_test
