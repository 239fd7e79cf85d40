// The main window's content size from the main screen's visible frame.
#include "app/WindowSizing.h"

#include <gtest/gtest.h>

namespace {

struct SizingCase {
    std::optional<platform::Size> screen;
    platform::Size expected;
    // GoogleTest finds this by argument-dependent lookup and uses it to show the case in its
    // messages.
    friend void PrintTo(const SizingCase& c, std::ostream* os)
    {
        if (c.screen)
            *os << c.screen->width << "x" << c.screen->height;
        else
            *os << "no screen";
    }
};

class WindowSizingTest : public ::testing::TestWithParam<SizingCase> {};

TEST_P(WindowSizingTest, TakesNinetyPercentWithAFloorOf800)
{
    // The size is passed twice because the width is taken from the first argument and the height
    // from the second.
    const platform::Size size = app::mainWindowContentSize(GetParam().screen, GetParam().screen);
    EXPECT_DOUBLE_EQ(size.width, GetParam().expected.width);
    EXPECT_DOUBLE_EQ(size.height, GetParam().expected.height);
}

// The floor works on each dimension alone: 1280 × 800 gives 1152 and 720, and the 720 becomes 800.
// For 1000 × 888 the height is 799.2, just under the floor. At 800 × 600 the result is taller than
// the screen.
INSTANTIATE_TEST_SUITE_P(Screens, WindowSizingTest, ::testing::Values(
    SizingCase {platform::Size {1920, 1080}, {1728, 972}},
    SizingCase {platform::Size {1280, 800}, {1152, 800}},
    SizingCase {platform::Size {800, 600}, {800, 800}},
    SizingCase {platform::Size {1000, 888}, {900, 800}},
    SizingCase {platform::Size {3840, 2160}, {3456, 1944}},
    SizingCase {std::nullopt, {1400, 900}}));

TEST(WindowSizing, EachDimensionFollowsItsOwnQuery)
{
    // The width is 0.9 × 2000 = 1800. The height of 100 is not used: the second query has no
    // screen, so the fixed 900 applies.
    const platform::Size size = app::mainWindowContentSize(platform::Size {2000, 100}, std::nullopt);
    EXPECT_DOUBLE_EQ(size.width, 1800);
    EXPECT_DOUBLE_EQ(size.height, 900);
}

} // namespace
