// Adding triangles: projection, bounds, culling, the edges clipped to the clip rows, the plane gradients of
// every attribute, and the record filed under its first row.
#include <cmath>
#include <cstddef>
#include <utility>

#include "context/export_frame.h"
#include "context/float_conversion.h"
#include "raster/edge_store.h"
#include "triangles/triangle_batch.h"
#include "triangles/triangle_records.h"

namespace gravure {

namespace {

// One pixel in 32.32 fixed point. Projected coordinates count 16384 to the pixel, so multiplying
// them by 262144 reaches the same scale.
constexpr double Fixed32 = 4294967296.0;

// Bits that are combined: TextureLayout supplies the texture bits and the flat entry points add
// the one-colour bit. No bit set means three colours and no texture.
enum VertexLayout : uint8_t {
    VertexLayoutOneColour = 1,
    VertexLayoutTexture1 = 2,
    VertexLayoutTexture2 = 4,
};

// Borrowed pointers, used only while the add runs. AddChecked verifies just the slots that the
// layout calls for, so the others may be null and must not be read without testing the layout.
struct TriangleInput {
    const TriangleVertex* vertices[3];
    const VertexColour* colours[3];  // one, or one per vertex
    const VertexColour* added[3];
    const TexturePoint* points[3];
    const TexturePoint* palettedPoints[3];
};

// `x` and `y` are in 1/16384 pixel, `s` is the perspective scale and `w` is the value from which
// depth is interpolated.
struct ProjectedVertex {
    double x, y, w, s;
};

ProjectedVertex ProjectTriangleVertex(Context& context, const TriangleVertex& vertex) {
    TriangleState& state = context.triangles;
    const double d = state.viewDistance[0];
    const double divisor = d - vertex.z;
    if (divisor == 0.0) RaiseError(context, ErrorBadParameters);
    // The scale grows as the vertex nears the viewer: with d = 1024, z = 0 gives 1 and z = 512
    // gives 2. A vertex exactly at the viewing distance has no projection and raises an error.
    const double s = d / divisor;
    const double* terms = state.projectionTerms;
    // Both forms of `w` vary linearly over the projected triangle, since s x z equals d x (s - 1).
    // For d = 1024 and z = 512 they are 2 and 1024. AddTriangle later multiplies the first by d,
    // which leaves the two depth scales a constant d apart.
    ProjectedVertex projected{vertex.x * s * terms[0] + terms[2], vertex.y * s * terms[1] + terms[3],
                              state.perspectiveCorrection ? s : s * vertex.z, s};
    // The bounds grow for each vertex projected, before any clipping or culling, so triangles that
    // are never painted count too. A NaN coordinate fails the comparisons and leaves them alone.
    double* bounds = state.triangleBounds;
    if (projected.x < bounds[0]) bounds[0] = projected.x;
    if (projected.y < bounds[1]) bounds[1] = projected.y;
    if (projected.x > bounds[2]) bounds[2] = projected.x;
    if (projected.y > bounds[3]) bounds[3] = projected.y;
    return projected;
}

struct TriangleEdge {
    int64_t x;
    int64_t step;
    int32_t firstRow;  // NoSwitchRow when the edge crosses no row
    int32_t lastRow;
};

// Rows r with r + 0.5 > top Y and r + 0.5 <= bottom Y, within the clip rows. The row arithmetic runs on a
// window one row beyond the clip, which changes no row that is painted and keeps 32.32 values in range.
bool SetUpTriangleEdge(const TriangleClip& clip, const ProjectedVertex& a, const ProjectedVertex& b,
                       TriangleEdge& edge) {
    // Set before any return, because AddTriangle sorts the edges by `firstRow` and stores the
    // third one's as the switch row even when that edge crosses no row.
    edge.firstRow = NoSwitchRow;
    if (a.y == b.y) return false;
    const ProjectedVertex& top = a.y < b.y ? a : b;
    const ProjectedVertex& bottom = a.y < b.y ? b : a;
    if (bottom.y < clip.centres[1] || top.y >= clip.centres[3]) return false;
    const double topY = top.y > clip.centres[1] - 16384.0 ? top.y : clip.centres[1] - 16384.0;
    const double bottomY = bottom.y < clip.centres[3] + 16384.0 ? bottom.y : clip.centres[3] + 16384.0;
    const int64_t half = int64_t{1} << 31;
    // Subtracting one half turns row centres into whole numbers. A top at 2.5 gives first row 3
    // and a bottom at 5.5 gives last row 5, so a centre exactly on a shared vertex belongs to the
    // edge above it and not to both.
    int64_t first = ((ConvertToInt64(topY * 262144.0) - half) >> 32) + 1;
    const int64_t last = (ConvertToInt64(bottomY * 262144.0) - half) >> 32;
    const double tx = top.x / 16384.0, ty = top.y / 16384.0, bx = bottom.x / 16384.0, by = bottom.y / 16384.0;
    // The slope comes from the unclipped end points, so clipping changes which rows are used but
    // never the line itself.
    const int64_t step = ConvertToInt64((bx - tx) * Fixed32 / (by - ty));
    // Only the first row is moved into the clip box. `last` is limited just by the wider window,
    // so it can lie beyond the last clip row.
    if (first < clip.box[1]) first = clip.box[1];
    if (first > last || first >= clip.box[3]) return false;
    // Evaluated directly at the centre of the first row rather than stepped down from the top, so
    // no rounding error builds up over the rows skipped by the clip.
    edge.x = ConvertToInt64((tx + (static_cast<double>(first) + 0.5 - ty) * (bx - tx) / (by - ty) + 0.5) * Fixed32);
    edge.step = step;
    edge.firstRow = static_cast<int32_t>(first);
    edge.lastRow = static_cast<int32_t>(last);
    return true;
}

// The plane through three values: its change per pixel along x and along y.
struct Gradient {
    double x, y;
};
struct PlaneTerms {
    double g[2], h[2];  // k (P2 - P1), k (P3 - P1) with k = 16384 / Cr
    // Solves the plane from differences alone, so a constant added to all three values cancels.
    // With P1 = (0, 0), P2 one pixel along y and P3 one pixel along x, k is -1/16384, g = (0, -1)
    // and h = (-1, 0). Values 0, 7 and 10 then give 10 per pixel in x and 7 in y.
    Gradient Of(double f1, double f2, double f3) const {
        return {h[1] * (f2 - f1) - g[1] * (f3 - f1), g[0] * (f3 - f1) - h[0] * (f2 - f1)};
    }
};

inline int32_t ConvertStep(double value) {
    const int32_t step = ConvertToInt32(value);
    // INT32_MIN is taken as the mark of a value that does not fit. Such a step becomes 0, which
    // holds the attribute constant along that axis.
    return step == INT32_MIN ? 0 : step;
}

// One colour channel: false (and zero gradients) when it is constant.
bool ComputeChannelGradient(const PlaneTerms& plane, const int32_t (&values)[3], Gradient& gradient,
                            int32_t (&steps)[2]) {
    gradient = {0.0, 0.0};
    steps[0] = steps[1] = 0;
    // Only the whole level matters: 10.2, 10.5 and 10.9 count as one colour, and the channel is
    // treated as flat.
    const auto level = [](int32_t v) { return (v >> 16) & 255; };
    if (level(values[0]) == level(values[1]) && level(values[0]) == level(values[2])) return false;
    const Gradient exact = plane.Of(values[0], values[1], values[2]);
    steps[0] = ConvertStep(exact.x);
    steps[1] = ConvertStep(exact.y);
    // A direction whose step came out as 0 also loses its exact gradient. Otherwise the start
    // value would be moved along an axis on which the spans never step.
    gradient = {steps[0] != 0 ? exact.x : 0.0, steps[1] != 0 ? exact.y : 0.0};
    return steps[0] != 0 || steps[1] != 0;
}

// `values` is filled for constant channels as well, because FillColourBlock starts from vertex 0
// whether or not the channel varies.
struct ChannelSet {
    int32_t values[3][3];  // by channel blue, green, red, then vertex
    Gradient gradients[3];
    int32_t steps[3][2];
    uint8_t varying;  // kind bits of the channels that vary
};

ChannelSet GradientsOfColours(const PlaneTerms& plane, const VertexColour* const (&colours)[3]) {
    ChannelSet set{};
    constexpr uint8_t bits[3] = {TriangleVaryingBlue, TriangleVaryingGreen, TriangleVaryingRed};
    for (int vertex = 0; vertex < 3; ++vertex) {
        set.values[0][vertex] = colours[vertex]->blue;
        set.values[1][vertex] = colours[vertex]->green;
        set.values[2][vertex] = colours[vertex]->red;
    }
    for (int channel = 0; channel < 3; ++channel) {
        if (ComputeChannelGradient(plane, set.values[channel], set.gradients[channel], set.steps[channel])) {
            set.varying |= bits[channel];
        }
    }
    return set;
}

// A texture point pair at the reference point with its steps; all four steps are 0 when one is out of range.
void SetUpTexturePoints(const PlaneTerms& plane, const TexturePoint* const (&points)[3],
                        const ProjectedVertex (&vertices)[3], bool perspective, const double (&delta)[2],
                        int32_t (&start)[2], int32_t (&stepX)[2], int32_t (&stepY)[2]) {
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        // Under perspective, u itself is not linear on the screen but u x s is, so the plane is
        // fitted to the product. Without perspective the coordinates are used as given.
        u[i] = perspective ? points[i]->u * vertices[i].s : points[i]->u;
        v[i] = perspective ? points[i]->v * vertices[i].s : points[i]->v;
    }
    const Gradient gu = plane.Of(u[0], u[1], u[2]);
    const Gradient gv = plane.Of(v[0], v[1], v[2]);
    // Kept apart from ConvertStep because these four stand or fall together: a single step out of
    // range zeroes them all, and the offsets too, so the whole triangle takes the texture point of
    // its first vertex.
    const int32_t steps[4] = {ConvertToInt32(gu.x), ConvertToInt32(gv.x), ConvertToInt32(gu.y), ConvertToInt32(gv.y)};
    const bool outOfRange =
        steps[0] == INT32_MIN || steps[1] == INT32_MIN || steps[2] == INT32_MIN || steps[3] == INT32_MIN;
    stepX[0] = outOfRange ? 0 : steps[0];
    stepX[1] = outOfRange ? 0 : steps[1];
    stepY[0] = outOfRange ? 0 : steps[2];
    stepY[1] = outOfRange ? 0 : steps[3];
    const double offsetU = outOfRange ? 0.0 : gu.x * delta[0] + gu.y * delta[1];
    const double offsetV = outOfRange ? 0.0 : gv.x * delta[0] + gv.y * delta[1];
    start[0] = AddWrapping(ConvertToInt32(u[0]), ConvertToInt32(offsetU));
    start[1] = AddWrapping(ConvertToInt32(v[0]), ConvertToInt32(offsetV));
}

void FillColourBlock(const ChannelSet& set, const double (&delta)[2], int32_t (&values)[3], int32_t (&stepX)[3],
                     int32_t (&stepY)[3]) {
    for (int channel = 0; channel < 3; ++channel) {
        const Gradient& g = set.gradients[channel];
        // Moves the value from vertex 0 to the centre of the reference pixel. Red 100.0 with a
        // gradient of 2.0 per pixel in x and a delta of (3.5, 0) starts at 107.0. The sum wraps on
        // overflow instead of being undefined.
        values[channel] = AddWrapping(set.values[channel][0], ConvertToInt32(g.x * delta[0] + g.y * delta[1]));
        stepX[channel] = set.steps[channel][0];
        stepY[channel] = set.steps[channel][1];
    }
}

// Carves records one after another out of the context's edge store. The memory is not cleared, so
// the caller must initialise the record.
TriangleRecord& TakeTriangleRecord(Context& context) {
    EdgeStoreCursor& cursor = context.edgeStoreCursor;
    if (static_cast<size_t>(cursor.end - cursor.next) < sizeof(TriangleRecord)) {
        // `cursor.end` is the address of the block's own `next` field, so subtracting that field's
        // offset recovers the start of the block. `cursor` is a reference, so the lines below use
        // whatever position it holds after the call.
        GrowEdgeStore(context, *reinterpret_cast<HostEdgeBlock*>(cursor.end - offsetof(HostEdgeBlock, next)));
    }
    TriangleRecord& record = *reinterpret_cast<TriangleRecord*>(cursor.next);
    cursor.next += sizeof(TriangleRecord);
    return record;
}

// Keeps the low eight bits of the whole part, so 256.0 wraps to 0.
inline uint8_t ChannelByte(int32_t value) { return static_cast<uint8_t>(value >> 16); }
// Saturates instead of wrapping: 256.0 gives 255, and so does any negative value.
inline uint8_t AddedByte(int32_t value) { return value < 0 ? 255 : (value >> 16) > 255 ? 255 : static_cast<uint8_t>(value >> 16); }

// Works from the cheapest rejection to the costliest, and takes a record only once the triangle is
// known to cross rows. Everything after that fills the record for one reference pixel, with steps
// per column and per row.
void AddTriangle(Context& context, TriangleInput input, int32_t order, uint8_t layout) {
    TriangleState& state = context.triangles;
    state.triangleVertexLayout = layout;
    const bool oneColour = (layout & VertexLayoutOneColour) != 0;
    const bool texture1 = (layout & VertexLayoutTexture1) != 0;
    const bool texture2 = (layout & VertexLayoutTexture2) != 0;
    if (order == 0) {
        // Order 0 reverses the winding by exchanging the last two vertices with all their
        // attributes. Vertex 0 stays in place, so the flat colours, which are read from slot 0, do
        // not depend on the order.
        std::swap(input.vertices[1], input.vertices[2]);
        if (!oneColour) std::swap(input.colours[1], input.colours[2]);
        std::swap(input.added[1], input.added[2]);
        std::swap(input.points[1], input.points[2]);
        std::swap(input.palettedPoints[1], input.palettedPoints[2]);
    }
    ProjectedVertex p[3];
    // All three vertices are projected before anything can return, because a bounds-only batch
    // wants nothing but the bounds that projection updates.
    for (int i = 0; i < 3; ++i) p[i] = ProjectTriangleVertex(context, *input.vertices[i]);
    if (state.triangleBatchFlags.boundsOnly) return;

    const TriangleClip& clip = state.triangleClip;
    if (clip.box[0] >= clip.box[2] || clip.box[1] >= clip.box[3]) return;
    for (const ProjectedVertex& vertex : p) {
        // Infinities and NaN are dropped here, ahead of the plane and edge arithmetic that
        // follows.
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.w)) return;
    }
    const auto allBelow = [&](double ProjectedVertex::*axis, double bound) {
        return p[0].*axis < bound && p[1].*axis < bound && p[2].*axis < bound;
    };
    const auto allBeyond = [&](double ProjectedVertex::*axis, double bound) {
        return p[0].*axis >= bound && p[1].*axis >= bound && p[2].*axis >= bound;
    };
    // Rejects only when all three vertices lie beyond the same side. A triangle that misses the
    // clip diagonally passes and is left to the row tests of its edges.
    if (allBelow(&ProjectedVertex::x, clip.centres[0]) || allBeyond(&ProjectedVertex::x, clip.centres[2]) ||
        allBelow(&ProjectedVertex::y, clip.centres[1]) || allBeyond(&ProjectedVertex::y, clip.centres[3])) {
        return;
    }

    const double cr = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    // Keeps one winding only. Written as a negated test so that a zero area and a NaN are rejected
    // as well, which also keeps the division below from dividing by zero.
    if (!(cr < 0.0)) return;
    const double k = 16384.0 / cr;
    const PlaneTerms plane{{k * (p[1].x - p[0].x), k * (p[1].y - p[0].y)}, {k * (p[2].x - p[0].x), k * (p[2].y - p[0].y)}};

    TriangleEdge edges[3];
    int present = 0;
    // Edge i runs from vertex i to the next one, and the last closes the triangle. An edge that
    // crosses no row centre inside the clip does not count.
    for (int i = 0; i < 3; ++i) present += SetUpTriangleEdge(clip, p[i], p[(i + 1) % 3], edges[i]) ? 1 : 0;
    // A row is bounded by two edges, so with fewer than two there is nothing to fill.
    if (present < 2) return;
    // The two edges that start first are the pair; on equal first rows the earlier-numbered edge counts first.
    int earlier = 0, later = 1;
    if (edges[1].firstRow < edges[0].firstRow) std::swap(earlier, later);
    int third = 2;
    if (edges[2].firstRow < edges[later].firstRow) std::swap(later, third);
    // When both edges leave the same point their `x` is equal and the slope decides: of steps -1
    // and +1, the edge with -1 is the left one.
    const bool earlierIsLeft = edges[earlier].x < edges[later].x ||
                               (edges[earlier].x == edges[later].x && edges[earlier].step <= edges[later].step);
    const TriangleEdge& left = edges[earlierIsLeft ? earlier : later];
    const TriangleEdge& right = edges[earlierIsLeft ? later : earlier];

    TriangleRecord& record = TakeTriangleRecord(context);
    record = TriangleRecord{};
    record.leftX = left.x;
    record.leftStep = left.step;
    record.rightX = right.x;
    record.rightStep = right.step;
    record.thirdX = edges[third].x;
    record.thirdStep = edges[third].step;
    record.firstRow = left.firstRow;
    // From this row on the third edge takes over from whichever of the pair has ended. It stays
    // NoSwitchRow when the third edge crosses no row.
    record.switchRow = edges[third].firstRow;
    // The longer edge of the pair sets the last row. If the left covers rows 2 to 5 and the right
    // 2 to 9, the left ends first and the record runs to row 9. The result is also stored in
    // `kind`, to tell which side the third edge replaces.
    const bool leftEndsFirst = left.lastRow <= right.lastRow;
    record.lastRow = leftEndsFirst ? right.lastRow : left.lastRow;
    // The left edge already carries its half pixel, so the whole part is the first column inside
    // the edge on the first row.
    record.referenceColumn = static_cast<int32_t>(left.x >> 32);
    // Distance in pixels from vertex 0 to the centre of the reference pixel. It is common to
    // depth, colours and texture points, which must all start from the same place: a vertex at (2,
    // 1) with reference pixel (2, 1) gives (0.5, 0.5).
    const double delta[2] = {static_cast<double>(record.referenceColumn) + 0.5 - p[0].x / 16384.0,
                             static_cast<double>(record.firstRow) + 0.5 - p[0].y / 16384.0};

    // Depth, larger nearer.
    const double d = state.perspectiveCorrection ? state.viewDistance[0] : 1.0;
    const double w1 = state.perspectiveCorrection ? p[0].w * d : p[0].w;
    const double dw2 = state.perspectiveCorrection ? (p[1].w - p[0].w) * d : p[1].w - p[0].w;
    const double dw3 = state.perspectiveCorrection ? (p[2].w - p[0].w) * d : p[2].w - p[0].w;
    // Passing 0 and two differences gives the same plane as the three depths themselves, since
    // only differences enter it. The first vertex's depth is added back in the next line.
    const Gradient depth = plane.Of(0.0, dw2, dw3);
    record.depth = ConvertToInt32(w1 + depth.x * delta[0] + depth.y * delta[1]);
    record.depthStepX = ConvertStep(depth.x);
    record.depthStepY = ConvertStep(depth.y);

    const VertexColour& first = *input.colours[0];
    // Filled for shaded triangles too: a channel whose varying bit is not set still needs its
    // constant value.
    record.flatColour[0] = ChannelByte(first.blue);
    record.flatColour[1] = ChannelByte(first.green);
    record.flatColour[2] = ChannelByte(first.red);
    uint8_t kind = 0;
    bool addedVaries = false;
    if (!oneColour) {
        const ChannelSet colours = GradientsOfColours(plane, input.colours);
        kind = colours.varying;
        ChannelSet added{};
        if (texture1) {
            added = GradientsOfColours(plane, input.added);
            addedVaries = added.varying != 0;
            // With a texture, one varying channel in either colour set switches all channels of
            // both to interpolation. Without a texture each channel keeps its own bit.
            kind = (colours.varying | added.varying) != 0 ? TriangleVaryingChannels : 0;
        }
        if (kind != 0) FillColourBlock(colours, delta, record.gouraudColour, record.gouraudStepX, record.gouraudStepY);
        // Runs even if only the main colours vary. The added colours then start at the value of
        // vertex 0 with zero steps, so they still take part unchanged.
        if (kind != 0 && texture1) FillColourBlock(added, delta, record.addedValue, record.addedStepX, record.addedStepY);
    }
    if (texture1) {
        const VertexColour& added = *input.added[0];
        kind |= TriangleTextured;
        if (texture2) kind |= TrianglePalettedTexture;
        if (!addedVaries && ChannelByte(added.blue) == 0 && ChannelByte(added.green) == 0 && ChannelByte(added.red) == 0) {
            kind |= TriangleBlackModulation;
        }
        record.addedColour[0] = AddedByte(added.blue);
        record.addedColour[1] = AddedByte(added.green);
        record.addedColour[2] = AddedByte(added.red);
        const TriangleTextures& textures = state.textures;
        record.textureMode = static_cast<uint8_t>(textures.triangleTexture1Kind +
                                                  (textures.trianglePalettedTextureMode == 2 ? 2 : 0) +
                                                  state.triangleBatchFlags.palettedSlot);
        record.texture = textures.texture1;
        SetUpTexturePoints(plane, input.points, p, state.perspectiveCorrection, delta, record.texturePoint,
                           record.textureStepX, record.textureStepY);
        // Both textures use the same plane and delta, so their points refer to the same pixel and
        // can be stepped together.
        if (texture2) {
            SetUpTexturePoints(plane, input.palettedPoints, p, state.perspectiveCorrection, delta,
                               record.palettedPoint, record.palettedStepX, record.palettedStepY);
        }
    }
    record.kind = static_cast<uint8_t>(kind | (leftEndsFirst ? TriangleMiddleVertexSide : 0));

    // The row is a valid index within the clip because SetUpTriangleEdge has already raised it to
    // the top of the box and refused rows at or past the bottom.
    TriangleBucket& bucket = static_cast<TriangleBucket*>(context.triangleBuckets)[record.firstRow];
    // `next` leads to the record filed before this one, so the chain runs from `tail`, the newest,
    // back to `head`, the oldest. `head` is set once, by the first record of the row.
    record.next = bucket.tail;
    if (bucket.head == nullptr) bucket.head = &record;
    bucket.tail = &record;
    ++state.triangleCount;
}

