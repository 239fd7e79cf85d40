// The window every dialog belongs to: the application's main window.
#pragma once

#include "platform/Log.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

// The running application's main window (its one GtkApplicationWindow), or
// null before it exists. Dialogs are transient for it and modal to it, so
// they stay above it and the desktop keeps them together.
GtkWindow* dialogParent();

// Brings the dialog that is open on the main window to the front: GTK's own
// dialog is presented; a dialog of the desktop's portal belongs to another
// process, so the main window is presented and the desktop raises its modal
// child with it.
void bringOpenDialogForward();

// Counts one dialog as open from its creation until release() or its end.
class OpenDialog {
public:
    explicit OpenDialog(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~OpenDialog() { release(); }
    OpenDialog(OpenDialog&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    OpenDialog& operator=(OpenDialog&&) = delete;

    void release()
    {
        if (count_)
            --*std::exchange(count_, nullptr);
    }

private:
    std::shared_ptr<int> count_;
};

// The messages of the alerts open on the main window, shared with each
// alert's pending answer, which may outlive the alerts' owner. The same
// question asked again while it is open is not shown a second time; a
// different one still needs its own answer and is shown.
class OpenAlerts {
public:
    bool any() const { return !messages_.empty(); }
    // True when an alert with this message is open: it is brought forward
    // and the new request goes no further.
    bool bringForwardIfOpen(const std::string& message, Log& log) const;
    void opened(std::string message) { messages_.push_back(std::move(message)); }
    void closed(const std::string& message)
    {
        auto found = std::find(messages_.begin(), messages_.end(), message);
        if (found != messages_.end())
            messages_.erase(found);
    }

private:
    std::vector<std::string> messages_;
};

} // namespace platform::gtk
