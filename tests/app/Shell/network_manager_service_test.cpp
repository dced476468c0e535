#include "NetworkManagerService.h"

#include "app/CoreFixture.h"

namespace twk::app::testing {
namespace {

using platform::NetworkPathStatus;

class Connectivity : public CoreTest {};

TEST_F(Connectivity, FlagIsWrittenOnTheMonitorsReportAndTheNoticeFollowsOnTheMainQueue) {
    auto service = NetworkManagerService::make();
    EXPECT_EQ(platform.network->starts(), 1);
    EXPECT_FALSE(service->isConnected());
    std::vector<bool> seenAtNotice;
    auto subscription = service->subscribe([&] { seenAtNotice.push_back(service->isConnected()); });

    platform.network->report(NetworkPathStatus::satisfied);
    EXPECT_TRUE(service->isConnected());  // before the main queue ran
    EXPECT_TRUE(seenAtNotice.empty());
    platform.runUntilIdle();
    EXPECT_EQ(seenAtNotice, std::vector<bool>{true});

    // A path that needs a connection first is not connected; a repeated status still notifies.
    platform.network->report(NetworkPathStatus::requiresConnection);
    platform.network->report(NetworkPathStatus::unsatisfied);
    EXPECT_FALSE(service->isConnected());
    platform.runUntilIdle();
    EXPECT_EQ(seenAtNotice, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace twk::app::testing
