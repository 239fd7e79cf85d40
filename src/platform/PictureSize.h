// How far a picture handed to other applications is scaled down.
#pragma once

#include <cstdint>

namespace platform {

// Pictures offered to other applications hold at most this many pixels
// (8192 × 8192): each one that reads it decodes every pixel into memory,
// four bytes apiece, whatever the few bytes its PNG takes.
inline constexpr std::uint64_t kMaxOfferedPixels = 8192ull * 8192ull;

// The smallest whole divisor that brings a width × height picture within
// maxPixels when each side is divided by it and rounded up; 1 when it fits
// as it is (or has no pixels).
std::uint64_t pictureDivisor(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels = kMaxOfferedPixels);

// A side of the picture divided by the divisor, rounded up.
inline std::uint64_t dividedSide(std::uint64_t side, std::uint64_t divisor) { return (side + divisor - 1) / divisor; }

} // namespace platform
