// The desktop's print dialog over the main window, and WebKit's print of the
// page as it is laid out for print.
#pragma once

#include "platform/Log.h"
#include "platform/WebView.h"
#include "platform/gtk/GObjectPtr.h"

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

namespace platform::gtk {

class GtkPrinting {
public:
    explicit GtkPrinting(Log& log);
    ~GtkPrinting();
    GtkPrinting(const GtkPrinting&) = delete;
    GtkPrinting& operator=(const GtkPrinting&) = delete;

    // See WebView::choosePrint.
    void choose(const PrintJob& job, std::function<void(std::optional<PrintChoice>)> completion);
    // See WebView::printChosen.
    void print(WebKitWebView* view, std::function<void(std::optional<std::string>)> completion);

private:
    static void onResponse(GtkWidget* dialog, int response, gpointer data);

    Log& log_;
    // What the user chose last, this run or (kept in the state folder) an
    // earlier one: the dialog opens with it.
    GObjectPtr<GtkPrintSettings> settings_;
    GObjectPtr<GtkPageSetup> pageSetup_;
    // The dialog while it is open; it owns itself, and is forgotten when it
    // is destroyed.
    GtkWidget* dialog_ = nullptr;
    bool preview_ = false;
    std::function<void(std::optional<PrintChoice>)> pendingChoice_;
};

} // namespace platform::gtk
