// A global-shortcuts portal whose every answer and signal the test gives.
#pragma once

#include "platform/ShortcutsPortal.h"

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakes {

// One answer to a pending call, whatever its kind: the call's own result, a
// response code with the shortcuts it carries, or the interface's version.
struct PortalAnswer {
    bool ok = true;
    std::string errorName;
    std::uint32_t code = 0;
    std::optional<std::vector<platform::PortalShortcut>> shortcuts;
    std::optional<std::uint32_t> version = 1;

    static PortalAnswer failure(std::string name)
    {
        PortalAnswer answer;
        answer.ok = false;
        answer.errorName = std::move(name);
        answer.version.reset();
        return answer;
    }
    static PortalAnswer response(std::uint32_t code, std::optional<std::vector<platform::PortalShortcut>> shortcuts = {})
    {
        PortalAnswer answer;
        answer.code = code;
        answer.shortcuts = std::move(shortcuts);
        return answer;
    }
};

// What the fake has seen and what is still waiting for an answer, shared with
// the test after the portal itself has moved into the grab.
struct FakePortalState {
    struct Pending {
        std::string call;
        std::function<void(const PortalAnswer&)> answer;
    };
    platform::PortalSignals signals;
    std::vector<std::string> calls;
    std::deque<Pending> pending;
    std::vector<platform::PortalShortcutRequest> lastBind;
    std::string registeredId;
    int sessionsClosed = 0;
    // What the desktop's own shortcut service says of the key, if it has one.
    std::optional<bool> desktopKey;
    int keyConfirmations = 0;
    bool dropsPressesAfterRestart = false;

    // Answers the oldest pending call, which must be `call`.
    void answer(const std::string& call, const PortalAnswer& answer)
    {
        if (pending.empty() || pending.front().call != call)
            throw std::logic_error("no pending " + call + (pending.empty() ? "" : ", next is " + pending.front().call));
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.answer(answer);
    }
};

class FakeShortcutsPortal final : public platform::ShortcutsPortal {
public:
    explicit FakeShortcutsPortal(std::shared_ptr<FakePortalState> state) : state_(std::move(state)) {}
    // As the real one: nothing pending answers after the portal is gone.
    ~FakeShortcutsPortal() override { state_->pending.clear(); }

    void connect(platform::PortalSignals signals, std::function<void(platform::PortalCallResult)> done) override
    {
        state_->signals = std::move(signals);
        expect("connect", [done](const PortalAnswer& a) { done(result(a)); });
    }
    void registerApplication(const std::string& applicationId, std::function<void(platform::PortalCallResult)> done) override
    {
        state_->registeredId = applicationId;
        expect("register", [done](const PortalAnswer& a) { done(result(a)); });
    }
    void readVersion(std::function<void(std::optional<std::uint32_t>, platform::PortalCallResult)> done) override
    {
        expect("version", [done](const PortalAnswer& a) { done(a.version, result(a)); });
    }
    void createSession(std::function<void(platform::PortalResponse)> done) override
    {
        expect("create", [done](const PortalAnswer& a) { done(response(a)); });
    }
    void bindShortcuts(const std::vector<platform::PortalShortcutRequest>& shortcuts,
                       std::function<void(platform::PortalResponse)> done) override
    {
        state_->lastBind = shortcuts;
        expect("bind", [done](const PortalAnswer& a) { done(response(a)); });
    }
    void listShortcuts(std::function<void(platform::PortalResponse)> done) override
    {
        expect("list", [done](const PortalAnswer& a) { done(response(a)); });
    }

    void closeSession() override
    {
        ++state_->sessionsClosed;
        std::erase_if(state_->pending, [](const FakePortalState::Pending& p) { return p.call == "bind" || p.call == "list"; });
    }

    // Answered at once from the state: nothing unless a test gives a desktop
    // shortcut service.
    void confirmKey(const std::string&, const std::string&, std::function<void(std::optional<bool>)> done) override
    {
        ++state_->keyConfirmations;
        done(state_->desktopKey);
    }

    bool dropsPressesAfterPortalRestart() const override { return state_->dropsPressesAfterRestart; }

private:
    static platform::PortalCallResult result(const PortalAnswer& a)
    {
        return {a.ok, a.errorName, a.ok ? "" : a.errorName + ": refused by the fake"};
    }
    static platform::PortalResponse response(const PortalAnswer& a) { return {result(a), a.code, a.shortcuts}; }

    void expect(std::string call, std::function<void(const PortalAnswer&)> answer)
    {
        state_->calls.push_back(call);
        state_->pending.push_back({std::move(call), std::move(answer)});
    }

    std::shared_ptr<FakePortalState> state_;
};

} // namespace fakes
