/*
 * Plays the part of a program that uses the drawing library, with each choice drawn from the
 * fuzzer's input. Constructing a Host prepares the shared context, its budgeted allocator, a
 * floating-point control word and a first destination; the generators then supply settings, paths,
 * matrices and dashes for further requests. Entering and leaving the host's float state brackets
 * library work and checks what it left behind, and the destructor checks that the memory came
 * back. A broken rule aborts the process. The draws share one input stream, so changing their
 * order changes what a saved input means.
 */
#include "fuzz_host.h"

#include <fenv.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace gravure::fuzz {
namespace {

// Aborting makes libFuzzer report a crash and keep the input that led to it.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz host: %s\n", what);
    std::abort();
}

// The second 32 has to stay last: AttachDestination recognises it by its index and gives it
// CompressionTransparency, while the first 32 is plain.
constexpr uint16_t BitCounts[] = {1, 2, 4, 8, 16, 32, 32};

// Weighted dashes a stroke may ask for before its pattern is stretched (most of the time): under the
// sanitizers one costs 0.05-0.3 microseconds in the slow inputs met, so well under a second.
constexpr double DashBound = 1 << 21;

// A host's memory is finite: once a program's outstanding temporaries would pass this many bytes its
// allocator refuses, as a real host's would, well below libFuzzer's RSS limit. Requests that ask for that
// much (strokes of millions of tiny dashes, each an edge pair) then take the refusal path. Each block carries
// its size ahead of it; the counting handlers below still see every block, so leaks show as before.
constexpr uint64_t HostMemoryBudget = uint64_t{64} << 20;
constexpr uint64_t BlockHeader = 16;  // keeps the host's blocks 16-byte aligned
// Sum of the sizes asked for, headers left out. It never exceeds HostMemoryBudget, so the
// subtraction in BudgetedAllocate cannot wrap. Being global, it serves one Host at a time.
uint64_t outstandingBytes = 0;

void* BudgetedAllocate(uint64_t size) {
    // Comparing with what is left, rather than adding first, keeps a huge size from wrapping past
    // the check; it also bounds size, so adding the header below cannot overflow. With 60 MiB
    // outstanding, 4 MiB is granted and one byte more is refused.
    if (size > HostMemoryBudget - outstandingBytes) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(test::CountingAllocate(size + BlockHeader));
    // The counting allocator can refuse too, and then the total must stay as it was.
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    outstandingBytes += size;
    return block + BlockHeader;
}

void BudgetedFree(void* block) {
    // Null has no header in front of it to step back to, but it is still passed on to the counting
    // handler.
    if (block == nullptr) {
        test::CountingFree(nullptr);
        return;
    }
    // The library holds the address after the header; the counting handler must get back the one
    // it gave out.
    uint8_t* start = static_cast<uint8_t*>(block) - BlockHeader;
    uint64_t size;
    std::memcpy(&size, start, sizeof(size));
    outstandingBytes -= size;
    test::CountingFree(start);
}

// One context block serves every input, initialised afresh each time: a new megabyte per input costs more
// page faults than most programs take to run.
Context* GetContextBlock() {
    // The size is rounded up because aligned_alloc wants a multiple of the alignment: 1000 would
    // become 1008. The block is allocated on the first call and never freed.
    static void* const block = std::aligned_alloc(16, (GetContextSize() + 15) & ~uint64_t{15});
    return static_cast<Context*>(block);
}

}  // namespace

// The order matters. The counts are cleared before anything can allocate, InitContext wipes what
// the previous input left in the block, and the handlers and control word are in place before
// AttachDestination makes the first requests.
Host::Host(const uint8_t* data, size_t size) : input(data, size) {
    test::ResetCounts();
    outstandingBytes = 0;
    context_ = GetContextBlock();
    if (InitContext(context_, nullptr) != 0) Fail("InitContext failed");
    SetMemoryHandlers(context_, BudgetedAllocate, BudgetedFree);
    // The mask drops the exception mask bits of MXCSR, which leaves every SSE exception unmasked:
    // library arithmetic that ran under this word unprotected would trap. Rounding and
    // flush-to-zero vary with the input.
    hostControl_ = input.ConsumeIntegral<uint32_t>() & (_MM_ROUND_MASK | _MM_FLUSH_ZERO_MASK | 0x40);
    AttachDestination();
}

// A refusal set by ChangeSetting may still be in force, so it is reset before the last request.
// The context may hold temporaries until ClearMemoryHandlers, so the count is checked only after
// it.
Host::~Host() {
    test::RefuseAllocationsAfter(-1);
    if (Request([&] { return ClearMemoryHandlers(context_); }) != 0) Fail("ClearMemoryHandlers failed");
    if (test::Counts().outstanding() != 0) Fail("memory still outstanding after ClearMemoryHandlers");
}

