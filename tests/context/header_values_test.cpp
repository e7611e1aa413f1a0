// The named values of the public header are the values the library acts on, so hosts that use the names
// get what the header says.
#include <gtest/gtest.h>

#include <set>

#include "blend/transparency_types.h"
#include "raster/fill_driver.h"
#include "raster/stroker.h"
#include "support/test_support.h"

namespace gravure {
namespace {

using test::TestBitmap;
using test::TestContext;

// The header's names and the library's own enumerators are different enum types: compare their values.
constexpr bool Same(int64_t a, int64_t b) { return a == b; }
// Checked while compiling, so a value changed on one side only stops the build instead of waiting
// for a test run.
static_assert(Same(WindingRuleEvenOdd, WindingEvenOdd) && Same(WindingRuleNonZero, WindingNonZero));
static_assert(Same(WindingRuleInverseEvenOdd, WindingInverseEvenOdd) &&
              Same(WindingRuleInverseNonZero, WindingInverseNonZero));
static_assert(Same(CapStyleButt, CapButt) && Same(CapStyleRound, CapRound) && Same(CapStyleSquare, CapSquare));
static_assert(Same(JoinStyleMitre, JoinMitre) && Same(JoinStyleRound, JoinRound) && Same(JoinStyleBevel, JoinBevel));

// Plain expects neither flag in the library's flag table, Uniform only the uniform one and
// PerPixel only the per-pixel one.
enum class Form { Plain, Uniform, PerPixel };

struct NamedType {
    // Serves both as the low byte of the style word and as the index into
    // TransparencyTypeFlagTable, so it has to stay below 256.
    uint32_t type;
    Form form;
};

// Holds 58 entries: the None type, then 19 modes in three forms each. A type the library accepts
// but this table lacks fails the acceptance test, as does an entry the library refuses, so a new
// mode needs its three rows here with the right form.
constexpr NamedType NamedTransparencyTypes[] = {
    {TransparencyTypeNone, Form::Plain},
    {TransparencyTypeMix, Form::Plain},
    {TransparencyTypeMultiply, Form::Plain},
    {TransparencyTypeScreen, Form::Plain},
    {TransparencyTypeMixUniform, Form::Uniform},
    {TransparencyTypeMultiplyUniform, Form::Uniform},
    {TransparencyTypeScreenUniform, Form::Uniform},
    {TransparencyTypeMixPerPixel, Form::PerPixel},
    {TransparencyTypeMultiplyPerPixel, Form::PerPixel},
    {TransparencyTypeScreenPerPixel, Form::PerPixel},
    {TransparencyTypeContrast, Form::Plain},
    {TransparencyTypeContrastUniform, Form::Uniform},
    {TransparencyTypeContrastPerPixel, Form::PerPixel},
    {TransparencyTypeSaturation, Form::Plain},
    {TransparencyTypeSaturationUniform, Form::Uniform},
    {TransparencyTypeSaturationPerPixel, Form::PerPixel},
    {TransparencyTypeMultiplyLuminance, Form::Plain},
    {TransparencyTypeMultiplyLuminanceUniform, Form::Uniform},
    {TransparencyTypeMultiplyLuminancePerPixel, Form::PerPixel},
    {TransparencyTypeScreenLuminance, Form::Plain},
    {TransparencyTypeScreenLuminanceUniform, Form::Uniform},
    {TransparencyTypeScreenLuminancePerPixel, Form::PerPixel},
    {TransparencyTypeBrightness, Form::Plain},
    {TransparencyTypeBrightnessUniform, Form::Uniform},
    {TransparencyTypeBrightnessPerPixel, Form::PerPixel},
    {TransparencyTypeValue, Form::Plain},
    {TransparencyTypeValueUniform, Form::Uniform},
    {TransparencyTypeValuePerPixel, Form::PerPixel},
    {TransparencyTypeHue, Form::Plain},
    {TransparencyTypeHueUniform, Form::Uniform},
    {TransparencyTypeHuePerPixel, Form::PerPixel},
    {TransparencyTypeAdjust, Form::Plain},
    {TransparencyTypeAdjustUniform, Form::Uniform},
    {TransparencyTypeAdjustPerPixel, Form::PerPixel},
    {TransparencyTypeTone, Form::Plain},
    {TransparencyTypeToneUniform, Form::Uniform},
    {TransparencyTypeTonePerPixel, Form::PerPixel},
    {TransparencyTypeOverlay, Form::Plain},
    {TransparencyTypeOverlayUniform, Form::Uniform},
    {TransparencyTypeOverlayPerPixel, Form::PerPixel},
    {TransparencyTypeHardLight, Form::Plain},
    {TransparencyTypeHardLightUniform, Form::Uniform},
    {TransparencyTypeHardLightPerPixel, Form::PerPixel},
    {TransparencyTypeSoftLight, Form::Plain},
    {TransparencyTypeSoftLightUniform, Form::Uniform},
    {TransparencyTypeSoftLightPerPixel, Form::PerPixel},
    {TransparencyTypeLuminosity, Form::Plain},
    {TransparencyTypeLuminosityUniform, Form::Uniform},
    {TransparencyTypeLuminosityPerPixel, Form::PerPixel},
    {TransparencyTypeColour, Form::Plain},
    {TransparencyTypeColourUniform, Form::Uniform},
    {TransparencyTypeColourPerPixel, Form::PerPixel},
    {TransparencyTypeColourBurn, Form::Plain},
    {TransparencyTypeColourBurnUniform, Form::Uniform},
    {TransparencyTypeColourBurnPerPixel, Form::PerPixel},
    {TransparencyTypeColourDodge, Form::Plain},
    {TransparencyTypeColourDodgeUniform, Form::Uniform},
    {TransparencyTypeColourDodgePerPixel, Form::PerPixel},
};

// Exactly the named types are accepted at 32 bits per pixel; every other type byte is refused.
TEST(HeaderValues, NamedTransparencyTypesAreExactlyTheAcceptedOnes) {
    TestContext context;
    TestBitmap bitmap(4, 4, 32);
    // The target must be attached first, and the depth of 32 matters because the set of accepted
    // types is stated for that depth. ASSERT stops here, as the results below would mean nothing
    // without a bitmap.
    ASSERT_EQ(bitmap.attach(context), 0);
    std::set<uint32_t> named;
    for (const NamedType& entry : NamedTransparencyTypes) named.insert(entry.type);
    // A set drops duplicates, so two names sharing one value would leave it smaller than the
    // table.
    ASSERT_EQ(named.size(), std::size(NamedTransparencyTypes));
    // Tries each value that fits in the type byte, which catches types accepted without a name as
    // well as names that are refused.
    for (uint32_t type = 0; type < 256; ++type) {
        // A failure's code outlives later calls, so without this an earlier refusal could satisfy
        // the error check for the current type.
        ClearError(context);
        // Byte 0 carries the type and byte 1 the value 100, so type 3 gives the style word 0x6403.
        // The value is sent with every type, whether or not its form uses it.
        const int32_t result = SetTransparentColour(context, 0x123456, type | (100u << 8));
        if (named.count(type) != 0) {
            EXPECT_EQ(result, 0) << type;
        } else {
            EXPECT_EQ(result, -1) << type;
            EXPECT_EQ(context.error(), ErrorBadTransparencyStyle) << type;
        }
    }
}

// The Uniform names take byte 1 of the style word as their value; the PerPixel names take a transparency fill.
TEST(HeaderValues, TransparencyTypeNamesGiveTheirForm) {
    for (const NamedType& entry : NamedTransparencyTypes) {
        const uint8_t flags = TransparencyTypeFlagTable[entry.type];
        // Comparing two booleans tests both directions: a Uniform entry must have the flag, and a
        // Plain or PerPixel entry must not have it.
        EXPECT_EQ((flags & TransparencyFlagUniform) != 0, entry.form == Form::Uniform) << entry.type;
        EXPECT_EQ((flags & TransparencyFlagPerPixel) != 0, entry.form == Form::PerPixel) << entry.type;
    }
}

}  // namespace
}  // namespace gravure
