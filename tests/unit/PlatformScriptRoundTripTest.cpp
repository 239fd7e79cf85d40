// The page-call scripts, run in a real JavaScript engine, hand over exactly the text.
#include "fakes/FakeServices.h"
#include "platform/gtk/GObjectPtr.h"
#include "webhost/Coordinator.h"
#include "webhost/ScriptEscape.h"
#include "webhost/WebViewHost.h"

#include <jsc/jsc.h>

#include <gtest/gtest.h>

namespace {

// Runs the script with a window.handleNativeFileContent that keeps its argument,
// and returns the argument's UTF-8 bytes.
std::string deliveredThrough(const std::string& script)
{
    // Each call gets its own context, so a window.got left by an earlier text cannot pass for this
    // one's.
    auto context = platform::gtk::adopt(jsc_context_new());
    platform::gtk::adopt(jsc_context_evaluate(context.get(), "var window = {}; window.handleNativeFileContent = a => { window.got = a; };", -1));
    // The length is given because -1 would end the script at its first NUL byte.
    auto result = platform::gtk::adopt(jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
    // The context keeps ownership of its exception, so the pointer is not adopted here.
    auto exception = jsc_context_get_exception(context.get());
    EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
    auto got = platform::gtk::adopt(jsc_context_evaluate(context.get(), "window.got", -1));
    // Taken as bytes with a size, since a C string would cut "nul\0inside" after three characters.
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(got.get());
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GBytes of size 0 may hand back a null pointer, which std::string must not be built from; the
    // "" text takes this path.
    return std::string(data ? data : "", size);
}

TEST(ScriptRoundTrip, HostileTextArrivesUnchanged)
{
    // Each line is 13 bytes plus the digits of its number, so the text comes to 1,788,890 bytes,
    // with a quote, a backslash and a CR LF in every line.
    std::string longText;
    for (int i = 0; i < 100000; ++i)
        longText += "line '" + std::to_string(i) + "' \\ \"\r\n";
    // Two texts would set window.got themselves if they got out of the string literal. The second
    // begins with \' because escaping the quote alone would give \\', which ends the literal.
    const std::vector<std::string> texts = {
        "abc", "", "it's", "\\", "\\n is not a line feed", "CR LF\r\nend", "\"quoted\"\ttabbed",
        "\u2028 and \u2029", "</script><script>alert(1)</script>", std::string("nul\0inside", 10),
        "');window.got='pwned';('", "\\');window.got='pwned';//", "emoji 📋 and ünïcödé", longText,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(deliveredThrough(webhost::makePageCallScript("handleNativeFileContent", text)),
                  text);
    }
}

// The save-result script calls the page's function only when the page has
// one: a page without it, or with something else under the name, gets no call
// and no error.
TEST(ScriptRoundTrip, SaveResultReachesOnlyAPageThatDefinesTheFunction)
{
    fakes::FakeDesktop desktop;
    auto coordinator = webhost::Coordinator::create(desktop.services);
    auto view = webhost::makeWebView(desktop.services, coordinator);
    // A raw string, so the JSON keeps its own backslashes; the page must receive them undecoded,
    // as text still to be parsed.
    const std::string result = R"({"kind":"file","status":"saved","name":"it's \\ \"ü\".json"})";
    coordinator->sendSaveResultToJavaScript(result);
    auto& evaluations = desktop.application.webView->evaluations;
    ASSERT_EQ(evaluations.size(), 1u);
    const std::string& script = evaluations[0].script;

    struct Case {
        const char* page;
        // Null means the page must receive the result itself.
        const char* got;
    };
    const Case cases[] = {
        {"var window = {}; window.handleNativeSaveResult = a => { window.got = a; };", nullptr},
        {"var window = {};", "none"},
        {"var window = {handleNativeSaveResult: 'not a function'};", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto context = platform::gtk::adopt(jsc_context_new());
        platform::gtk::adopt(jsc_context_evaluate(context.get(), c.page, -1));
        platform::gtk::adopt(jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
        JSCException* exception = jsc_context_get_exception(context.get());
        EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
        auto got = platform::gtk::adopt(jsc_context_evaluate(context.get(), "window.got === undefined ? 'none' : window.got", -1));
        g_autofree char* text = jsc_value_to_string(got.get());
        EXPECT_EQ(std::string(text), c.got ? std::string(c.got) : result);
    }
}

} // namespace