// Returns the caller's MXCSR, which must be handed to LeaveHostFloatState.
uint32_t Host::EnterHostFloatState() {
    const uint32_t saved = _mm_getcsr();
    // A flag left pending in the x87 unit would trap as soon as its exceptions are unmasked.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_ALL_EXCEPT);
    // This comes last because feenableexcept changes MXCSR as well as the x87 control word, and
    // the later comparison needs exactly hostControl_.
    _mm_setcsr(hostControl_);
    return saved;
}

void Host::LeaveHostFloatState(uint32_t saved) {
    // Read first, since fedisableexcept writes MXCSR too. The comparison covers the sticky
    // exception flags, so a request that merely leaves the inexact flag raised fails. The saved
    // state is back before Fail prints anything.
    const uint32_t after = _mm_getcsr();
    fedisableexcept(FE_ALL_EXCEPT);
    _mm_setcsr(saved);
    if (after != hostControl_) Fail("a request left the host's MXCSR changed");
    const int32_t code = GetErrorCode(context_);
    if (code < 0 || code > ErrorCorruptHeap) Fail("error code outside the table");
}

void RepeatPattern(uint8_t* bytes, size_t size, size_t period) {
    // The filled part doubles each round, so the copies never overlap and stay in phase. With size
    // 300 and period 61 it grows to 122, then 244, and the last copy takes 56 bytes. A period of
    // zero, or one not below size, copies nothing.
    for (size_t filled = period; filled != 0 && filled < size; filled *= 2) {
        std::memcpy(bytes + filled, bytes, filled < size - filled ? filled : size - filled);
    }
}

// A destination of any format and a small size, its bits between guard pages (or none at all).
void Host::AttachDestination() {
    const size_t format = input.ConsumeIntegralInRange<size_t>(0, std::size(BitCounts) - 1);
    header_ = BITMAPINFOHEADER{};
    header_.biSize = sizeof(BITMAPINFOHEADER);
    header_.biWidth = input.ConsumeIntegralInRange<int32_t>(1, 70);
    header_.biHeight = input.ConsumeIntegralInRange<int32_t>(1, 40);
    header_.biPlanes = 1;
    header_.biBitCount = BitCounts[format];
    header_.biCompression = format == std::size(BitCounts) - 1 ? CompressionTransparency : 0;
    const uint32_t mode = input.ConsumeIntegralInRange<uint32_t>(0, 4);
    const bool topDown = input.ConsumeBool();
    const bool withBits = input.ConsumeIntegralInRange<int>(0, 15) != 0;
    // Rows are padded to 4 bytes: 70 pixels at 1 bit give 101 / 32 = 3 words, or 12 bytes.
    const size_t rowBytes = (static_cast<size_t>(header_.biWidth) * header_.biBitCount + 31) / 32 * 4;
    // The old block is kept, not freed: until the request below succeeds, the context may still
    // point to it.
    if (!bits_.empty()) retiredBits_.push_back(std::move(bits_));
    bits_.assign(rowBytes * static_cast<size_t>(header_.biHeight), 0);
    void* bits = withBits ? bits_.data() : nullptr;
    Request([&] {
        return topDown ? SetDestinationBitmapTopDown(context_, &header_, bits, mode)
                       : SetDestinationBitmap(context_, &header_, bits, mode);
    });
    Request([&] { return SetColour(context_, input.ConsumeIntegral<uint32_t>()); });
    // Otherwise no matrix request is made here, so a destination can also be used with the matrix
    // as earlier calls left it.
    if (input.ConsumeBool()) {
        const MatrixRecord identity{0x10000, 0, 0, 0x10000, 0, 0, 0, 0};
        Request([&] { return SetMatrix(context_, &identity); });
    }
}

