// What the adds and the render need of the batch itself.
#pragma once

#include "context/context.h"

namespace gravure {

// A batch is open from BeginTriangleBatch to its render; a failure inside an add or render, the release of
// the temporaries, or another request's use of the edge store ends it.
bool IsTriangleBatchOpen(const Context& context);

}  // namespace gravure
