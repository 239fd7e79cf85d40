// The page-call scripts, run in a real JavaScript engine, hand over exactly the text.
#include "platform/gtk/GObjectPtr.h"
#include "webhost/ScriptEscape.h"

#include <jsc/jsc.h>

#include <gtest/gtest.h>

namespace {

// Runs the script with a window.handleNativeFileContent that keeps its argument,
// and returns the argument's UTF-8 bytes.
std::string deliveredThrough(const std::string& script)
{
    auto context = platform::gtk::adopt(jsc_context_new());
    platform::gtk::adopt(jsc_context_evaluate(context.get(), "var window = {}; window.handleNativeFileContent = a => { window.got = a; };", -1));
    auto result = platform::gtk::adopt(jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
    auto exception = jsc_context_get_exception(context.get());
    EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
    auto got = platform::gtk::adopt(jsc_context_evaluate(context.get(), "window.got", -1));
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(got.get());
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
}

TEST(ScriptRoundTrip, HostileTextArrivesUnchanged)
{
    std::string longText;
    for (int i = 0; i < 100000; ++i)
        longText += "line '" + std::to_string(i) + "' \\ \"\r\n";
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

} // namespace
