// The About window's content and its creation by the delegate.
#include "TempFolder.h"
#include "app/AboutView.h"
#include "app/AppDelegate.h"
#include "fakes/FakeServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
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
using platform::Value;
using platform::ValueDict;

// Tests the About window from its data to its display. The content tests start from one complete
// info dictionary, change or drop a single entry, and compare the elements and log lines that come
// back for it. Further tests cover the address check and the lookup of the icon in a resources
// folder. The last one runs a delegate on a fake desktop through launch, two requests for the
// window and termination, in that order.
ValueDict fullInfo()
{
    return {
        {"shortVersion", "1.2"},
        {"bundleVersion", "7"},
        {"authorLine", "Created by Someone"},
        {"websiteLabel", "example.org"},
        {"websiteURL", "https://example.org/"},
        {"licenceLabel", "Licence Agreement"},
        {"licenceURL", "https://example.org/licence"},
        {"copyrightLine", "© 2026 Someone"},
    };
}

// The dictionary is taken by value, so the entry is erased from the caller's copy and other rows
// of a table still start from a complete one.
ValueDict without(ValueDict info, const std::string& key)
{
    info.erase(key);
    return info;
}

// Assignment through the key replaces an entry that is there and adds one that is not; the rows
// below use it to replace good values with bad ones.
ValueDict with(ValueDict info, const std::string& key, Value value)
{
    info[key] = std::move(value);
    return info;
}

// Each row pairs a dictionary with the line it should give. A number 7 in place of the string "7"
// gives no line, so values are not converted, and a value that is not a dictionary counts the same
// as having none.
TEST(AboutVersionLine, ShownOnlyWhenBothValuesAreStrings)
{
    const struct {
        const char* name;
        std::optional<Value> info;
        std::optional<std::string> expected;
    } cases[] = {
        {"both strings", ValueDict {{"shortVersion", "1.2"}, {"bundleVersion", "7"}}, "Version 1.2 (7)"},
        {"bundle version missing", ValueDict {{"shortVersion", "1.2"}}, std::nullopt},
        {"bundle version a number", ValueDict {{"shortVersion", "1.2"}, {"bundleVersion", 7}}, std::nullopt},
        {"short version missing", ValueDict {{"bundleVersion", "7"}}, std::nullopt},
        {"short version a list", ValueDict {{"shortVersion", platform::ValueList {"1.2"}}, {"bundleVersion", "7"}},
         std::nullopt},
        {"dictionary is a string", Value("1.2"), std::nullopt},
        {"no dictionary", std::nullopt, std::nullopt},
    };
    // The checks are EXPECTs, so a failing row does not stop the later ones, and the trace adds
    // the row's name to the failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::aboutVersionLine(c.info), c.expected);
    }
}

