// The window every dialog belongs to: the application's main window.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>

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

} // namespace platform::gtk
