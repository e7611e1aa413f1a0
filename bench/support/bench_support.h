// A context with malloc/free handlers and a 32-bit destination, for the benchmarks.
#pragma once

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

}  // namespace gravure::bench
