// Tile style 1 of the filtered spans: the bitmap is painted once, and around it lies the slot's outside value
// (the outside colour, the outside transparency byte, or no mask at all). A pixel whose footprint lies wholly
// beyond one edge takes that value without reading a tap; a footprint that crosses an edge accounts for its
// outside taps by the rule of its role and class:
//   outside as a texel  (colour of classes 0-2, transparency of classes 0-2 and 7): the value stands in for
//                       each missing texel;
//   outside weight      (colour of classes 3-7, transparency of classes 3-6): the outside taps' weight is
//                       counted, the inside sums are scaled up to full weight, and the value is mixed into the
//                       stored pixel after the output routine, so the colour stages never see it;
//   no mask outside     (masks): outside taps add nothing.
// The outside colour is the plain colour, not premultiplied by its own opacity, also for class 7 and the
// premultiplied palette formats.
#include <type_traits>

#include "bitmapfill/filtered_outputs.h"
#include "bitmapfill/filtered_spans.h"
#include "tables/weight_tables.h"

namespace gravure {
namespace {

constexpr uint32_t SaturateLane(uint32_t value) { return value > 65535 ? 65535 : value; }

// Rows and columns outside the tile are reported as -1. The index is 64-bit: a tap step may carry it far
// past either edge, and a column left of the tile may step past its right edge at once.
struct SingleTileWalk {
    static constexpr bool MayBeOutside = true;
    int64_t index;
    int64_t step;
    int64_t size;
    SingleTileWalk(const FilterKernelView& kernel, int32_t first, bool vertical)
        : index(first), step(kernel.step), size(vertical ? kernel.height : kernel.width) {}
    int32_t Next() {
        const int64_t current = index;
        index += step;
        return current >= 0 && current < size ? static_cast<int32_t>(current) : -1;
    }
};

// The outside value standing in for a texel: the widened outside colour, or the outside transparency byte
// (used directly, not through the transparency map). An outside row adds the value at full row weight:
// the colour lanes by the row's weight, the byte as a row sum of byte x 65536.
template <class Road>
struct OutsideAsTexel {
    using Form = FilterForm<Road::ColourForm>;
    typename Form::Texel texel;
    typename Form::Sum row;
    explicit OutsideAsTexel(const Context& context) {
        const BitmapFillState& state = context.bitmapFill;
        if constexpr (Road::ColourForm) {
            for (uint32_t lane = 0; lane < 4; ++lane) texel.lanes[lane] = state.slotOutsideColourWide[lane];
            row = texel;
        } else {
            texel = state.slotOutsideTransparency;
            row = texel << 16;
        }
    }
    void Row(typename Form::Sum& sum, uint32_t weight) { Form::AddRow(sum, row, weight); }
    void Tap(typename Form::Sum& rowSum, uint32_t weight) { Form::AddTap(rowSum, texel, weight); }
    void BeginRow() {}
    void EndRow(uint32_t) {}
    void Finish(FilterSums&) {}
    void Mix(Context&, uint8_t*) {}
};

// The outside weight W of a pixel (and Wr of its current row), saturating 16-bit sums of the outside taps'
// weights. Only the general path uses it.
template <class Road>
struct OutsideWeight {
    static constexpr bool Premultiplied = Road::DepthClass == SourceDepth32BppTransparency;
    // The colour of an ink source is summed as its four inks and converted after the output, so the black
    // ink in the fourth lane is rescaled with the other three.
    static constexpr bool FourthLaneScaled =
        Premultiplied || (Road::Role == FilterRoleColour && Road::DepthClass == SourceDepthCMYK32);
    uint32_t total = 0;
    uint32_t rowTotal = 0;
    explicit OutsideWeight(const Context&) {}
    void Row(FilterLanes&, uint32_t weight) { total = SaturateLane(total + weight); }
    void Tap(FilterLanes&, uint32_t weight) { rowTotal = SaturateLane(rowTotal + weight); }
    void BeginRow() { rowTotal = 0; }
    void EndRow(uint32_t weight) { total = SaturateLane(total + ((rowTotal * weight) >> 16)); }
    // The inside sums divided by the inside share (255 - W8) / 255, narrowed to bytes and widened again.
    void Finish(FilterSums& sums) const {
        const uint16_t (&divisor)[4] = OpacityDivisorTable[total >> 8];
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t factor = FourthLaneScaled || lane < 3 ? divisor[0] : divisor[3];
            const uint32_t byte = (sums.lanes[lane] * factor) >> 16;
            sums.lanes[lane] = 257 * (byte > 255 ? 255 : byte);
        }
    }
    void Mix(Context& context, uint8_t* pixel) const {
        const BitmapFillState& state = context.bitmapFill;
        const uint32_t inside = 65535 - total;
        if constexpr (Road::Role == FilterRoleTransparency) {
            const uint32_t share = total >> 8;
            pixel[3] = static_cast<uint8_t>(static_cast<uint8_t>(InverseInterpolationRowTable[share][pixel[3]]) +
                                            static_cast<uint8_t>(InterpolationRowTable[share][state.slotOutsideTransparency]));
        } else if constexpr (Premultiplied) {
            // Premultiplied as a texel of the class, mixed, and divided back by the mixed opacity.
            const FilterLanes stored = ReadDirectLanes<SourceDepth32BppTransparency>(pixel);
            FilterSums mixed{};
            for (uint32_t lane = 0; lane < 4; ++lane) {
                mixed.lanes[lane] = SaturateLane(((state.slotOutsideColourWide[lane] * total) >> 16) + ((stored.lanes[lane] * inside) >> 16));
            }
            StoreUnpremultipliedColour(context, mixed, pixel);
        } else {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t mixed = SaturateLane(((state.slotOutsideColourWide[lane] * total) >> 16) + ((257u * pixel[lane] * inside) >> 16));
                pixel[lane] = static_cast<uint8_t>(mixed >> 8);
            }
        }
    }
};

// The rule of a role and class: masks have no outside; the colour form of the direct classes counts weight.
template <class Road>
using SingleTileOutside =
    std::conditional_t<Road::Role == FilterRoleMask, NoOutsideAccounting,
                       std::conditional_t<Road::ColourForm && Road::DepthClass >= SourceDepth16Bpp, OutsideWeight<Road>,
                                          OutsideAsTexel<Road>>>;

struct SingleTileStyle : FilterStyleBase {
    // Every tap beyond one edge: the first column or row past the far edge, or the last before the near one.
    static bool WhollyOutside(const FilterKernelView& kernel, const FilterPixel& pixel) {
        return pixel.column >= kernel.width || pixel.row >= kernel.height || pixel.column < kernel.lowLimit ||
               pixel.row < kernel.lowLimit;
    }
    // The colour's four bytes, its transparency byte included; the transparency's fourth byte; mask 0.
    template <class Road>
    static void StoreOutside(Context& context, uint8_t* pixel) {
        const BitmapFillState& state = context.bitmapFill;
        if constexpr (Road::Role == FilterRoleColour) {
            std::memcpy(pixel, &state.slotOutsideColour, 4);
        } else if constexpr (Road::Role == FilterRoleTransparency) {
            pixel[3] = state.slotOutsideTransparency;
        } else {
            *pixel = 0;
        }
    }
    using RowWalk = SingleTileWalk;
    using ColumnWalk = SingleTileWalk;
    template <class Road>
    using Outside = SingleTileOutside<Road>;
};

}  // namespace

constinit const std::array<FilteredSpanSet, 8> SingleTileFilteredSpanSets = MakeFilteredSpanSets<SingleTileStyle>();

}  // namespace gravure