// The frame of every add: the batch must be open, and a failure inside the add ends it.
template <class Body>
int32_t RunAdd(Context* context, Body&& body) {
    return RunExport(context, [&](Context& c) {
        if (!IsTriangleBatchOpen(c)) RaiseError(c, ErrorBadParameters);
        // Held closed while the body runs. An error that leaves the body skips the line that
        // reopens it, so later adds fail the check above. A triangle that is merely culled returns
        // normally and keeps the batch open.
        c.triangles.batchOpen = 0;
        body(c);
        c.triangles.batchOpen = 1;
        c.triangles.openedStoreCursor = c.edgeStoreCursor.next;
        return 0;
    });
}

// Which texture sets an add carries: texture 1 alone (paletted = false), or both while the paletted texture
// is set, which then needs texture 1 as well.
uint8_t TextureLayout(Context& context, bool paletted) {
    const TriangleTextures& textures = context.triangles.textures;
    // Without texture 1 the layout has no texture bits, so a textured add becomes a plain one and
    // its texture points and added colours are neither checked nor read.
    if (!paletted) return textures.triangleTexture1Set ? VertexLayoutTexture1 : 0;
    // The paletted adds depend on the paletted texture first: when it is not set they draw
    // untextured, even if texture 1 is set.
    if (!textures.trianglePalettedTextureSet) return 0;
    if (!textures.triangleTexture1Set) RaiseError(context, ErrorBadParameters);
    return VertexLayoutTexture1 | VertexLayoutTexture2;
}

