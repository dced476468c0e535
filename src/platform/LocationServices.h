#pragma once

#include <memory>
#include <string>
#include <vector>

namespace twk::platform {

// The app's permission to read the device's position.
enum class LocationAuthorizationStatus { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

// One position fix. Accuracies are in metres (negative: unknown); course in
// degrees and speed in metres per second, each negative when unknown;
// `timestamp` in seconds since 1970-01-01T00:00:00Z.
struct Location {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double course = -1;
    double speed = -1;
    double timestamp = 0;
    friend bool operator==(const Location&, const Location&) = default;
};

struct LocationError {
    std::string localizedDescription;
};

// What a location manager reports, on the main thread.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidChangeAuthorization(LocationAuthorizationStatus status) = 0;
    // Newest last; never empty.
    virtual void locationManagerDidUpdateLocations(const std::vector<Location>& locations) = 0;
    virtual void locationManagerDidFailWithError(const LocationError& error) = 0;
};

// One source of positions. Its delegate is held weakly.
class LocationManager {
public:
    virtual ~LocationManager() = default;
    virtual void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) = 0;
    // Asks the user for permission while in use when it is not determined yet;
    // the answer arrives as an authorisation change.
    virtual void requestWhenInUseAuthorization() = 0;
    // Starting again while started is harmless.
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};

// Location services: whether they are on, the app's permission, and managers.
class LocationServices {
public:
    virtual ~LocationServices() = default;
    virtual bool locationServicesEnabled() const = 0;
    virtual LocationAuthorizationStatus authorizationStatus() const = 0;
    virtual std::shared_ptr<LocationManager> makeLocationManager() = 0;
};

}  // namespace twk::platform
