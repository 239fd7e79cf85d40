// Conversion of a posted JavaScriptCore value into a Value.
#pragma once

#include "platform/Value.h"

#include <jsc/jsc.h>

#include <cstddef>

namespace platform::gtk {

struct ConversionLimits {
    int maxDepth = 64;
    std::size_t maxNodes = 1'000'000;
};

// Converts directly, without JSON text in between (a body can carry a data URL
// of tens of megabytes). Booleans become numbers. Binary buffers, and values
// nested deeper or holding more elements than the limits allow (a cyclic
// object, a page flooding the bridge), convert to null as a whole, so the
// handler that reads the body rejects it.
Value valueFromJSC(JSCValue* value, const ConversionLimits& limits = {});

} // namespace platform::gtk
