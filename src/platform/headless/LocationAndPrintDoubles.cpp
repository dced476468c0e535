/*
 * Simulates location updates and printing without a device. Managers count the calls made on them
 * and hold an updating flag, while the services object that made them keeps the permission status
 * and passes reports to their delegates. Permission changes go to each live manager's delegate,
 * but locations and errors reach just those updating.
 */
#include "platform/headless/LocationAndPrintDoubles.h"

#include "platform/WebView.h"

namespace twk::platform::headless {

void FakeLocationManager::requestWhenInUseAuthorization() { ++requests_; }

// Starts do not nest: after two starts, one stop already leaves `updating_` false.
void FakeLocationManager::startUpdatingLocation() {
    ++starts_;
    updating_ = true;
}

void FakeLocationManager::stopUpdatingLocation() {
    ++stops_;
    updating_ = false;
}

std::shared_ptr<LocationManager> FakeLocationServices::makeLocationManager() {
    // The constructor is private and open to this class as a friend; `std::make_shared` could not
    // call it.
    auto manager = std::shared_ptr<FakeLocationManager>(new FakeLocationManager(*this));
    // Held weakly, so a manager the app drops disappears from managers() and gets no further
    // reports.
    managers_.push_back(manager);
    return manager;
}

std::vector<std::shared_ptr<FakeLocationManager>> FakeLocationServices::managers() const {
    std::vector<std::shared_ptr<FakeLocationManager>> alive;
    for (const auto& weak : managers_)
        if (auto manager = weak.lock()) alive.push_back(manager);
    return alive;
}

bool FakeLocationServices::anyUpdating() const {
    for (const auto& manager : managers())
        if (manager->updating()) return true;
    return false;
}

void FakeLocationServices::setAuthorization(LocationAuthorizationStatus status) {
    // Stored before the delegates are told, so one that reads authorizationStatus() in its
    // callback sees the new value.
    status_ = status;
    for (const auto& manager : managers())
        if (auto delegate = manager->delegate()) delegate->locationManagerDidChangeAuthorization(status);
}

void FakeLocationServices::deliver(const Location& location) {
    // managers() returns a list of owning pointers, so a delegate may create or release managers
    // during the loop without disturbing it. A manager created meanwhile misses this report.
    for (const auto& manager : managers())
        if (manager->updating())
            if (auto delegate = manager->delegate()) delegate->locationManagerDidUpdateLocations({location});
}

void FakeLocationServices::fail(const std::string& description) {
    for (const auto& manager : managers())
        if (manager->updating())
            if (auto delegate = manager->delegate()) delegate->locationManagerDidFailWithError({description});
}

void RecordingPrinting::printWebView(WebViewPort& webView, bool animated) {
    // The web view must already be owned by a `shared_ptr`, or shared_from_this() throws; the
    // record then keeps it alive.
    requests.push_back({webView.shared_from_this(), animated});
}

}  // namespace twk::platform::headless
