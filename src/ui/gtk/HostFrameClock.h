#pragma once

// A window's frame clock, watched for as long as the watch lives: the window
// gets a new clock each time it is realized, and loses it when unrealized.

#include <gtk/gtk.h>

#include <functional>

namespace twk::platform::desktop::host {

class FrameClockWatch {
public:
    // Calls `afterPaint` after each frame `window` paints, and `layout` at
    // each frame that lays the window out and once as a new clock is
    // watched (its first frame lays out everything anew).
    FrameClockWatch(GtkWindow* window, std::function<void()> afterPaint, std::function<void()> layout = {});
    ~FrameClockWatch();
    FrameClockWatch(const FrameClockWatch&) = delete;
    FrameClockWatch& operator=(const FrameClockWatch&) = delete;

private:
    static void onRealize(GtkWidget*, gpointer self);
    static void onUnrealize(GtkWidget*, gpointer self);
    static void onLayout(GdkFrameClock*, gpointer self);
    static void onAfterPaint(GdkFrameClock*, gpointer self);
    void watchClock();
    void unwatchClock();

    GtkWindow* window_;
    std::function<void()> afterPaint_, layout_;
    GdkFrameClock* clock_ = nullptr;  // referenced while watched
    gulong layoutId_ = 0, afterPaintId_ = 0, realizeId_ = 0, unrealizeId_ = 0;
};

}  // namespace twk::platform::desktop::host
