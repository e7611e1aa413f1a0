/*
 * Checks how a Context record comes to life: the queries that need no record, initialisation of
 * raw memory with and without a template, and copying from one record to another. Raw records are
 * filled with a known byte first, so a field left unwritten, or a byte written after a refusal,
 * shows up. InitContext sets the defaults and takes the handlers and the stack guard from a
 * template, but not its drawing settings. CopyContext carries the settings over and leaves the
 * temporaries behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "context/context.h"
#include "support/test_support.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"

namespace gravure {
namespace {

using test::RawContext;
using test::TestContext;

// The frame fields record stack positions of the call itself; they differ between calls by design.
void ClearFrameFields(Context& context) {
    context.savedStack = 0;
    context.savedFloatControl = 0;
}

TEST(ContextLife, QueriesWithoutContext) {
    EXPECT_EQ(GetVersion(nullptr), 0x4000au);
    // No record lives at 0x1234, so the version query has to answer without reading through its
    // argument.
    EXPECT_EQ(GetVersion(reinterpret_cast<const void*>(0x1234)), 0x4000au);
    EXPECT_EQ(GetMaxBitmapWidth(), 16384u);
    EXPECT_EQ(GetMaxBitmapHeight(), 65536u);
    EXPECT_EQ(GetContextSize(), sizeof(Context));
}

TEST(ContextLife, GarbageAndZeroedRecordsInitialiseAlike) {
    RawContext garbage(0xAB), zeroed(0x00);
    ASSERT_EQ(InitContext(garbage.get(), nullptr), 0);
    ASSERT_EQ(InitContext(zeroed.get(), nullptr), 0);
    ClearFrameFields(*garbage.get());
    ClearFrameFields(*zeroed.get());
    // The whole record is compared, padding included. A byte that InitContext does not write would
    // still be 0xAB on one side and 0x00 on the other.
    EXPECT_EQ(std::memcmp(garbage.bytes, zeroed.bytes, sizeof(Context)), 0);
}

TEST(ContextLife, MisalignedRecordIsRefusedUntouched) {
    // Room for a whole record at every offset tried; malloc's block itself is 16-byte aligned.
    std::vector<uint8_t> block(GetContextSize() + 16, 0xAB);
    // The offsets below are misaligned only if the block itself starts on a 16-byte boundary.
    // Offset 8 is among them because it would suit a pointer but not the 16-byte rule.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block.data()) % 16, 0u);
    for (const size_t offset : {1u, 4u, 8u, 12u}) {
        Context* misaligned = reinterpret_cast<Context*>(block.data() + offset);
        EXPECT_EQ(InitContext(misaligned, nullptr), -1) << offset;
        // Counting over the whole block, not just the record, also catches a write just before or
        // after it.
        EXPECT_EQ(std::count(block.begin(), block.end(), 0xAB), static_cast<std::ptrdiff_t>(block.size())) << offset;
    }
}

TEST(ContextLife, Defaults) {
    RawContext raw(0xAB);
    ASSERT_EQ(InitContext(raw.get(), nullptr), 0);
    const Context& c = *raw.get();
    EXPECT_EQ(c.magic, 0x490fdaa2u);
    EXPECT_EQ(c.errorCode, 0);
    EXPECT_EQ(c.stackLimitMode, 0xff);
    EXPECT_EQ(c.stackLimitSize, 0x4000u);
    EXPECT_EQ(c.allocateHandler, nullptr);
    EXPECT_EQ(c.freeHandler, nullptr);
    EXPECT_EQ(c.ditherType, 2);
    EXPECT_EQ(c.paletteMode, 1);
    EXPECT_EQ(c.builtPaletteMode, 0x49);
    EXPECT_EQ(c.maxFilterTaps, 64);
    EXPECT_EQ(c.mitreLimit, 0xa0000);
    EXPECT_EQ(c.flatness, 0x20000);
    EXPECT_EQ(c.scanlineInterleave.interval, 1u);
    EXPECT_EQ(c.scanlineInterleave.phase, 0u);
    EXPECT_EQ(c.fillStyle, 0u);
    EXPECT_EQ(c.bitmapBits, nullptr);
    EXPECT_EQ(c.clipRegion, nullptr);
    EXPECT_EQ(c.errorDiffusionLimit, 0x400u);
    EXPECT_EQ(c.ditherNoiseState, 0x490fdaa2u);
    // Entries 0 to 3 have a ramp of their own for each ink, while entries 4 and 5 share
    // ClampTable.
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(c.separationTables[ink], SeparationRampTable[ink]);
    EXPECT_EQ(c.separationTables[4], ClampTable);
    EXPECT_EQ(c.separationTables[5], ClampTable);
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(c.channelInputRange.low[channel], 0);
        EXPECT_EQ(c.channelInputRange.high[channel], 255);
        EXPECT_EQ(c.channelOutputRange.high[channel], 255);
        EXPECT_EQ(c.channelGamma[channel], 1.0f);
    }
    EXPECT_EQ(c.luminanceGraduationColours.channels[1][2], 0xffffffu);
    EXPECT_EQ(c.colouriseRow, InterpolationRowTable[0]);
    EXPECT_NE(c.hueAdjustRoutine, nullptr);
}

TEST(ContextLife, GreyDefaults) {
    TestContext context(false);
    const Context& c = *context.get();
    // The three weights add up to 255, and 255 * 257 = 65535, so together they make the full
    // 16-bit range. The group of four is stored twice.
    const uint16_t words[8] = {28 * 257, 150 * 257, 77 * 257, 0, 28 * 257, 150 * 257, 77 * 257, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.greyWeights.words[i], words[i]) << i;
    EXPECT_FLOAT_EQ(c.greyWeights.weights[1], 150.0f * 257.0f / 65535.0f);
    EXPECT_EQ(c.greyWeights.weights[3], 0.0f);
    for (uint32_t v : {0u, 1u, 128u, 255u}) {
        // Here the weights are 77, 151 and 28, with green one higher than in the words above, so
        // that they add up to 256. For v = 255 the three entries sum to 255 * 256 * 0x10101 =
        // 0xffffff00, which still fits 32 bits.
        EXPECT_EQ(c.greyTables[0][v], v * 77u * 0x10101u);
        EXPECT_EQ(c.greyTables[1][v], v * 151u * 0x10101u);
        EXPECT_EQ(c.greyTables[2][v], v * 28u * 0x10101u);
    }
}

// The hue-sector default colourises nothing: with a zero fraction the middle channel is the largest.
TEST(ContextLife, DefaultHueRoutineIsFirstSector) {
    TestContext context(false);
    Context& c = *context.get();
    const uint8_t pixel[4] = {10, 200, 60, 0};  // blue, green, red
    c.colouriseFraction = 0;
    // The result depends on the largest channel, 200, and the smallest, 10. The red input of 60
    // does not appear in it, and red comes out as 200.
    ChannelTriple result = c.hueAdjustRoutine(c, pixel);
    EXPECT_EQ(result.red, 200);
    EXPECT_EQ(result.green, 200);
    EXPECT_EQ(result.blue, 10);
    c.colouriseFraction = 0x8000;  // halfway: 200 - ((190 * 0x8000 + 0x8000) >> 16) = 105
    result = c.hueAdjustRoutine(c, pixel);
    EXPECT_EQ(result.green, 105);
}

TEST(ContextLife, NullContextIsRefusedUntouched) { EXPECT_EQ(InitContext(nullptr, nullptr), -1); }

TEST(ContextLife, TemplateLendsHandlersAndStackGuardOnly) {
    TestContext source;
    SetStackSize(source, 5000);
    // Flatness and colour are given values that differ from the defaults, so a setting leaking
    // from the template into the new record would be noticed.
    SetFlatness(source, 1);
    source.get()->colour = 0x123456;
    RawContext raw(0x5A);
    ASSERT_EQ(InitContext(raw.get(), source.get()), 0);
    const Context& c = *raw.get();
    EXPECT_EQ(c.allocateHandler, &test::CountingAllocate);
    EXPECT_EQ(c.freeHandler, &test::CountingFree);
    EXPECT_EQ(c.stackLimitMode, 1);
    EXPECT_EQ(c.stackLimitSize, 5000u);
    EXPECT_EQ(c.flatness, 0x20000);
    EXPECT_EQ(c.colour, 0u);
}

TEST(ContextLife, ContextMayBeItsOwnTemplate) {
    TestContext context;
    SetStackLimit(context, 0x1000);
    // Source and destination are the same record, so the handlers and the stack guard must be
    // picked up before the defaults overwrite them.
    ASSERT_EQ(InitContext(context, context), 0);
    EXPECT_EQ(context.get()->allocateHandler, &test::CountingAllocate);
    EXPECT_EQ(context.get()->stackLimitAddress, 0x1000u + 64);
}

// A refused template still leaves a whole record: magic, defaults and tone rows.
TEST(ContextLife, BadTemplateLeavesWholeRecord) {
    // A zeroed record lacks the magic number, which makes it unacceptable as a template. Its
    // handlers must not be taken either.
    RawContext badTemplate(0x00);
    RawContext raw(0xAB);
    EXPECT_EQ(InitContext(raw.get(), badTemplate.get()), -1);
    const Context& c = *raw.get();
    EXPECT_EQ(c.magic, 0x490fdaa2u);
    EXPECT_EQ(GetErrorCode(raw.get()), ErrorBadContext);
    EXPECT_EQ(c.flatness, 0x20000);
    EXPECT_EQ(c.allocateHandler, nullptr);
    for (int v = 0; v < 256; ++v) {
        ASSERT_NE(c.darkenToneRows[v], nullptr);
        ASSERT_NE(c.lightenToneRows[v], nullptr);
    }
}

TEST(ContextLife, CopyContext) {
    TestContext source;
    SetFlatness(source, 3);
    // The destination needs no initialisation before the copy: it starts as garbage and ends up
    // with a valid magic number.
    RawContext copy(0xAB);
    ASSERT_EQ(CopyContext(source, copy.get()), 0);
    EXPECT_EQ(copy.get()->magic, 0x490fdaa2u);
    // SetFlatness stores eight times its argument, so 3 is kept as 24, and the copy takes the
    // stored value over unchanged.
    EXPECT_EQ(copy.get()->flatness, 24);
    EXPECT_EQ(copy.get()->freeHandler, &test::CountingFree);
    EXPECT_EQ(GetErrorCode(copy.get()), 0);
}

// Sharing the source's temporaries would let one record free the other's blocks.
TEST(ContextLife, CopyDoesNotShareTemporaries) {
    TestContext source;
    Context& s = *source.get();
    // The address of a local variable serves as a recognisable non-null pointer. It was never
    // allocated, so it must be gone from the record before the fixture cleans up.
    int marker;
    s.pointCopy = &marker;
    s.triangleBuckets = &marker;
    s.edgePointerList = reinterpret_cast<EdgeRecord**>(&marker);
    s.edgePointerListOwned = 1;
    s.edgeStore.next = reinterpret_cast<HostEdgeBlock*>(&marker);
    RawContext copy(0xAB);
    ASSERT_EQ(CopyContext(source, copy.get()), 0);
    const Context& d = *copy.get();
    EXPECT_EQ(d.pointCopy, nullptr);
    EXPECT_EQ(d.triangleBuckets, nullptr);
    EXPECT_EQ(d.edgePointerList, nullptr);
    // The ownership flag has to be cleared together with the pointer, since it describes a list
    // that the copy does not have.
    EXPECT_EQ(d.edgePointerListOwned, 0);
    EXPECT_EQ(d.edgeStore.next, nullptr);
    EXPECT_EQ(s.pointCopy, &marker);  // the source keeps its own
    // Copying a record onto itself must not clear the temporaries, because here the destination is
    // also their owner.
    EXPECT_EQ(CopyContext(source, source), 0);
    EXPECT_EQ(s.pointCopy, &marker);
    // Drop the fake pointers before the fixture releases them.
    s.pointCopy = s.triangleBuckets = nullptr;
    s.edgePointerList = nullptr;
    s.edgePointerListOwned = 0;
    s.edgeStore.next = nullptr;
}

TEST(ContextLife, CopyContextFailures) {
    TestContext source;
    EXPECT_EQ(CopyContext(source, nullptr), -1);
    // With no destination to hold it, the error is recorded in the source.
    EXPECT_EQ(source.error(), ErrorBadContext);
    RawContext invalid(0x00), destination(0xCD);
    EXPECT_EQ(CopyContext(invalid.get(), destination.get()), -1);
    // The first and last bytes still hold the fill value, so an invalid source is refused before
    // the destination is written.
    EXPECT_EQ(destination.bytes[0], 0xCD);
    EXPECT_EQ(destination.bytes[sizeof(Context) - 1], 0xCD);
    EXPECT_EQ(CopyContext(nullptr, destination.get()), -1);
}

}  // namespace
}  // namespace gravure
