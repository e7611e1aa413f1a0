// Placeholder until the destination and render settings land; deleted by that work.
#include "context/export_frame.h"
extern "C" {
// The stubs from here on ignore their arguments and return a fixed failure value, so a call
// changes neither the context nor a buffer handed in.
int32_t SetDestinationBitmap(Context*, const BITMAPINFOHEADER*, void*, uint32_t) { return -1; }
int32_t SetDestinationBitmapTopDown(Context*, const BITMAPINFOHEADER*, void*, uint32_t) { return -1; }
int32_t IntersectClipRectangle(Context*, const PathPoint*) { return -1; }
int32_t SetClipRectangle(Context*, const IntRect*) { return -1; }
// The rectangle is not written, so a caller must test the result before reading it; GetChangedBox
// behaves alike.
int32_t GetClipRectangle(Context*, IntRect*) { return -1; }
int32_t SetClipRegion(Context*, const RegionRecord*) { return -1; }
// A pointer result has no room for -1, so null stands for failure.
const RegionRecord* GetClipRegion(Context*) { return nullptr; }
int32_t ResetChangedBox(Context*) { return -1; }
int32_t GetChangedBox(Context*, IntRect*) { return -1; }
int32_t SetChangedBox(Context*, const IntRect*) { return -1; }
int32_t SetAntialiasing(Context*, uint64_t) { return -1; }
int32_t SetFineAntialiasing(Context*, uint64_t) { return -1; }
int32_t SetLineInterval(Context*, uint32_t, uint32_t) { return -1; }
int32_t SetFlatness(Context*, int32_t) { return -1; }
int32_t SetMitreLimit(Context*, int32_t) { return -1; }
int32_t SetDashFitting(Context*, uint32_t) { return -1; }
int32_t SetStrokePixelSnapping(Context*, uint64_t) { return -1; }
// -1 lies outside the 0 and 1 a flag can give, so it can't be mistaken for a setting.
int32_t GetStrokePixelSnapping(Context*) { return -1; }
int32_t SetFillPixelSnapping(Context*, uint64_t) { return -1; }
int32_t GetFillPixelSnapping(Context*) { return -1; }
int32_t SetBitmapSmoothing(Context*, uint32_t) { return -1; }
int32_t SetBitmapFiltering(Context*, uint32_t) { return -1; }
int32_t SetMaxFilterTaps(Context*, int32_t) { return -1; }
int32_t SetBitmapSharpness(Context*, int32_t) { return -1; }
int32_t SetBitmapBlur(Context*, int32_t) { return -1; }
// A negative size must be caught before it reaches an allocation, where it would turn into a huge
// unsigned count.
int32_t GetGraduationTableSize(Context*) { return -1; }
int32_t GetLongGraduationTableSize(Context*) { return -1; }
// The result is unsigned, so -1 would read as 4294967295 entries; 0 makes a loop over the table do
// nothing.
uint32_t GetGraduationTableLength(void) { return 0; }
uint32_t GetLongGraduationTableLength(void) { return 0; }
}
