// The transparency generators of the multi-colour and two-circle fills: one generator over a source of values,
// writing each into a span-buffer pixel's fourth byte, its entry chosen by the transparency style.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"
#include "graduation/graduation_pixels.h"

namespace gravure {

// A generator over a source of values: Source::Walk(context, firstX, endX, visit) calls visit(x, value) for
// each pixel of the span. The full entry runs the colour fill into the span buffer first.
template <class Source>
struct ValueGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        Source::Walk(context, firstX, endX,
                     [row](int32_t x, uint8_t value) { WriteTransparencyByte<orForm>(row, x, value); });
    }
};

template <class Source>
SpanRoutine SelectValueGenerator(const Context& context) {
    return SelectTransparencyGenerator<ValueGenerator<Source>>(context);
}

}  // namespace gravure
