// A modal message on the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class AlertStyle { informational, warning, critical };

struct AlertContent {
    std::string messageText;
    std::string informativeText;
    AlertStyle style = AlertStyle::informational;
    // The first is the default button.
    std::vector<std::string> buttons;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows the alert without blocking the main loop; the completion gets the
    // index of the button chosen, or -1 if the alert was dismissed otherwise.
    // The same message asked again while its alert is open brings that one
    // forward instead, and the repeat's completion gets -1 at once.
    virtual void runModal(AlertContent content, std::function<void(int button)> completion) = 0;
    // Whether an alert shown by runModal is still on screen.
    virtual bool hasModalAlert() const = 0;
};

} // namespace platform
