/*
 * Turns failures into codes and texts the host can read, and stores the limits for the stack
 * guard. RaiseError throws, RunFrame catches and records the code in the context, and the exports
 * here read or clear it. A successful call leaves the code alone, so it stays until ClearError or
 * a later failure replaces it.
 */
#include "context/export_frame.h"

#include <iterator>

namespace gravure {
namespace {

// Indexed by ErrorCode, so the order must follow the enum. The assertion below checks only the
// number of entries, not their order.
constexpr const char* ErrorTextTable[] = {
    "No error",
    "Bad bitmap",
    "Bad context",
    "Bad graduation style",
    "Bad graduation table",
    "Bad tile style",
    "Bad transparency style",
    "Bad parameters",
    "Bad path",
    "Corrupt edge table",
    "Incompatible bitmaps",
    "Incompatible region",
    "Invalid bitmap depth",
    "Invalid scanline routine",
    "No bitmap",
    "Must be 32 bits per pixel",
    "Out of memory",
    "Buffer full",
    "Stack overflow",
    "Undefined fill style",
    "Undefined memory handlers",
    "Unimplemented",
    "Failed",
    "Bad winding rule",
    "Bad bevel style",
    "Bad channel",
    "Corrupt heap",
};
static_assert(std::size(ErrorTextTable) == ErrorCorruptHeap + 1);

}  // namespace

void RaiseError(Context&, ErrorCode code) { throw Failure{code}; }

const char* GetErrorTextOf(uint32_t code) {
    // The table ends at 26, so a code of 40 gives "Failed" and never reads past the end.
    return code < std::size(ErrorTextTable) ? ErrorTextTable[code] : ErrorTextTable[ErrorFailed];
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t ClearError(Context* context) {
    return RunExport(context, [](Context& c) {
        c.errorCode = ErrorNone;
        return 0;
    });
}

int32_t GetErrorCode(Context* context) {
    return RunExport(context, [](Context& c) { return static_cast<int32_t>(c.errorCode); });
}

// For an invalid context the result is the pointer value -1, not a string, so it must be checked
// before it is read.
const char* GetErrorText(Context* context) {
    return RunExport(context, [](Context& c) { return GetErrorTextOf(c.errorCode); });
}

// The guard trips 64 bytes above the given address, leaving room for the frame that detects it.
int32_t SetStackLimit(Context* context, uint64_t lowestAddress) {
    return RunExport(context, [lowestAddress](Context& c) {
        c.stackLimitAddress = lowestAddress + 64;
        c.stackLimitMode = StackLimitModeAbsolute;
        return 0;
    });
}

int32_t SetStackSize(Context* context, uint32_t budget) {
    return RunExport(context, [budget](Context& c) {
        c.stackLimitSize = budget;
        // Both exports write the same mode, so whichever was called last decides which limit
        // applies.
        c.stackLimitMode = StackLimitModeRelative;
        return 0;
    });
}

}  // extern "C"
