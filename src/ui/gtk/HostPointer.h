#pragma once

// GTK sends a press to the widget it found under the pointer at the pointer's
// last motion. When what is drawn under a pointer that stands still changes (a
// start-up screen goes, a page drawn beneath comes to the front and takes
// input again), GTK keeps that old widget until the pointer moves, and the
// first click is lost. The follower looks again after each frame the window
// paints: when another widget now lies under the resting pointer, it makes GTK
// find the pointer's widget anew, with the crossing and motion events that go
// with it.

#include <gtk/gtk.h>

#include "ui/gtk/HostFrameClock.h"

namespace twk::platform::desktop::host {

class PointerFollower {
public:
    explicit PointerFollower(GtkWindow* window);
    ~PointerFollower();
    PointerFollower(const PointerFollower&) = delete;
    PointerFollower& operator=(const PointerFollower&) = delete;

private:
    static void onMotion(GtkEventControllerMotion*, double x, double y, gpointer self);
    static void onLeave(GtkEventControllerMotion*, gpointer self);
    void lookAgain();

    GtkWindow* window_;
    GtkEventController* motion_ = nullptr;
    // The widget under the pointer when GTK last found it (at a motion, or
    // the follower's own look).
    GWeakRef picked_;
    // Looks again after each frame the window paints.
    FrameClockWatch frames_;
};

}  // namespace twk::platform::desktop::host
