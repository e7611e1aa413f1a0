// A context with malloc/free handlers and a 32-bit destination, and the shape loop of the fill benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gravure/gravure.h"

namespace gravure::bench {

class BenchContext {
public:
    BenchContext(int32_t width, int32_t height) : pixels_(static_cast<size_t>(width) * height) {
        context_ = static_cast<Context*>(std::aligned_alloc(16, (GetContextSize() + 15) & ~uint64_t{15}));
        InitContext(context_, nullptr);
        SetMemoryHandlers(context_, [](uint64_t size) { return std::malloc(size); }, [](void* b) { std::free(b); });
        header_ = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, 0, 0, 0, 0, 0, 0};
        SetDestinationBitmap(context_, &header_, pixels_.data(), 0);
    }
    ~BenchContext() {
        ClearMemoryHandlers(context_);
        std::free(context_);
    }
    BenchContext(const BenchContext&) = delete;
    BenchContext& operator=(const BenchContext&) = delete;
    Context* get() const { return context_; }

    // The pixels a fill of the shape paints, counted once on a cleared destination.
    template <class Shape>
    double CountPainted(const Shape& shape, uint32_t rule) {
        std::fill(pixels_.begin(), pixels_.end(), 0u);
        SetPixelValue(context_, 0xffffffff);
        FillPath(context_, shape.points.data(), shape.types.data(), static_cast<int32_t>(shape.points.size()), rule);
        SetColour(context_, colour_);
        double count = 0;
        for (uint32_t pixel : pixels_) count += pixel != 0;
        return count;
    }
    // The pixels of each shape, as above.
    template <class Shape>
    std::vector<double> CountPainted(const std::vector<Shape>& shapes, uint32_t rule) {
        std::vector<double> painted;
        for (const Shape& shape : shapes) painted.push_back(CountPainted(shape, rule));
        return painted;
    }
    void setColour(uint32_t colour) {
        colour_ = colour;
        SetColour(context_, colour);
    }
    std::vector<uint32_t>& pixels() { return pixels_; }

private:
    Context* context_;
    BITMAPINFOHEADER header_;
    std::vector<uint32_t> pixels_;
    uint32_t colour_ = 0;
};

// The shape loop of the fill benchmarks: each iteration fills the next shape of the list (going round it)
// under `rule`, after `before(index)` has made that shape's settings. A failed fill ends the case with its
// error text. Reports shapes and pixels (`painted`, one count per shape) per second.
template <class Shape, class Before>
void FillShapes(benchmark::State& state, Context* context, const std::vector<Shape>& shapes,
                const std::vector<double>& painted, uint32_t rule, Before before) {
    double pixels = 0;
    size_t next = 0;
    for (auto _ : state) {
        const Shape& shape = shapes[next];
        before(next);
        if (FillPath(context, shape.points.data(), shape.types.data(), static_cast<int32_t>(shape.points.size()),
                     rule) != 0) {
            state.SkipWithError(GetErrorText(context));
            break;
        }
        pixels += painted[next];
        next = (next + 1) % shapes.size();
    }
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

template <class Shape>
void FillShapes(benchmark::State& state, Context* context, const std::vector<Shape>& shapes,
                const std::vector<double>& painted, uint32_t rule) {
    FillShapes(state, context, shapes, painted, rule, [](size_t) {});
}

}  // namespace gravure::bench
