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
// never replaces anything.
std::optional<fs::path> writeNewFile(const fs::path& directory, const std::string& fileName,
                                     const std::vector<unsigned char>& bytes, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = uniqueFilePath(directory, fileName);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = std::strerror(errno);
            return std::nullopt;
        }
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
        if (done == bytes.size() && closed) return target;
        error = std::strerror(done == bytes.size() ? errno : writeErrno);
        ::unlink(target.c_str());  // the partial file this call made
        return std::nullopt;
    }
    error = "no free file name";
    return std::nullopt;
}

}  // namespace

std::vector<unsigned char> decodeBase64Lenient(std::string_view text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    unsigned int buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int v = table[c];
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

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
    script += "   window.webkit.messageHandlers.tarnwickInterface.postMessage({'action': 'downloadBlob', 'data': base64data, "
              "'filename': \"" + core::escaped(fileName) + "\"";
    if (shareId) script += ", '" + std::string(kBlobShareIdKey) + "': '" + *shareId + "'";
    script += "});";
    script += "  }";
    script += " }";
    script += "};";
    script += "xhr.send();";
    return script;
}

void BlobUrlFileDownloadUtil::convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                                                  const std::optional<std::string>& shareId) {
    // The share text of the fetch this data belongs to; claimed once.
    std::optional<std::string> shareText;
    if (shareId) {
        if (auto it = pendingShares_.find(*shareId); it != pendingShares_.end()) {
            shareText = it->second;
            pendingShares_.erase(it);
        }
    }

    const std::string prefix = "data:" + fileMimeType + ";base64,";
    const auto documents = platform::services().folders->documentsDirectory();
    if (!documents) {
        log("Failed to save the file: there is no documents folder");
        return;
    }
    fs::path directory = *documents;
    if (downloadsSwitchedOn()) {
        directory /= kDownloadsFolderName;
        if (!somethingAt(directory)) {
            std::error_code ec;
            fs::create_directories(directory, ec);
            if (ec) {
                log("Error creating folder: " + ec.message());
                return;
            }
        } else if (std::error_code ec; !fs::is_directory(directory, ec)) {
            log("Error creating folder: a file of that name is in the way");
            return;
        }
    }

    std::vector<unsigned char> bytes;
    if (dataUrl.starts_with(prefix)) {
        std::string rest = dataUrl;
        for (auto at = rest.find(prefix); at != std::string::npos; at = rest.find(prefix, at)) rest.erase(at, prefix.size());
        bytes = decodeBase64Lenient(rest);
    }
    if (bytes.empty()) {
        log("Failed to extract valid Base64 data.");
        return;
    }
    std::string error;
    const auto written = writeNewFile(directory, safeFileName(fileName), bytes, error);
    if (!written) {
        log("Failed to save the file: " + error);
        return;
    }
    log("File saved as: " + fileUrlText(*written));

    auto& presenter = platform::services().presenter;
    platform::ShareSheet sheet;
    sheet.items = {{platform::ShareItem::Kind::file, written->string()}};
    if (shareText) sheet.items.push_back({platform::ShareItem::Kind::text, *shareText});
    if (const auto host = presenter->host(platform::PresentationHost::mainWebView))
        sheet.anchor = platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
    presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
}

}  // namespace twk::app
