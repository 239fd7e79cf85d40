// The embedded web view that shows the editor page and carries its messages.
#pragma once

#include "platform/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ScriptMessage {
    std::string name;
    Value body;
};

// What the page asks to print: its document's name for the print job, how many
// sheets its print layout has and which way its pages mostly lie.
struct PrintJob {
    std::string title;
    int sheetCount = 1;
    bool landscape = false;
};

// What the user chose in the print dialog: nothing when it was cancelled; the
// area of one sheet that holds the page, in CSS pixels, and the sheets asked
// for (0-based, inclusive ranges; empty for all of them).
struct PrintChoice {
    double printableWidth = 0;
    double printableHeight = 0;
    std::vector<std::pair<int, int>> ranges;
    // The dialog's Preview: the print goes to a PDF shown in the desktop's
    // previewer instead of the printer.
    bool preview = false;
};

struct ScriptOutcome {
    bool succeeded = false;
    // The value as the page's String() writes it, or the error's description.
    std::string text;
};

class WebView {
public:
    virtual ~WebView() = default;
    // Loads the page, serving contentFolder as the page's whole world: the page
    // reads its siblings, and nothing outside the folder.
    virtual void loadPage(const std::filesystem::path& contentFolder, const std::string& page) = 0;
    // Evaluates the script in the page; the completion gets the error's
    // description, or nothing on success. Called on the main loop, later.
    virtual void evaluateJavaScript(std::string script,
                                    std::function<void(std::optional<std::string> error)> completion) = 0;
    // Evaluates an expression in the page; the completion gets whether it was
    // the value true (false for any other value or an error). Called later.
    virtual void evaluateCondition(std::string expression, std::function<void(bool)> completion) = 0;
    // Runs the body of an async function in the page and waits for the promise
    // it returns; the completion gets the settled value as text, or the
    // error's description. Called on the main loop, later, or never if the
    // page never settles it.
    virtual void callAsyncJavaScript(std::string functionBody, std::function<void(ScriptOutcome)> completion) = 0;
    // Key presses handed to the page since it last started loading. The page
    // takes them one at a time, so some may still be on their way when a
    // request made now reaches it; it can wait until it has seen this many.
    virtual unsigned keyPressesSent() const = 0;
    // Shows the desktop's print dialog over the main window (a second request
    // brings the open one forward and is dropped); the completion gets what
    // was chosen, or nothing when the dialog was cancelled. Called later.
    virtual void choosePrint(const PrintJob& job, std::function<void(std::optional<PrintChoice>)> completion) = 0;
    // Prints the page as laid out for print now, with what the last dialog
    // chose (to the previewer, when it asked for a preview); the completion
    // gets the error's description, or nothing once the job has gone to the
    // printer, its file or the previewer. Called later.
    virtual void printChosen(std::function<void(std::optional<std::string> error)> completion) = 0;
    // Replaces the script that runs at the start of every load of the page,
    // before the page's own scripts (the first is the configuration's).
    virtual void setStartScript(std::string script) = 0;
};

struct WebViewConfiguration {
    // The names the page may post under, registered in this order.
    std::vector<std::string> messageNames;
    // Called on the main loop for every message posted under one of them.
    // Handed over whole, so a handler may keep or take apart a large body.
    std::function<void(ScriptMessage&&)> onScriptMessage;
    // Called on the main loop each time the page has finished loading (its
    // scripts have run); may be empty.
    std::function<void()> onPageLoaded = {};
    // Called on the main loop with the page's document.title each time it
    // changes; may be empty.
    std::function<void(const std::string&)> onTitleChanged = {};
    // Runs at the start of every load of the page, before its own scripts;
    // may be empty.
    std::string startScript = {};
};

} // namespace platform