// Compares the complete window element by element, so a change of order, wording or style in the
// body must be made here too.
TEST(AboutView, ElementsFollowTheLayoutTopToBottom)
{
    fakes::FakeLog log;
    const platform::AboutContent content = app::AboutView::body({fullInfo(), "/res/tarnwick.png", "Shift+Super+E"}, log);
    EXPECT_EQ(content.title, "About Tarnwick");
    EXPECT_EQ(content.contentSize, (platform::Size {400, 550}));
    EXPECT_EQ(content.spacing, 16);
    EXPECT_EQ(content.verticalPadding, 24);

    const AboutElement divider {AboutDivider {40}};
    const std::vector<AboutElement> expected {
        {AboutImage {"/res/tarnwick.png", {128, 128}}},
        {AboutText {.text = "Tarnwick", .style = TextStyle::Title}},
        {AboutText {.text = "Version 1.2 (7)", .style = TextStyle::Subheadline, .colour = TextColour::Secondary}},
        divider,
        {AboutGroup {8,
                     {
                         {AboutText {.text = "Created by Someone", .style = TextStyle::Body}},
                         {AboutLink {"example.org", "https://example.org/", TextStyle::Body}},
                         {AboutLink {"Licence Agreement", "https://example.org/licence", TextStyle::Body}},
                     }}},
        divider,
        {AboutGroup {4,
                     {
                         {AboutText {.text = "Global Hotkey", .style = TextStyle::Headline}},
                         {AboutText {.text = "Shift+Super+E", .face = TextFace::MonospacedOnTint}},
                         {AboutText {.text = "Brings app to front", .style = TextStyle::Caption,
                                     .colour = TextColour::Secondary}},
                     }}},
        divider,
        {AboutGroup {4,
                     {
                         {AboutText {.text = "© 2026 Someone", .style = TextStyle::Footnote}},
                         {AboutText {.text = "Made in the United Kingdom", .style = TextStyle::Footnote,
                                     .colour = TextColour::Secondary}},
                     }}},
        divider,
    };
    // Ten elements are compared whole, and the disclaimer and the closing spacer bring the total
    // to 12. This has to be an ASSERT, because the loop and the lookups after it index into the
    // list.
    ASSERT_EQ(content.elements.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(content.elements[i], expected[i]);
    }
    // The disclaimer sits right after the ten, at index 10. It is taken apart rather than compared
    // whole, so that its wording can change as long as it still contains "as is" in quotation
    // marks.
    const auto* disclaimer = std::get_if<AboutText>(&content.elements[expected.size()].value);
    ASSERT_NE(disclaimer, nullptr);
    EXPECT_THAT(disclaimer->text, HasSubstr("\"as is\""));
    EXPECT_EQ(disclaimer->style, TextStyle::Caption);
    EXPECT_EQ(disclaimer->colour, TextColour::Secondary);
    EXPECT_EQ(disclaimer->horizontalMargin, 20);
    EXPECT_TRUE(std::holds_alternative<AboutSpacer>(content.elements.back().value));
    // Complete metadata must not cause a warning.
    EXPECT_TRUE(log.lines.empty());
}

// One missing version value is enough to drop the whole version line. Since there is no icon
// either, the name moves from index 1 to 0 and the divider from 3 to 1.
TEST(AboutView, WithoutIconOrVersionTheNameLeadsAndTheDividerFollowsIt)
{
    fakes::FakeLog log;
    const platform::AboutContent content
        = app::AboutView::body({without(fullInfo(), "bundleVersion"), std::nullopt}, log);
    ASSERT_GE(content.elements.size(), 2u);
    EXPECT_EQ(content.elements[0], (AboutElement {AboutText {.text = "Tarnwick", .style = TextStyle::Title}}));
    EXPECT_EQ(content.elements[1], (AboutElement {AboutDivider {40}}));
}

