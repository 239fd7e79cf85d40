// The page's setting "Start Tarnwick hidden when I log in".
#include "files/SaveOutcome.h"
#include "webhost/Coordinator.h"
#include "webhost/ScriptEscape.h"

#include <string>

namespace webhost {

// The body comes from the page: only a boolean "enabled" is read (booleans
// arrive as numbers); without one the page asks how things stand. Either
// way it is told, through window.handleNativeAutostart, whether the app now
// starts at login, and why not when a change failed.
void Coordinator::handleNativeAutostart(const platform::ScriptMessage& message)
{
    std::string error;
    if (const platform::ValueDict* dict = message.body.dict()) {
        const auto enabled = dict->find("enabled");
        if (enabled != dict->end() && enabled->second.number()) {
            const bool enable = *enabled->second.number() != 0;
            if (std::optional<platform::Error> failure = services_.autostart.setEnabled(enable)) {
                services_.log.line("❌ The start at login could not be changed: " + failure->description);
                error = failure->reason.empty() ? failure->description : failure->reason;
            } else {
                services_.log.line(enable ? "✅ Tarnwick starts hidden at login" : "✅ Tarnwick no longer starts at login");
            }
        }
    }
    std::string json = std::string(R"({"enabled":)") + (services_.autostart.isEnabled() ? "true" : "false");
    if (!error.empty())
        json += R"(,"error":)" + files::jsonString(error);
    json += "}";
    evaluate("if (typeof window.handleNativeAutostart === 'function') "
                 + makePageCallScript("handleNativeAutostart", json),
             {}, "❌ JavaScript autostart error: ");
}

} // namespace webhost
