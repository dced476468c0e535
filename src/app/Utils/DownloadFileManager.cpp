#include "Utils/DownloadFileManager.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "Utils/DownloadServices.h"
#include "core/TarnwickConfig.h"
#include "platform/DeviceInfoPort.h"
#include "platform/Services.h"
#include "platform/WebNavigation.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using platform::log;

// A list only when every element is a dictionary with text keys (a date is not one).
bool isSavedList(const json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value)
        if (!element.is_object() || platform::decodeDate(element)) return false;
    return true;
}

json storedListOrEmpty() {
    auto stored = platform::services().userDefaults->object(kSaveDownloadFilesDataKey);
    return stored && isSavedList(*stored) ? *stored : json::array();
}

void storeList(json list) { platform::services().userDefaults->set(kSaveDownloadFilesDataKey, std::move(list)); }

std::optional<platform::PopoverAnchor> centredAnchor() {
    const auto host = platform::services().presenter->host(platform::PresentationHost::mainWebView);
    if (!host) return std::nullopt;
    return platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

DownloadFilesData::DownloadFilesData() : id(platform::makeRandomUuid()) {}

DownloadFilesData::DownloadFilesData(std::optional<fs::path> fileURL, std::optional<std::string> fileName,
                                     std::optional<double> time, std::optional<std::string> type)
    : id(platform::makeRandomUuid()),
      fileURL(std::move(fileURL)),
      fileName(std::move(fileName)),
      time(time),
      type(std::move(type)) {}

// --- helpers ----------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` and its
// code point; 0 when the first byte starts none (a stray or cut-short
// sequence, an overlong form, a surrogate, a value above U+10FFFF).
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
    codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

}  // namespace

namespace {

// Characters drawn as a full stop (Unicode's confusables of "." that are no
// digits, and the compatibility forms of the full stop).
bool looksLikeFullStop(char32_t c) {
    switch (c) {
        case 0x0701:   // SYRIAC SUPRALINEAR FULL STOP
        case 0x0702:   // SYRIAC SUBLINEAR FULL STOP
        case 0x2024:   // ONE DOT LEADER
        case 0xA4F8:   // LISU LETTER TONE MYA TI
        case 0xA60E:   // VAI FULL STOP
        case 0xFE52:   // SMALL FULL STOP
        case 0xFF0E:   // FULLWIDTH FULL STOP
        case 0x10A50:  // KHAROSHTHI PUNCTUATION DOT
        case 0x1D16D:  // MUSICAL SYMBOL COMBINING AUGMENTATION DOT
            return true;
        default: return false;
    }
}

// What a name may not end with: white space (shown as nothing at the end of
// a name; some file systems drop it), the braille blank, and full stops.
bool endsNameBadly(char32_t c) { return c == '.' || c == 0x2800 || u_isUWhiteSpace(static_cast<UChar32>(c)); }

// The longest extension a shortened name keeps (".pdf", ".tar.gz"'s ".gz").
constexpr std::size_t kKeptExtensionBytes = 32;

}  // namespace

std::string fittedFileName(std::string_view stem, std::string_view suffix, std::string_view extension) {
    const std::size_t fixed = suffix.size() + extension.size();
    if (stem.size() + fixed <= kMaxFileNameBytes) return std::string(stem).append(suffix).append(extension);
    if (fixed < kMaxFileNameBytes)
        return std::string(platform::utf8Prefix(stem, kMaxFileNameBytes - fixed)).append(suffix).append(extension);
    // No room left for the stem: the "extension" is cut with it.
    const std::string whole = std::string(stem).append(extension);
    const std::size_t room = suffix.size() < kMaxFileNameBytes ? kMaxFileNameBytes - suffix.size() : 0;
    return std::string(platform::utf8Prefix(whole, room)).append(suffix);
}

