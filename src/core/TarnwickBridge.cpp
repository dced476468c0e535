/*
 * Holds shared ownership of registered modules in one process-wide list, created on the first call
 * of shared(). A mutex guards each access to the list.
 */
#include "core/TarnwickBridge.h"

#include <algorithm>

namespace twk::core {

TarnwickBridge& TarnwickBridge::shared() {
    static TarnwickBridge instance;
    return instance;
}

void TarnwickBridge::registerModule(std::shared_ptr<void> moduleClass) {
    if (!moduleClass) return;
    std::lock_guard lock(mutex_);
    // Duplicates are not filtered: an object registered twice is counted twice by moduleCount.
    modules_.push_back(std::move(moduleClass));
}

bool TarnwickBridge::isRegistered(const void* module) const {
    std::lock_guard lock(mutex_);
    // Compares addresses only; null never matches, as registerModule refuses it.
    return std::any_of(modules_.begin(), modules_.end(),
                       [module](const std::shared_ptr<void>& m) { return m.get() == module; });
}

std::size_t TarnwickBridge::moduleCount() const {
    std::lock_guard lock(mutex_);
    return modules_.size();
}

void TarnwickBridge::resetForTesting() {
    std::vector<std::shared_ptr<void>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(modules_);
    }
    // Destroyed outside the lock: a module's destructor may touch the registry.
}

}  // namespace twk::core
