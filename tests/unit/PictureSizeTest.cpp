// How far a picture for other applications is divided: by its pixel count,
// whatever few bytes its PNG takes.
#include "platform/PictureSize.h"

#include <gtest/gtest.h>

namespace {

struct DivisorCase {
    std::uint64_t width, height, maxPixels;
    std::uint64_t divisor;
};

TEST(PictureSizeTest, TheSmallestDivisorThatFits)
{
    const DivisorCase cases[] = {
        {1, 1, 100, 1},
        {10, 10, 100, 1},     // exactly the limit
        {11, 10, 100, 2},     // one column over: 6 × 5
        {0, 50, 100, 1},      // no pixels
        {20000, 20000, platform::kMaxOfferedPixels, 3},
        {8192, 8192, platform::kMaxOfferedPixels, 1},
        {8193, 8192, platform::kMaxOfferedPixels, 2},
        // A single row: rounding up the other side never gets below 1.
        {1, 1'000'000, 1000, 1000},
        {1'000'000, 1'000'000, platform::kMaxOfferedPixels, 123},
        // Sides that round up need a step past the square root.
        {101, 101, 2500, 3},
        {4'294'967'295ull, 4'294'967'295ull, 1, 4'294'967'295ull},
    };
    for (const DivisorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "×" + std::to_string(c.height) + " within " + std::to_string(c.maxPixels));
        const std::uint64_t divisor = platform::pictureDivisor(c.width, c.height, c.maxPixels);
        EXPECT_EQ(divisor, c.divisor);
        if (c.width && c.height) {
            EXPECT_LE(platform::dividedSide(c.width, divisor) * platform::dividedSide(c.height, divisor), c.maxPixels);
            if (divisor > 1) {
                EXPECT_GT(platform::dividedSide(c.width, divisor - 1) * platform::dividedSide(c.height, divisor - 1),
                          c.maxPixels);
            }
        }
    }
}

} // namespace
