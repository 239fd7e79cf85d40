// The main window's title follows the page's and always names the application.
#include "TempFolder.h"
#include "app/AppDelegate.h"
#include "app/WindowTitle.h"
#include "fakes/FakeServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct TitleCase {
    const char* name;
    std::string page;
    std::string window;
};

TEST(AppWindowTitleTest, PageTitlesBecomeWindowTitles)
{
    const std::string longName(300, 'x');
    const TitleCase cases[] = {
        {"empty", "", "Tarnwick"},
        {"blank", " \t ", "Tarnwick"},
        {"the page's own", "plan — Tarnwick", "plan — Tarnwick"},
        {"unsaved", "• plan — Tarnwick", "• plan — Tarnwick"},
        {"without the app", "Bridge fixture", "Bridge fixture — Tarnwick"},
        {"control characters", "pl\nan\x7f — Tarnwick", "pl an  — Tarnwick"},
        // A file name holding terminal escapes, by ESC and by the C1 introducer;
        // characters just past the C1 block stay.
        {"escape sequences", "a b\x1b[31m\xc2\x9b" "0m — Tarnwick", "a b [31m 0m — Tarnwick"},
        {"next to C1", "\xc2\xa0" "caf\xc3\xa9\xc2\x80", "\xc2\xa0" "caf\xc3\xa9 — Tarnwick"},
        {"long", longName, std::string(200, 'x') + "… — Tarnwick"},
        // Cut before a character of two bytes rather than through it.
        {"long, cut at a character", std::string(199, 'x') + "é" + longName, std::string(199, 'x') + "… — Tarnwick"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::mainWindowTitle(c.page), c.window);
    }
}

TEST(AppWindowTitleTest, TheWindowFollowsThePagesTitle)
{
    TempFolder runtime;
    // Needed for the lock to be placed in this folder; others must not be able to write to it.
    chmod(runtime.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    fakes::FakeDesktop desktop;
    app::AppDelegate delegate(desktop.services);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // Stops the test here if no callback was set, because the next line calls it.
    ASSERT_TRUE(desktop.application.webViewConfiguration->onTitleChanged);
    desktop.application.webViewConfiguration->onTitleChanged("• plan — Tarnwick");
    EXPECT_EQ(desktop.application.mainWindow->settings.title, "• plan — Tarnwick");
    // A page that loses its title must bring the plain name back, not leave the last document's
    // name standing.
    desktop.application.webViewConfiguration->onTitleChanged("");
    EXPECT_EQ(desktop.application.mainWindow->settings.title, "Tarnwick");
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
