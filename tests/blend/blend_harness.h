// The blend tests' harness: plain forms of the word arithmetic, random rows, and a member run on a row as
// the pipeline runs it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "context/context.h"

namespace gravure::test {

inline uint32_t H(uint32_t x, uint32_t w) { return static_cast<uint32_t>(uint64_t{x} * w / 65536); }
inline uint32_t Byte(uint32_t pixel, int i) { return pixel >> (8 * i) & 255; }
inline uint32_t Pack(const uint32_t (&bytes)[4]) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24; }


// The host colour (red in the low byte) as a pixel (blue in the low byte).
inline uint32_t FlatPixel(uint32_t colour) {
    return (colour & 0xff00ff00u) | (colour & 0xff) << 16 | (colour >> 16 & 0xff);
}

// The generator copies its source into the buffer it is given and counts its calls.
struct GeneratorRecord {
    std::vector<uint32_t> source;
    int calls = 0;
    uint8_t* row = nullptr;
    int32_t firstX = 0, endX = 0, y = 0;
};
inline GeneratorRecord generator;

inline void CopyingGenerator(Context&, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
    ++generator.calls;
    generator.row = row;
    generator.firstX = firstX;
    generator.endX = endX;
    generator.y = y;
    for (int32_t x = firstX; x < endX; ++x) reinterpret_cast<uint32_t*>(row)[x] = generator.source[x];
}

// A row of destination pixels, the source the generator writes (or the driver left in spanBuffer), the
// coverage bytes, the colour and the uniform value.
struct Scene {
    std::vector<uint32_t> row, source;
    std::vector<uint8_t> coverage;
    std::vector<uint32_t> second;  // transparencySpanBuffer, where a member reads it
    uint32_t colour = 0;
    uint32_t value = 0;
};

// Bytes drawn mostly at random, with the edge values the formulas care about mixed in.
inline uint32_t DrawByte(std::mt19937& random) {
    static const uint32_t edges[] = {0, 1, 127, 128, 254, 255};
    return random() % 4 == 0 ? edges[random() % 6] : random() & 255;
}
inline uint32_t DrawPixel(std::mt19937& random) {
    return DrawByte(random) | DrawByte(random) << 8 | DrawByte(random) << 16 | DrawByte(random) << 24;
}

inline Scene DrawScene(std::mt19937& random, int32_t width) {
    Scene scene;
    for (int32_t x = 0; x < width; ++x) {
        scene.row.push_back(DrawPixel(random));
        scene.source.push_back(DrawPixel(random));
        // Runs of empty and full coverage, as between and inside spans.
        const uint32_t kind = random() % 8;
        scene.coverage.push_back(static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : DrawByte(random)));
        scene.second.push_back(DrawPixel(random));
    }
    for (int32_t x = 0; x + 4 <= width; x += 4) {
        if (random() % 5 == 0) std::fill(scene.coverage.begin() + x, scene.coverage.begin() + x + 4, 0);
    }
    scene.colour = DrawPixel(random);
    scene.value = DrawByte(random);
    return scene;
}

// Runs a routine over [firstX, endX) as the pipeline would: coverage routines find spanBuffer filled.
inline std::vector<uint32_t> RunMember(Context& c, SpanRoutine routine, bool coverage, const Scene& scene,
                                       int32_t firstX, int32_t endX, int32_t y = 3) {
    generator.source = scene.source;
    generator.calls = 0;
    c.colourGeneratorRoutine = CopyingGenerator;
    std::fill(c.spanBuffer, c.spanBuffer + scene.source.size(), 0xdeadbeefu);
    if (coverage) std::copy(scene.source.begin(), scene.source.end(), c.spanBuffer);
    std::copy(scene.coverage.begin(), scene.coverage.end(), c.coverageBuffer);
    std::copy(scene.second.begin(), scene.second.end(), c.transparencySpanBuffer);
    c.colour = scene.colour;
    c.transparencyValue = static_cast<uint8_t>(scene.value);
    std::vector<uint32_t> row = scene.row;
    routine(c, reinterpret_cast<uint8_t*>(row.data()), firstX, endX, y);
    return row;
}

}  // namespace gravure::test
