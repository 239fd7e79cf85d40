// Idle and timeout sources on the default main context.
#include "platform/gtk/GtkMainQueue.h"

#include "platform/gtk/GtkGuard.h"

#include <glib.h>

namespace platform::gtk {

namespace {

using Task = std::function<void()>;

gboolean runOnce(gpointer data)
{
    guarded("a main-loop task", *static_cast<Task*>(data));
    // Removing the source makes GLib call destroyTask, so the task is freed after its one run,
    // even if it threw.
    return G_SOURCE_REMOVE;
}

gboolean runRepeatedly(gpointer data)
{
    guarded("a timer", *static_cast<Task*>(data));
    return G_SOURCE_CONTINUE;
}

void destroyTask(gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); }

Task* heapTask(Task task) { return std::make_unique<Task>(std::move(task)).release(); }

class GlibTimer final : public RepeatingTimer {
public:
    explicit GlibTimer(guint source) : source_(source) {}
    // Stops the ticks and, through destroyTask, frees the closure. The id is still valid here
    // because runRepeatedly keeps its source whatever the tick does.
    ~GlibTimer() override { g_source_remove(source_); }

private:
    guint source_;
};

} // namespace

void GtkMainQueue::async(Task task)
{
    // Default priority, not the lower one of g_idle_add, so pending redraws do not hold the task
    // back.
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, heapTask(std::move(task)), destroyTask);
}

void GtkMainQueue::after(std::chrono::milliseconds delay, Task task)
{
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runOnce,
                       heapTask(std::move(task)), destroyTask);
}

std::unique_ptr<RepeatingTimer> GtkMainQueue::every(std::chrono::milliseconds interval, Task tick)
{
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()), runRepeatedly,
                                      heapTask(std::move(tick)), destroyTask);
    // The caller must keep the returned timer: dropping it removes the source and ends the ticks.
    return std::make_unique<GlibTimer>(source);
}

} // namespace platform::gtk
