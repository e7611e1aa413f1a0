// The state of the fills that blend a few given colours or values (three- and four-colour graduations and
// their value transparencies) and of the two-circle graduations.
#pragma once

#include <cstdint>

namespace gravure {

// Circle t of the family has centre t·K and radius 1 + t·L, in frame units; Q = |K|^2 - L^2, 0 when so
// small that the equation for t is taken as linear.
struct TwoCircleTerms {
    double circleCentre[2];
    double radiusChange;
    double quadraticCoefficient;
};

struct MultiColourState {
    uint32_t cornerColours[4];  // PixelColours, fourth byte 0, in argument order
    uint8_t cornerTransparencies[4];
    int32_t graduationSubKinds[2];  // three-value (0..2), four-value (0 clamped, 1 mirrored)
    TwoCircleTerms twoCircleFillTerms;
    TwoCircleTerms twoCircleTransparencyTerms;
    uint32_t twoCircleTransparencyCount;  // 256 or 2048
    double twoCircleRowPosition[2];  // frame (u, v) of the current row at the slot's origin column
    double twoCircleTransparencyRowPosition[2];
    alignas(16) uint8_t transparencyCodeBuffer[64];  // the value transparency's constants for the request
};

}  // namespace gravure
