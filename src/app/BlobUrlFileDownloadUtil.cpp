#include "BlobUrlFileDownloadUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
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
    // The bytes decoded since the last `clear`.
    const std::vector<unsigned char>& pending() const { return out_; }
    void clear() { out_.clear(); }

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

namespace {

// Hands `piece` the text of `dataUrl` between the prefixes, left to right:
// the data-URL prefixes are taken out in the same pass as the decoding.
template <class Piece>
void forEachPayloadPiece(std::string_view dataUrl, std::string_view prefix, Piece piece) {
    std::size_t from = 0;
    for (auto at = dataUrl.find(prefix); at != std::string_view::npos; at = dataUrl.find(prefix, from)) {
        piece(dataUrl.substr(from, at - from));
        from = at + prefix.size();
    }
    piece(dataUrl.substr(from));
}

}  // namespace

std::vector<unsigned char> decodeBase64DataUrl(std::string_view dataUrl, std::string_view prefix) {
    if (prefix.empty() || !dataUrl.starts_with(prefix)) return {};
    LenientBase64Decoder decoder(dataUrl.size());
    forEachPayloadPiece(dataUrl, prefix, [&](std::string_view piece) { decoder.feed(piece); });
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
    std::uint64_t minimumFreeBytes = 0;
    std::function<std::optional<std::uint64_t>(const fs::path&)> freeSpace;
};

// How storing went: the console line, and the file when one was written.
struct BlobOutcome {
    std::string line;
    std::optional<fs::path> written;
};

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Text decoded at a time: the decoded bytes go to the file as they come, so
// no second copy of the whole file is ever held.
constexpr std::size_t kDecodePiece = 256 * 1024;

// Decodes the data of `job` into a new file under a free name in `directory`;
// never replaces anything, and the file gets its name only once it is whole.
// `decodedNothing` is set when the data held no base64 at all.
std::optional<fs::path> writeDecodedFile(const BlobJob& job, const fs::path& directory, std::string& error,
                                         bool& decodedNothing) {
    int fd = -1;
    const auto incomplete = createIncompleteFile(directory, fd, error);
    if (!incomplete) return std::nullopt;
    LenientBase64Decoder decoder(kDecodePiece);
    bool written = true;
    int writeErrno = 0;
    std::uint64_t total = 0;
    const auto flush = [&] {
        if (written && !writeAll(fd, decoder.pending())) {
            written = false;
            writeErrno = errno;
        }
        total += decoder.pending().size();
        decoder.clear();
    };
    forEachPayloadPiece(job.dataUrl, job.prefix, [&](std::string_view piece) {
        for (std::size_t at = 0; at < piece.size() && written; at += kDecodePiece) {
            decoder.feed(piece.substr(at, kDecodePiece));
            if (decoder.pending().size() >= kDecodePiece / 4 * 3) flush();
        }
    });
    flush();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : writeErrno);
        dropIncompleteFile(*incomplete);
        return std::nullopt;
    }
    if (total == 0) {
        decodedNothing = true;
        dropIncompleteFile(*incomplete);
        return std::nullopt;
    }
    const auto placed = moveToFreeName(*incomplete, directory, job.fileName, error);
    // Gone when moved, and its folder with it once that is empty.
    dropIncompleteFile(*incomplete);
    return placed;
}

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
    if (job.prefix.empty() || !std::string_view(job.dataUrl).starts_with(job.prefix))
        return {"Failed to extract valid Base64 data.", std::nullopt};
    // The most the data can decode to (6 bits a character) must fit on the
    // disk with the margin.
    const std::uint64_t mostBytes = (job.dataUrl.size() - job.prefix.size()) * 3 / 4;
    std::optional<std::uint64_t> free;
    if (job.freeSpace) {
        free = job.freeSpace(directory);
    } else {
        std::error_code ec;
        const auto space = fs::space(directory, ec);
        if (!ec) free = space.available;
    }
    if (free && (*free < job.minimumFreeBytes || *free - job.minimumFreeBytes < mostBytes))
        return {"Failed to save the file: not enough free space (" + megabytes(*free) + " free, " +
                    megabytes(job.minimumFreeBytes) + " kept free)",
                std::nullopt};
    std::string error;
    bool decodedNothing = false;
    const auto written = writeDecodedFile(job, directory, error, decodedNothing);
    if (decodedNothing) return {"Failed to extract valid Base64 data.", std::nullopt};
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
    return getBlobDownloadJS(parts["url"], parts["filename"], parts["mimetype"]);
}

void BlobUrlFileDownloadUtil::downloadBlobFile(const std::string& url, const std::string& fileName) {
    const std::string script = getBlobDownloadJS(url, fileName, getMimeType(fileName));
    if (auto& web = core::TarnwickCore::webView) web->evaluateJavaScript(script);
    else log("downloadBlobFile: there is no main web view");
}

