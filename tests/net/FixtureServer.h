/*
 * Runs an HTTP server program as a child process for the tests. start() forks it, then polls a
 * port file under root until a port number appears there; url() builds addresses from that port.
 * stop() ends the child and deletes root, and no destructor does so, so each start() needs a
 * stop().
 */
#pragma once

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

namespace twk::net_test {

// The project's loopback HTTP server, started for a suite and stopped after it.
struct FixtureServer {
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path root;

    bool start() {
        root = std::filesystem::temp_directory_path() / ("twk-net-site-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        const auto portFile = root / "port";
        // A port left by an earlier run with the same process id would otherwise be taken for the
        // new server's.
        std::filesystem::remove(portFile);
        std::vector<std::string> args = {TWK_FIXTURE_SERVER, "--root", root.string(), "--port-file", portFile.string()};
        std::vector<char*> argv;
        // These pointers lead into args, so args must stay unchanged until execv.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The signal follows the death of the thread that forked, so start() belongs on a
            // thread that outlives the server's use.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(portFile);
            if (in >> port && port > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child may still be running after a timeout; pid stays set so that stop() can end it.
        return false;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

}  // namespace twk::net_test
