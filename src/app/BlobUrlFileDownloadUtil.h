#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UrlLoader.h"
#include "platform/values/BoundedJson.h"

namespace twk::app {

// Blob URLs exist only inside the page, so the page is made to fetch them: a
// script reads the blob as a base64 data URL and posts it back as the page
// action "downloadBlob", which is decoded into a file and shared. One instance
// for the whole run; main thread only.
class BlobUrlFileDownloadUtil {
public:
    static BlobUrlFileDownloadUtil& shared();

    // A share request for the next blob fetch: the script built next carries
    // it, and only the file that fetch posts back is shared with the text.
    bool enableFileSharing = false;
    std::string sharingText{};

    static constexpr std::size_t kMaxDataUrlBytes = platform::kMaxPageMessageBytes;
    static constexpr std::uint64_t kMinimumFreeBytes = platform::kMinimumFreeDiskBytes;
    // Fetches whose expected type is kept until they post back: the most
    // recent ones, so a page that starts fetches that never answer cannot
    // grow the table.
    static constexpr std::size_t kMaxPendingFetches = 64;

    // What a posted blob may cost. A data URL past a limit is refused with one
    // console line: nothing is written and no share sheet shows.
    struct Limits {
        // One data URL: the longest page message.
        std::size_t maxDataUrlBytes = kMaxDataUrlBytes;
        // Data URLs waiting on the work queue or being written, together:
        // each waits in memory, and a page can post them faster than a disk
        // takes them.
        std::size_t maxBytesInFlight = 2 * kMaxDataUrlBytes;
        // Free space a write must leave on the disk of the folder, as URL
        // downloads do (counting the most the data can decode to).
        std::uint64_t minimumFreeBytes = kMinimumFreeBytes;
        // The free bytes of the file system holding a folder; none when
        // unknown (then there is no check). Empty: std::filesystem::space.
        std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace{};
    };
    Limits limits;

    // Runs the fetch script for `url` in the main web view; the type comes
    // from `fileName`.
    void downloadBlobFile(const std::string& url, const std::string& fileName);
    // The fetch script for a whole blob link (name and type from its query).
    std::string getBase64StringFromBlobUrl(const std::string& blobUrl);
    // Decodes `dataUrl` into a file of the downloads folder (downloads switched
    // on) or the documents folder, under `fileName` made safe (and unique when
    // taken), then offers it in the share sheet: with the share text of the
    // fetch `shareId` names, else alone. The data URL must be of the type of
    // the fetch `fetchId` names; without a known fetch, of the type of
    // `fileName`'s extension. Failures, and data past `limits`, are
    // console lines. Returns at once: the folder, the decoding and the writing
    // run on the work queue, decoded piece by piece into the file; the console
    // line and the share sheet follow on the main queue, in the order the data
    // came.
    void convertBase64StringToFileAndStoreIt(const std::string& dataUrl, const std::string& fileName,
                                             const std::optional<std::string>& shareId = std::nullopt,
                                             const std::optional<std::string>& fetchId = std::nullopt);
    // "url", "filename" and "mimetype" of a blob link ("url" alone when the
    // name after the last "=" is only dots).
    std::map<std::string, std::string> extractFilenameAndMIMEType(const std::string& from) const;

    // The MIME type of a file name's extension (exact, case-sensitive).
    static std::string getMimeType(std::string_view fileName);

private:
    std::string getBlobDownloadJS(const std::string& url, const std::string& fileName, const std::string& mimeType);
    // The type the fetch `fetchId` was started for, taken out of the table;
    // none for an id it does not hold.
    std::optional<std::string> claimFetchType(const std::optional<std::string>& fetchId);

    std::map<std::string, std::string> pendingShares_;  // share id -> text
    unsigned long long nextShareId_ = 1;
    // Fetch id -> the type sent with it; ids grow, so the first is the oldest.
    std::map<unsigned long long, std::string> pendingFetchTypes_;
    unsigned long long nextFetchId_ = 1;
    // Bytes of data URLs handed to the work queue and not yet answered on the
    // main queue; main thread only (shared with the answers, which may
    // outlive this instance in tests).
    std::shared_ptr<std::size_t> bytesInFlight_ = std::make_shared<std::size_t>(0);
};

// Base64 decoding that skips every character outside the alphabet ("=" too).
std::vector<unsigned char> decodeBase64Lenient(std::string_view text);
// The bytes of a base64 data URL that starts with `prefix`: every `prefix` in
// it is taken out (the head and any repeats, found left to right), the rest is
// decoded leniently. Empty when `dataUrl` does not start with `prefix`. Linear
// in the size of `dataUrl`.
std::vector<unsigned char> decodeBase64DataUrl(std::string_view dataUrl, std::string_view prefix);

// The page-message key that ties a posted blob to the share request of its fetch.
inline constexpr const char* kBlobShareIdKey = "shareId";
// The page-message key that ties a posted blob to its fetch (every fetch has one).
inline constexpr const char* kBlobFetchIdKey = "fetchId";

}  // namespace twk::app
