// The frame every export runs in, and the single failure exit.
//
// A failure at any depth throws Failure; the export's frame catches it, stores the code, releases the
// temporaries and restores the host's MXCSR. No exception ever leaves an exported function.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "context/context.h"

namespace gravure {

struct Failure {
    ErrorCode code;
};

// Thrown by a caller whose nested export call failed: the inner frame has already stored the code and
// released the temporaries, so the outer frame only restores its own state.
struct NestedFailure {};

[[noreturn]] void RaiseError(Context& context, ErrorCode code);

// Routines for slots that must fail: whatever the slot's kind, calling the routine raises the code, e.g.
// RaisingRoutine<ErrorInvalidBitmapDepth, SpanRoutine>.
template <ErrorCode code, class Routine>
struct RaisingRoutineOf;

template <ErrorCode code, class Result, class... Arguments>
struct RaisingRoutineOf<code, Result (*)(Context&, Arguments...)> {
    [[noreturn]] static Result Run(Context& context, Arguments...) { RaiseError(context, code); }
};

template <ErrorCode code, class Routine>
inline constexpr Routine RaisingRoutine = &RaisingRoutineOf<code, Routine>::Run;

template <class Routine>
inline constexpr Routine RaiseInvalidScanlineRoutine = RaisingRoutine<ErrorInvalidScanlineRoutine, Routine>;
template <class Routine>
inline constexpr Routine RaiseInvalidBitmapDepth = RaisingRoutine<ErrorInvalidBitmapDepth, Routine>;

const char* GetErrorTextOf(uint32_t code);

void ReleaseTemporaryBuffers(Context& context);

inline uint64_t CurrentStackPosition() { return reinterpret_cast<uint64_t>(__builtin_frame_address(0)); }

template <class Result>
constexpr Result FailureResult() {
    if constexpr (std::is_pointer_v<Result>) {
        return reinterpret_cast<Result>(intptr_t{-1});
    } else {
        return static_cast<Result>(-1);
    }
}

// Runs an export's body on a context whose magic has been checked.
template <class Body>
__attribute__((noinline)) auto RunFrame(Context& context, Body&& body) -> decltype(body(context)) {
    using Result = decltype(body(context));
    const uint32_t hostControl = _mm_getcsr();
    context.savedStack = CurrentStackPosition();
    context.savedFloatControl = hostControl;
    // The body runs with every exception masked, in the host's rounding mode; no flag it raises survives.
    // On entry the word is loaded only where it differs; on exit it is loaded whatever the body did, which
    // costs less than reading it back to see whether the body raised a flag.
    const uint32_t bodyControl = hostControl | _MM_MASK_MASK;
    if (bodyControl != hostControl) _mm_setcsr(bodyControl);
    try {
        const Result result = body(context);
        _mm_setcsr(hostControl);
        return result;
    } catch (const Failure& failure) {
        context.errorCode = static_cast<uint8_t>(failure.code);
        ReleaseTemporaryBuffers(context);
        _mm_setcsr(context.savedFloatControl);
        return FailureResult<Result>();
    } catch (const NestedFailure&) {
        _mm_setcsr(context.savedFloatControl);
        return FailureResult<Result>();
    }
}

// The entry of every export that takes a context: a missing context, or one without the magic, returns -1
// and is not touched.
template <class Body>
auto RunExport(Context* context, Body&& body) -> decltype(body(*context)) {
    using Result = decltype(body(*context));
    if (!IsValidContext(context)) return FailureResult<Result>();
    return RunFrame(*context, static_cast<Body&&>(body));
}

// Calls another export from inside an export. The callee runs its own full frame; when it fails, the
// caller returns -1 at once with the callee's code left in place.
template <class Call>
void CallNested(Context& context, Call&& call) {
    const uint64_t outerStack = context.savedStack;
    const uint32_t outerControl = context.savedFloatControl;
    const auto result = call();
    context.savedFloatControl = outerControl;
    context.savedStack = outerStack;
    if (result != 0) throw NestedFailure{};
}

}  // namespace gravure
