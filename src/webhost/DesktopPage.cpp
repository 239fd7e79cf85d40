// What the page hears of the desktop: its appearance settings and languages.
#include "webhost/DesktopPage.h"

#include "files/SaveOutcome.h"
#include "webhost/ScriptEscape.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace webhost {

namespace {

// Plain ranges are compared rather than isalnum, so the answer does not depend on the C locale and
// a byte of a multi-byte UTF-8 letter is refused.
bool isTagCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string scaleText(double scale)
{
    // clamp would let a NaN through, since it compares false with both bounds, and "nan" is not
    // JSON. An infinity becomes 1 here too, not 3.
    if (!std::isfinite(scale))
        scale = 1;
    scale = std::clamp(scale, 0.5, 3.0);
    // Written the same whatever the C locale's decimal separator: the page
    // reads it as JSON.
    char text[32];
    // Three significant digits: 1.3333 gives "1.33" and 1 gives "1". to_chars writes no
    // terminating null, so the string is built up to end.
    auto [end, error] = std::to_chars(text, text + sizeof text, scale, std::chars_format::general, 3);
    return error == std::errc() ? std::string(text, end) : "1";
}

std::string describe(const platform::Appearance& appearance)
{
    return std::string("🎨 Desktop appearance: contrast ") + (appearance.highContrast ? "high" : "normal")
        + ", motion " + (appearance.reducedMotion ? "reduced" : "normal") + ", text scale "
        + scaleText(appearance.textScale);
}

} // namespace

// The names come from the environment (LANGUAGE, LC_ALL, LANG), which anyone
// who starts the app sets: only letters and digits reach the page.
std::optional<std::string> pageLanguageTag(const std::string& locale)
{
    // "de_DE.UTF-8" is cut to "de_DE"; a name with neither mark is taken whole, and ".UTF-8"
    // leaves nothing and is refused below.
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return std::nullopt;
    std::string tag;
    for (char c : name) {
        if (c == '_' || c == '-') {
            // A separator needs a letter or digit before it, so "_DE" and "de__DE" give no tag.
            if (tag.empty() || tag.back() == '-')
                return std::nullopt;
            tag += '-';
        } else if (isTagCharacter(c)) {
            tag += c;
        } else {
            return std::nullopt;
        }
    }
    // back() is valid here: the name was not empty, and each character was either added or ended
    // the function.
    if (tag.back() == '-' || tag.size() > 35)
        return std::nullopt;
    return tag;
}

std::string appearanceJson(const platform::Appearance& appearance)
{
    return std::string(R"({"highContrast":)") + (appearance.highContrast ? "true" : "false")
        + R"(,"reducedMotion":)" + (appearance.reducedMotion ? "true" : "false") + R"(,"textScale":)"
        + scaleText(appearance.textScale) + "}";
}

std::string desktopStartScript(const platform::Appearance& appearance, const std::vector<std::string>& locales)
{
    std::vector<std::string> tags;
    // Tags keep the order of their first appearance. "de_DE.UTF-8", "de_DE" and "C" together give
    // just "de-DE", and no locales at all give an empty list.
    for (const std::string& locale : locales) {
        std::optional<std::string> tag = pageLanguageTag(locale);
        if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end())
            tags.push_back(*tag);
    }
    std::string languages = "[";
    for (const std::string& tag : tags)
        languages += (languages.size() > 1 ? "," : "") + files::jsonString(tag);
    languages += "]";
    return R"(window.tarnwickDesktop = {"languages":)" + languages + R"(,"appearance":)" + appearanceJson(appearance)
        + "};";
}

void followDesktopSettings(platform::Services& services, const std::shared_ptr<platform::WebView>& view)
{
    // The languages are read once and kept in the callback, so each later start script repeats
    // these.
    std::vector<std::string> locales = services.desktopSettings.languages();
    // The callback holds the view weakly, so watching does not keep it alive. The log is held by
    // reference and must outlive the watch.
    services.desktopSettings.watchAppearance(
        [&log = services.log, weakView = std::weak_ptr<platform::WebView>(view),
         locales = std::move(locales)](const platform::Appearance& appearance) {
            log.line(describe(appearance));
            std::shared_ptr<platform::WebView> view = weakView.lock();
            if (!view)
                return;
            // The start script serves later loads and the call after it serves the page now
            // loaded, so a change needs both.
            view->setStartScript(desktopStartScript(appearance, locales));
            view->evaluateJavaScript("if (typeof window.handleNativeAppearance === 'function') "
                                         + makePageCallScript("handleNativeAppearance", appearanceJson(appearance)),
                                     [&log](std::optional<std::string> error) {
                                         if (error)
                                             log.line("❌ JavaScript appearance error: " + *error);
                                     });
        });
}

} // namespace webhost
