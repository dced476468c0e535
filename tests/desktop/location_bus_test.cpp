// Location over GeoClue2 against a stand-in service on a private bus (ctest
// runs the BusLocation tests under dbus-run-session and hands the adapter that
// session bus's address in place of the system bus).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/DesktopLocation.h"
#include "platform/headless/Doubles.h"
#include "support/FakeGeoClueService.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::spinUntil;
using twk::testing::FakeGeoClueService;
using twk::testing::GeoClueFix;
using Status = LocationAuthorizationStatus;

// Goes to the adapter through Options and is compared with the desktop id the service recorded for
// its client.
constexpr const char* kDesktopId = "org.tarnwick.LocationTest";
// The two error names split the refusal table: a row with AccessDenied must end in a denied
// status, a row with Failed in a reported failure that leaves the status undecided.
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";

// Keeps what the manager tells its delegate, in order of arrival, so that tests can poll the
// vectors with spinUntil. It takes the thread it is constructed on for the main thread, so a test
// must create it on its own thread.
class RecordingDelegate final : public LocationManagerDelegate {
public:
    void locationManagerDidChangeAuthorization(Status status) override {
        note();
        // Recorded before the hook runs, so whatever the hook sets off finds the status already in
        // the list.
        authorizations.push_back(status);
        if (onAuthorization) onAuthorization(status);
    }
    void locationManagerDidUpdateLocations(const std::vector<Location>& list) override {
        note();
        // Lists are joined, so the tests count fixes and not callbacks: one call with two
        // locations makes the size grow by two.
        locations.insert(locations.end(), list.begin(), list.end());
    }
    void locationManagerDidFailWithError(const LocationError& error) override {
        note();
        failures.push_back(error.localizedDescription);
    }
    // The flag stays set: one callback on another thread marks the whole recording, however many
    // correct ones follow.
    void note() { offMainThread = offMainThread || std::this_thread::get_id() != mainThread; }

    std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    std::vector<Status> authorizations;
    std::vector<Location> locations;
    std::vector<std::string> failures;
    // May be empty; it is tested before each call. It is held by the delegate, so a new delegate
    // starts without a hook.
    std::function<void(Status)> onAuthorization;
};

// Holds one round of a test: the fake service, the adapter under test, a manager made by it, and
// the delegate and console that record what they say. Tests with several rows use the members
// again, so each row ends by resetting the manager and the services.
class BusLocation : public ::testing::Test {
protected:
    ~BusLocation() override {
        // The adapter's side goes first, so that what the manager and the services do on their way
        // out still finds the fake service there.
        manager.reset();
        services.reset();
        service.reset();
    }
    void startService(FakeGeoClueService::Settings settings = {}) {
        // The old service must be gone before the new one is built: a plain assignment would
        // construct the second while the first still lived, with two of them on the same bus.
        service.reset();
        service = std::make_unique<FakeGeoClueService>(busAddress, settings);
    }
    // Binds the delegate that is current at the call, so a test that wants an empty record
    // replaces the delegate first.
    void makeServices(const std::string& address) {
        services = std::make_unique<GeoClueLocationServices>(
            GeoClueLocationServices::Options{.desktopId = kDesktopId, .busAddress = address, .console = console});
        manager = services->makeLocationManager();
        manager->setDelegate(delegate);
    }
    // As the page overrides do: updates start once permission is granted.
    void startOnGrant() {
        // The hook reads the manager member when it runs, so it starts the manager of the current
        // round. Any other status, such as denied, starts nothing.
        delegate->onAuthorization = [this](Status status) {
            if (status == Status::authorizedWhenInUse) manager->startUpdatingLocation();
        };
    }
    // Looks for a part of a line, so a test names only the words that matter to it.
    bool consoleSays(const std::string& fragment) const {
        for (const auto& line : console->lines())
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }

