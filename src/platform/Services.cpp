#include "platform/Services.h"

#include "platform/UnavailablePorts.h"

namespace twk::platform {

namespace {
Services withStandIns(Services services) {
    fillUnavailablePorts(services);
    return services;
}

Services& storage() {
    static Services installed = withStandIns({});
    return installed;
}
}  // namespace

Services& services() { return storage(); }

Services installServices(Services replacement) {
    Services previous = std::move(storage());
    storage() = withStandIns(std::move(replacement));
    return previous;
}

void logUnavailable(std::string_view name) { log(std::string(name) + " is not available"); }

}  // namespace twk::platform
