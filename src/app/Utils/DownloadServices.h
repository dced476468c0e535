#pragma once

#include <memory>
#include <optional>
#include <string>

namespace twk::app {

// The download operations that page actions and the share sheet start, a
// member of the app services (AppServices.h). The downloads subsystem fills it;
// until then each call writes one console line and does nothing else.
class DownloadServices {
public:
    virtual ~DownloadServices() = default;
    // A fresh download manager downloads `url` into the app's download folder;
    // with `toastOnHost` its completion toast shows over the main web view's host.
    // `askingPage`: the URL or origin of the page that asked for it.
    virtual void startDownload(const std::string& url, bool toastOnHost, const std::string& askingPage) = 0;
    // A fresh download of `fileUrl` with the cookies a browser would send for
    // it from `askingPage`, saved in the documents folder and offered in the
    // share sheet with `text`.
    virtual void downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                              const std::string& askingPage) = 0;
    // The shared blob utility stores the base64 data URL `dataUrl` as `fileName`;
    // `shareId` and `fetchId` are the ones the app's own fetch script posts
    // with the data.
    virtual void convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                                     const std::optional<std::string>& shareId,
                                                     const std::optional<std::string>& fetchId) = 0;
    // The shared blob utility fetches the blob at `url` through the main web view
    // and stores it as `fileName`.
    virtual void downloadBlobFile(const std::string& url, const std::string& fileName) = 0;
};

// The installed app services' downloads.
DownloadServices& downloadServices();

// The short message over the main web view's host (the common toast), a member
// of the app services. Filled by the interface components; until then each call
// writes one console line.
class ToastService {
public:
    virtual ~ToastService() = default;
    virtual void show(const std::string& message) = 0;
};

// The installed app services' toast.
ToastService& toastService();

}  // namespace twk::app
