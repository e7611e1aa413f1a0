// Placeholder until the constant tables and tone tables land; deleted by that work.
#include "context/export_frame.h"
#include "tables/interpolation_tables.h"
#include "tables/palette_tables.h"
namespace gravure {
const int8_t InterpolationTable[256][512] = {};
const int8_t* const InterpolationRowTable[256] = {};
const int8_t* const InverseInterpolationRowTable[256] = {};
const uint8_t InvertAndClampBytes[256 + 2304] = {};
const uint32_t SeparationRampTable[4][256] = {};
}  // namespace gravure
using namespace gravure;
extern "C" {
// The second argument is ignored and the callback leaves the context untouched, so a callback that
// runs yields 0 whatever is passed.
int32_t SetToneTables(Context* context, uint64_t) { return RunExport(context, [](Context&) { return 0; }); }
// Spelled int64_t{0} because a lambda's return type is deduced: a plain 0 would make it int,
// narrower than this function's result.
int64_t ApplyToneAdjustment(Context* context, uint8_t, uint8_t) { return RunExport(context, [](Context&) { return int64_t{0}; }); }
int32_t SetLightenToneTable(Context* context, uint64_t) { return RunExport(context, [](Context&) { return 0; }); }
int32_t SetDarkenToneTable(Context* context, uint64_t) { return RunExport(context, [](Context&) { return 0; }); }
}
