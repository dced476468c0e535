#include "BlobUrlFileDownloadUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Utils/DownloadFileManager.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOctetStream = "application/octet-stream";

using platform::log;

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool downloadsSwitchedOn() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
}

// Writes `bytes` to a new file under a free name for `fileName` in `directory`;
// never replaces anything. The file gets its name only once it is whole.
std::optional<fs::path> writeNewFile(const fs::path& directory, const std::string& fileName,
                                     const std::vector<unsigned char>& bytes, std::string& error) {
    int fd = -1;
    const auto incomplete = createIncompleteFile(directory, fd, error);
    if (!incomplete) return std::nullopt;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed) {
        error = std::strerror(done == bytes.size() ? errno : writeErrno);
        dropIncompleteFile(*incomplete);
        return std::nullopt;
    }
    const auto written = moveToFreeName(*incomplete, directory, fileName, error);
    // Gone when moved, and its folder with it once that is empty.
    dropIncompleteFile(*incomplete);
    return written;
}

// Base64 decoding that skips every character outside the alphabet ("=" too),
// fed in pieces.
class LenientBase64Decoder {
public:
    explicit LenientBase64Decoder(std::size_t expectedTextSize) { out_.reserve(expectedTextSize / 4 * 3); }

    void feed(std::string_view text) {
        static const auto table = [] {
            std::array<int, 256> t{};
            t.fill(-1);
            const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
            return t;
        }();
        for (unsigned char c : text) {
            const int v = table[c];
            if (v < 0) continue;
            buffer_ = (buffer_ << 6) | static_cast<unsigned int>(v);
            bits_ += 6;
            if (bits_ >= 8) {
                bits_ -= 8;
                out_.push_back(static_cast<unsigned char>((buffer_ >> bits_) & 0xFF));
            }
        }
    }
    std::vector<unsigned char> take() { return std::move(out_); }

private:
    std::vector<unsigned char> out_;
    unsigned int buffer_ = 0;
    int bits_ = 0;
};

}  // namespace

std::vector<unsigned char> decodeBase64Lenient(std::string_view text) {
    LenientBase64Decoder decoder(text.size());
    decoder.feed(text);
    return decoder.take();
}

std::vector<unsigned char> decodeBase64DataUrl(std::string_view dataUrl, std::string_view prefix) {
    if (prefix.empty() || !dataUrl.starts_with(prefix)) return {};
    // One pass: the text between the prefixes is decoded as it is found.
    LenientBase64Decoder decoder(dataUrl.size());
    std::size_t from = 0;
    for (auto at = dataUrl.find(prefix); at != std::string_view::npos; at = dataUrl.find(prefix, from)) {
        decoder.feed(dataUrl.substr(from, at - from));
        from = at + prefix.size();
    }
    decoder.feed(dataUrl.substr(from));
    return decoder.take();
}

namespace {

// What storing one posted blob needs, taken on the main thread.
struct BlobJob {
    std::string dataUrl;
    std::string prefix;
    std::string fileName;  // already made safe
    bool intoDownloads = false;
    std::shared_ptr<platform::AppFolders> folders;
};

// How storing went: the console line, and the file when one was written.
struct BlobOutcome {
    std::string line;
    std::optional<fs::path> written;
};

// Off the main thread: the folder, the decoding and the writing.
BlobOutcome storeBlob(const BlobJob& job) {
    const auto documents = job.folders ? job.folders->documentsDirectory() : std::nullopt;
    if (!documents) return {"Failed to save the file: there is no documents folder", std::nullopt};
    fs::path directory = *documents;
    if (job.intoDownloads) {
        directory /= kDownloadsFolderName;
        if (!somethingAt(directory)) {
            std::error_code ec;
            fs::create_directories(directory, ec);
            if (ec) return {"Error creating folder: " + ec.message(), std::nullopt};
        } else if (std::error_code ec; !fs::is_directory(directory, ec)) {
            return {"Error creating folder: a file of that name is in the way", std::nullopt};
        }
    }
    const std::vector<unsigned char> bytes = decodeBase64DataUrl(job.dataUrl, job.prefix);
    if (bytes.empty()) return {"Failed to extract valid Base64 data.", std::nullopt};
    std::string error;
    const auto written = writeNewFile(directory, job.fileName, bytes, error);
    if (!written) return {"Failed to save the file: " + error, std::nullopt};
    return {"File saved as: " + fileUrlText(*written), written};
}

}  // namespace

