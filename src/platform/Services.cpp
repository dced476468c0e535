#include "platform/Services.h"

namespace twk::platform {

namespace {
Services& storage() {
    static Services installed;
    return installed;
}
}  // namespace

Services& services() { return storage(); }

Services installServices(Services replacement) {
    Services previous = std::move(storage());
    storage() = std::move(replacement);
    return previous;
}

}  // namespace twk::platform
