/*
 * Ties a paint and a layout callback to the frame clock a window has at the moment. The window's
 * realize signal leads to watchClock, which takes a reference on the clock and connects to it, and
 * its unrealize signal to unwatchClock, which undoes both. The window itself is held without a
 * reference, so it must outlive the watch.
 */
#include "ui/gtk/HostFrameClock.h"

#include <utility>

namespace twk::platform::desktop::host {

FrameClockWatch::FrameClockWatch(GtkWindow* window, std::function<void()> afterPaint, std::function<void()> layout)
    : window_(window), afterPaint_(std::move(afterPaint)), layout_(std::move(layout)) {
    realizeId_ = g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
    unrealizeId_ = g_signal_connect(window_, "unrealize", G_CALLBACK(onUnrealize), this);
    // A window already realized sends no signal for it, so `layout` may run before this
    // constructor returns.
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) watchClock();
}

FrameClockWatch::~FrameClockWatch() {
    unwatchClock();
    g_signal_handler_disconnect(window_, realizeId_);
    g_signal_handler_disconnect(window_, unrealizeId_);
}

void FrameClockWatch::onRealize(GtkWidget*, gpointer self) { static_cast<FrameClockWatch*>(self)->watchClock(); }
void FrameClockWatch::onUnrealize(GtkWidget*, gpointer self) { static_cast<FrameClockWatch*>(self)->unwatchClock(); }
void FrameClockWatch::onLayout(GdkFrameClock*, gpointer self) { static_cast<FrameClockWatch*>(self)->layout_(); }
void FrameClockWatch::onAfterPaint(GdkFrameClock*, gpointer self) {
    static_cast<FrameClockWatch*>(self)->afterPaint_();
}

void FrameClockWatch::watchClock() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
    // Connecting again to the same clock would run the callbacks twice for each frame.
    if (clock == clock_) return;
    unwatchClock();
    if (!clock) return;
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    if (layout_) layoutId_ = g_signal_connect(clock_, "layout", G_CALLBACK(onLayout), this);
    if (afterPaint_) afterPaintId_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(onAfterPaint), this);
    if (layout_) layout_();
}

void FrameClockWatch::unwatchClock() {
    if (!clock_) return;
    if (layoutId_) g_signal_handler_disconnect(clock_, layoutId_);
    if (afterPaintId_) g_signal_handler_disconnect(clock_, afterPaintId_);
    g_clear_object(&clock_);
    // A zero id means not connected.
    layoutId_ = afterPaintId_ = 0;
}

}  // namespace twk::platform::desktop::host