std::string safeFileName(std::string_view name, std::string_view fallback) {
    std::string out;
    out.reserve(name.size());
    // Where `out` would end with the trailing blanks and full stops taken off.
    std::size_t end = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out.push_back(c < 0x20 || c == 0x7F || c == '/' ? '_' : static_cast<char>(c));
            if (!endsNameBadly(static_cast<unsigned char>(out.back()))) end = out.size();
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(name.substr(i), codePoint);
        if (length == 0) {
            out.push_back('_');  // each byte that is no UTF-8
            end = out.size();
            ++i;
            continue;
        }
        if (platform::hidesOrSteersText(codePoint) || looksLikeFullStop(codePoint)) out.push_back('_');
        else out.append(name.substr(i, length));
        if (out.back() == '_' || !endsNameBadly(codePoint)) end = out.size();
        i += length;
    }
    out.resize(end);
    if (out.empty()) return std::string(fallback);
    // A leading dot would hide the file from the user's file manager and
    // could name a shell's or a program's settings file (".bashrc").
    if (out.front() == '.') out.insert(out.begin(), '_');
    if (out.size() <= kMaxFileNameBytes) return out;
    // Too long for the file system: the start of the name and its extension.
    const auto dot = out.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0 && out.size() - dot <= kKeptExtensionBytes;
    const std::string_view whole(out);
    return extension ? fittedFileName(whole.substr(0, dot), "", whole.substr(dot)) : fittedFileName(whole, "", "");
}

std::string downloadQueueOf(const std::string& askingPage) {
    return askingPage.empty() ? std::string() : platform::originText(platform::originOfUrl(askingPage));
}

std::string lastPathComponentOfUrl(const std::string& url) {
    auto parsed = platform::Url::parse(url);
    if (!parsed) return "";
    std::string path = parsed->path();
    while (!path.empty() && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (auto decoded = platform::percentDecode(last)) return *decoded;
    return last;
}

bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string outsideWorkingNames(const fs::path& directory, const std::string& fileName) {
    // In a working folder's place another writer could not make it, and a file
    // where the downloads folder belongs would stop every download.
    bool working = fileName == kIncompleteFolderName || fileName == kUnrecordedFolderName;
    if (fileName == kDownloadsFolderName) {
        const auto documents = platform::services().folders->documentsDirectory();
        working = documents && directory.lexically_normal() == documents->lexically_normal();
    }
    return working ? "_" + fileName : fileName;
}

fs::path uniqueFilePath(const fs::path& directory, const std::string& name) {
    const std::string fileName = outsideWorkingNames(directory, name);
    fs::path candidate = directory / fileName;
    if (!somethingAt(candidate)) return candidate;
    const auto dot = fileName.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    for (unsigned long long counter = 1;; ++counter) {
        candidate =
            directory / fittedFileName(base, "_" + std::to_string(counter), extension.empty() ? "" : "." + extension);
        if (!somethingAt(candidate)) return candidate;
    }
}

namespace {

// Puts `from` at `target` unless something is there: one rename, or a hard
// link and an unlink where the file system cannot rename without replacing.
// 0, or the errno of the failure.
int placeWithoutReplacing(const fs::path& from, const fs::path& target) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), target.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Copies the whole of `in` to `out`; 0, or the errno of the read or write
// that failed (the library's own copy reports a full disk as an input/output
// error).
int copyWhole(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return ::fsync(out) == 0 ? 0 : errno;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return errno;
            done += put;
        }
    }
}

// `from` copied whole into a new incomplete file of `directory`.
std::optional<fs::path> copyIntoIncompleteFile(const fs::path& from, const fs::path& directory, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    int out = -1;
    auto copy = createIncompleteFile(directory, out, error);
    if (!copy) {
        ::close(in);
        return std::nullopt;
    }
    // The copy keeps the mode of the file, as a move would.
    struct stat info {};
    if (::fstat(in, &info) == 0) ::fchmod(out, info.st_mode & 07777);
    int err = copyWhole(in, out);
    ::close(in);
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0) return copy;
    error = std::strerror(err);
    dropIncompleteFile(*copy);
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> createIncompleteFile(const fs::path& directory, int& fd, std::string& error) {
    const fs::path folder = directory / kIncompleteFolderName;
    // Another writer may remove the folder when it empties it: make it again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::error_code ec;
        fs::create_directory(folder, ec);
        std::string pattern = (folder / "XXXXXX").string();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0644);
            return fs::path(pattern);
        }
        if (errno != ENOENT) break;
    }
    error = std::strerror(errno);
    return std::nullopt;
}

