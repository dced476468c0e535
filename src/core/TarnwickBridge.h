#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace twk::core {

// The registry of add-on modules. A registered module is kept alive for the
// rest of the process, so a module that nothing else holds keeps observing.
class TarnwickBridge {
public:
    static TarnwickBridge& shared();

    // Keeps `moduleClass` (any object) for the life of the process. A null
    // pointer is ignored.
    void registerModule(std::shared_ptr<void> moduleClass);

    // Whether `module` (the object's address) has been registered.
    bool isRegistered(const void* module) const;
    std::size_t moduleCount() const;

    // Drops every module (tests only: the app never unregisters).
    void resetForTesting();

private:
    TarnwickBridge() = default;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<void>> modules_;
};

}  // namespace twk::core