void AddChecked(Context& context, const TriangleInput& input, int32_t order, uint8_t layout) {
    const bool oneColour = (layout & VertexLayoutOneColour) != 0;
    for (int i = 0; i < 3; ++i) {
        // With one colour only slot 0 has to be present. All pointers are tested before the first
        // vertex is projected, so a call refused here leaves the bounds untouched.
        bool missing = input.vertices[i] == nullptr || (!oneColour || i == 0 ? input.colours[i] == nullptr : false);
        if (layout & VertexLayoutTexture1) {
            missing = missing || (!oneColour || i == 0 ? input.added[i] == nullptr : false) || input.points[i] == nullptr;
        }
        if (layout & VertexLayoutTexture2) missing = missing || input.palettedPoints[i] == nullptr;
        if (missing) RaiseError(context, ErrorBadParameters);
    }
    TriangleInput complete = input;
    if (oneColour) {
        // Repeats the single colour so that AddTriangle can index by vertex in either layout.
        // `input` is const, hence the copy.
        complete.colours[1] = complete.colours[2] = input.colours[0];
        complete.added[1] = complete.added[2] = input.added[0];
    }
    AddTriangle(context, complete, order, layout);
}

}  // namespace

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t AddShadedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                          const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2,
                          const VertexColour* k3, int32_t order) {
    return RunAdd(context, [&](Context& c) {
        AddChecked(c, {{v1, v2, v3}, {k1, k2, k3}, {}, {}, {}}, order, 0);
    });
}