    // An unset variable becomes an empty string, because a std::string must not be made from a
    // null pointer.
    std::string busAddress = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<FakeGeoClueService> service;
    std::unique_ptr<GeoClueLocationServices> services;
    std::shared_ptr<LocationManager> manager;
};

// Follows one client from the availability check through permission, two fixes and a repeated
// start to the stop, once for each way the service hands out clients.
TEST_F(BusLocation, PositionsReachTheDelegateOnTheMainThreadOnceTheServiceGrantsTheClient) {
    ASSERT_FALSE(busAddress.empty()) << "run under dbus-run-session";
    // A service from before CreateClient hands out one client a connection.
    for (const bool hasCreateClient : {true, false}) {
        SCOPED_TRACE(hasCreateClient ? "CreateClient" : "GetClient only");
        delegate = std::make_shared<RecordingDelegate>();
        startService({.hasCreateClient = hasCreateClient});
        makeServices(busAddress);
        startOnGrant();

        EXPECT_TRUE(services->locationServicesEnabled());
        // Asked again on purpose: the single recorded call shows that the second answer came
        // without another query.
        EXPECT_TRUE(services->locationServicesEnabled());
        // One blocking check on the first question; nothing went before it.
        EXPECT_EQ(service->calls(), std::vector<std::string>{"Get AvailableAccuracyLevel"});
        EXPECT_EQ(services->authorizationStatus(), Status::notDetermined);

        manager->requestWhenInUseAuthorization();
        ASSERT_TRUE(spinUntil([&] { return !delegate->authorizations.empty(); }));
        EXPECT_EQ(delegate->authorizations, std::vector<Status>{Status::authorizedWhenInUse});
        EXPECT_EQ(services->authorizationStatus(), Status::authorizedWhenInUse);
        // An assertion that ends the test, since the next lines index the first client.
        ASSERT_EQ(service->clients().size(), 1u);
        EXPECT_EQ(service->clients()[0].desktopId, kDesktopId);
        EXPECT_EQ(service->clients()[0].accuracy, GeoClueLocationServices::kRequestedAccuracyLevel);
        EXPECT_TRUE(service->clients()[0].active);

        // Seconds and microseconds join into one timestamp: 1577461619 and 500000 give
        // 1577461619.5, which a double holds exactly. The vertical accuracy is expected as -1 even
        // though the altitude is known.
        service->publish({.latitude = 52.52,
                          .longitude = 13.405,
                          .accuracy = 12.5,
                          .altitude = 34,
                          .speed = 1.5,
                          .heading = 270,
                          .seconds = 1577461619,
                          .micros = 500000});
        ASSERT_TRUE(spinUntil([&] { return delegate->locations.size() == 1; }));
        EXPECT_EQ(delegate->locations[0], (Location{.latitude = 52.52,
                                                    .longitude = 13.405,
                                                    .altitude = 34,
                                                    .horizontalAccuracy = 12.5,
                                                    .verticalAccuracy = -1,
                                                    .course = 270,
                                                    .speed = 1.5,
                                                    .timestamp = 1577461619.5}));

        // GeoClue's marks for what it does not know; no timestamp means now.
        const double before = static_cast<double>(g_get_real_time()) / 1e6;
        // The altitude of -DBL_MAX must come out as 0 with a vertical accuracy of -1. Speed,
        // heading and time are left at the fake's defaults, and the time must then fall between
        // the two clock readings around the delivery.
        service->publish({.latitude = -33.9, .longitude = 151.2, .accuracy = 3000, .altitude = -DBL_MAX});
        ASSERT_TRUE(spinUntil([&] { return delegate->locations.size() == 2; }));
        // A copy, not a reference: the vector grows with the next fix and may move its elements.
        const Location unknowns = delegate->locations[1];
        EXPECT_EQ(unknowns.altitude, 0);
        EXPECT_EQ(unknowns.verticalAccuracy, -1);
        EXPECT_EQ(unknowns.course, -1);
        EXPECT_EQ(unknowns.speed, -1);
        EXPECT_GE(unknowns.timestamp, before);
        EXPECT_LE(unknowns.timestamp, static_cast<double>(g_get_real_time()) / 1e6);

        // Another listener hears the last fix without waiting for a move.
        manager->startUpdatingLocation();
        ASSERT_TRUE(spinUntil([&] { return delegate->locations.size() == 3; }));
        EXPECT_EQ(delegate->locations[2], unknowns);
        // The second start shares the client that the first one made.
        EXPECT_EQ(service->clients().size(), 1u);
        EXPECT_FALSE(delegate->offMainThread);

        // Updates were started twice, by the grant and by the line above; a single stop must still
        // end them.
        manager->stopUpdatingLocation();
        EXPECT_TRUE(spinUntil([&] { return service->liveClients() == 0; }));
        // The fake's list keeps clients that were given back, so the first can still be looked at
        // when none is live.
        EXPECT_FALSE(service->clients()[0].active);
        manager.reset();
        services.reset();
    }
}