// Changes one thing between paints. The results are dropped, because a refused setting is a
// legitimate outcome and the program simply goes on.
void Host::ChangeSetting() {
    Context* const c = context_;
    switch (input.ConsumeIntegralInRange<int>(0, 18)) {
    case 0: Request([&] { return SetAntialiasing(c, input.ConsumeIntegralInRange<uint64_t>(0, 2)); }); break;
    case 1: Request([&] { return SetFineAntialiasing(c, input.ConsumeBool()); }); break;
    case 2: {
        // Drawn ahead of the call because C++ leaves the evaluation order of arguments open; two
        // draws in one call could read the input differently under another compiler. Braced lists,
        // as for the clip below, are evaluated left to right.
        const uint32_t interval = input.ConsumeIntegralInRange<uint32_t>(0, 5);
        Request([&] { return SetLineInterval(c, interval, input.ConsumeIntegralInRange<uint32_t>(0, 6)); });
        break;
    }
    case 3: Request([&] { return SetFlatness(c, input.ConsumeIntegral<int32_t>()); }); break;
    case 4: {
        // The sides are independent, so the rectangle may be inverted, empty or wholly outside a
        // destination of at most 70 by 40.
        const IntRect clip{input.ConsumeIntegralInRange<int32_t>(-8, 80), input.ConsumeIntegralInRange<int32_t>(-8, 50),
                           input.ConsumeIntegralInRange<int32_t>(-8, 80),
                           input.ConsumeIntegralInRange<int32_t>(-8, 50)};
        Request([&] { return SetClipRectangle(c, &clip); });
        break;
    }
    case 5: {
        const PathPoint corners[2] = {Point(), Point()};
        Request([&] { return IntersectClipRectangle(c, corners); });
        break;
    }
    case 6: {
        const MatrixRecord matrix = Matrix();
        Request([&] { return SetMatrix(c, &matrix); });
        break;
    }
    case 7: Request([&] { return SetColour(c, input.ConsumeIntegral<uint32_t>()); }); break;
    case 8: Request([&] { return SetXorPlotting(c, input.ConsumeIntegral<uint32_t>()); }); break;
    case 9: Request([&] { return SetFillPixelSnapping(c, input.ConsumeBool()); }); break;
    case 10: Request([&] { return SetStrokePixelSnapping(c, input.ConsumeBool()); }); break;
    case 11: Request([&] { return SetMitreLimit(c, input.ConsumeIntegral<int32_t>()); }); break;
    case 12: Request([&] { return SetDashFitting(c, input.ConsumeBool()); }); break;
    case 13: Request([&] { return SetStackSize(c, input.ConsumeIntegralInRange<uint32_t>(0, 1 << 16)); }); break;
    case 14: {
        const IntRect box{input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(),
                          input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>()};
        Request([&] { return input.ConsumeBool() ? SetChangedBox(c, &box) : ResetChangedBox(c); });
        break;
    }
    // This acts on the test allocator, not the context, so it lasts over later requests.
    case 15: test::RefuseAllocationsAfter(input.ConsumeIntegralInRange<int64_t>(-1, 6)); break;
    case 16: AttachDestination(); break;
    case 17: {
        const uint32_t colour = input.ConsumeIntegral<uint32_t>();
        Request([&] { return SetTransparentColour(c, colour, input.ConsumeIntegralInRange<uint32_t>(0, 80)); });
        break;
    }
    default: Request([&] { return ReleaseTemporaryMemory(c); }); break;
    }
}

// Sets no fill itself: the caller must have selected one. A quarter of the calls paint a
// rectangle, the rest a path of up to maximumPoints points.
void Host::PaintWithCurrentFill(int32_t maximumPoints) {
    if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
        const PathPoint corners[2] = {Point(), Point()};
        Request([&] { return FillRectangle(context_, corners); });
        return;
    }
    const FuzzPath path = Path(maximumPoints);
    const uint32_t rule = WindingRule();
    Request([&] { return FillPath(context_, path.points.data(), path.types.data(), path.count(), rule); });
}

// Mostly within a few pixels of the destination (in either unit), sometimes anything at all.
int32_t Host::Coordinate() {
    // Half the draws use 14 fraction bits and a quarter use 16. Read in the other unit a value is
    // still usable: 80 << 14 is 20 pixels at 16 bits.
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return input.ConsumeIntegral<int32_t>();
    case 1:
        return input.PickValueInArray(
            {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, -1});
    case 2:
    case 3: return input.ConsumeIntegralInRange<int32_t>(-4 << 16, 80 << 16);
    default: return input.ConsumeIntegralInRange<int32_t>(-4 << 14, 80 << 14);
    }
}

PathPoint Host::Point() { return {Coordinate(), Coordinate()}; }

FuzzPath Host::Path(int32_t maximumPoints) {
    FuzzPath path;
    // Zero is allowed and gives an empty path. Each round adds one point and one type, so the two
    // arrays stay equally long.
    const int32_t count = input.ConsumeIntegralInRange<int32_t>(0, maximumPoints);
    for (int32_t i = 0; i < count; ++i) {
        path.points.push_back(Point());
        uint8_t type = input.PickValueInArray<uint8_t>({PT_LINETO, PT_LINETO, PT_BEZIERTO, PT_MOVETO});
        if (i == 0 && input.ConsumeIntegralInRange<int>(0, 15) != 0) type = PT_MOVETO;
        if (input.ConsumeIntegralInRange<int>(0, 7) == 0) type |= PT_CLOSEFIGURE;
        // Replaces everything chosen above, including the opening move and the close flag.
        // Together with Bezier points that need not come in threes, this yields malformed paths.
        if (input.ConsumeIntegralInRange<int>(0, 63) == 0) type = input.ConsumeIntegral<uint8_t>();
        path.types.push_back(type);
    }
    return path;
}

