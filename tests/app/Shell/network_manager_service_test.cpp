#include "NetworkManagerService.h"

#include "app/CoreFixture.h"

namespace twk::app::testing {
namespace {

using platform::NetworkConnectivity;

class Connectivity : public CoreTest {};

TEST_F(Connectivity, FlagIsWrittenOnTheMonitorsReportAndTheNoticeFollowsOnTheMainQueue) {
    auto service = NetworkManagerService::make();
    EXPECT_EQ(platform.network->starts(), 1);
    EXPECT_FALSE(service->isConnected());
    std::vector<bool> seenAtNotice;
    auto subscription = service->subscribe([&] { seenAtNotice.push_back(service->isConnected()); });

    platform.network->report(NetworkConnectivity::online);
    EXPECT_TRUE(service->isConnected());  // before the main queue ran
    EXPECT_TRUE(seenAtNotice.empty());
    platform.runUntilIdle();
    EXPECT_EQ(seenAtNotice, std::vector<bool>{true});

    // A network behind a captive portal is not online; a repeated report still notifies.
    platform.network->report(NetworkConnectivity::captivePortal);
    platform.network->report(NetworkConnectivity::offline);
    EXPECT_FALSE(service->isConnected());
    platform.runUntilIdle();
    EXPECT_EQ(seenAtNotice, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace twk::app::testing
