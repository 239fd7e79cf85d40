// The About window's content, built from the bundle's info dictionary and icon.
#include "app/AboutView.h"

#include "platform/Translate.h"

#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>

namespace app {

namespace {

using platform::AboutDivider;
using platform::AboutElement;
using platform::AboutGroup;
using platform::AboutImage;
using platform::AboutLink;
using platform::AboutSpacer;
using platform::AboutText;
using platform::TextColour;
using platform::TextFace;
using platform::TextStyle;

constexpr double kSpacing = 16;
constexpr double kVerticalPadding = 24;
constexpr double kDividerMargin = 40;
constexpr double kDisclaimerMargin = 20;
constexpr platform::Size kIconSize {128, 128};

// N_ only marks the text for translation; body() translates it when it builds the content.
constexpr const char* kDisclaimer = N_(
    "Tarnwick is provided \"as is\", with no warranty of any kind. Its makers accept no liability "
    "for lost work or any other loss that comes from its use, as far as the law allows.");

// Gives null when there is no info, when it is not a dictionary, when the key is absent or when
// its value is not text. An empty string still counts as a value. The pointer leads into info, so
// it must not outlive it.
const std::string* stringValue(const std::optional<platform::Value>& info, const char* key)
{
    if (!info || !info->dict())
        return nullptr;
    auto found = info->dict()->find(key);
    return found == info->dict()->end() ? nullptr : found->second.string();
}

AboutElement divider() { return {AboutDivider {kDividerMargin}}; }

AboutElement text(std::string content, TextStyle style, TextColour colour = TextColour::Primary)
{
    return {AboutText {.text = std::move(content), .style = style, .colour = colour}};
}

// The product metadata comes from the bundle's own info dictionary, written by
// the build; a value of the wrong kind is still refused rather than shown.
class Metadata {
public:
    // Keeps references only, so both arguments must outlive this object; body() uses it as a local
    // for that reason.
    Metadata(const std::optional<platform::Value>& info, platform::Log& log) : info_(info), log_(log) {}

    void addText(std::vector<AboutElement>& into, const char* key, TextStyle style)
    {
        // The dictionary's text is itself the key for the translation lookup. Without a value the
        // list stays as it was, which can leave a group empty for addGroup to drop.
        if (const std::string* value = require(key))
            into.push_back(text(platform::tr(value->c_str()), style));
    }

    void addLink(std::vector<AboutElement>& into, const char* labelKey, const char* targetKey)
    {
        // Both values are fetched before either is tested, so a missing label and a missing target
        // are each logged.
        const std::string* label = require(labelKey);
        const std::string* target = require(targetKey);
        if (!label || !target)
            return;
        // The log line names the key and not the refused address.
        if (!isHttpsAddress(*target)) {
            log_.line("⚠️ About window: " + std::string(targetKey) + " is not an https address; its link is left out");
            return;
        }
        into.push_back({AboutLink {platform::tr(label->c_str()), *target, TextStyle::Body}});
    }

private:
    const std::string* require(const char* key)
    {
        const std::string* value = stringValue(info_, key);
        // With no info at all, body() has already logged one line for everything, so the separate
        // complaints are held back.
        if (!value && info_)
            log_.line("⚠️ About window: the info dictionary has no text for " + std::string(key) + "; it is left out");
        return value;
    }

    const std::optional<platform::Value>& info_;
    platform::Log& log_;
};

} // namespace

// Gives the whole line or nothing: without either number no half-filled text is shown. Versions
// "1.2" and "34" give "Version 1.2 (34)" before translation. Nothing is logged here.
std::optional<std::string> aboutVersionLine(const std::optional<platform::Value>& info)
{
    const std::string* shortVersion = stringValue(info, "shortVersion");
    if (!shortVersion)
        return std::nullopt;
    const std::string* bundleVersion = stringValue(info, "bundleVersion");
    if (!bundleVersion)
        return std::nullopt;
    return platform::fillIn(platform::tr("Version {version} ({build})"),
                            {{"version", *shortVersion}, {"build", *bundleVersion}});
}

// Checks the form of an address without parsing it in full: the scheme, the start of a host, and
// no blanks or control characters.
bool isHttpsAddress(const std::string& address)
{
    constexpr std::string_view kScheme = "https://";
    // The bare scheme, 8 characters, is refused too, which guarantees that the character read
    // after it exists.
    if (address.size() <= kScheme.size())
        return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i])
            return false;
    }
    const char first = address[kScheme.size()];
    if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@')
        return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

