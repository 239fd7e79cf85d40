// The calls into the page: their scripts and their outcome lines.
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Checks the exact script text that the coordinator's calls hand to the web view and the log lines
// their outcomes produce. Coordinator and view are built on one fake desktop, whose web view
// stores each script with its completion instead of running it. A test then plays the page by
// calling that completion, with nullopt for success or an error text for failure. The
// parameterised test covers the three calls that log both outcomes; the other two cover the save
// result and calls made once the view is gone.
struct CallbackCase {
    void (webhost::Coordinator::*send)(std::string);
    std::string argument;
    std::string script;
    std::string successLine;
    std::string failurePrefix;
    friend void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.successLine; }
};

class CallbacksTest : public ::testing::TestWithParam<CallbackCase> {
protected:
    // Declared first because the two members below are initialised from its services, and members
    // are built in declaration order.
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<platform::WebView> view = webhost::makeWebView(desktop.services, coordinator);
};

TEST_P(CallbacksTest, EvaluatesTheCallAndLogsItsOutcome)
{
    const CallbackCase& c = GetParam();
    ((*coordinator).*c.send)(c.argument);
    ((*coordinator).*c.send)(c.argument);
    // Sending the same argument twice gives two stored evaluations, so one can be answered with
    // success and the other with failure.
    auto& evaluations = desktop.application.webView->evaluations;
    ASSERT_EQ(evaluations.size(), 2u);
    EXPECT_EQ(evaluations[0].script, c.script);
    EXPECT_TRUE(desktop.log.lines.empty()) << "the outcome is logged only when the page has run the script";

    evaluations[0].completion(std::nullopt);
    evaluations[1].completion(std::string("ReferenceError (WebKitJavascriptError, 699)"));
    EXPECT_THAT(desktop.log.lines,
                ElementsAre(c.successLine, c.failurePrefix + "ReferenceError (WebKitJavascriptError, 699)"));
}

// The first case covers all four escapes: in a'b\c followed by CR and LF, the quote gains a
// backslash, the backslash is doubled, and CR and LF become the two-character sequences \r and \n.
INSTANTIATE_TEST_SUITE_P(Calls, CallbacksTest, ::testing::Values(
    CallbackCase {&webhost::Coordinator::sendFileContentToJavaScript, "a'b\\c\r\n",
                  "window.handleNativeFileContent('a\\'b\\\\c\\r\\n');",
                  "✅ File content sent to JavaScript", "❌ JavaScript error: "},
    CallbackCase {&webhost::Coordinator::sendImageToJavaScript, "data:image/png;base64,AAAA",
                  "window.handleNativeImageContent('data:image/png;base64,AAAA');",
                  "✅ Image sent to JavaScript", "❌ JavaScript error: "},
    CallbackCase {&webhost::Coordinator::sendPasteContentToJavaScript, "{\"type\":\"rect\"}\n",
                  "window.handleNativePasteContent('{\"type\":\"rect\"}\\n');",
                  "✅ Paste content sent to JavaScript", "❌ JavaScript paste error: "}));

// The save result is called only where the page defines it, and only a failed
// evaluation adds a line.
TEST(SaveResultCallback, IsGuardedAndLogsOnlyAFailure)
{
    fakes::FakeDesktop desktop;
    auto coordinator = webhost::Coordinator::create(desktop.services);
    auto view = webhost::makeWebView(desktop.services, coordinator);
    coordinator->sendSaveResultToJavaScript(R"({"kind":"file","status":"saved","name":"a'b.json"})");
    coordinator->sendSaveResultToJavaScript(R"({"kind":"file","status":"cancelled"})");
    auto& evaluations = desktop.application.webView->evaluations;
    ASSERT_EQ(evaluations.size(), 2u);
    // The typeof test lets the script finish without an error on a page that has not defined the
    // function.
    EXPECT_EQ(evaluations[0].script,
              "if (typeof window.handleNativeSaveResult === 'function') "
              "window.handleNativeSaveResult('{\"kind\":\"file\",\"status\":\"saved\",\"name\":\"a\\'b.json\"}');");
    evaluations[0].completion(std::nullopt);
    evaluations[1].completion(std::string("TypeError (WebKitJavascriptError, 699)"));
    // Two evaluations were answered but one line is expected, because the nullopt answer adds
    // nothing.
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ JavaScript save result error: TypeError (WebKitJavascriptError, 699)"));
}

TEST(CallbacksWithoutWebView, AreSilentNoOps)
{
    fakes::FakeDesktop desktop;
    auto coordinator = webhost::Coordinator::create(desktop.services);
    {
        auto view = webhost::makeWebView(desktop.services, coordinator);
        // The fake application keeps its own shared pointer to the view it created, so leaving the
        // block would not be enough to release it.
        desktop.application.webView.reset();
    }
    coordinator->sendFileContentToJavaScript("abc");
    coordinator->sendImageToJavaScript("data:image/png;base64,");
    coordinator->sendPasteContentToJavaScript("abc");
    coordinator->sendSaveResultToJavaScript(R"({"kind":"file","status":"cancelled"})");
    EXPECT_TRUE(desktop.log.lines.empty());
}

} // namespace
