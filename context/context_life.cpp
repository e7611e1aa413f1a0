#include <cpuid.h>

#include <cstring>

#include "context/colour_spaces.h"
#include "context/export_frame.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"

namespace gravure {
namespace {

uint64_t ReadExtendedControl() {
    uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return uint64_t{high} << 32 | low;
}

void ProbeProcessor(Context& context) {
    context.cpuFeaturesEdx = 0;
    context.cpuFeaturesEcx = 0;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        context.cpuFeaturesEdx = edx;
        context.cpuFeaturesEcx = ecx;
    }
    context.cpuFeaturesLeaf7Ebx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) context.cpuFeaturesLeaf7Ebx = ebx;
    // The wide registers are usable only when the system saves them (OSXSAVE, and XCR0's SSE and AVX bits).
    const bool wideSaved = (context.cpuFeaturesEcx & (1u << 27)) != 0 && (ReadExtendedControl() & 6) == 6;
    if (!wideSaved) context.cpuFeaturesLeaf7Ebx &= ~Avx2Bit;
}

void WriteColourAdjustmentDefaults(Context& context) {
    context.luminanceGraduationMode = 0;
    for (int channel = 0; channel < 3; ++channel) {
        context.luminanceGraduationColours.channels[0][channel] = 0;
        context.luminanceGraduationColours.channels[1][channel] = 0xffffff;
    }
    for (int channel = 0; channel < 4; ++channel) {
        context.channelInputRange.low[channel] = 0;
        context.channelInputRange.high[channel] = 255;
        context.channelOutputRange.low[channel] = 0;
        context.channelOutputRange.high[channel] = 255;
        context.channelGamma[channel] = 1.0f;
    }
    context.hueShift = 0;
    context.hueAdjustRoutine = ColouriseHueSector0;
    context.colouriseRow = InterpolationRowTable[0];
}

// The default weights are 28, 150 and 77 in 16-bit words, but the green grey table uses 151: both are
// the library's documented defaults, kept as they are.
void WriteGreyDefaults(Context& context) {
    constexpr uint16_t words[4] = {28 * 257, 150 * 257, 77 * 257, 0};
    StoreGreyWeightWords(context, words);
    for (uint32_t v = 0; v < 256; ++v) {
        context.greyTables[0][v] = v * 0x4d4d4d;
        context.greyTables[1][v] = v * 0x979797;
        context.greyTables[2][v] = v * 0x1c1c1c;
    }
}

void WriteDefaults(Context& context) {
    context.stackLimitMode = StackLimitModeDefault;
    context.stackLimitSize = 0x4000;

    context.ditherType = 2;
    context.paletteMode = 1;
    context.builtPaletteMode = 0x49;

    context.maxFilterTaps = 64;
    context.mitreLimit = 0xa0000;
    context.flatness = 0x20000;
    context.scanlineInterleave = {1, 0};

    // Safe until the first destination: painting fails with "No bitmap", and the anti-aliasing switch
    // is not forced off by a 1-bit format that was never chosen.
    context.bitmapBits = nullptr;
    context.pixelFormat = PixelFormat32Bit;
    context.changedBox = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

    for (int ink = 0; ink < 4; ++ink) context.separationTables[ink] = SeparationRampTable[ink];
    context.separationTables[4] = ClampTable;
    context.separationTables[5] = ClampTable;
    context.errorDiffusionLimit = 0x400;
    context.ditherNoiseState = ContextMagic;

    WriteColourAdjustmentDefaults(context);
    WriteGreyDefaults(context);
}

struct TemplateFields {
    bool present;
    bool valid;
    uint8_t stackLimitMode;
    uint64_t stackLimit;
    uint64_t stackLimitAddress;
    uint32_t stackLimitSize;
    AllocateHandler allocateHandler;
    FreeHandler freeHandler;
};

// Read before the record is written, so a context may be its own template.
TemplateFields ReadTemplate(const Context* templateContext) {
    TemplateFields fields{};
    if (templateContext == nullptr) return fields;
    fields.present = true;
    fields.valid = IsValidContext(templateContext);
    if (!fields.valid) return fields;
    fields.stackLimitMode = templateContext->stackLimitMode;
    fields.stackLimit = templateContext->stackLimit;
    fields.stackLimitAddress = templateContext->stackLimitAddress;
    fields.stackLimitSize = templateContext->stackLimitSize;
    fields.allocateHandler = templateContext->allocateHandler;
    fields.freeHandler = templateContext->freeHandler;
    return fields;
}

}  // namespace
}  // namespace gravure

using namespace gravure;

extern "C" {

uint32_t GetVersion(const void*) { return ContextVersion; }

uint64_t GetContextSize(void) { return sizeof(Context); }

uint32_t GetMaxBitmapWidth(void) { return MaxBitmapWidth; }

uint32_t GetMaxBitmapHeight(void) { return MaxBitmapHeight; }

// Every field is written before the template is judged, tone tables included, so even a refused
// template leaves a whole record behind. A misaligned record has nowhere safe to keep an error code:
// it is refused untouched, like a null one.
int32_t InitContext(Context* context, const Context* templateContext) {
    static_assert(alignof(Context) == 16, "the header promises hosts a 16-byte alignment");
    if (context == nullptr || reinterpret_cast<uintptr_t>(context) % alignof(Context) != 0) return -1;
    const TemplateFields fields = ReadTemplate(templateContext);
    std::memset(static_cast<void*>(context), 0, sizeof(Context));
    ProbeProcessor(*context);
    WriteDefaults(*context);
    context->magic = ContextMagic;
    return RunFrame(*context, [&fields](Context& c) {
        CallNested(c, [&c] { return SetToneTables(&c, 128); });
        if (fields.present && !fields.valid) RaiseError(c, ErrorBadContext);
        if (fields.present) {
            c.stackLimitMode = fields.stackLimitMode;
            c.stackLimit = fields.stackLimit;
            c.stackLimitAddress = fields.stackLimitAddress;
            c.stackLimitSize = fields.stackLimitSize;
            c.allocateHandler = fields.allocateHandler;
            c.freeHandler = fields.freeHandler;
        }
        return 0;
    });
}

// The copy starts with no temporaries of its own: sharing the source's host blocks would let one record
// free the other's.
int32_t CopyContext(Context* source, Context* destination) {
    return RunExport(source, [destination](Context& c) {
        if (destination == nullptr) RaiseError(c, ErrorBadContext);
        if (destination == &c) return 0;
        std::memmove(static_cast<void*>(destination), &c, sizeof(Context));
        destination->edgeStore.next = nullptr;
        destination->edgePointerList = nullptr;
        destination->edgePointerListOwned = 0;
        destination->pointCopy = nullptr;
        destination->triangleBuckets = nullptr;
        return 0;
    });
}

}  // extern "C"