namespace {

// Notes that the download `name` landed in `directory` and waits for its entry.
// Another download may remove the folder when it empties it: made again.
void markUnrecorded(const fs::path& directory, const std::string& name) {
    const fs::path folder = directory / kUnrecordedFolderName;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::error_code ec;
        fs::create_directory(folder, ec);
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        if (errno != ENOENT) return;  // unmarked: only a kill before the entry is saved loses it
    }
}

void clearUnrecordedMark(const fs::path& directory, const std::string& name) {
    std::error_code ec;
    fs::remove(directory / kUnrecordedFolderName / name, ec);
    fs::remove(directory / kUnrecordedFolderName, ec);  // only once it is empty
}

}  // namespace

void dropIncompleteFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(file.parent_path(), ec);  // only once it is empty
}

void removeIncompleteFiles(const fs::path& directory) {
    std::error_code ec;
    fs::remove_all(directory / kIncompleteFolderName, ec);
}

std::optional<fs::path> moveToFreeName(const fs::path& from, const fs::path& directory, const std::string& fileName,
                                       std::string& error) {
    // From another file system the file is first copied whole next to its
    // target, so that no half-copied file ever has a download's name.
    fs::path source = from;
    std::optional<fs::path> copy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = uniqueFilePath(directory, fileName);
        const int err = placeWithoutReplacing(source, target);
        if (err == 0) {
            if (copy) {
                std::error_code ec;
                fs::remove(from, ec);
                dropIncompleteFile(*copy);
            }
            return target;
        }
        if (err == EEXIST) continue;  // taken since the name was chosen
        if (err == EXDEV && !copy) {
            copy = copyIntoIncompleteFile(from, directory, error);
            if (!copy) return std::nullopt;
            source = *copy;
            continue;
        }
        error = std::strerror(err);
        break;
    }
    if (error.empty()) error = "no free file name";
    if (copy) dropIncompleteFile(*copy);
    return std::nullopt;
}

std::string fileUrlText(const fs::path& path) { return "file://" + path.string(); }

void logOnMainQueue(std::string line) {
    platform::mainQueue().async([line = std::move(line)] { log(line); });
}

// --- DownloadFileManager --------------------------------------------------------

void DownloadFileManager::startDownload(const std::string& from, bool showToast, const std::string& askingPage) {
    if (!platform::Url::parse(from)) return;
    auto loader = platform::services().urlLoader;
    auto self = shared_from_this();
    platform::DownloadRequest request{.url = from, .queue = downloadQueueOf(askingPage)};
    loader->download(std::move(request), [self, from, showToast](const platform::DownloadResponse& response) {
        if (!response.temporaryFile) {
            // A download refused for want of space, or cut off, is told as one
            // that the server refused: the tap would otherwise do nothing visible.
            logOnMainQueue("Download failed: " + response.error.value_or("the transfer failed") + ": " + from);
            return;
        }
        if (response.statusCode < 200 || response.statusCode > 299) {
            logOnMainQueue("Download failed with HTTP status " + std::to_string(response.statusCode) + ": " + from);
            return;
        }
        self->finishDownload(from, *response.temporaryFile, showToast);
    });
}

// On the URL loader's callback queue.
void DownloadFileManager::finishDownload(const std::string& requestedUrl, const fs::path& temporaryFile,
                                         bool showToast) {
    const auto directory = createDownloadDirectory();
    if (!directory) return;
    const std::string name = safeFileName(lastPathComponentOfUrl(requestedUrl));
    fileMetadata_.fileName = name;
    // Marked before the file gets its name, so that no moment leaves a
    // download in the folder unmarked (a mark without its file is skipped at
    // launch); only a name taken since it was chosen is marked after.
    const std::string chosen = uniqueFilePath(*directory, name).filename().string();
    markUnrecorded(*directory, chosen);
    std::string error;
    const auto written = moveToFreeName(temporaryFile, *directory, name, error);
    if (!written) {
        clearUnrecordedMark(*directory, chosen);
        logOnMainQueue("Error saving file: " + error);
        return;
    }
    fileMetadata_.fileName = written->filename().string();
    fileMetadata_.time = platform::services().clock->now();
    if (*fileMetadata_.fileName != chosen) {
        markUnrecorded(*directory, *fileMetadata_.fileName);
        clearUnrecordedMark(*directory, chosen);
    }
    auto self = shared_from_this();
    platform::mainQueue().async([self, showToast, directory = *directory] {
        self->saveFileMetadata(self->fileMetadata_);
        // Once the entry is on disk the file needs no entering again. A save
        // that fails (a full disk) leaves the mark: the store tries again
        // later, and the next launch enters the file should no try succeed.
        if (platform::services().userDefaults->flush()) clearUnrecordedMark(directory, *self->fileMetadata_.fileName);
        if (showToast) toastService().show(kDownloadedToast);
    });
}