MatrixRecord Host::Matrix() {
    MatrixRecord matrix{};
    // The modest range is four times the identity's 0x10000 either way.
    const auto coefficient = [&] {
        return input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-0x40000, 0x40000)
                                   : input.ConsumeIntegral<int32_t>();
    };
    matrix.a = coefficient();
    // Each is zero at least half the time, so about a quarter of the matrices only scale and
    // shift.
    matrix.b = input.ConsumeBool() ? 0 : coefficient();
    matrix.c = input.ConsumeBool() ? 0 : coefficient();
    matrix.d = coefficient();
    // The bound is a coordinate of 80 << 14 times a coefficient of 0x10000, which keeps half the
    // offsets in proportion to the other terms.
    matrix.e = input.ConsumeBool() ? input.ConsumeIntegralInRange<int64_t>(-(int64_t{80} << 30), int64_t{80} << 30)
                                   : input.ConsumeIntegral<int64_t>();
    matrix.f = input.ConsumeBool() ? input.ConsumeIntegralInRange<int64_t>(-(int64_t{80} << 30), int64_t{80} << 30)
                                   : input.ConsumeIntegral<int64_t>();
    matrix.preX = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int32_t>();
    matrix.preY = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int32_t>();
    return matrix;
}

// Returns null for a solid line, or a pointer to dash_, which the next call overwrites. The path,
// width and cap serve only to estimate the cost.
const DashPattern* Host::Dash(const FuzzPath& path, int32_t width, uint32_t cap) {
    if (input.ConsumeBool()) return nullptr;
    dash_ = DashPattern{};
    dash_.count = input.ConsumeIntegralInRange<uint32_t>(0, 9);
    dash_.offset = input.ConsumeBool() ? input.ConsumeIntegral<int32_t>()
                                       : input.ConsumeIntegralInRange<int32_t>(-1 << 18, 1 << 18);
    for (uint32_t& length : dash_.lengths) {
        length = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 8 << 16)
                                     : input.ConsumeIntegral<uint32_t>();
    }
    // Counts of zero or beyond the array go out untouched, and must leave here because the sum
    // below indexes lengths by count. Offsets divisible by 8 also skip the stretch, so some costly
    // patterns still get through.
    if (dash_.count == 0 || dash_.count > std::size(dash_.lengths) || (dash_.offset & 7) == 0) return &dash_;
    double period = 0.0;
    for (uint32_t i = 0; i < dash_.count; ++i) period += dash_.lengths[i];
    // An odd count swaps dashes and gaps on each repeat, so lengths 3, 1, 2 recur only after 12.
    if ((dash_.count & 1) != 0) period *= 2.0;
    double along = 0.0;
    for (size_t i = 1; i < path.points.size(); ++i) {
        // Subtracting as doubles avoids overflow between extreme coordinates. Jumps to a new
        // figure are counted as if drawn.
        along += std::hypot(static_cast<double>(path.points[i].x) - path.points[i - 1].x,
                            static_cast<double>(path.points[i].y) - path.points[i - 1].y);
    }
    // A dash of a wide stroke crosses up to every row of the destination (40), and a round cap's edges grow
    // with the root of its radius.
    const double pixels = std::fabs(static_cast<double>(width)) / 65536.0;
    // A width of 4 << 16 weighs 5, or 15 with round caps, whose factor is 1 + 2.
    const double weight = (1.0 + std::min(pixels, 40.0)) * (cap == CapStyleRound ? 1.0 + std::sqrt(pixels) : 1.0);
    const double dashes = period > 0.0 ? along / period * weight : 0.0;
    if (dashes <= DashBound) return &dash_;
    // An estimate of 5,000,000 is 2.4 times the bound, so each length is tripled.
    const double stretch = std::ceil(dashes / DashBound);
    for (uint32_t& length : dash_.lengths) {
        // Clamped because converting a double beyond the range of uint32_t is undefined.
        length = static_cast<uint32_t>(std::min(length * stretch, double{std::numeric_limits<uint32_t>::max()}));
    }
    return &dash_;
}

int32_t Host::ModestWidth() {
    if (input.ConsumeBool()) return 0;
    const int32_t width = Coordinate();
    constexpr int32_t Modest = 80 << 16;
    // Widths divisible by 8 pass at any size, the int32_t minimum among them. Others are reduced
    // with their sign kept: 2147483647 becomes 3145727, just under 48 pixels.
    if ((width & 7) == 0 || (width >= -Modest && width <= Modest)) return width;
    return width % Modest;
}

}  // namespace gravure::fuzz
