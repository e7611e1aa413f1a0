#include "graduation/corner_spans.h"

#include "bitmapfill/texture_stepping.h"

namespace gravure {
namespace {

// Edge e is the one opposite corner e: (c2, c3), (c1, c3), (c1, c2).
constexpr uint32_t EdgeCorners[3][2] = {{1, 2}, {0, 2}, {0, 1}};

void StoreCornerParameters(const CornerParameters& parameters, uint8_t* buffer) {
    std::memcpy(buffer, &parameters, sizeof parameters);
}

template <bool approximated>
void InstallValueRows(Context& context) {
    if constexpr (approximated) {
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

template <bool fourValues, bool approximated>
SpanRoutine SetUpValueTransparency(Context& context) {
    WriteCornerValueParameters(context);
    InstallValueRows<approximated>(context);
    return fourValues ? SelectFourValueGenerator<false>(context) : SelectThreeValueGenerator<false>(context);
}

template SpanRoutine SetUpValueTransparency<false, false>(Context&);
template SpanRoutine SetUpValueTransparency<false, true>(Context&);
template SpanRoutine SetUpValueTransparency<true, false>(Context&);
template SpanRoutine SetUpValueTransparency<true, true>(Context&);

}  // namespace gravure
