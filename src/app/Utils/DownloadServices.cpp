/*
 * Gives the app one process-wide slot each for downloads and toasts, with a console-writing
 * fallback behind it. An install call replaces what the slot holds, and the getters look at the
 * slot afresh on each call. Callers may therefore ask before anything is installed and still get a
 * usable object.
 */
#include "Utils/DownloadServices.h"


#include "platform/Services.h"

namespace twk::app {

namespace {

void note(const std::string& line) {
    // The console is optional: without one the line is dropped.
    if (auto console = platform::services().console) console->log(line);
}

class UnavailableDownloads final : public DownloadServices {
public:
    void startDownload(const std::string& url, bool) override { note("Downloads unavailable: startDownload " + url); }
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>&) override {
        note("Downloads unavailable: downloadFile " + fileUrl);
    }
    void convertBase64StringToFileAndStoreIt(const std::string&, const std::string& fileName,
                                             const std::optional<std::string>&) override {
        note("Downloads unavailable: convertBase64StringToFileAndStoreIt " + fileName);
    }
    void downloadBlobFile(const std::string& url, const std::string& fileName) override {
        note("Downloads unavailable: downloadBlobFile " + url + " " + fileName);
    }
};

class UnavailableToast final : public ToastService {
public:
    void show(const std::string& message) override { note("Toast unavailable: " + message); }
};

// Returned by reference so that the getter and the installer work on the same pointer, which
// starts out null.
std::shared_ptr<DownloadServices>& installedDownloads() {
    static std::shared_ptr<DownloadServices> installed;
    return installed;
}

std::shared_ptr<ToastService>& installedToast() {
    static std::shared_ptr<ToastService> installed;
    return installed;
}

}  // namespace

DownloadServices& downloadServices() {
    static UnavailableDownloads fallback;
    auto& installed = installedDownloads();
    // The caller gets a plain reference and no share in ownership, so it should not be kept across
    // a later install.
    return installed ? *installed : fallback;
}

// Installing null empties the slot and brings the fallback back.
void installDownloadServices(std::shared_ptr<DownloadServices> services) { installedDownloads() = std::move(services); }

ToastService& toastService() {
    static UnavailableToast fallback;
    auto& installed = installedToast();
    return installed ? *installed : fallback;
}

void installToastService(std::shared_ptr<ToastService> service) { installedToast() = std::move(service); }

}  // namespace twk::app
