// The app's own texts in the user's language, from the C library's message
// catalogues (the "tarnwick" text domain). With no catalogue for the
// language, or before the domain is bound, every text is its English self.
#pragma once

#include <libintl.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

inline constexpr const char* kTextDomain = "tarnwick";

// A text shown to the user. Log lines are never translated.
inline const char* tr(const char* text) { return dgettext(kTextDomain, text); }

// A text whose words depend on a count.
inline std::string trn(const char* one, const char* other, unsigned long count)
{
    return dngettext(kTextDomain, one, other, count);
}

// Marks a text for the catalogue where it is translated later, through tr().
#define N_(text) text

// The text with each "{name}" replaced by its value: translations may put
// the values in another order than the English text.
inline std::string fillIn(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    for (const auto& [name, value] : values) {
        const std::string mark = "{" + std::string(name) + "}";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

} // namespace platform
