#include "platform/desktop/system/GLibMainQueue.h"

#include <glib.h>

#include <cmath>
#include <utility>

#include "platform/desktop/GObjectPtr.h"

namespace twk::platform::desktop {

namespace {
gboolean runOnce(gpointer data) {
    auto* task = static_cast<Task*>(data);
    (*task)();
    return G_SOURCE_REMOVE;
}
void destroyTask(gpointer data) { delete static_cast<Task*>(data); }

// An idle source at default priority keeps FIFO order with other tasks and
// never runs inside the call that adds it.
using SourcePtr = GObjectPtr<GSource, g_source_unref, g_source_ref>;

void enqueue(Task task) {
    const auto source = SourcePtr::adopt(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(source.get(), runOnce, new Task(std::move(task)), destroyTask);
    g_source_attach(source.get(), g_main_context_default());
}
}  // namespace

GLibMainQueue::GLibMainQueue() : mainThread_(std::this_thread::get_id()) {}

void GLibMainQueue::async(Task task) { enqueue(std::move(task)); }

void GLibMainQueue::asyncAfter(double seconds, Task task) {
    if (!(seconds > 0)) {
        async(std::move(task));
        return;
    }
    const auto ms = static_cast<guint>(std::llround(seconds * 1000.0));
    const auto source = SourcePtr::adopt(g_timeout_source_new(ms));
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    // When the delay is over the task joins the end of the queue, behind the
    // tasks scheduled before that moment: GLib would otherwise dispatch a due
    // timer ahead of idle tasks queued earlier whenever the loop runs late.
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            enqueue(std::move(*static_cast<Task*>(data)));
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), destroyTask);
    g_source_attach(source.get(), g_main_context_default());
}

bool GLibMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace twk::platform::desktop
