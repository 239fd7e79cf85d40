// The main queue on the GLib main context.
#pragma once

#include "platform/MainQueue.h"

namespace platform::gtk {

class GtkMainQueue final : public MainQueue {
public:
    void async(std::function<void()> task) override;
    void after(std::chrono::milliseconds delay, std::function<void()> task) override;
    std::unique_ptr<RepeatingTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override;
};

} // namespace platform::gtk
