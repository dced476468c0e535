#pragma once

// The project's loopback HTTP server (tools/fixture_server.cpp) as a child of
// a test or benchmark program. Needs TWK_FIXTURE_SERVER, the server's path.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace twk::test_support {

class FixtureServer {
public:
    FixtureServer() = default;
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;
    ~FixtureServer() { stop(); }

    // Serves the folder `root` (made when missing) with `extraArgs` given to
    // the server (such as "--basic-auth", "user:pass"); true once it listens.
    bool start(const std::filesystem::path& root, const std::vector<std::string>& extraArgs = {}) {
        stop();
        root_ = root;
        std::filesystem::create_directories(root_);
        const auto portFile = root_ / "port";
        std::error_code ec;
        std::filesystem::remove(portFile, ec);
        std::vector<std::string> args = {TWK_FIXTURE_SERVER, "--root", root_.string(), "--port-file",
                                         portFile.string()};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The server ends with its parent, even when a test aborts.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(portFile);
            if (in >> port_ && port_ > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Stops the server; the served folder stays.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    int port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path root_;
};

}  // namespace twk::test_support
