#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Utils/DownloadServices.h"
#include "platform/Files.h"
#include "platform/UrlLoader.h"
#include "sim/SimOutput.h"

namespace twk::sim {

// The real URL loader, reported: one line when a download starts and one when
// its answer comes (on the loader's callback queue). Counts downloads in
// flight so the runner can wait for them at the end of its input.
class ReportingUrlLoader final : public platform::UrlLoader {
public:
    ReportingUrlLoader(SimOutput& out, std::shared_ptr<platform::UrlLoader> inner)
        : out_(out), inner_(std::move(inner)) {}
    void download(platform::DownloadRequest request,
                  std::function<void(platform::DownloadResponse)> completion) override;
    int inFlight() const { return inFlight_.load(); }

private:
    SimOutput& out_;
    std::atomic<int> inFlight_{0};
    // Last, so it goes first: its completions use the members above.
    std::shared_ptr<platform::UrlLoader> inner_;
};

class ReportingDocumentPreview final : public platform::DocumentPreview {
public:
    explicit ReportingDocumentPreview(SimOutput& out) : out_(out) {}
    void present(const std::filesystem::path& file, bool animated) override {
        out_.emit({{"port", "preview"}, {"call", "present"}, {"file", file.string()}, {"animated", animated}});
    }

private:
    SimOutput& out_;
};

// The app's toast service, each toast also printed.
class ReportingToastService final : public app::ToastService {
public:
    ReportingToastService(SimOutput& out, std::shared_ptr<app::ToastService> inner)
        : out_(out), inner_(std::move(inner)) {}
    void show(const std::string& message) override;

private:
    SimOutput& out_;
    std::shared_ptr<app::ToastService> inner_;
};

}  // namespace twk::sim
