// Regions: recorded into a guarded buffer of the host's size, then used as the clip of fills and strokes,
// as recorded and as corrupted copies.
#include <cstring>
#include <memory>

#include "fuzz_host.h"

using namespace gravure;

namespace {

// Bytes 8 to 19 hold the rows' bounds, which say how far the row table reaches: a copy keeps them.
constexpr size_t RowBoundsStart = 8;
constexpr size_t RowBoundsEnd = 20;
// A corrupted record may send a row up to 16 MiB beyond its offset and a run list or sub-row record one work
// area further: the copy has the room, so only what the library does with its reading shows.
constexpr size_t CorruptionRoom = (size_t{16} << 20) + (size_t{256} << 10);

struct Regions {
    std::vector<std::unique_ptr<fuzz::GuardedArray<uint8_t>>> kept;  // the context may still point at any
    uint8_t* last = nullptr;
    size_t lastUsed = 0;
};

void Record(fuzz::Host& h, Regions& regions) {
    Context* const c = h.context();
    const fuzz::FuzzPath path = h.Path();
    const uint32_t rule = h.WindingRule();
    const bool unclipped = h.input.ConsumeBool();
    const size_t size = h.input.ConsumeBool() ? h.input.ConsumeIntegralInRange<size_t>(0, 64)
                                              : h.input.ConsumeIntegralInRange<size_t>(0, 1 << 16);
    auto buffer = std::make_unique<fuzz::GuardedArray<uint8_t>>(size);
    RegionRecord* record = reinterpret_cast<RegionRecord*>(buffer->data);
    const int32_t used = h.Request([&] {
        return unclipped ? MakeUnclippedRegionFromPath(c, path.points.data(), path.types.data(), path.count(), rule,
                                                       record, static_cast<int32_t>(size))
                         : MakeRegionFromPath(c, path.points.data(), path.types.data(), path.count(), rule, record,
                                              static_cast<int32_t>(size));
    });
    if (used > 0) {
        if (static_cast<size_t>(used) > size) std::abort();
        regions.last = buffer->data;
        regions.lastUsed = static_cast<size_t>(used);
    }
    regions.kept.push_back(std::move(buffer));
}

void Clip(fuzz::Host& h, Regions& regions) {
    Context* const c = h.context();
    const uint8_t* region = regions.last;
    if (region != nullptr && h.input.ConsumeBool()) {
        auto copy = std::make_unique<fuzz::GuardedArray<uint8_t>>(regions.lastUsed + CorruptionRoom);
        std::memcpy(copy->data, regions.last, regions.lastUsed);
        for (int flips = h.input.ConsumeIntegralInRange<int>(1, 8); flips > 0; --flips) {
            const size_t at = h.input.ConsumeIntegralInRange<size_t>(0, regions.lastUsed - 1);
            if (at >= RowBoundsStart && at < RowBoundsEnd) continue;
            copy->data[at] = h.input.ConsumeIntegral<uint8_t>();
        }
        region = copy->data;
        regions.kept.push_back(std::move(copy));
    }
    if (h.input.ConsumeIntegralInRange<int>(0, 7) == 0) region = nullptr;
    h.Request([&] { return SetClipRegion(c, reinterpret_cast<const RegionRecord*>(region)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Host host(data, size);
    Regions regions;
    host.Run([&regions](fuzz::Host& h) {
        Context* const c = h.context();
        switch (h.input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
        case 1: Record(h, regions); break;
        case 2: Clip(h, regions); break;
        case 3: {
            const fuzz::FuzzPath path = h.Path();
            const uint32_t rule = h.WindingRule();
            h.Request([&] { return FillPath(c, path.points.data(), path.types.data(), path.count(), rule); });
            break;
        }
        default: {
            const fuzz::FuzzPath path = h.Path();
            const int32_t width = h.ModestWidth();
            h.Request([&] {
                return StrokePath(c, path.points.data(), path.types.data(), path.count(), 0, width, 1, 1, nullptr);
            });
            break;
        }
        }
    });
    return 0;
}
