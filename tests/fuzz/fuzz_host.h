// A hostile host for the fuzz targets: each input is a short program of requests on one fresh context.
//
// The destination lies between inaccessible pages, so a write outside it faults; the memory handlers count,
// so a block still outstanding once the handlers are cleared shows as a leak; every request runs with all
// floating-point exceptions unmasked and must leave the host's MXCSR exactly as it was.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "gravure/gravure.h"
#include "support/host_memory.h"

namespace gravure::fuzz {

// A path as the host hands it over: any points, any type bytes.
struct FuzzPath {
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    int32_t count() const { return static_cast<int32_t>(points.size()); }
};

// A zeroed array of host memory that ends at an inaccessible page (a real pointer even when empty).
template <class T>
struct GuardedArray {
    explicit GuardedArray(size_t count)
        : count(count), data(static_cast<T*>(test::AllocateGuarded(count * sizeof(T)))) {}
    ~GuardedArray() { test::FreeGuarded(data, count * sizeof(T)); }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;
    size_t count;
    T* data;
};

// Repeats the first `period` bytes of a block over the whole block, by doubling copies: cheap for large ones.
void RepeatPattern(uint8_t* bytes, size_t size, size_t period);

class Host {
public:
    Host(const uint8_t* data, size_t size);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    FuzzedDataProvider input;
    Context* context() const { return context_; }

    // The requests of one program; `step` runs one request of the target's own family.
    template <class Step>
    void Run(Step&& step) {
        for (int requests = 0; requests < 48 && input.remaining_bytes() > 0; ++requests) {
            if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
                ChangeSetting();
            } else {
                step(*this);
            }
        }
    }

    // Runs one library call as the host: exceptions unmasked, a chosen rounding mode and DAZ/FTZ. Traps
    // when the call leaves the MXCSR changed or an error code outside the table.
    template <class Call>
    auto Request(Call&& call) {
        const uint32_t saved = EnterHostFloatState();
        const auto result = call();
        LeaveHostFloatState(saved);
        return result;
    }

    void ChangeSetting();
    void AttachDestination();
    // Paints with whatever fill is current: a rectangle, or a path of up to `maximumPoints` under any rule.
    void PaintWithCurrentFill(int32_t maximumPoints);

    int32_t Coordinate();
    FuzzPath Path(int32_t maximumPoints = 40);
    PathPoint Point();
    MatrixRecord Matrix();
    // A dash pattern for strokes of `path` at `width` with `cap`. A pattern whose dashes, weighted by what one
    // costs, pass DashBound is stretched to about that seven times in eight (chosen by the pattern's own offset
    // bits, so the input format stays): the work of a stroke grows with its dashes, and such requests made most
    // of the slow inputs.
    const DashPattern* Dash(const FuzzPath& path, int32_t width, uint32_t cap);
    uint32_t WindingRule() { return input.ConsumeIntegralInRange<uint32_t>(0, 4); }
    // A stroke width, hairline half the time; beyond 80 pixels folded within them seven times in eight (by
    // the width's own low bits): huge widths are the stroke target's, and made the others' scans long.
    int32_t ModestWidth();

    int32_t width() const { return header_.biWidth; }
    int32_t height() const { return header_.biHeight < 0 ? -header_.biHeight : header_.biHeight; }
    const test::GuardedBytes& bits() const { return bits_; }

private:
    uint32_t EnterHostFloatState();
    void LeaveHostFloatState(uint32_t saved);

    Context* context_;
    BITMAPINFOHEADER header_{};
    test::GuardedBytes bits_;
    // Earlier destinations stay mapped: a refused attachment leaves the context pointing at the last one.
    std::vector<test::GuardedBytes> retiredBits_;
    DashPattern dash_{};
    uint32_t hostControl_ = 0;
};

}  // namespace gravure::fuzz
