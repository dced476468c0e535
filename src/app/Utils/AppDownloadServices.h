#pragma once

#include <memory>

#include "AppServices.h"
#include "Utils/DownloadServices.h"

namespace twk::app {

// The downloads subsystem behind the engine's download calls: the download
// manager, the download for sharing and the shared blob utility.
class AppDownloadServices final : public DownloadServices {
public:
    void startDownload(const std::string& url, bool toastOnHost, const std::string& askingPage) override;
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                      const std::string& askingPage) override;
    void convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                             const std::optional<std::string>& shareId,
                                             const std::optional<std::string>& fetchId) override;
    void downloadBlobFile(const std::string& url, const std::string& fileName) override;
};

// Fills the downloads subsystem's members of `services`: the download services
// and the engine's blob-script hook.
void installDownloads(AppServices& services = appServices());

}  // namespace twk::app
