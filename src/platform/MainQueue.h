// The main loop's queue: work after the current callback, after a delay, or
// on a repeating timer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A repeating timer; destroying it stops it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs the task on the main loop after the current callback has returned.
    virtual void async(std::function<void()> task) = 0;
    // Runs the task once on the main loop after the delay.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Calls tick every interval until the returned timer is destroyed.
    virtual std::unique_ptr<RepeatingTimer> every(std::chrono::milliseconds interval,
                                                  std::function<void()> tick) = 0;
};

} // namespace platform
