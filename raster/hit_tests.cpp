#include "raster/hit_tests.h"

#include "context/export_frame.h"
#include "context/fill_style.h"
#include "context/memory.h"

namespace gravure {
namespace {

// The line end of a request without row addresses.
uint8_t* KeepRowAddress(Context&, RowCursor cursor) { return cursor.address; }

// The host's fill style comes back on every way out of the request, failures included.
class HitTestScope {
public:
    explicit HitTestScope(Context& context) : context_(context), savedFillStyle_(context.fillStyle) {
        context.fillStyle = FillStyleHitTest;
        context.pixelCount = 0;
    }
    ~HitTestScope() { context_.fillStyle = savedFillStyle_; }
    HitTestScope(const HitTestScope&) = delete;
    HitTestScope& operator=(const HitTestScope&) = delete;

private:
    Context& context_;
    const uint32_t savedFillStyle_;
};

// Runs a fill or stroke export nested in the hit-test style. Its first span ends it early, which is a
// success; a failure of the nested request is passed on with its code.
template <class Request>
int32_t RunHitTest(Context& context, Request&& request) {
    HitTestScope scope(context);
    CallNested(context, [&]() -> int32_t {
        try {
            return request();
        } catch (const HitTestEnd&) {
            return 0;
        }
    });
    return static_cast<int32_t>(context.pixelCount);
}

}  // namespace

void SetUpHitTestFillStyle(Context& context, uint32_t) {
    context.fillStartRoutine = HitTestFillStart;
    context.lineEndRoutine = KeepRowAddress;
    context.spanRoutine = HitTestSpan;
}

RowCursor HitTestFillStart(Context& context) { return RowCursor{nullptr, context.fillBounds.y0}; }

// The style is set only inside RunHitTest, so a hit-test export is always there to catch the end.
void HitTestSpan(Context& context, uint8_t*, int32_t, int32_t, int32_t) {
    context.pixelCount = 1;
    // Without a free handler no host block can be outstanding.
    if (context.freeHandler != nullptr) FreeEdgeBlocks(context);
    throw HitTestEnd{};
}

}  // namespace gravure

using namespace gravure;

extern "C" {

int32_t HitTestPath(Context* context, const PathPoint* points, const uint8_t* types, int32_t count, uint32_t rule) {
    return RunExport(context, [&](Context& c) {
        return RunHitTest(c, [&] { return FillPath(&c, points, types, count, rule); });
    });
}

int32_t HitTestStroke(Context* context, const PathPoint* points, const uint8_t* types, int32_t count,
                      uint32_t closeFigures, int32_t width, uint32_t cap, uint32_t join, const DashPattern* dash) {
    return RunExport(context, [&](Context& c) {
        return RunHitTest(c, [&] { return StrokePath(&c, points, types, count, closeFigures, width, cap, join, dash); });
    });
}

}  // extern "C"
