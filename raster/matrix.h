// The transformation from user units to device units, and the point transforms built on it.
#pragma once

#include "context/context.h"

namespace gravure {

// Full mapping of a user point into device units (1/16384 pixel), rounded in the current rounding mode.
PathPoint TransformPoint(const Context& context, const PathPoint& point);

}  // namespace gravure
