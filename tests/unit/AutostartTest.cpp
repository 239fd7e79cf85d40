// Starting at login: the entry written, and the page's setting as the
// native side answers it.
#include "fakes/FakeServices.h"
#include "platform/AutostartEntry.h"
#include "webhost/Coordinator.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::Value;
using platform::ValueDict;
using ::testing::HasSubstr;

// The entry is checked by its opening and by whole lines, not as one text, so further keys can be
// added without touching this test.
TEST(AutostartEntry, StartsTheProgramByItsPathHidden)
{
    const std::string entry = platform::autostartEntry("/usr/bin/tarnwick", "com.tarnwick.Tarnwick");
    // A search backwards from position 0 can match only at index 0, so this asks whether the entry
    // starts with these two lines. Found nowhere else but further down, they would give npos and
    // fail.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    // The line breaks on both sides pin the whole line: a quoted path or a further argument after
    // --hidden would fail.
    EXPECT_THAT(entry, HasSubstr("\nExec=/usr/bin/tarnwick --hidden\n"));
    EXPECT_THAT(entry, HasSubstr("\nIcon=com.tarnwick.Tarnwick\n"));
}

TEST(AutostartEntry, ExecArgumentsAreQuotedAndEscaped)
{
    // The expected texts are what stands in the key file, after both layers of escaping. In /a\b
    // the backslash forces quotes and becomes two inside them, and the key file doubles those to
    // four. A percent sign is doubled without needing quotes, so 100% becomes 100%%.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/tarnwick/bin/tarnwick", "/opt/tarnwick/bin/tarnwick"},
        {"/home/ann/My Apps/tarnwick", "\"/home/ann/My Apps/tarnwick\""},
        {"/home/ann/100%/tarnwick", "/home/ann/100%%/tarnwick"},
        // Inside quotes " ` $ \ take a backslash, which the key file doubles.
        {"/a \"b\"/$x`y`", R"("/a \\"b\\"/\\$x\\`y\\`")"},
        {"/a\\b", R"("/a\\\\b")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::execArgument(c.path), c.exec);
    }
}

class LoginStartTest : public ::testing::Test {
protected:
    // Declared first because the coordinator and the view are both built from its services.
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<platform::WebView> view = webhost::makeWebView(desktop.services, coordinator);

    // Returns the newest script sent to the page, so it needs the message to have been answered.
    // After an unanswered one it would return the script of an earlier call.
    std::string send(Value body)
    {
        coordinator->didReceiveScriptMessage({"nativeAutostart", std::move(body)});
        return desktop.application.webView->evaluations.back().script;
    }
};

TEST_F(LoginStartTest, ThePageTurnsItOnAndOffAndIsToldHowItStands)
{
    // A null body only asks; the answer shows the starting state, off.
    EXPECT_THAT(send(Value(nullptr)), HasSubstr(R"(handleNativeAutostart('{"enabled":false}'))"));
    EXPECT_THAT(send(Value(ValueDict {{"enabled", Value(1)}})), HasSubstr(R"({"enabled":true})"));
    EXPECT_TRUE(desktop.autostart.enabled);
    EXPECT_EQ(desktop.log.lines.back(), "✅ Tarnwick starts hidden at login");
    // The start is on from the step before, so reading "no" as off would show in both the answer
    // and the later steps.
    EXPECT_THAT(send(Value(ValueDict {{"enabled", Value("no")}})), HasSubstr(R"({"enabled":true})"))
        << "a value that is not a boolean changes nothing";
    EXPECT_THAT(send(Value(ValueDict {{"enabled", Value(0)}})), HasSubstr(R"({"enabled":false})"));
    EXPECT_EQ(desktop.log.lines.back(), "✅ Tarnwick no longer starts at login");
}

TEST_F(LoginStartTest, AFailureIsLoggedAndToldWithItsReason)
{
    // The first text, which names the file, goes to the log; the second, the bare reason, goes to
    // the page.
    desktop.autostart.failure = platform::Error {"Error writing “com.tarnwick.Tarnwick.desktop”: Permission denied",
                                                 "Permission denied"};
    EXPECT_THAT(send(Value(ValueDict {{"enabled", Value(1)}})),
                HasSubstr(R"({"enabled":false,"error":"Permission denied"})"));
    EXPECT_EQ(desktop.log.lines.back(),
              "❌ The start at login could not be changed: Error writing “com.tarnwick.Tarnwick.desktop”: Permission denied");
}

} // namespace
