#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/LocationServices.h"
#include "platform/Printing.h"

namespace twk::platform::headless {

class FakeLocationServices;

// A location manager driven by its services double.
class FakeLocationManager final : public LocationManager {
public:
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override { delegate_ = std::move(delegate); }
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    bool updating() const { return updating_; }
    int authorizationRequests() const { return requests_; }
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

private:
    friend class FakeLocationServices;
    explicit FakeLocationManager(FakeLocationServices& services) : services_(&services) {}
    FakeLocationServices* services_;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool updating_ = false;
    int requests_ = 0, starts_ = 0, stops_ = 0;
};

// Location services a test drives: switched on, permission not determined at
// first. Reports reach the managers' delegates on the calling thread.
class FakeLocationServices final : public LocationServices {
public:
    bool locationServicesEnabled() const override { return enabled; }
    LocationAuthorizationStatus authorizationStatus() const override { return status_; }
    std::shared_ptr<LocationManager> makeLocationManager() override;

    // The user answers the permission prompt (or changes the setting): the
    // status is stored and every manager's delegate hears of it.
    void setAuthorization(LocationAuthorizationStatus status);
    // A fix (or an error) for every manager that is updating.
    void deliver(const Location& location);
    void fail(const std::string& description);

    // The managers still alive, oldest first.
    std::vector<std::shared_ptr<FakeLocationManager>> managers() const;
    // Whether any manager is updating.
    bool anyUpdating() const;

    bool enabled = true;

private:
    friend class FakeLocationManager;
    LocationAuthorizationStatus status_ = LocationAuthorizationStatus::notDetermined;
    std::vector<std::weak_ptr<FakeLocationManager>> managers_;
};

// Records each print request: the web view whose page would print.
class RecordingPrinting final : public Printing {
public:
    void printWebView(WebViewPort& webView, bool animated) override;
    struct Request {
        std::shared_ptr<WebViewPort> webView;
        bool animated = false;
    };
    std::vector<Request> requests;
};

}  // namespace twk::platform::headless
