// Dispatch of the page's messages by exact name, in the table's order.
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Sends messages to a Coordinator on fake services and tells from the log lines which handler took
// them. The parameterized cases pair a name with the whole log expected for a null body. The plain
// tests check the names registered with the web view, that picker messages work with different
// bodies, and when makeWebView loads the page. Each test builds its own FakeDesktop, so no log
// lines carry over.
struct DispatchCase {
    std::string name;
    std::vector<std::string> expectedLines;
    // GoogleTest finds this function by argument lookup and uses it to show the parameter.
    // PrintToString adds quotes, which make a leading or trailing space in a name visible.
    friend void PrintTo(const DispatchCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {
protected:
    // Declared before the coordinator, whose initializer uses its services; the order also makes
    // it the last of the two to be destroyed.
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
};

TEST_P(DispatchTest, NameReachesOnlyItsOwnRow)
{
    const DispatchCase& c = GetParam();
    coordinator->didReceiveScriptMessage({c.name, platform::Value(nullptr)});
    // The whole log is compared, so a second handler answering the same message would fail the
    // test too.
    EXPECT_THAT(desktop.log.lines, ElementsAreArray(c.expectedLines));
}

// A null body is enough to tell the rows apart: the pickers accept it, the others refuse it in
// words of their own. The remaining names differ from real ones by case, a space, an extra letter
// or a missing ending, and must come back unchanged in the unknown-message line.
INSTANTIATE_TEST_SUITE_P(Names, DispatchTest, ::testing::Values(
    DispatchCase {"nativeFilePicker", {"📂 Native file picker requested"}},
    DispatchCase {"nativeImagePicker", {"🖼️ Native image picker requested"}},
    DispatchCase {"nativeDownload", {"❌ Invalid download message"}},
    DispatchCase {"nativeBatchDownload", {"❌ Invalid batch download message"}},
    DispatchCase {"nativeCopy", {"❌ Invalid copy message"}},
    DispatchCase {"nativePrint", {"❌ Invalid print message"}},
    DispatchCase {"nativecopy", {"❌ Unknown message: nativecopy"}},
    DispatchCase {" nativePaste", {"❌ Unknown message:  nativePaste"}},
    DispatchCase {"nativePaste ", {"❌ Unknown message: nativePaste "}},
    DispatchCase {"nativeDownloadX", {"❌ Unknown message: nativeDownloadX"}},
    DispatchCase {"native", {"❌ Unknown message: native"}},
    DispatchCase {"", {"❌ Unknown message: "}}));

TEST(DispatchTable, RegistersTheNamesInOrder)
{
    fakes::FakeDesktop desktop;
    auto coordinator = webhost::Coordinator::create(desktop.services);
    webhost::makeWebView(desktop.services, coordinator);
    ASSERT_TRUE(desktop.application.webViewConfiguration);
    // Both the set and the order are compared, so a new message name has to be added here at its
    // place in the table.
    EXPECT_THAT(desktop.application.webViewConfiguration->messageNames,
                ElementsAre("nativeDownload", "nativeBatchDownload", "nativeFilePicker", "nativeImagePicker",
                            "nativeCopy", "nativePaste", "nativePrint", "nativeAutostart", "nativeRecent", "nativeKeep"));
}

TEST(DispatchTable, PickerRowsIgnoreTheirBody)
{
    const std::vector<platform::Value> bodies = {
        platform::Value(nullptr), platform::Value(3), platform::Value("text"),
        platform::Value(platform::ValueDict {{"a", platform::Value(1)}}),
    };
    for (const auto& body : bodies) {
        fakes::FakeDesktop desktop;
        auto coordinator = webhost::Coordinator::create(desktop.services);
        coordinator->didReceiveScriptMessage({"nativeImagePicker", body});
        // Sent twice to show that a repeated request is handled like the first, not swallowed.
        coordinator->didReceiveScriptMessage({"nativeImagePicker", body});
        EXPECT_THAT(desktop.log.lines,
                    ElementsAre("🖼️ Native image picker requested", "🖼️ Native image picker requested"));
    }
}

TEST(WebViewHost, LoadsThePageOnlyWhenItExists)
{
    fakes::FakeDesktop desktop;
    // The fake file system now holds the page, which is what lets makeWebView load it.
    desktop.files.contents["/bundle/share/tarnwick/WebContent/index.html"] = "<html>";
    auto coordinator = webhost::Coordinator::create(desktop.services);
    auto view = webhost::makeWebView(desktop.services, coordinator);
    EXPECT_EQ(desktop.application.webView->loaded, "/bundle/share/tarnwick/WebContent/index.html");
    // The coordinator's link to the view is weak, so the view must be kept in a local for lock()
    // to find it.
    EXPECT_EQ(coordinator->webView.lock(), view);

    // Without the page file a view is still made, but it loads nothing and logs nothing.
    fakes::FakeDesktop blank;
    webhost::makeWebView(blank.services, webhost::Coordinator::create(blank.services));
    EXPECT_FALSE(blank.application.webView->loaded);
    EXPECT_TRUE(blank.log.lines.empty());

    fakes::FakeDesktop noResources;
    // Here the bundle has no resource folder at all, so there is no path to look for the page
    // under.
    noResources.bundle.resources.reset();
    webhost::makeWebView(noResources.services, webhost::Coordinator::create(noResources.services));
    EXPECT_FALSE(noResources.application.webView->loaded);
}

} // namespace
