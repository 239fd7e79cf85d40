// A main queue that runs its tasks only when the test says so.
#pragma once

#include "platform/MainQueue.h"

#include <deque>
#include <memory>
#include <vector>

namespace fakes {

// Holds queued tasks, delayed tasks and repeating timers until a test runs them, so time passes
// only on request. Queued tasks run through runAll and timers through tickTimers, while delayed
// tasks are only recorded with their delay for the test to call itself. Each timer is shared
// between the list here and the handle given to the caller.
class FakeMainQueue final : public platform::MainQueue {
public:
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool running = true;
    };

    void async(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void after(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        delayed.push_back({delay, std::move(task)});
    }
    std::unique_ptr<platform::RepeatingTimer> every(std::chrono::milliseconds interval,
                                                    std::function<void()> tick) override
    {
        auto timer = std::make_shared<Timer>(Timer {interval, std::move(tick)});
        timers.push_back(timer);
        return std::make_unique<Handle>(timer);
    }

    // Runs queued tasks, including those they queue, until none is left.
    void runAll()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            // The task is moved out and removed before it runs, because it may queue more tasks
            // and change the deque.
            tasks.pop_front();
            task();
        }
    }

    // Fires every running timer once.
    void tickTimers()
    {
        // Works on a copy because a tick may create a timer and grow the list during the loop;
        // such a timer first fires in the next round.
        auto current = timers;
        for (auto& timer : current) {
            // Checked at each timer's turn, so one stopped by an earlier tick in the same round
            // does not fire.
            if (timer->running)
                timer->tick();
        }
    }

    std::size_t runningTimers() const
    {
        std::size_t n = 0;
        for (auto& timer : timers)
            n += timer->running ? 1 : 0;
        return n;
    }

    std::deque<std::function<void()>> tasks;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
    std::vector<std::shared_ptr<Timer>> timers;

private:
    struct Handle final : platform::RepeatingTimer {
        explicit Handle(std::shared_ptr<Timer> t) : timer(std::move(t)) {}
        // Dropping the handle stops the timer but leaves its entry in timers, so a tick may
        // release its own handle while it is running.
        ~Handle() override { timer->running = false; }
        std::shared_ptr<Timer> timer;
    };
};

} // namespace fakes
