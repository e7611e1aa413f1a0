/*
 * Drives the exported functions, and small bodies handed to RunExport, and checks what a host can
 * observe afterwards: the return value, the code kept in the context, the SSE control word and the
 * temporaries. A body that returns has its value passed through RunExport; one that raises an
 * error is cut short, its code is stored in the context and the host gets -1. CallNested carries a
 * failure from an inner export on to the body that made the call. HostControlWord sets the host's
 * floating-point state for a scope, so it must be alive around the call under test.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "context/export_frame.h"
#include "context/memory.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::RawContext;
using test::TestContext;

// Every export that takes a context, called on the given record with harmless arguments.
std::vector<std::pair<std::string, std::function<int64_t(Context*)>>> ContextExports() {
    // Static storage lets the lambdas use these objects without capturing them and keeps them
    // alive after the list is returned. The entries share them, so what one call writes here is
    // seen by the next.
    static IntRect rect{0, 0, 1, 1};
    static MatrixRecord matrix{};
    static BITMAPINFOHEADER header{40, 4, 4, 1, 32, 0, 0, 0, 0, 0, 0};
    // Sixteen words are exactly the image the header describes: 4 pixels of 32 bits make a 16-byte
    // row, and 4 rows make 64 bytes.
    static uint32_t bits[16];
    static PathPoint points[2] = {{0, 0}, {1, 1}};
    static uint8_t types[2] = {PT_MOVETO, PT_LINETO};
    // Pointer results are cast to intptr_t so that one signature covers the list and a refused
    // getter compares with -1 like the rest. An export left out here is not covered by the refusal
    // test.
    return {
        {"ClearError", [](Context* c) { return ClearError(c); }},
        {"GetErrorCode", [](Context* c) { return GetErrorCode(c); }},
        {"GetErrorText", [](Context* c) { return reinterpret_cast<intptr_t>(GetErrorText(c)); }},
        {"SetStackLimit", [](Context* c) { return SetStackLimit(c, 0); }},
        {"SetStackSize", [](Context* c) { return SetStackSize(c, 100); }},
        {"SetMemoryHandlers", [](Context* c) { return SetMemoryHandlers(c, test::CountingAllocate, test::CountingFree); }},
        {"ReleaseTemporaryMemory", [](Context* c) { return ReleaseTemporaryMemory(c); }},
        {"ClearMemoryHandlers", [](Context* c) { return ClearMemoryHandlers(c); }},
        {"SetDestinationBitmap", [](Context* c) { return SetDestinationBitmap(c, &header, bits, 0); }},
        {"SetDestinationBitmapTopDown", [](Context* c) { return SetDestinationBitmapTopDown(c, &header, bits, 0); }},
        {"IntersectClipRectangle", [](Context* c) { return IntersectClipRectangle(c, points); }},
        {"SetClipRectangle", [](Context* c) { return SetClipRectangle(c, &rect); }},
        {"GetClipRectangle", [](Context* c) { return GetClipRectangle(c, &rect); }},
        {"SetClipRegion", [](Context* c) { return SetClipRegion(c, nullptr); }},
        {"GetClipRegion", [](Context* c) { return reinterpret_cast<intptr_t>(GetClipRegion(c)); }},
        {"ResetChangedBox", [](Context* c) { return ResetChangedBox(c); }},
        {"GetChangedBox", [](Context* c) { return GetChangedBox(c, &rect); }},
        {"SetChangedBox", [](Context* c) { return SetChangedBox(c, &rect); }},
        {"SetAntialiasing", [](Context* c) { return SetAntialiasing(c, 1); }},
        {"SetFineAntialiasing", [](Context* c) { return SetFineAntialiasing(c, 1); }},
        {"SetLineInterval", [](Context* c) { return SetLineInterval(c, 2, 1); }},
        {"SetFlatness", [](Context* c) { return SetFlatness(c, 4); }},
        {"SetMitreLimit", [](Context* c) { return SetMitreLimit(c, 4); }},
        {"SetDashFitting", [](Context* c) { return SetDashFitting(c, 1); }},
        {"SetStrokePixelSnapping", [](Context* c) { return SetStrokePixelSnapping(c, 1); }},
        {"GetStrokePixelSnapping", [](Context* c) { return GetStrokePixelSnapping(c); }},
        {"SetFillPixelSnapping", [](Context* c) { return SetFillPixelSnapping(c, 1); }},
        {"GetFillPixelSnapping", [](Context* c) { return GetFillPixelSnapping(c); }},
        {"SetBitmapSmoothing", [](Context* c) { return SetBitmapSmoothing(c, 1); }},
        {"SetBitmapFiltering", [](Context* c) { return SetBitmapFiltering(c, 1); }},
        {"SetMaxFilterTaps", [](Context* c) { return SetMaxFilterTaps(c, 3); }},
        {"SetBitmapSharpness", [](Context* c) { return SetBitmapSharpness(c, 3); }},
        {"SetBitmapBlur", [](Context* c) { return SetBitmapBlur(c, 3); }},
        {"GetGraduationTableSize", [](Context* c) { return GetGraduationTableSize(c); }},
        {"GetLongGraduationTableSize", [](Context* c) { return GetLongGraduationTableSize(c); }},
        {"SetToneTables", [](Context* c) { return SetToneTables(c, 100); }},
        {"ApplyToneAdjustment", [](Context* c) { return ApplyToneAdjustment(c, 10, 10); }},
        {"SetLightenToneTable", [](Context* c) { return SetLightenToneTable(c, 100); }},
        {"SetDarkenToneTable", [](Context* c) { return SetDarkenToneTable(c, 100); }},
        {"SetMatrix", [](Context* c) { return SetMatrix(c, &matrix); }},
        {"GetPathBounds", [](Context* c) { return GetPathBounds(c, points, types, 2, &rect, 1); }},
        {"TransformPoints", [](Context* c) { return TransformPoints(c, points, points, 0); }},
        {"SnapPathToPixels", [](Context* c) { return SnapPathToPixels(c, points, types, 2); }},
        {"SnapStrokePathToPixels", [](Context* c) { return SnapStrokePathToPixels(c, points, types, 2, 0, 0); }},
        {"CopyContext", [](Context* c) {
             static RawContext target(0);
             return CopyContext(c, target.get());
         }},
    };
}

// A missing or unmarked record is refused without being touched or storing a code anywhere.
TEST(ExportFrame, BadContextsAreRefusedUntouched) {
    // A live context that already holds a code acts as witness: if a refusal stored its code
    // there, the last check would find ErrorBufferFull replaced.
    TestContext valid;
    valid.get()->errorCode = ErrorBufferFull;
    RawContext unmarked(0x3C);
    for (const auto& [name, call] : ContextExports()) {
        EXPECT_EQ(call(nullptr), -1) << name;
        EXPECT_EQ(call(unmarked.get()), -1) << name;
        // ASSERT ends the test at the first changed byte. The record is shared by all entries, so
        // going on would blame later exports for the same damage.
        for (size_t i = 0; i < sizeof(Context); ++i) ASSERT_EQ(unmarked.bytes[i], 0x3C) << name << " byte " << i;
    }
    EXPECT_EQ(valid.error(), ErrorBufferFull);
}

TEST(ExportFrame, ErrorTexts) {
    // The position is the code: texts[0] belongs to code 0 and texts[26] to code 26, so the 27
    // entries must stay in code order and in step with the loop bound.
    const char* texts[] = {"No error", "Bad bitmap", "Bad context", "Bad graduation style", "Bad graduation table",
                           "Bad tile style", "Bad transparency style", "Bad parameters", "Bad path",
                           "Corrupt edge table", "Incompatible bitmaps", "Incompatible region",
                           "Invalid bitmap depth", "Invalid scanline routine", "No bitmap",
                           "Must be 32 bits per pixel", "Out of memory", "Buffer full", "Stack overflow",
                           "Undefined fill style", "Undefined memory handlers", "Unimplemented", "Failed",
                           "Bad winding rule", "Bad bevel style", "Bad channel", "Corrupt heap"};
    TestContext context;
    for (uint8_t code = 0; code <= 26; ++code) {
        context.get()->errorCode = code;
        EXPECT_EQ(GetErrorCode(context), code);
        EXPECT_STREQ(GetErrorText(context), texts[code]);
    }
}

// A host can make several calls and look at the code once at the end, because success does not
// wipe an earlier failure; ClearError does.
TEST(ExportFrame, FailureStaysUntilCleared) {
    TestContext context;
    EXPECT_EQ(SetMemoryHandlers(context, nullptr, test::CountingFree), -1);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(SetStackSize(context, 100), 0);
    EXPECT_EQ(context.error(), ErrorBadParameters);  // a later success keeps it
    EXPECT_EQ(ClearError(context), 0);
    EXPECT_EQ(context.error(), ErrorNone);
    EXPECT_STREQ(GetErrorText(context), "No error");
}

struct HostControlWord {
    // The initialiser reads the old word before the body replaces it, and the destructor puts it
    // back even when an ASSERT leaves the test early.
    explicit HostControlWord(uint32_t word) : saved(_mm_getcsr()) { _mm_setcsr(word); }
    ~HostControlWord() { _mm_setcsr(saved); }
    uint32_t saved;
};

// The failure exit puts back the host's control word (here round-down with flush-to-zero), whatever the
// library did to it before failing.
TEST(ExportFrame, FailureRestoresHostControlWord) {
    // Declared before the guard, so the context is built under the process's own control word and
    // destroyed after the guard has restored it.
    TestContext context;
    const uint32_t host = (_MM_MASK_MASK | _MM_ROUND_DOWN | _MM_FLUSH_ZERO_ON);
    HostControlWord guard(host);
    const int32_t result = RunExport(context.get(), [](Context& c) {
        // Differs from the host's word in both rounding (up, not down) and flush-to-zero (off, not
        // on), so restoring only one of them would still fail the comparison.
        _mm_setcsr(_MM_MASK_MASK | _MM_ROUND_UP);
        RaiseError(c, ErrorFailed);
        return 0;
    });
    // Read into a local at once, before the expectation macros run other code that might touch the
    // register.
    const uint32_t after = _mm_getcsr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(after, host);
    EXPECT_EQ(context.error(), ErrorFailed);
}

// With every exception unmasked by the host, a body that divides by zero and overflows does not trap, keeps
// the host's rounding mode, and the host gets its control word back without the flags the body raised.
TEST(ExportFrame, BodyRunsWithExceptionsMaskedInTheHostsRoundingMode) {
    TestContext context;
    // Rounding bits alone: the six mask bits are zero, which means every SSE exception would trap.
    const uint32_t host = _MM_ROUND_DOWN;
    HostControlWord guard(host);
    uint32_t inside = 0;
    const int32_t result = RunExport(context.get(), [&inside](Context&) {
        // Volatile operands keep the compiler from working out the results itself. 1.0 / 0.0
        // raises divide-by-zero, and 1e308 squared is far above the largest double, about 1.8e308,
        // so it raises overflow.
        volatile double zero = 0.0, huge = 1e308;
        volatile double quotient = 1.0 / zero;
        volatile double product = huge * huge;
        static_cast<void>(quotient);
        static_cast<void>(product);
        inside = _mm_getcsr();
        return 0;
    });
    const uint32_t after = _mm_getcsr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(inside & _MM_MASK_MASK, uint32_t{_MM_MASK_MASK});
    EXPECT_EQ(inside & _MM_ROUND_MASK, uint32_t{_MM_ROUND_DOWN});
    // Proves that the arithmetic really raised flags; without it the final comparison could pass
    // with nothing to hide from the host.
    EXPECT_NE(inside & _MM_EXCEPT_MASK, 0u);
    EXPECT_EQ(after, host);
}

// A host that masks every exception itself: the body runs in the host's own word, and the flags it raises
// still do not reach the host, whatever its rounding mode and denormal bits.
TEST(ExportFrame, FlagsRaisedUnderTheHostsOwnMasksDoNotReachIt) {
    const uint32_t hosts[] = {
        _MM_MASK_MASK,
        _MM_MASK_MASK | _MM_ROUND_UP,
        _MM_MASK_MASK | _MM_ROUND_TOWARD_ZERO | _MM_FLUSH_ZERO_ON | 0x40u,  // 0x40: denormals as zero
    };
    for (const uint32_t host : hosts) {
        TestContext context;
        HostControlWord guard(host);
        uint32_t inside = 0;
        const int32_t result = RunExport(context.get(), [&inside](Context&) {
            volatile double three = 3.0, zero = 0.0;
            volatile double third = 1.0 / three;
            volatile double infinite = 1.0 / zero;
            static_cast<void>(third);
            static_cast<void>(infinite);
            inside = _mm_getcsr();
            return 0;
        });
        EXPECT_EQ(result, 0);
        // Flags are stripped before comparing, since the body has just raised some. For the first
        // host, 0x1F80, inexact (0x20) and divide-by-zero (0x04) give 0x1FA4 inside, which reduces
        // to 0x1F80 again.
        EXPECT_EQ(inside & ~uint32_t{_MM_EXCEPT_MASK}, host) << std::hex << host;
        EXPECT_NE(inside & _MM_EXCEPT_MASK, 0u) << std::hex << host;
        EXPECT_EQ(_mm_getcsr(), host) << std::hex << host;
    }
}

// A failed nested call leaves the callee's code, releases once, and unwinds the caller to the host.
TEST(ExportFrame, NestedFailureReturnsCalleeCode) {
    test::ResetCounts();
    TestContext context;
    const uint32_t host = (_MM_MASK_MASK | _MM_ROUND_TOWARD_ZERO);
    HostControlWord guard(host);
    bool continued = false;
    const int32_t result = RunExport(context.get(), [&continued](Context& c) {
        // Kept in a context field, not a local, because the failure exit can only release blocks
        // that the context records.
        c.pointCopy = AllocateMemory(c, 64);
        _mm_setcsr(_MM_MASK_MASK | _MM_ROUND_UP);
        // The inner call returns -1 to CallNested, which does not return to this body; the flag
        // set on the next line shows whether it did.
        CallNested(c, [&c] { return SetMemoryHandlers(&c, nullptr, nullptr); });
        continued = true;
        return 0;
    });
    const uint32_t after = _mm_getcsr();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(continued);
    EXPECT_EQ(after, host);
    EXPECT_EQ(context.error(), ErrorBadParameters);
    EXPECT_EQ(context.get()->pointCopy, nullptr);
    EXPECT_EQ(test::Counts().outstanding(), 0);
}

TEST(ExportFrame, NestedSuccessContinues) {
    TestContext context;
    const int32_t result = RunExport(context.get(), [](Context& c) {
        // The nested export runs on the same context, so savedStack has to hold the outer call's
        // value again once it returns. The body then carries on and its own 5, not the nested 0,
        // reaches the host.
        const uint64_t outer = c.savedStack;
        CallNested(c, [&c] { return SetStackSize(&c, 777); });
        EXPECT_EQ(c.savedStack, outer);
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(context.get()->stackLimitSize, 777u);
}

TEST(ExportFrame, StackGuardSettings) {
    TestContext context;
    ASSERT_EQ(SetStackLimit(context, 0x7000), 0);
    // The limit is stored with a margin of 64 bytes added: 0x7000 becomes 0x7040.
    EXPECT_EQ(context.get()->stackLimitAddress, 0x7000u + 64);
    EXPECT_EQ(context.get()->stackLimitMode, 0);
    // Called second so that the mode is seen to move from 0 to 1: the latest of the two setters
    // decides which kind of limit applies.
    ASSERT_EQ(SetStackSize(context, 2048), 0);
    EXPECT_EQ(context.get()->stackLimitSize, 2048u);
    EXPECT_EQ(context.get()->stackLimitMode, 1);
}

// Routine slots that must fail raise their code whatever their signature.
TEST(ExportFrame, RaisingRoutineFailsTheRequest) {
    TestContext context;
    void (*slot)(Context&, uint8_t*, int32_t, int32_t) =
        RaisingRoutine<ErrorInvalidBitmapDepth, void (*)(Context&, uint8_t*, int32_t, int32_t)>;
    EXPECT_EQ(RunExport(context.get(), [slot](Context& c) {
                  // Should the slot return, the body would end with 0, so the expected -1 shows
                  // that control did not come back here.
                  slot(c, nullptr, 0, 1);
                  return 0;
              }),
              -1);
    EXPECT_EQ(context.error(), ErrorInvalidBitmapDepth);
}

}  // namespace
}  // namespace gravure