std::string BlobUrlFileDownloadUtil::getMimeType(std::string_view fileName) {
    const auto pieces = splitDroppingEmpty(fileName, '.');
    if (pieces.empty()) return kOctetStream;
    const std::string& ext = pieces.back();
    static const std::map<std::string, std::string, std::less<>> table = {
        {"txt", "text/plain"},
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
        {"xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
        {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"docx", "application/msword"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.ms-powerpoint"},
        {"zip", "application/zip"},
        {"json", "application/json"},
        {"html", "text/html"},
    };
    auto it = table.find(ext);
    return it == table.end() ? kOctetStream : it->second;
}

std::map<std::string, std::string> BlobUrlFileDownloadUtil::extractFilenameAndMIMEType(const std::string& from) const {
    std::map<std::string, std::string> parts;
    const auto question = from.find('?');
    if (question == std::string::npos) {
        const auto seconds = static_cast<long long>(std::floor(platform::services().clock->now()));
        parts["filename"] = "file-" + std::to_string(seconds) + ".bin";
        parts["mimetype"] = kOctetStream;
        parts["url"] = from;
        return parts;
    }
    const auto pieces = splitDroppingEmpty(std::string_view(from).substr(question), '=');
    if (!pieces.empty()) {
        const std::string& name = pieces.back();
        if (!splitDroppingEmpty(name, '.').empty()) {
            parts["filename"] = name;
            parts["mimetype"] = getMimeType(name);
        }
    }
    parts["url"] = from.substr(0, question);
    return parts;
}

std::string BlobUrlFileDownloadUtil::getBase64StringFromBlobUrl(const std::string& blobUrl) {
    auto parts = extractFilenameAndMIMEType(blobUrl);
    if (!parts.count("filename") || !parts.count("mimetype")) {
        // A name of dots only: the name and type of a link without a query.
        const auto seconds = static_cast<long long>(std::floor(platform::services().clock->now()));
        parts["filename"] = "file-" + std::to_string(seconds) + ".bin";
        parts["mimetype"] = kOctetStream;
    }
    fileMimeType = parts["mimetype"];
    return getBlobDownloadJS(parts["url"], parts["filename"]);
}

void BlobUrlFileDownloadUtil::downloadBlobFile(const std::string& url, const std::string& fileName) {
    fileMimeType = getMimeType(fileName);
    const std::string script = getBlobDownloadJS(url, fileName);
    if (auto& web = core::TarnwickCore::webView) web->evaluateJavaScript(script);
    else log("downloadBlobFile: there is no main web view");
}

std::string BlobUrlFileDownloadUtil::getBlobDownloadJS(const std::string& url, const std::string& fileName) {
    // A share request goes with this fetch only; it never waits for a later one.
    std::optional<std::string> shareId;
    if (enableFileSharing && url.starts_with("blob")) {
        shareId = std::to_string(nextShareId_++);
        pendingShares_[*shareId] = sharingText;
    }
    enableFileSharing = false;
    sharingText.clear();
    if (!url.starts_with("blob")) return "javascript: console.log('It is not a Blob URL');";

    // Every value from the page goes in escaped, so none can end its string.
    std::string script = "javascript: var xhr = new XMLHttpRequest();";
    script += "xhr.open('GET', '" + core::escaped(url) + "', true);";
    script += "xhr.setRequestHeader('Content-type','" + core::escaped(fileMimeType) + ";charset=UTF-8');";
    script += "xhr.responseType = 'blob';";
    script += "xhr.onload = function(e) {";
    script += " if (this.status == 200) {";
    script += "  var blobFile = this.response;";
    script += "  var reader = new FileReader();";
    script += "  reader.readAsDataURL(blobFile);";
    script += "  reader.onloadend = function() {";
    script += "   base64data = reader.result;";
    script += "   console.log(base64data);";
    script +=
        "   window.webkit.messageHandlers.tarnwickInterface.postMessage({'action': 'downloadBlob', 'data': base64data, "
        "'filename': \"" +
        core::escaped(fileName) + "\"";
    if (shareId) script += ", '" + std::string(kBlobShareIdKey) + "': '" + *shareId + "'";
    script += "});";
    script += "  }";
    script += " }";
    script += "};";
    script += "xhr.send();";
    return script;
}

void BlobUrlFileDownloadUtil::convertBase64StringToFileAndStoreIt(const std::string& dataUrl,
                                                                  const std::string& fileName,
                                                                  const std::optional<std::string>& shareId) {
    // The share text of the fetch this data belongs to; claimed once.
    std::optional<std::string> shareText;
    if (shareId) {
        if (auto it = pendingShares_.find(*shareId); it != pendingShares_.end()) {
            shareText = it->second;
            pendingShares_.erase(it);
        }
    }

    BlobJob job{.dataUrl = dataUrl,
                .prefix = "data:" + fileMimeType + ";base64,",
                .fileName = safeFileName(fileName),
                .intoDownloads = downloadsSwitchedOn(),
                .folders = platform::services().folders};
    // Decoding a large body and writing it take far longer than a turn of the
    // main loop: they run on the work queue, in the order the data came, and
    // what the user sees comes back on the main queue.
    auto task = [job = std::move(job), shareText = std::move(shareText)] {
        BlobOutcome outcome = storeBlob(job);
        platform::mainQueue().async([outcome = std::move(outcome), shareText] {
            log(outcome.line);
            if (!outcome.written) return;
            auto& presenter = platform::services().presenter;
            platform::ShareSheet sheet;
            sheet.items = {{platform::ShareItem::Kind::file, outcome.written->string()}};
            if (shareText) sheet.items.push_back({platform::ShareItem::Kind::text, *shareText});
            if (const auto host = presenter->host(platform::PresentationHost::mainWebView))
                sheet.anchor =
                    platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
            presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
        });
    };
    platform::services().work->async(std::move(task));
}

}  // namespace twk::app