int32_t AddFlatTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                        const TriangleVertex* v3, const VertexColour* k, int32_t order) {
    return RunAdd(context, [&](Context& c) {
        // `{k}` fills slot 0 and leaves the other two null, which the one-colour bit allows.
        AddChecked(c, {{v1, v2, v3}, {k}, {}, {}, {}}, order, VertexLayoutOneColour);
    });
}

int32_t AddShadedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                                  const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2,
                                  const VertexColour* k3, const VertexColour* s1, const VertexColour* s2,
                                  const VertexColour* s3, const TexturePoint* t1, const TexturePoint* t2,
                                  const TexturePoint* t3, int32_t order) {
    return RunAdd(context, [&](Context& c) {
        // TextureLayout is evaluated inside the RunAdd body, so it reads the textures set at the
        // time of this add, and an error it raises ends the batch like any other.
        AddChecked(c, {{v1, v2, v3}, {k1, k2, k3}, {s1, s2, s3}, {t1, t2, t3}, {}}, order, TextureLayout(c, false));
    });
}

int32_t AddFlatTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                                const TriangleVertex* v3, const VertexColour* k, const VertexColour* s,
                                const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3,
                                int32_t order) {
    return RunAdd(context, [&](Context& c) {
        AddChecked(c, {{v1, v2, v3}, {k}, {s}, {t1, t2, t3}, {}}, order,
                   VertexLayoutOneColour | TextureLayout(c, false));
    });
}

