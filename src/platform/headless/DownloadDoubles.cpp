#include "platform/headless/DownloadDoubles.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace twk::platform::headless {

namespace fs = std::filesystem;

TemporaryFolders::~TemporaryFolders() {
    // The double's own scratch folder: made by mkdtemp below, nothing else in it
    // belongs to anyone.
    if (root_ && owned_) {
        std::error_code ec;
        fs::remove_all(*root_, ec);
    }
}

fs::path TemporaryFolders::root() {
    if (!root_) {
        std::string pattern = (fs::temp_directory_path() / "twk-folders-XXXXXX").string();
        owned_ = ::mkdtemp(pattern.data()) != nullptr;
        // Without a folder of its own the double works in the system's
        // temporary folder, which it then never removes.
        root_ = owned_ ? fs::path(pattern) : fs::temp_directory_path();
    }
    return *root_;
}

std::optional<fs::path> TemporaryFolders::documentsDirectory() {
    if (unavailable) return std::nullopt;
    const fs::path documents = root() / "Documents";
    std::error_code ec;
    fs::create_directories(documents, ec);
    return documents;
}

void FakeUrlLoader::download(DownloadRequest request, std::function<void(DownloadResponse)> completion) {
    requests.push_back(request);
    pending.push_back({std::move(request), std::move(completion)});
}

bool FakeUrlLoader::finish(const fs::path& temporaryFolder, std::optional<std::string> body, int statusCode,
                           std::string suggestedFilename) {
    if (pending.empty()) return false;
    Pending next = std::move(pending.front());
    pending.erase(pending.begin());
    DownloadResponse response;
    response.url = next.request.url;
    if (body) {
        static int counter = 0;
        const fs::path file = temporaryFolder / ("download-" + std::to_string(++counter) + ".tmp");
        std::ofstream(file, std::ios::binary) << *body;
        response.temporaryFile = file;
        response.statusCode = statusCode;
        response.suggestedFilename = std::move(suggestedFilename);
    } else {
        response.error = "The network connection was lost.";
    }
    next.completion(response);
    if (response.temporaryFile) {
        std::error_code ec;
        fs::remove(*response.temporaryFile, ec);
    }
    return true;
}

void MemoryCookieStore::getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) {
    queue_->async([completion = std::move(completion), cookies = cookies] { completion(cookies); });
}

}  // namespace twk::platform::headless
