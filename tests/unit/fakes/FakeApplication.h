// An application whose web view and windows record what is done to them.
#pragma once

#include "platform/Application.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

// Records what the app does to its web view, windows and application, and carries none of it out.
// FakeWebView keeps each script and print request with its completion, which runs only when a test
// calls it, so the test picks both the answer and its moment. FakeApplication creates the view and
// the windows and counts its own calls. It shares ownership of the view, but hands each window
// over to the caller and keeps a plain pointer for the test to look through.
class FakeWebView final : public platform::WebView {
public:
    struct Evaluation {
        std::string script;
        std::function<void(std::optional<std::string>)> completion;
    };

    void loadPage(const std::filesystem::path& folder, const std::string& page) override
    {
        // Only the joined path is kept and nothing is read; a later load replaces it.
        loaded = folder / page;
    }
    void evaluateJavaScript(std::string script, std::function<void(std::optional<std::string>)> completion) override
    {
        evaluations.push_back({std::move(script), std::move(completion)});
    }

    void evaluateCondition(std::string expression, std::function<void(bool)> completion) override
    {
        conditions.push_back({std::move(expression), std::move(completion)});
    }

    void callAsyncJavaScript(std::string body, std::function<void(platform::ScriptOutcome)> completion) override
    {
        asyncCalls.push_back({std::move(body), std::move(completion)});
    }
    unsigned keyPressesSent() const override { return keyPresses; }
    unsigned keyPresses = 0;
    void choosePrint(const platform::PrintJob& job,
                     std::function<void(std::optional<platform::PrintChoice>)> completion) override
    {
        // The job is copied, since the reference need not outlive this call while the test looks
        // at the entry later.
        printDialogs.push_back({job, std::move(completion)});
    }
    void printChosen(std::function<void(std::optional<std::string>)> completion) override
    {
        prints.push_back(std::move(completion));
    }
    void setStartScript(std::string script) override { startScript = std::move(script); }
    std::string startScript;
    struct PrintDialog {
        platform::PrintJob job;
        std::function<void(std::optional<platform::PrintChoice>)> completion;
    };
    // Entries stay after their completion has run, so a second request is found at index 1.
    std::vector<PrintDialog> printDialogs;
    std::vector<std::function<void(std::optional<std::string>)>> prints;

    struct Condition {
        std::string expression;
        std::function<void(bool)> completion;
    };
    struct AsyncCall {
        std::string body;
        std::function<void(platform::ScriptOutcome)> completion;
    };
    std::vector<AsyncCall> asyncCalls;
    std::optional<std::filesystem::path> loaded;
    std::vector<Evaluation> evaluations;
    std::vector<Condition> conditions;
};

class FakeWindow final : public platform::Window {
public:
    explicit FakeWindow(platform::MainWindowSettings s) : settings(std::move(s)) {}
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    // Does not show the window or count as presenting it, so a test can tell this call from
    // present().
    void deminiaturize() override { minimized = false; }
    // Leaves minimized as it is: a minimized window that is only presented still reports itself
    // minimized.
    void present() override
    {
        visible = true;
        ++presentCount;
    }
    void hide() override { visible = false; }
    // Written over the settings the window was made with, so settings.title is the current title.
    void setTitle(const std::string& title) override { settings.title = title; }

    platform::MainWindowSettings settings;
    bool visible = false;
    bool minimized = false;
    int presentCount = 0;
};

class FakeApplication final : public platform::Application {
public:
    // Only counted: the call returns and the test goes on, so a quit asked for twice shows as 2.
    void terminate() override { ++terminateCount; }
    // Counted in both, so terminateCount is the total: one call here and one to terminate() give 2
    // there and 1 in unreachedCount.
    void terminateUnreachedSecondInstance() override
    {
        ++terminateCount;
        ++unreachedCount;
    }
    void activate() override { ++activateCount; }
    // The configuration is kept so a test can call its handlers, such as onScriptMessage, in the
    // page's place. A second call replaces both it and the view.
    std::shared_ptr<platform::WebView> createWebView(platform::WebViewConfiguration configuration) override
    {
        webViewConfiguration = std::move(configuration);
        webView = std::make_shared<FakeWebView>();
        return webView;
    }
    std::unique_ptr<platform::Window> createMainWindow(platform::MainWindowSettings settings, platform::WebView&) override
    {
        auto window = std::make_unique<FakeWindow>(std::move(settings));
        // Taken before the return, which gives the window away.
        mainWindow = window.get();
        ++windowsCreated;
        return window;
    }

    // Marked, so a test sees that the desktop's label is the one shown.
    std::string shortcutLabel(const platform::Shortcut& shortcut) const override
    {
        return "Desktop label of " + shortcut.keyName;
    }

    std::unique_ptr<platform::Window> createAboutWindow(platform::AboutContent content, platform::Window* owner) override
    {
        platform::MainWindowSettings settings;
        // The title has to be copied before content is moved into aboutContent below.
        settings.title = content.title;
        auto window = std::make_unique<FakeWindow>(std::move(settings));
        aboutContent = std::move(content);
        aboutOwner = owner;
        aboutWindow = window.get();
        ++aboutWindowsCreated;
        return window;
    }

    int terminateCount = 0;
    int unreachedCount = 0;
    int activateCount = 0;
    int windowsCreated = 0;
    std::optional<platform::WebViewConfiguration> webViewConfiguration;
    std::shared_ptr<FakeWebView> webView;
    // Not owned: use it only while the caller keeps the window alive. The same holds for
    // aboutWindow.
    FakeWindow* mainWindow = nullptr;
    std::optional<platform::AboutContent> aboutContent;
    platform::Window* aboutOwner = nullptr;
    FakeWindow* aboutWindow = nullptr;
    int aboutWindowsCreated = 0;
};

} // namespace fakes