AboutView::Sources AboutView::read(platform::Bundle& bundle)
{
    // Only the info and the icon are gathered here; shortcutLabel keeps its default, and body()
    // shows whatever it holds by then.
    Sources sources {.info = bundle.infoDictionary(), .icon = std::nullopt};
    if (std::optional<std::filesystem::path> resources = bundle.resourcesDirectory()) {
        std::error_code error;
        std::filesystem::path icon = *resources / kAboutIconFile;
        // The error_code overload makes a failed lookup count as no icon instead of throwing.
        if (std::filesystem::is_regular_file(icon, error))
            sources.icon = std::move(icon);
    }
    return sources;
}

// Builds the elements in the order they are to appear. Missing sources shorten the list but never
// stop it: the title, hotkey, origin and disclaimer are added regardless.
platform::AboutContent AboutView::body(const Sources& sources, platform::Log& log)
{
    if (!sources.info)
        log.line("⚠️ About window: no info dictionary; the version and credits are left out");
    Metadata metadata(sources.info, log);

    std::vector<AboutElement> elements;
    if (sources.icon)
        elements.push_back({AboutImage {*sources.icon, kIconSize}});
    elements.push_back(text(platform::tr("Tarnwick"), TextStyle::Title));
    if (std::optional<std::string> version = aboutVersionLine(sources.info))
        elements.push_back(text(*version, TextStyle::Subheadline, TextColour::Secondary));

    // A group whose every line was left out goes with its divider, so that
    // no two dividers meet.
    auto addGroup = [&elements](double spacing, std::vector<AboutElement> children) {
        if (children.empty())
            return;
        elements.push_back(divider());
        elements.push_back({AboutGroup {spacing, std::move(children)}});
    };

    // This is the one group that can end up empty, since the other two contain fixed lines. It
    // then disappears together with its divider.
    std::vector<AboutElement> credits;
    metadata.addText(credits, "authorLine", TextStyle::Body);
    metadata.addLink(credits, "websiteLabel", "websiteURL");
    metadata.addLink(credits, "licenceLabel", "licenceURL");
    addGroup(8, std::move(credits));

    addGroup(4, {
        text(platform::tr("Global Hotkey"), TextStyle::Headline),
        {AboutText {.text = sources.shortcutLabel, .style = TextStyle::Body, .face = TextFace::MonospacedOnTint}},
        text(platform::tr("Brings app to front"), TextStyle::Caption, TextColour::Secondary),
    });

    std::vector<AboutElement> origin;
    metadata.addText(origin, "copyrightLine", TextStyle::Footnote);
    origin.push_back(text(platform::tr("Made in the United Kingdom"), TextStyle::Footnote, TextColour::Secondary));
    addGroup(4, std::move(origin));

    // The disclaimer is not a group, so its divider is added by hand.
    elements.push_back(divider());
    elements.push_back({AboutText {.text = platform::tr(kDisclaimer),
                                   .style = TextStyle::Caption,
                                   .colour = TextColour::Secondary,
                                   .horizontalMargin = kDisclaimerMargin}});
    elements.push_back({AboutSpacer {}});

    return {.title = platform::tr(kAboutWindowTitle),
            .contentSize = kAboutWindowSize,
            .spacing = kSpacing,
            .verticalPadding = kVerticalPadding,
            .elements = std::move(elements)};
}

} // namespace app