TEST_F(BusLocation, AFixTheServiceHadBeforeTheStartArrivesOnce) {
    // Whether the start is followed by LocationUpdated or the fix is only in
    // the client's Location, the fix comes once, and later ones after it.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced at the start" : "only in Location");
        delegate = std::make_shared<RecordingDelegate>();
        startService({.announceFixOnStart = announced});
        // Published before the adapter exists, so the fix is older than any client.
        service->publish({.latitude = 1, .longitude = 2, .accuracy = 10, .seconds = 100});
        makeServices(busAddress);
        startOnGrant();
        manager->requestWhenInUseAuthorization();
        ASSERT_TRUE(spinUntil([&] { return delegate->locations.size() == 1; }));
        service->publish({.latitude = 3, .longitude = 4, .accuracy = 10, .seconds = 200});
        // Waits for at least two, then asserts exactly two: a repeated first fix could take the
        // size from 1 to 3 between two checks, and a wait for exactly 2 would then run to its
        // timeout.
        ASSERT_TRUE(spinUntil([&] { return delegate->locations.size() >= 2; }));
        ASSERT_EQ(delegate->locations.size(), 2u);
        EXPECT_EQ(delegate->locations[0].latitude, 1);
        EXPECT_EQ(delegate->locations[1].latitude, 3);
        manager.reset();
        services.reset();
    }
}

