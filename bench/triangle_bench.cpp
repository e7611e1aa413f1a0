// Triangle batches: 10^4 small Gouraud or textured triangles rendered into 512 x 512, in triangles per second
// (each iteration opens the batch, adds every triangle and renders it, background included).
#include <benchmark/benchmark.h>

#include <random>

#include "support/bench_support.h"

namespace gravure::bench {
namespace {

// Times whole triangle batches, from opening through adding to rendering. The triangles and
// texture are built once before the loop, so iterations repeat identical work, and the two
// registered benchmarks differ only in whether RenderBatch sets a texture and passes texture
// coordinates.
constexpr int32_t Size = 512;
constexpr int32_t TriangleCount = 10000;

struct Triangle {
    TriangleVertex v[3];
    VertexColour k[3];
    TexturePoint t[3];
    int32_t order;  // the one that keeps the triangle: the default matrix turns y over
};

// Small triangles (edges up to 16 pixels) in the default matrix's units (1/65536 pixel), in random depths.
std::vector<Triangle> MakeTriangles() {
    std::mt19937 random(2026);
    // A place of at most 496 plus an offset of at most 16 keeps vertices within the 512-pixel
    // destination.
    std::uniform_real_distribution<double> place(0, Size - 16), offset(0, 16), depth(-200, 200), level(0, 255);
    std::vector<Triangle> triangles(TriangleCount);
    for (Triangle& t : triangles) {
        const double x = place(random), y = place(random), z = depth(random);
        for (int i = 0; i < 3; ++i) {
            t.v[i] = {(x + offset(random)) * 65536.0, (y + offset(random)) * 65536.0, z};
            const auto fixed = [&] { return static_cast<int32_t>(level(random) * 65536.0); };
            t.k[i] = {fixed(), fixed(), fixed(), 0};
            // Offsets up to 16 times 4 give coordinates up to 64, the texture's width and height,
            // in 1/65536 units.
            t.t[i] = {offset(random) * 4 * 65536.0, offset(random) * 4 * 65536.0};
        }
        // This is twice the signed area. Vertices (0,0), (1,0), (0,1) give 1 and so order 1; a
        // negative or zero area gives order 0.
        const double facing = (t.v[1].x - t.v[0].x) * (t.v[2].y - t.v[0].y) - (t.v[1].y - t.v[0].y) * (t.v[2].x - t.v[0].x);
        t.order = facing > 0 ? 1 : 0;
    }
    return triangles;
}

void RenderBatch(benchmark::State& state, bool textured) {
    BenchContext context(Size, Size);
    const std::vector<Triangle> triangles = MakeTriangles();
    std::vector<uint32_t> texels(64 * 64);
    // The product is cut to its low 32 bits, which gives varied texels that are the same on every
    // run.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u);
    // The row stride is 64 texels * 4 bytes = 256. The record points into `texels`, which must
    // therefore outlive the loop.
    const TextureRecord texture{0, 64, 64, 256, 1, 32, 0, texels.data(), nullptr};
    const VertexColour black{0, 0, 0, 0};
    for (auto _ : state) {
        BeginTriangleBatch(context.get(), 0, 1024, 0x203040, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                           0, 0, 0, 0, 0);
        // The texture belongs to the batch just opened, so it is set again in each iteration
        // before any triangle is added.
        if (textured) SetTriangleTexture(context.get(), &texture, 1, 1);
        for (const Triangle& t : triangles) {
            if (textured) {
                AddShadedTexturedTriangle(context.get(), &t.v[0], &t.v[1], &t.v[2], &t.k[0], &t.k[1], &t.k[2], &black,
                                          &black, &black, &t.t[0], &t.t[1], &t.t[2], t.order);
            } else {
                AddShadedTriangle(context.get(), &t.v[0], &t.v[1], &t.v[2], &t.k[0], &t.k[1], &t.k[2], t.order);
            }
        }
        RenderTriangleBatch(context.get());
        benchmark::DoNotOptimize(context.pixels().data());
    }
    // This counter kind multiplies by the iteration count itself, so it takes the triangles of one
    // iteration.
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(TriangleCount), benchmark::Counter::kIsIterationInvariantRate);
}

void GouraudTriangles(benchmark::State& state) { RenderBatch(state, false); }
void TexturedTriangles(benchmark::State& state) { RenderBatch(state, true); }

BENCHMARK(GouraudTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(TexturedTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gravure::bench
