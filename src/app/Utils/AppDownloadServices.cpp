/*
 * Forwards the engine's download calls to the class that does each kind of work, keeping no state
 * of its own. installDownloads has to run before the engine asks for a download or for a blob's
 * script.
 */
#include "Utils/AppDownloadServices.h"

#include "BlobUrlFileDownloadUtil.h"
#include "DocumentManager.h"
#include "Utils/DownloadFileManager.h"
#include "WebView/EngineHooks.h"

namespace twk::app {

void AppDownloadServices::startDownload(const std::string& url, bool toastOnHost, const std::string& askingPage) {
    // Each download gets its own manager, which holds that file's name and time until its entry is
    // saved. The result can be dropped because the transfer's callback keeps the manager alive.
    DownloadFileManager::make()->startDownload(url, toastOnHost, askingPage);
}

void AppDownloadServices::downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                                       const std::string& askingPage) {
    // This temporary is destroyed when the call returns, so work that continues afterwards must
    // not refer to it.
    DocumentManager().downloadFile(fileUrl, text, askingPage);
}

void AppDownloadServices::convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                                              const std::optional<std::string>& shareId,
                                                              const std::optional<std::string>& fetchId) {
    BlobUrlFileDownloadUtil::shared().convertBase64StringToFileAndStoreIt(dataUrl, fileName, shareId, fetchId);
}

void AppDownloadServices::downloadBlobFile(const std::string& url, const std::string& fileName) {
    BlobUrlFileDownloadUtil::shared().downloadBlobFile(url, fileName);
}

void installDownloads(AppServices& services) {
    services.downloads = std::make_shared<AppDownloadServices>();
    services.engineHooks.getBase64StringFromBlobUrl = [](const std::string& blobUrl) {
        return BlobUrlFileDownloadUtil::shared().getBase64StringFromBlobUrl(blobUrl);
    };
}

}  // namespace twk::app
