// The state of the mapped fills: a saved fill shown through the inverse of a bilinear mapping of four
// corners, for the colour fill and the transparency fill.
#pragma once

#include <cstdint>

namespace gravure {

struct Context;

// Writes the saved fill's colour (or fourth byte) at frame point (qx, qy) into the pixel.
using MappedEvaluatorRoutine = void (*)(Context& context, double qx, double qy, uint8_t* pixel);
// Once per span, before the saved fill is evaluated.
using MappedPreparationRoutine = void (*)(Context& context);

// p = P0 + u·a + v·b + u·v·c in pixels shows the saved fill at Q0 + u·(Q1 - Q0) + v·(Q2 - Q0).
struct MappedFillTerms {
    double origin[2];  // P0 - (1/2, 1/2): a pixel (x, y) is at q = (x, y) - origin
    double a[2], b[2], c[2];
    double k0, k1, k2;  // a × b taken as a.y·b.x - a.x·b.y, and the cross products with c
    double edgeTerms[2][2];  // (-b.y, -b.x) and (-a.y, -a.x), times 4·K1 and 4·K2 when bilinear
    double reciprocals[2];   // 1 / (2·K1), -1 / (2·K2), bilinear only
    double sourceFrame[3][2];  // Q0, Q1 - Q0, Q2 - Q0
    uint32_t mappingClass;     // 2·(|K1| > 0.01) + (|K2| > 0.01)
};

// What a bitmap slot held when the fill was saved; a saved bitmap whose slot has changed since is gone.
struct SavedBitmapSlot {
    int32_t width;
    int32_t height;
    int32_t sourceFormat;
    int32_t tileStyle;
    const uint8_t* firstRow;
};

struct MappedFillState {
    int32_t savedFill[3];  // fillKind, spanIndex, transparencyKind
    SavedBitmapSlot savedSlots[2];  // the colour fill's and the transparency's
    MappedFillTerms mappedFillTerms;
    MappedFillTerms mappedTransparencyTerms;
    MappedPreparationRoutine mappedFillRoutine;
    MappedEvaluatorRoutine mappedSpanRoutine;
    MappedPreparationRoutine mappedTransparencyRoutine;
    MappedEvaluatorRoutine mappedTransparencySpanRoutine;
};

}  // namespace gravure
