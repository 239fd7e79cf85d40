// A modal message on the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct AlertSpec {
    std::string messageText;
    std::string informativeText;
    // The first is the default button.
    std::vector<std::string> buttons;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows the alert without blocking the main loop; the completion gets the
    // index of the button chosen, or -1 if the alert was dismissed otherwise.
    virtual void runModal(AlertSpec spec, std::function<void(int button)> completion) = 0;
};

} // namespace platform
