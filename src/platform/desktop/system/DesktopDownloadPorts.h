#pragma once

#include <functional>
#include <memory>

#include "platform/Files.h"
#include "platform/UrlLoader.h"
#include "platform/WorkQueue.h"

typedef struct _GtkWindow GtkWindow;

namespace twk::platform::desktop {

class DesktopWebViewFactory;
class SerialWorker;

// The app's work queue: one worker thread; tasks not yet run when it goes
// away are dropped.
class WorkerQueue final : public WorkQueue {
public:
    explicit WorkerQueue(std::string name);
    ~WorkerQueue() override;
    void async(Task task) override;

private:
    std::unique_ptr<SerialWorker> worker_;
};

// The web views' own cookie store (the factory's network session). The
// cookies for a URL are the engine's own answer, chosen by its rules
// (host-only, domain, path, Secure, expiry); whether a page's request is
// same-site is decided over the public suffixes the network library knows.
class WebViewCookieStore final : public CookieStore {
public:
    explicit WebViewCookieStore(std::shared_ptr<DesktopWebViewFactory> factory) : factory_(std::move(factory)) {}
    void getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) override;
    void getCookies(const std::string& url, const std::optional<std::string>& askingPage,
                    std::function<void(std::vector<HttpCookie>)> completion) override;
    std::optional<std::string> registrableDomain(const std::string& host) const override;

private:
    std::shared_ptr<DesktopWebViewFactory> factory_;
};

// Shows a file: PDFs, images and text in a window of the app with the web
// engine; anything else with the desktop's default application. In the app's
// window a document is shown, not run: scripts are off (except for the
// engine's own PDF viewer), scripts open no windows, and every load other
// than the file is blocked.
class DesktopDocumentPreview final : public DocumentPreview {
public:
    explicit DesktopDocumentPreview(std::function<GtkWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}
    void present(const std::filesystem::path& file, bool animated) override;

    // Whether the app draws a file of this content type itself.
    static bool showsInApp(const std::string& contentType);

private:
    std::function<GtkWindow*()> mainWindow_;
};

}  // namespace twk::platform::desktop