int32_t AddShadedPalettedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                                          const TriangleVertex* v3, const VertexColour* k1, const VertexColour* k2,
                                          const VertexColour* k3, const VertexColour* s1, const VertexColour* s2,
                                          const VertexColour* s3, const TexturePoint* t1, const TexturePoint* t2,
                                          const TexturePoint* t3, const TexturePoint* p1, const TexturePoint* p2,
                                          const TexturePoint* p3, int32_t order) {
    return RunAdd(context, [&](Context& c) {
        AddChecked(c, {{v1, v2, v3}, {k1, k2, k3}, {s1, s2, s3}, {t1, t2, t3}, {p1, p2, p3}}, order,
                   TextureLayout(c, true));
    });
}

int32_t AddFlatPalettedTexturedTriangle(Context* context, const TriangleVertex* v1, const TriangleVertex* v2,
                                        const TriangleVertex* v3, const VertexColour* k, const VertexColour* s,
                                        const TexturePoint* t1, const TexturePoint* t2, const TexturePoint* t3,
                                        const TexturePoint* p1, const TexturePoint* p2, const TexturePoint* p3,
                                        int32_t order) {
    return RunAdd(context, [&](Context& c) {
        // The one-colour bit is added whatever TextureLayout returns, so without a paletted
        // texture this draws the same as AddFlatTriangle.
        AddChecked(c, {{v1, v2, v3}, {k}, {s}, {t1, t2, t3}, {p1, p2, p3}}, order,
                   VertexLayoutOneColour | TextureLayout(c, true));
    });
}

}  // extern "C"
