#include "NetworkManagerService.h"

#include "platform/Services.h"

namespace twk::app {

std::shared_ptr<NetworkManagerService> NetworkManagerService::make() {
    std::shared_ptr<NetworkManagerService> service(new NetworkManagerService());
    // The monitor holds the service for the whole run: there is no stop.
    platform::services().network->start([service](platform::NetworkConnectivity connectivity) {
        service->isConnected_.store(connectivity == platform::NetworkConnectivity::online);
        platform::mainQueue().async([service] { service->objectWillChange(); });
    });
    return service;
}

}  // namespace twk::app
