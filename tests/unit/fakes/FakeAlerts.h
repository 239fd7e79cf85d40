// Alerts and a key grab that the test drives.
#pragma once

#include "platform/Alerts.h"
#include "platform/KeyGrab.h"

#include <memory>
#include <optional>
#include <vector>

namespace fakes {

class FakeAlerts final : public platform::Alerts {
public:
    struct Shown {
        platform::AlertContent content;
        std::function<void(int)> completion;
        bool open = true;
    };
    void runModal(platform::AlertContent content, std::function<void(int)> completion) override
    {
        shown.push_back({std::move(content), std::move(completion)});
    }
    bool hasModalAlert() const override
    {
        for (const Shown& alert : shown) {
            if (alert.open)
                return true;
        }
        return false;
    }
    // Closes the alert as if the user had chosen the button.
    void respond(std::size_t alert, int button)
    {
        shown.at(alert).open = false;
        auto completion = std::move(shown.at(alert).completion);
        completion(button);
    }
    std::vector<Shown> shown;
};

// The state of the session's one shortcut, shared with the grabs handed out, so
// a grab may outlive the fake that made it.
struct FakeGrabState {
    bool held = false;
    bool watched = false;
    int enableCalls = 0;
    platform::KeyHandler onKey;
};

class FakeKeyGrab final : public platform::KeyGrab {
public:
    // Answers at once unless the test holds the answer back.
    void watchTrust(const platform::Shortcut& shortcut, std::function<void()> answeredHandler,
                    std::function<void()> changedHandler) override
    {
        watched.push_back(shortcut);
        answered = std::move(answeredHandler);
        changed = std::move(changedHandler);
        if (!answerLater)
            answer();
    }
    platform::TrustBarrier trustBarrier() const override { return barrier; }
    bool askAgain() override
    {
        ++askedAgain;
        return barrier == platform::TrustBarrier::approvalRefused;
    }
    // The session's answer, once.
    void answer()
    {
        if (auto handler = std::move(answered))
            handler();
    }
    bool isTrusted(const platform::Shortcut& shortcut) override
    {
        trustChecks.push_back(shortcut);
        return trusted;
    }
    std::unique_ptr<platform::ShortcutGrab> grabShortcut(const platform::Shortcut& shortcut,
                                                         platform::KeyHandler onKey) override
    {
        grabs.push_back(shortcut);
        if (!grabSucceeds)
            return nullptr;
        state->held = true;
        state->onKey = std::move(onKey);
        return std::make_unique<Grab>(state, watchSucceeds);
    }

    // Hands a key event to the held, watched grab, as the X server would; false
    // if no grab would have received it.
    bool deliver(const platform::KeyEvent& event)
    {
        if (!state->held || !state->watched || !state->onKey)
            return false;
        state->onKey(event);
        return true;
    }

    bool trusted = true;
    bool answerLater = false;
    platform::TrustBarrier barrier = platform::TrustBarrier::grabRefused;
    int askedAgain = 0;
    std::function<void()> answered;
    std::function<void()> changed;
    bool grabSucceeds = true;
    bool watchSucceeds = true;
    std::vector<platform::Shortcut> trustChecks;
    std::vector<platform::Shortcut> watched;
    std::vector<platform::Shortcut> grabs;
    std::shared_ptr<FakeGrabState> state = std::make_shared<FakeGrabState>();

private:
    struct Source final : platform::KeyEventSource {
        explicit Source(std::shared_ptr<FakeGrabState> s) : state(std::move(s)) { state->watched = true; }
        ~Source() override { state->watched = false; }
        std::shared_ptr<FakeGrabState> state;
    };
    struct Grab final : platform::ShortcutGrab {
        Grab(std::shared_ptr<FakeGrabState> s, bool canWatch) : state(std::move(s)), canWatch(canWatch) {}
        ~Grab() override
        {
            state->held = false;
            state->onKey = nullptr;
        }
        std::unique_ptr<platform::KeyEventSource> watchKeyEvents() override
        {
            return canWatch ? std::make_unique<Source>(state) : nullptr;
        }
        void enable() override
        {
            ++state->enableCalls;
            state->held = true;
        }
        void disable() override { state->held = false; }
        bool isEnabled() const override { return state->held; }
        std::shared_ptr<FakeGrabState> state;
        bool canWatch;
    };
};

} // namespace fakes
