/*
 * Raises ErrorBadTransparencyStyle for a style word that IsAcceptedTransparencyStyle refuses, and
 * otherwise changes nothing.
 */
#include "blend/transparency_types.h"

#include "context/export_frame.h"

namespace gravure {

void CheckTransparencyStyle(Context& context, uint32_t style) {
    if (!IsAcceptedTransparencyStyle(style)) RaiseError(context, ErrorBadTransparencyStyle);
}

}  // namespace gravure