std::optional<fs::path> DownloadFileManager::getFilePath(const std::string& fileName) const {
    if (!isPlainName(fileName)) return std::nullopt;
    auto documents = platform::services().folders->documentsDirectory();
    if (!documents) return std::nullopt;
    return *documents / kDownloadsFolderName / fileName;
}

bool DownloadFileManager::fileExistsInDownloadDirectory(const std::string& fileName) const {
    const auto directory = createDownloadDirectory();
    if (!directory) return false;
    if (fileName.empty()) return somethingAt(*directory);
    if (!isPlainName(fileName)) return false;
    return somethingAt(*directory / fileName);
}

std::optional<fs::path> DownloadFileManager::createDownloadDirectory() const {
    auto documents = platform::services().folders->documentsDirectory();
    if (!documents) return std::nullopt;
    const fs::path directory = *documents / kDownloadsFolderName;
    if (somethingAt(directory)) {
        std::error_code ec;
        if (fs::is_directory(directory, ec)) return directory;
        logOnMainQueue("Error creating Downloads directory: a file of that name is in the way");
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        logOnMainQueue("Error creating Downloads directory: " + ec.message());
        return std::nullopt;
    }
    return directory;
}

fs::path DownloadFileManager::getUniqueFileURL(const std::string& fileName, const fs::path& directory) {
    fs::path result = uniqueFilePath(directory, fileName);
    if (result.filename().string() != fileName) fileMetadata_.fileName = result.filename().string();
    return result;
}

void DownloadFileManager::saveFileMetadata(const DownloadFileData& data) const {
    json list = storedListOrEmpty();
    list.push_back({{"fileName", data.fileName.value_or("")}, {"time", platform::encodeDate(data.time.value_or(0.0))}});
    storeList(std::move(list));
}

void DownloadFileManager::shareDownloadFile(const fs::path& fileURL) const {
    platform::ShareSheet sheet;
    sheet.items = {{platform::ShareItem::Kind::file, fileURL.string()}};
    sheet.anchor = centredAnchor();
    platform::services().presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
}

void DownloadFileManager::deleteFile(const fs::path& at, std::size_t selectItemIndex,
                                     std::function<void(bool)> removeItem) const {
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(removeItem));
    auto report = [answer](bool removed) {
        if (*answer) (*answer)(removed);
    };
    platform::Alert alert;
    alert.title = "Delete File?";
    alert.message = "Are you sure you want to Delete this File?";
    alert.actions.push_back({.title = "Cancel", .handler = [report](const auto&) { report(false); }});
    alert.actions.push_back({.title = "Delete", .handler = [report, at, selectItemIndex](const auto&) {
                                 if (!somethingAt(at)) {
                                     report(false);
                                     log("File does not exist at path: " + fileUrlText(at));
                                     return;
                                 }
                                 // The file goes first, so an entry is never dropped while
                                 // its file is still there.
                                 std::error_code ec;
                                 fs::remove(at, ec);
                                 if (ec) {
                                     report(false);
                                     log("Error deleting file: " + ec.message());
                                     return;
                                 }
                                 // A mark kept by a failed save must not enter a later file
                                 // of this name.
                                 clearUnrecordedMark(at.parent_path(), at.filename().string());
                                 json list = storedListOrEmpty();
                                 // Only the entry of this file: a position that names another
                                 // file leaves the list as it is (the next listing prunes it).
                                 if (selectItemIndex < list.size()) {
                                     const json& entry = list[selectItemIndex];
                                     auto name = entry.find("fileName");
                                     if (name != entry.end() && name->is_string() &&
                                         name->get<std::string>() == at.filename().string()) {
                                         list.erase(list.begin() + static_cast<std::ptrdiff_t>(selectItemIndex));
                                         storeList(std::move(list));
                                     }
                                 }
                                 report(true);
                             }});
    platform::mainQueue().async([alert = std::move(alert)]() mutable {
        platform::services().presenter->presentAlert(platform::PresentationHost::mainWebView, std::move(alert), false);
    });
}