// Each row lets the service refuse at one of two steps, making the client or starting it, with one
// of two errors. The error decides the outcome, not the step.
TEST_F(BusLocation, ARefusalDeniesAndAFailureReachesTheDelegate) {
    struct Case {
        const char* name;
        FakeGeoClueService::Settings settings;
        bool denied;  // else a failure with the service's text
    };
    const Case cases[] = {
        {"the service refuses the client", {.refuseClient = {kAccessDenied, "not for this app"}}, true},
        {"the agent refuses the start", {.refuseStart = {kAccessDenied, "disallowed by the user"}}, true},
        {"the client cannot be made", {.refuseClient = {kFailed, "too many clients"}}, false},
        {"the start fails", {.refuseStart = {kFailed, "no position source"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDelegate>();
        startService(c.settings);
        makeServices(busAddress);
        startOnGrant();
        ASSERT_TRUE(services->locationServicesEnabled());
        manager->requestWhenInUseAuthorization();
        // Waits for either outcome, so a wrong one fails at the comparisons below instead of at
        // the timeout.
        ASSERT_TRUE(spinUntil([&] { return !delegate->authorizations.empty() || !delegate->failures.empty(); }));
        // A row fills in only one of the two refusals; the one with a name holds the text that the
        // console, and for a failure the delegate, must repeat.
        const std::string& text =
            c.settings.refuseClient.name.empty() ? c.settings.refuseStart.message : c.settings.refuseClient.message;
        if (c.denied) {
            EXPECT_EQ(delegate->authorizations, std::vector<Status>{Status::denied});
            EXPECT_TRUE(delegate->failures.empty());
            EXPECT_EQ(services->authorizationStatus(), Status::denied);
            EXPECT_TRUE(consoleSays("refused the app (" + text + ")"));
        } else {
            EXPECT_TRUE(delegate->authorizations.empty());
            EXPECT_EQ(delegate->failures, std::vector<std::string>{text});
            EXPECT_EQ(services->authorizationStatus(), Status::notDetermined);
            EXPECT_TRUE(consoleSays("failed (" + text + ")"));
        }
        // A client the start refused is given back.
        EXPECT_TRUE(spinUntil([&] { return service->liveClients() == 0; }));
        manager.reset();
        services.reset();
    }
}

TEST_F(BusLocation, TheClientIsGivenBackWhenNoOneWantsItAnyMore) {
    struct Case {
        const char* name;
        bool holdStart;  // the agent is still asking the user when the app lets go
        // The functions capture the fixture and read its manager when called, so the table can be
        // built before any manager exists.
        std::function<void()> letGo;
    };
    const Case cases[] = {
        {"updates stop", false, [this] { manager->stopUpdatingLocation(); }},
        {"the manager goes", false, [this] { manager.reset(); }},
        {"updates stop while the agent asks", true, [this] { manager->stopUpdatingLocation(); }},
        {"the manager goes while the agent asks", true, [this] { manager.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDelegate>();
        startService({.holdStart = c.holdStart});
        makeServices(busAddress);
        // Started directly, without a permission request or the hook on the grant.
        manager->startUpdatingLocation();
        if (c.holdStart) {
            ASSERT_TRUE(spinUntil([&] { return service->heldStarts() == 1; }));
            // The app lets go before the held start is answered, so the answer comes to a start
            // nobody wants any more, and the client must still be given back.
            c.letGo();
            service->answerHeldStarts();
        } else {
            // Waits for an active client, so that letting go here ends a running start and not one
            // under way.
            ASSERT_TRUE(spinUntil([&] { return !service->clients().empty() && service->clients()[0].active; }));
            c.letGo();
        }
        EXPECT_TRUE(spinUntil([&] { return service->liveClients() == 0; }));
        EXPECT_FALSE(service->clients()[0].active);
        EXPECT_TRUE(delegate->locations.empty());
        // Does nothing in the rows whose own step already dropped the manager.
        manager.reset();
        services.reset();
    }
}

TEST_F(BusLocation, WithoutAServiceWithAPositionSourceLocationServicesAreDisabled) {
    struct Case {
        const char* name;
        bool runService;
        // Reaches the fake only in rows that run it; a level of 0 is its way to say it has no
        // source.
        guint32 availableLevel;
        std::string address;  // empty: the test's bus
        const char* said;
    };
    const Case cases[] = {
        {"a bus without the service", false, 0, "", "no location service answers"},
        {"no bus", false, 0, "unix:path=/nonexistent/twk-no-bus", "no bus reaches a location service"},
        {"a service without a source", true, 0, "", "no position source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The console lives through all rows, and the count of one line below holds only if each
        // row starts with none.
        console->clear();
        service.reset();
        if (c.runService) startService({.availableLevel = c.availableLevel});
        makeServices(c.address.empty() ? busAddress : c.address);
        EXPECT_FALSE(services->locationServicesEnabled());
        EXPECT_FALSE(services->locationServicesEnabled());
        // Decided once and said once.
        EXPECT_EQ(console->lines().size(), 1u);
        EXPECT_TRUE(consoleSays(c.said)) << (console->lines().empty() ? "" : console->lines()[0]);
        // Only the last row has a fake service that could record the query.
        if (service) {
            EXPECT_EQ(service->calls(), std::vector<std::string>{"Get AvailableAccuracyLevel"});
        }
        manager.reset();
        services.reset();
    }
}

}  // namespace
}  // namespace twk::platform::desktop
