#pragma once

// A login stack of the test's own for the real PAM library under pam_wrapper
// (preloaded by ctest): services in a temporary folder, each checking a
// password file with pam_matrix.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace twk::test_support {

class PamMatrixStack {
public:
    // Empty when no folder could be made.
    std::filesystem::path folder;

    PamMatrixStack() {
        char pattern[] = "/tmp/twk-pam-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        std::filesystem::create_directories(folder / "services");
        // pam_wrapper reads the service folder once per process.
        setenv("PAM_WRAPPER", "1", 1);
        setenv("PAM_WRAPPER_SERVICE_DIR", (folder / "services").c_str(), 1);
    }
    ~PamMatrixStack() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    PamMatrixStack(const PamMatrixStack&) = delete;
    PamMatrixStack& operator=(const PamMatrixStack&) = delete;

    // A service whose auth and account steps check `passdb` (in the folder).
    void addService(const std::string& service, const std::string& moduleDir, const std::string& passdb = "passdb") {
        const std::string module = moduleDir + "/pam_matrix.so passdb=" + (folder / passdb).string();
        std::ofstream(folder / "services" / service)
            << "auth required " << module << "\naccount required " << module << "\n";
    }
    void addServiceText(const std::string& service, const std::string& text) {
        std::ofstream(folder / "services" / service) << text;
    }
    // `user` may use `service` with `password`.
    void addPassword(const std::string& user, const std::string& password, const std::string& service) {
        std::ofstream(folder / "passdb", std::ios::app) << user << ":" << password << ":" << service << "\n";
    }
};

}  // namespace twk::test_support