// Each row spoils one credit entry and expects exactly one warning, naming the key. The rest of
// the window must still be built.
TEST(AboutView, BadMetadataLeavesItsElementOutWithALogLine)
{
    const struct {
        const char* name;
        ValueDict info;
        std::string line;
    } cases[] = {
        {"author missing", without(fullInfo(), "authorLine"),
         "⚠️ About window: the info dictionary has no text for authorLine; it is left out"},
        {"website label a number", with(fullInfo(), "websiteLabel", 3),
         "⚠️ About window: the info dictionary has no text for websiteLabel; it is left out"},
        {"website over http", with(fullInfo(), "websiteURL", "http://example.org/"),
         "⚠️ About window: websiteURL is not an https address; its link is left out"},
        {"licence as a script", with(fullInfo(), "licenceURL", "javascript:alert(1)"),
         "⚠️ About window: licenceURL is not an https address; its link is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each row keeps the lines of earlier rows out of the comparison, which is
        // against the complete list.
        fakes::FakeLog log;
        const platform::AboutContent content = app::AboutView::body({c.info, std::nullopt}, log);
        EXPECT_EQ(log.lines, std::vector<std::string> {c.line});
        // Without an icon the order is name, version, divider, credits, which puts the credits at
        // index 3.
        const auto* credits = std::get_if<AboutGroup>(&content.elements[3].value);
        ASSERT_NE(credits, nullptr);
        // A complete group has three children: the author line and two links. A bad label or a bad
        // address costs its whole link, so two remain in each row.
        EXPECT_EQ(credits->children.size(), 2u);
    }

    // With no dictionary at all there is a single line for the whole of it, not one for each key.
    fakes::FakeLog log;
    const platform::AboutContent bare = app::AboutView::body({std::nullopt, std::nullopt}, log);
    EXPECT_EQ(log.lines, std::vector<std::string> {"⚠️ About window: no info dictionary; the version and credits are left out"});
    // Name, divider, hotkey group, divider, origin group (its fixed line only), divider, disclaimer, spacer.
    ASSERT_EQ(bare.elements.size(), 8u);
    EXPECT_EQ(std::get<AboutGroup>(bare.elements[4].value).children.size(), 1u);
}

TEST(AboutView, OnlyHttpsAddressesCount)
{
    const struct {
        const char* address;
        bool https;
    } cases[] = {
        {"https://tarnwick.com/licence/", true}, {"HTTPS://tarnwick.com", true},
        {"http://tarnwick.com", false},          {"https://", false},
        {"https:///etc/passwd", false},          {"file:///etc/passwd", false},
        {"https://a b.example", false},          {"https://a.example/\n", false},
        {" https://a.example", false},           {"httpsx://a.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(app::isHttpsAddress(c.address), c.https);
    }
}

// Covers three states in turn: a folder without the icon, the same folder with it, and no
// resources folder.
TEST(AboutView, ReadsTheIconOnlyWhenTheResourcesHoldIt)
{
    TempFolder resources;
    fakes::FakeBundle bundle;
    bundle.resources = resources.path();
    bundle.info = fullInfo();
    EXPECT_EQ(app::AboutView::read(bundle).icon, std::nullopt);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next read. Its three letters are no real image, yet they are enough for the path to be
    // reported.
    std::ofstream(resources.path() / "tarnwick.png") << "png";
    const app::AboutView::Sources sources = app::AboutView::read(bundle);
    EXPECT_EQ(sources.icon, resources.path() / "tarnwick.png");
    EXPECT_EQ(sources.info, bundle.info);
    bundle.resources = std::nullopt;
    EXPECT_EQ(app::AboutView::read(bundle).icon, std::nullopt);
}

// Hides the window between two requests, so the second must bring back the existing window rather
// than create another.
TEST(AppDelegateAbout, TheWindowIsCreatedOnceAndShownOnEveryRequest)
{
    TempFolder runtime;
    // The XDG base directory specification asks for a runtime directory only its user can access,
    // hence mode 0700. The variable is set before the delegate is built, replacing any value from
    // the environment.
    chmod(runtime.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    fakes::FakeDesktop desktop;
    desktop.bundle.info = fullInfo();
    {
        // The inner block destroys the delegate while the fake desktop, the runtime folder and the
        // variable are still there.
        app::AppDelegate delegate(desktop.services);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(desktop.application.aboutWindowsCreated, 0);
        // Launching may activate the application too, so the check at the end counts from here:
        // two requests must add exactly two.
        const int activationsBefore = desktop.application.activateCount;

        delegate.showAboutWindow();
        ASSERT_NE(desktop.application.aboutWindow, nullptr);
        desktop.application.aboutWindow->hide();
        delegate.showAboutWindow();

        EXPECT_EQ(desktop.application.aboutWindowsCreated, 1);
        // One creation and two presentations together show that the hidden window was used again.
        EXPECT_EQ(desktop.application.aboutWindow->presentCount, 2);
        EXPECT_TRUE(desktop.application.aboutWindow->visible);
        EXPECT_EQ(desktop.application.aboutOwner, desktop.application.mainWindow);
        EXPECT_EQ(desktop.application.aboutContent->title, "About Tarnwick");
        // The shortcut is shown as the desktop names its keys.
        bool labelShown = false;
        // The label is searched for through all the groups instead of at a fixed index, so this
        // test does not depend on the layout. Children may also be links, for which get_if gives
        // null.
        for (const platform::AboutElement& element : desktop.application.aboutContent->elements) {
            if (const auto* group = std::get_if<platform::AboutGroup>(&element.value)) {
                for (const platform::AboutElement& child : group->children) {
                    const auto* text = std::get_if<platform::AboutText>(&child.value);
                    labelShown = labelShown || (text && text->text == "Desktop label of AD03");
                }
            }
        }
        EXPECT_TRUE(labelShown);
        EXPECT_EQ(desktop.application.activateCount, activationsBefore + 2);
        delegate.applicationWillTerminate();
    }
    // The environment belongs to the whole process, so the variable is removed before later tests
    // run.
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
