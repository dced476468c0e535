#pragma once

#include <memory>
#include <string>

#include "platform/LocationServices.h"

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

// Location services over the desktop's location service, GeoClue2
// (org.freedesktop.GeoClue2 on the system bus), spoken to with GIO's D-Bus.
//
// Nothing goes on the bus until something is asked: the bus connection and
// the service check happen on the first `locationServicesEnabled()`, and a
// manager makes its GeoClue client only when asked for permission or
// positions. Enabled means the service answers and has a position source
// (its AvailableAccuracyLevel is not "none"); without a service, pages get
// "Location services disabled" as before. The check blocks the caller for at
// most a few seconds, once; its answer is kept (a "disabled" answer is asked
// again after a minute, so a service started later is found).
//
// Permission is the service's to give: a client that is made and started
// (the service's agent may ask the user then) grants "when in use"; a client
// the service or its agent refuses (AccessDenied) denies, for the rest of the
// run. Other failures reach the delegate as failures. Positions reach the
// delegate on the main context of the thread that asked (the GTK main loop);
// stopping releases the client. Managers are used from that one thread.
class GeoClueLocationServices final : public LocationServices {
public:
    struct Options {
        std::string desktopId;  // the app's application id, the client's DesktopId
        // A D-Bus address; empty means the system bus. Tests give a private bus.
        std::string busAddress{};
        std::shared_ptr<Console> console{};
    };
    // The accuracy the client asks for: GeoClue's "exact" level.
    static constexpr unsigned kRequestedAccuracyLevel = 8;

    explicit GeoClueLocationServices(Options options);
    ~GeoClueLocationServices() override;
    GeoClueLocationServices(const GeoClueLocationServices&) = delete;
    GeoClueLocationServices& operator=(const GeoClueLocationServices&) = delete;

    bool locationServicesEnabled() const override;
    LocationAuthorizationStatus authorizationStatus() const override;
    std::shared_ptr<LocationManager> makeLocationManager() override;

    struct Link;

private:
    std::shared_ptr<Link> link_;
};

}  // namespace twk::platform::desktop