std::optional<json> DownloadFileManager::retrieveSavedFiles() {
    auto stored = platform::services().userDefaults->object(kSaveDownloadFilesDataKey);
    if (!stored || !isSavedList(*stored)) return std::nullopt;
    return stored;
}

void DownloadFileManager::reenterUnlistedFiles() {
    auto& folders = platform::services().folders;
    const auto documents = folders->documentsDirectory();
    if (!documents) return;
    const fs::path directory = *documents / kDownloadsFolderName;
    // Files a killed process was still writing are no downloads.
    removeIncompleteFiles(directory);
    removeIncompleteFiles(*documents);
    json list = storedListOrEmpty();
    std::set<std::string> listed;
    for (const json& entry : list)
        if (auto name = entry.find("fileName"); name != entry.end() && name->is_string()) listed.insert(*name);
    // Only the downloads marked as waiting for their entry: the folder also
    // holds files the list never shows (blob and data-URL files).
    const fs::path marks = directory / kUnrecordedFolderName;
    std::vector<std::pair<double, std::string>> unlisted;  // modification time, name
    std::vector<fs::path> read;
    std::error_code ec;
    for (fs::directory_iterator it(marks, ec), end; !ec && it != end; it.increment(ec)) {
        read.push_back(it->path());
        std::string name = it->path().filename().string();
        struct stat info {};
        const fs::path file = directory / name;
        if (listed.count(name) || ::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        unlisted.emplace_back(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9, std::move(name));
    }
    if (!unlisted.empty()) {
        std::sort(unlisted.begin(), unlisted.end());
        for (const auto& [time, name] : unlisted)
            list.push_back({{"fileName", name}, {"time", platform::encodeDate(time)}});
        storeList(std::move(list));
        // The marks go once the entries are on disk, as after a download.
        if (!platform::services().userDefaults->flush()) return;
    }
    for (const fs::path& mark : read) fs::remove(mark, ec);
    fs::remove(marks, ec);  // only once it is empty
}

std::string DownloadFileManager::getFileType(std::string_view fileName) {
    const auto dot = fileName.find_last_of('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1);
    const auto in = [&](std::initializer_list<std::string_view> list) {
        for (auto e : list)
            if (ext == e) return true;
        return false;
    };
    if (ext == "pdf") return "pdf";
    if (in({"jpg", "jpeg", "png", "gif", "bmp", "webp"})) return "image";
    if (in({"mp4", "mkv", "avi", "mov", "wmv"})) return "video";
    if (in({"mp3", "wav", "aac", "flac"})) return "audio";
    if (in({"zip", "rar", "7z", "tar", "gz"})) return "zip";
    return "document";
}

NotificationScreenConfig DownloadFileManager::getDownloadScreenConfigFromParams(
    const std::map<std::string, std::string>& params) {
    NotificationScreenConfig config{"#FFFFFF", "#111111", "Downloads"};
    const auto& shared = core::TarnwickConfig::sharedConfig;
    if (shared && shared->downloadFileManager) {
        const auto& record = *shared->downloadFileManager;
        config.titleBarBgColor = record.titleBarBgColor.value_or(config.titleBarBgColor);
        config.titleBarContentColor = record.titleBarContentColor.value_or(config.titleBarContentColor);
        config.title = record.title.value_or(config.title);
    }
    applyTitleBarParams(config, params);
    return config;
}

// --- OpenFileManager ----------------------------------------------------------

void OpenFileManager::openFile(const fs::path& filePath) {
    document_ = filePath;
    auto self = shared_from_this();
    platform::mainQueue().async([self] {
        if (self->document_) platform::services().documentPreview->present(*self->document_, true);
    });
}

}  // namespace twk::app
