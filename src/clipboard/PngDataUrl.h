// PNG bytes written as a base64 data URL.
#pragma once

#include "platform/Files.h"

#include <string>

namespace clipboard {

// "data:image/png;base64," followed by the standard base64 text of the bytes
// (padded, one line), written into one string reserved at its final size.
std::string makePngDataURL(const platform::Bytes& png);

} // namespace clipboard
