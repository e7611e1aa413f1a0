// What the transparency generators of the multi-colour and two-circle fills share: the write of a value into
// a span-buffer pixel's fourth byte and the choice of a generator's entry by the transparency style.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/context.h"
#include "context/routine_kinds.h"

namespace gravure {

// The fourth byte of span-buffer entry x becomes `value`, or gains its bits in the OR form.
template <bool orForm>
inline void WriteFourthByte(uint8_t* row, int32_t x, uint8_t value) {
    uint8_t& fourth = row[4 * size_t{static_cast<uint32_t>(x)} + 3];
    fourth = orForm ? static_cast<uint8_t>(fourth | value) : value;
}

// A generator over a source of values: Source::Walk(context, firstX, endX, visit) calls visit(x, value) for
// each pixel of the span. The full entry runs the colour fill into the span buffer first.
template <class Source>
struct ValueGenerator {
    template <bool orForm, bool valueOnly>
    static void Run(Context& context, uint8_t* row, int32_t firstX, int32_t endX, int32_t y) {
        if constexpr (!valueOnly) context.fillSpanRoutine(context, row, firstX, endX, y);
        Source::Walk(context, firstX, endX, [row](int32_t x, uint8_t value) { WriteFourthByte<orForm>(row, x, value); });
    }
};

// Generator::Run<orForm, valueOnly>: bit 31 of the style the OR form, bit 30 the value-only entry (the colour
// fill is not run).
template <class Generator>
SpanRoutine SelectGeneratorEntry(const Context& context) {
    const bool orForm = (context.transparencyStyle & (1u << 31)) != 0;
    const bool valueOnly = (context.transparencyStyle & (1u << 30)) != 0;
    if (orForm) return valueOnly ? Generator::template Run<true, true> : Generator::template Run<true, false>;
    return valueOnly ? Generator::template Run<false, true> : Generator::template Run<false, false>;
}

template <class Source>
SpanRoutine SelectValueGenerator(const Context& context) {
    return SelectGeneratorEntry<ValueGenerator<Source>>(context);
}

}  // namespace gravure
