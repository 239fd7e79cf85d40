// The About window's content as plain values: a column of elements, top to bottom.
#pragma once

#include "platform/Screens.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// The desktop's named text styles; each maps to its theme's class.
enum class TextStyle { Title, Headline, Subheadline, Body, Caption, Footnote };
enum class TextColour { Primary, Secondary };
enum class TextFace { Proportional, MonospacedOnTint };

struct AboutElement;

struct AboutImage {
    std::filesystem::path file;
    Size size;
    bool operator==(const AboutImage&) const = default;
};

// Wrapped within the column's width (less its margins), every line centred.
struct AboutText {
    std::string text;
    TextStyle style = TextStyle::Body;
    TextColour colour = TextColour::Primary;
    TextFace face = TextFace::Proportional;
    double horizontalMargin = 0;
    bool operator==(const AboutText&) const = default;
};

// Opens its target, an https address, in the desktop's default handler.
struct AboutLink {
    std::string label;
    std::string target;
    TextStyle style = TextStyle::Body;
    bool operator==(const AboutLink&) const = default;
};

struct AboutDivider {
    double horizontalMargin = 0;
    bool operator==(const AboutDivider&) const = default;
};

// A centred column of its own, with its own spacing.
struct AboutGroup {
    double spacing = 0;
    std::vector<AboutElement> children;
    bool operator==(const AboutGroup&) const;
};

// Takes the height left over, so the elements above it sit at the top.
struct AboutSpacer {
    bool operator==(const AboutSpacer&) const = default;
};

struct AboutElement {
    std::variant<AboutImage, AboutText, AboutLink, AboutDivider, AboutGroup, AboutSpacer> value;
    bool operator==(const AboutElement&) const = default;
};

inline bool AboutGroup::operator==(const AboutGroup& other) const
{
    return spacing == other.spacing && children == other.children;
}

struct AboutContent {
    std::string title;
    Size contentSize;
    double spacing = 0;
    double verticalPadding = 0;
    std::vector<AboutElement> elements;
};

} // namespace platform
