// What the page hears of the desktop: language tags, the appearance, changes.
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/DesktopPage.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using ::testing::ElementsAre;

// Checks the text that carries desktop settings into the page, first through the pure functions
// that build it, then through a coordinator and web view on fake services. Locale names and an
// appearance become a start script, which is set when the view is made. A later settings change is
// logged, evaluated in the live page and written into the start script again, so that a reload
// does not bring back old values.
TEST(DesktopPageTest, LocaleNamesBecomeLanguageTagsOrNothing)
{
    // The encoding and modifier are cut off and the underscore becomes a hyphen:
    // pt_BR.ISO-8859-1@euro gives pt-BR. C and POSIX name no language. Quotes and other stray
    // characters refuse the whole name, as the tag ends up inside script text.
    const struct {
        std::string locale;
        std::optional<std::string> tag;
    } cases[] = {
        {"de", "de"},
        {"de_DE.UTF-8", "de-DE"},
        {"sr_RS@latin", "sr-RS"},
        {"pt_BR.ISO-8859-1@euro", "pt-BR"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"de'); alert(1) //", std::nullopt},
        {"de\"", std::nullopt},
        {"_DE", std::nullopt},
        {"de__DE", std::nullopt},
        {"de_", std::nullopt},
        {"d\xc3\xa9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(webhost::pageLanguageTag(c.locale), c.tag);
    }
}

TEST(DesktopPageTest, TheStartScriptCarriesTheAppearanceAndEachLanguageOnce)
{
    // The first two locales both give de-DE, which is listed once at its first place; the C
    // locales give nothing. The user's order of preference is kept.
    EXPECT_EQ(webhost::desktopStartScript({.highContrast = true, .reducedMotion = false, .textScale = 1.25},
                                          {"de_DE.UTF-8", "de_DE", "de", "C.UTF-8", "C"}),
              R"(window.tarnwickDesktop = {"languages":["de-DE","de"],"appearance":)"
              R"({"highContrast":true,"reducedMotion":false,"textScale":1.25}};)");
    // With no usable locale the list is empty but still present.
    EXPECT_EQ(webhost::desktopStartScript({}, {"C"}),
              R"(window.tarnwickDesktop = {"languages":[],"appearance":)"
              R"({"highContrast":false,"reducedMotion":false,"textScale":1}};)");
}

TEST(DesktopPageTest, TheTextScaleStaysWithinWhatDesktopsOffer)
{
    // Finite values are held between 0.5 and 3 and written with at most three decimals, so 2/3
    // becomes 0.667. NaN and infinity, which JSON cannot express, become 1; infinity is not held
    // to 3.
    const struct {
        double scale;
        const char* text;
    } cases[] = {
        {1.5, "1.5"}, {0.1, "0.5"}, {40, "3"}, {std::numeric_limits<double>::quiet_NaN(), "1"},
        {std::numeric_limits<double>::infinity(), "1"}, {2.0 / 3, "0.667"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::Appearance appearance {.textScale = c.scale};
        EXPECT_EQ(webhost::appearanceJson(appearance),
                  std::string(R"({"highContrast":false,"reducedMotion":false,"textScale":)") + c.text + "}");
    }
}

TEST(DesktopPageTest, AChangeIsLoggedAndReachesThePageNowAndOnItsNextLoad)
{
    fakes::FakeDesktop desktop;
    // Set before the view is made, because makeWebView builds the start script from the settings
    // of that moment.
    desktop.desktopSettings.current.textScale = 1.25;
    desktop.desktopSettings.locales = {"fr_FR.UTF-8", "fr", "C"};
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<platform::WebView> view = webhost::makeWebView(desktop.services, coordinator);
    ASSERT_TRUE(desktop.application.webViewConfiguration);
    EXPECT_EQ(desktop.application.webViewConfiguration->startScript,
              R"(window.tarnwickDesktop = {"languages":["fr-FR","fr"],"appearance":)"
              R"({"highContrast":false,"reducedMotion":false,"textScale":1.25}};)");

    desktop.desktopSettings.change({.highContrast = true, .reducedMotion = true, .textScale = 2});
    EXPECT_THAT(desktop.log.lines,
                ElementsAre("🎨 Desktop appearance: contrast high, motion reduced, text scale 2"));
    auto& evaluations = desktop.application.webView->evaluations;
    ASSERT_EQ(evaluations.size(), 1u);
    // The JSON travels as a single-quoted string argument, and the typeof test makes the call do
    // nothing on a page that defines no handler.
    EXPECT_EQ(evaluations[0].script,
              "if (typeof window.handleNativeAppearance === 'function') window.handleNativeAppearance("
              R"('{"highContrast":true,"reducedMotion":true,"textScale":2}');)");
    EXPECT_EQ(desktop.application.webView->startScript,
              R"(window.tarnwickDesktop = {"languages":["fr-FR","fr"],"appearance":)"
              R"({"highContrast":true,"reducedMotion":true,"textScale":2}};)");
    // The fake only stores the completion, so the test calls it by hand to play a script that
    // failed.
    evaluations[0].completion(std::string("TypeError (WebKitJavascriptError, 699)"));
    EXPECT_EQ(desktop.log.lines.back(), "❌ JavaScript appearance error: TypeError (WebKitJavascriptError, 699)");

    // A view that is gone hears nothing, and nothing fails.
    view.reset();
    // The fake application holds a reference of its own, so both must go before the view does.
    // This also ends the life of the evaluations referred to above.
    desktop.application.webView.reset();
    desktop.desktopSettings.change({});
    EXPECT_EQ(desktop.log.lines.back(), "🎨 Desktop appearance: contrast normal, motion normal, text scale 1");
}

} // namespace
