// How far a picture handed to other applications is scaled down.
#include "platform/PictureSize.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::uint64_t pictureDivisor(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels)
{
    if (width == 0 || height == 0 || maxPixels == 0)
        return 1;
    const auto fits = [&](std::uint64_t divisor) {
        const std::uint64_t w = dividedSide(width, divisor);
        const std::uint64_t h = dividedSide(height, divisor);
        // Compared by division, so that no product can overflow.
        return w <= maxPixels / h;
    };
    // The square root of the ratio is where the answer starts; rounding up
    // the sides can need a step or two more.
    const double ratio = static_cast<double>(width) / static_cast<double>(maxPixels) * static_cast<double>(height);
    std::uint64_t divisor = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(std::sqrt(ratio))));
    while (divisor > 1 && fits(divisor - 1))
        --divisor;
    while (!fits(divisor))
        ++divisor;
    return divisor;
}

} // namespace platform
