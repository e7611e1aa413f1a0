/*
 * Prepares what three- and four-corner graduations need before their spans run. Corner colours or
 * corner values, with the blends along three edges, are packed into one CornerParameters block and
 * copied to a byte buffer, from which the span walkers read it back. For value transparencies the
 * set-up also installs the row routines and returns the generator that fits the edge rule and the
 * per-pixel form.
 */
#include "graduation/corner_spans.h"

#include "bitmapfill/texture_stepping.h"

namespace gravure {
namespace {

// Edge e is the one opposite corner e: (c2, c3), (c1, c3), (c1, c2).
constexpr uint32_t EdgeCorners[3][2] = {{1, 2}, {0, 2}, {0, 1}};

void StoreCornerParameters(const CornerParameters& parameters, uint8_t* buffer) {
    std::memcpy(buffer, &parameters, sizeof parameters);
}

// m = 0 three points, 1 four points exact, 2 four points per row.
template <uint32_t m>
void InstallValueRows(Context& context) {
    // The per-row form finds its steps as a line starts, the other two advance as a line ends; the
    // hook a form does not use is left as it was.
    if constexpr (m == 1) {
        context.fillStartRoutine = StartPerspectiveTransparency;
        context.lineEndRoutine = StepPerspectiveTransparency;
    } else if constexpr (m == 2) {
        context.fillStartRoutine = StartApproximatedTransparency;
        context.lineStartRoutine = SetUpApproximatedTransparencyRow;
    } else {
        context.fillStartRoutine = StartAffineTransparency;
        context.lineEndRoutine = StepAffineTransparency;
    }
}

void WriteCornerValueParameters(Context& context) {
    CornerParameters parameters{};
    for (uint32_t i = 0; i < 4; ++i) parameters.values[i] = context.multiColour.cornerTransparencies[i];
    for (uint32_t e = 0; e < 3; ++e) {
        // The corner order must match the subtractions in ApplyCornerRule: values 200 and 100 give
        // mean 150, half 50 and add 1, so d = 255 yields 200 and d = -255 yields 100.
        parameters.valueEdges[e] = MakeEdgeBlend(parameters.values[EdgeCorners[e][0]], parameters.values[EdgeCorners[e][1]]);
    }
    StoreCornerParameters(parameters, context.multiColour.transparencyCodeBuffer);
}

template <bool exact>
SpanRoutine SelectThreeValueGenerator(const Context& context) {
    switch (context.multiColour.graduationSubKinds[0]) {
    case 1: return SelectValueGenerator<CornerValues<CornerRule::Extending, exact>>(context);
    case 2: return SelectValueGenerator<CornerValues<CornerRule::Lattice, exact>>(context);
    default: return SelectValueGenerator<CornerValues<CornerRule::Projecting, exact>>(context);
    }
}

template <bool exact>
SpanRoutine SelectFourValueGenerator(const Context& context) {
    if (context.multiColour.graduationSubKinds[1] != 0) {
        return SelectValueGenerator<CornerValues<CornerRule::Mirrored, exact>>(context);
    }
    return SelectValueGenerator<CornerValues<CornerRule::Clamped, exact>>(context);
}

}  // namespace

void WriteCornerColourParameters(Context& context) {
    CornerParameters parameters{};
    for (uint32_t i = 0; i < 4; ++i) parameters.colours[i] = context.multiColour.cornerColours[i];
    for (uint32_t e = 0; e < 3; ++e) {
        for (uint32_t j = 0; j < 3; ++j) {
            parameters.colourEdges[e][j] = MakeEdgeBlend(Channel(parameters.colours[EdgeCorners[e][0]], j),
                                                         Channel(parameters.colours[EdgeCorners[e][1]], j));
        }
    }
    StoreCornerParameters(parameters, context.codeBuffer);
}

template <bool fourValues, uint32_t m>
SpanRoutine SetUpValueTransparency(Context& context) {
    WriteCornerValueParameters(context);
    InstallValueRows<m>(context);
    // m = 0 and m = 2 share the stepped walk and differ in their row routines.
    constexpr bool exact = m == 1;
    return fourValues ? SelectFourValueGenerator<exact>(context) : SelectThreeValueGenerator<exact>(context);
}

// The header's table takes the addresses of these six but has no body for the template, so each
// combination must be instantiated here.
template SpanRoutine SetUpValueTransparency<false, 0>(Context&);
template SpanRoutine SetUpValueTransparency<false, 1>(Context&);
template SpanRoutine SetUpValueTransparency<false, 2>(Context&);
template SpanRoutine SetUpValueTransparency<true, 0>(Context&);
template SpanRoutine SetUpValueTransparency<true, 1>(Context&);
template SpanRoutine SetUpValueTransparency<true, 2>(Context&);

}  // namespace gravure