std::string BlobUrlFileDownloadUtil::getBlobDownloadJS(const std::string& url, const std::string& fileName,
                                                       const std::string& mimeType) {
    // A share request goes with this fetch only; it never waits for a later one.
    std::optional<std::string> shareId;
    if (enableFileSharing && url.starts_with("blob")) {
        shareId = std::to_string(nextShareId_++);
        pendingShares_[*shareId] = sharingText;
    }
    enableFileSharing = false;
    sharingText.clear();
    if (!url.starts_with("blob")) return "javascript: console.log('It is not a Blob URL');";

    // Fetches overlap in the page and answer in any order: each posts back
    // its own id, and its data is checked against the type it was started for.
    const unsigned long long fetchId = nextFetchId_++;
    pendingFetchTypes_[fetchId] = mimeType;
    while (pendingFetchTypes_.size() > kMaxPendingFetches) pendingFetchTypes_.erase(pendingFetchTypes_.begin());

    // Every value from the page goes in escaped, so none can end its string.
    std::string script = "javascript: var xhr = new XMLHttpRequest();";
    script += "xhr.open('GET', '" + core::escaped(url) + "', true);";
    script += "xhr.setRequestHeader('Content-type','" + core::escaped(mimeType) + ";charset=UTF-8');";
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
        core::escaped(fileName) + "\", '" + kBlobFetchIdKey + "': '" + std::to_string(fetchId) + "'";
    if (shareId) script += ", '" + std::string(kBlobShareIdKey) + "': '" + *shareId + "'";
    script += "});";
    script += "  }";
    script += " }";
    script += "};";
    script += "xhr.send();";
    return script;
}

std::optional<std::string> BlobUrlFileDownloadUtil::claimFetchType(const std::optional<std::string>& fetchId) {
    if (!fetchId) return std::nullopt;
    // Only the ids the script writes: digits, no sign, no leading zero.
    unsigned long long id = 0;
    const char* end = fetchId->data() + fetchId->size();
    const auto [stop, error] = std::from_chars(fetchId->data(), end, id);
    if (error != std::errc() || stop != end || std::to_string(id) != *fetchId) return std::nullopt;
    const auto it = pendingFetchTypes_.find(id);
    if (it == pendingFetchTypes_.end()) return std::nullopt;
    std::string type = std::move(it->second);
    pendingFetchTypes_.erase(it);
    return type;
}

void BlobUrlFileDownloadUtil::convertBase64StringToFileAndStoreIt(const std::string& dataUrl,
                                                                  const std::string& fileName,
                                                                  const std::optional<std::string>& shareId,
                                                                  const std::optional<std::string>& fetchId) {
    // The share text of the fetch this data belongs to; claimed once.
    std::optional<std::string> shareText;
    if (shareId) {
        if (auto it = pendingShares_.find(*shareId); it != pendingShares_.end()) {
            shareText = it->second;
            pendingShares_.erase(it);
        }
    }
    // Data posted without a fetch of ours (by hand, or after its fetch was
    // dropped) is held to the type its own name gives, as its fetch would be.
    const std::string mimeType = claimFetchType(fetchId).value_or(getMimeType(fileName));

    auto& work = *platform::services().work;
    // Data past the limits is refused; the line keeps its place among the
    // answers of the data before it.
    auto refuse = [&](std::string line) {
        work.async([line = std::move(line)] { platform::mainQueue().async([line] { log(line); }); });
    };
    if (dataUrl.size() > limits.maxDataUrlBytes) {
        refuse("Failed to save the file: the data is " + std::to_string(dataUrl.size()) + " bytes, more than " +
               std::to_string(limits.maxDataUrlBytes) + " in one file");
        return;
    }
    if (dataUrl.size() > limits.maxBytesInFlight - std::min(limits.maxBytesInFlight, *bytesInFlight_)) {
        refuse("Failed to save the file: " + std::to_string(*bytesInFlight_) +
               " bytes of earlier files are still being saved, and at most " + std::to_string(limits.maxBytesInFlight) +
               " are taken at once");
        return;
    }

    BlobJob job{.dataUrl = dataUrl,
                .prefix = "data:" + mimeType + ";base64,",
                .fileName = safeFileName(fileName),
                .intoDownloads = downloadsSwitchedOn(),
                .folders = platform::services().folders,
                .minimumFreeBytes = limits.minimumFreeBytes,
                .freeSpace = limits.freeSpace};
    const std::size_t size = dataUrl.size();
    *bytesInFlight_ += size;
    // Decoding a large body and writing it take far longer than a turn of the
    // main loop: they run on the work queue, in the order the data came, and
    // what the user sees comes back on the main queue.
    auto task = [job = std::move(job), shareText = std::move(shareText), inFlight = bytesInFlight_, size]() mutable {
        BlobOutcome outcome = storeBlob(job);
        job.dataUrl = std::string();  // not kept while the answer waits
        platform::mainQueue().async([outcome = std::move(outcome), shareText, inFlight, size] {
            *inFlight -= size;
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
    work.async(std::move(task));
}

}  // namespace twk::app
