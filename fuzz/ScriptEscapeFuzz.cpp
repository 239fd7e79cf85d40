// Escaping round trip: any text escaped into a page call and run in a real
// JavaScript engine reaches the page's function exactly once, unchanged, and
// the script does nothing else.
#include "FuzzCheck.h"
#include "JscHarness.h"
#include "webhost/ScriptEscape.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr const char* kPage = R"JS(
var window = {calls: 0};
window.handleNativeFileContent = function (text) { window.calls += 1; window.got = text; };
window.handleNativePasteContent = window.handleNativeFileContent;
)JS";

void checkDelivered(const fuzzing::InputContext& page, std::string_view function, const std::string& text)
{
    page.evaluate("window.calls = 0; window.got = undefined;");
    const std::string script = webhost::makePageCallScript(function, text);
    FUZZ_CHECK(script.find('\n') == std::string::npos && script.find('\r') == std::string::npos);
    page.evaluate(script);
    FUZZ_CHECK(jsc_context_get_exception(page.get()) == nullptr);
    auto calls = page.evaluate("window.calls");
    FUZZ_CHECK(jsc_value_to_int32(calls.get()) == 1);
    auto got = page.evaluate("window.got");
    FUZZ_CHECK(jsc_value_is_string(got.get()));
    FUZZ_CHECK(fuzzing::utf8Of(got.get()) == text);
    // Nothing else was defined or changed on the page's window.
    auto keys = page.evaluate("Object.keys(window).sort().join(',')");
    FUZZ_CHECK(fuzzing::utf8Of(keys.get()) == "calls,got,handleNativeFileContent,handleNativePasteContent");
}

} // namespace

// The input is the content to deliver; only UTF-8 text reaches these calls
// (project files and pasted text are checked as UTF-8 before they are sent).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fuzzing::isUtf8Text(text))
        return -1;
    fuzzing::InputContext page;
    page.evaluate(kPage);
    FUZZ_CHECK(jsc_context_get_exception(page.get()) == nullptr);
    checkDelivered(page, "handleNativeFileContent", text);
    checkDelivered(page, "handleNativePasteContent", text);
    return 0;
}
