#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Utils/NotificationScreenConfig.h"

namespace twk::app {

// The user-defaults key of the saved-download list: an array of
// {"fileName": text, "time": date}, oldest first.
inline constexpr const char* kSaveDownloadFilesDataKey = "saveDownloadFilesData";
inline constexpr const char* kDownloadsFolderName = "Downloads";
inline constexpr const char* kDownloadedToast = "File Downloaded in App Directory";

// One saved download.
struct DownloadFileData {
    std::optional<std::string> fileName{};
    std::optional<double> time{};  // seconds since 1970
};

// One row of the downloads screen. `id` is new for every record made.
struct DownloadFilesData {
    DownloadFilesData();
    DownloadFilesData(std::optional<std::filesystem::path> fileURL, std::optional<std::string> fileName,
                      std::optional<double> time, std::optional<std::string> type);
    std::string id;
    std::optional<std::filesystem::path> fileURL{};
    std::optional<std::string> fileName{};
    std::optional<double> time{};
    std::optional<std::string> type{};
    friend bool operator==(const DownloadFilesData&, const DownloadFilesData&) = default;
};

// Downloads files into the downloads folder ("Downloads" in the documents
// folder) and keeps the saved-download list. Made anew for each use; instances
// share only the folder and the list. The list is changed on the main thread
// only.
class DownloadFileManager : public std::enable_shared_from_this<DownloadFileManager> {
public:
    static std::shared_ptr<DownloadFileManager> make() {
        return std::shared_ptr<DownloadFileManager>(new DownloadFileManager());
    }

    // Fetches `from`; on a successful answer (HTTP 2xx) moves the body into the
    // downloads folder under a free name, appends it to the list and, with
    // `showToast`, shows the confirmation toast over the main web view's host.
    // `askingPage` (the URL or origin of the page that asked; none: the app)
    // names the loader's queue it waits in. Returns at once. Main thread.
    void startDownload(const std::string& from, bool showToast, const std::string& askingPage = {});

    // The downloads folder joined with `fileName`; none without a documents
    // folder or for a name that is not one plain file name.
    std::optional<std::filesystem::path> getFilePath(const std::string& fileName) const;
    // Whether anything is at the downloads folder joined with `fileName` (the
    // empty name tests the folder itself); makes the folder first.
    bool fileExistsInDownloadDirectory(const std::string& fileName) const;
    // The downloads folder, made when missing; none when it cannot be had.
    std::optional<std::filesystem::path> createDownloadDirectory() const;
    // The first free name in `directory` for `fileName`: the name itself, then
    // base_1.ext, base_2.ext, ...; records the name chosen in the metadata.
    std::filesystem::path getUniqueFileURL(const std::string& fileName, const std::filesystem::path& directory);
    // Appends one entry to the list. Main thread.
    void saveFileMetadata(const DownloadFileData& data) const;
    // The share sheet with the file, over the main web view's host.
    void shareDownloadFile(const std::filesystem::path& fileURL) const;
    // Asks "Delete File?" on a later turn of the main queue. On "Delete" the
    // file is removed first, then the list entry at `selectItemIndex` (0 is the
    // oldest); `removeItem` gets true only when both went.
    void deleteFile(const std::filesystem::path& at, std::size_t selectItemIndex,
                    std::function<void(bool)> removeItem) const;
    // The stored list, or none when it is absent or not a list of dictionaries.
    static std::optional<nlohmann::json> retrieveSavedFiles();
    // Appends an entry for each download that landed but whose entry never
    // reached the disk (oldest file first, its modification time as the
    // entry's time), and clears the folder's working files. Run at launch: the
    // list is saved a moment after a file lands, so a process killed in
    // between leaves a file without its entry, and this gives it back. Files
    // the list never holds (blob and data-URL files, anything put in the
    // folder) stay out. (An entry whose file is gone is dropped by the listing.)
    static void reenterUnlistedFiles();
    // "pdf", "image", "video", "audio", "zip" or "document".
    static std::string getFileType(std::string_view fileName);
    // The downloads screen's title bar from the configuration and a link's query.
    static NotificationScreenConfig getDownloadScreenConfigFromParams(const std::map<std::string, std::string>& params);

    const DownloadFileData& fileMetadata() const { return fileMetadata_; }

private:
    DownloadFileManager() = default;
    void finishDownload(const std::string& requestedUrl, const std::filesystem::path& temporaryFile, bool showToast);

    DownloadFileData fileMetadata_;
};

// --- helpers shared by the download paths ---------------------------------

// `name` as one plain file name that shows as what it is: "/", control
// characters (C0, DEL, C1), format characters (the soft hyphen, zero-width
// spaces and joiners, U+FEFF, the bidirectional marks, embeddings, overrides
// and isolates), line and paragraph separators and every other code point
// shown as nothing (variation selectors, fillers...) become "_" each, and so
// do each character that looks like a full stop without being one (U+2024
// ONE DOT LEADER, U+FF0E, U+FE52...: "invoice.pdf\u2024sh" would read as a PDF)
// and each byte that is no well-formed UTF-8. White space (U+3000 and the
// braille blank U+2800 among it) and full stops at the end are taken off, and
// a name left empty (one that looked blank, ".", "..") becomes `fallback`; any
// other name that starts with "." gets a "_" in front (".bashrc" is saved as
// "_.bashrc", a file that shows in a folder and says what it was). A name over
// kMaxFileNameBytes is cut at a character before its extension (see
// fittedFileName).
std::string safeFileName(std::string_view name, std::string_view fallback = "download");
// The longest file name the file systems take (NAME_MAX), in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// `stem` + `suffix` + `extension` ("report", "_2", ".pdf") no longer than
// kMaxFileNameBytes: the stem cut at a character as far as needed.
std::string fittedFileName(std::string_view stem, std::string_view suffix, std::string_view extension);
// The URL loader's queue for the downloads that the page at `askingPage` (its
// URL or origin) asks for: the page's origin, so that each page's downloads
// wait behind its own only; empty (the app's own) without a page.
std::string downloadQueueOf(const std::string& askingPage);
// The last path component of a URL, percent-decoded (kept as written when it
// cannot be decoded); the query and fragment play no part; trailing slashes are
// skipped. Empty when the path has none.
std::string lastPathComponentOfUrl(const std::string& url);
// The name rule of the unique names: `fileName` when free in `directory`, else
// base_1.ext, base_2.ext... (no extension: name_1, name_2...). A file, folder
// or link of a name counts as taken. A name the folder keeps for its own work
// (its incomplete-file and unrecorded-download folders, and the downloads
// folder's name in the documents folder) gets a "_" in front first, even
// while nothing of that name is there.
std::filesystem::path uniqueFilePath(const std::filesystem::path& directory, const std::string& fileName);
// `fileName`, or "_" and `fileName` when in `directory` it would name a working
// folder of the downloads (see uniqueFilePath).
std::string outsideWorkingNames(const std::filesystem::path& directory, const std::string& fileName);
// Moves `from` to a free name for `fileName` in `directory`, never replacing
// anything (a name taken meanwhile moves on to the next); from another file
// system by way of a whole copy in the incomplete-file folder. The path written, or
// none with `error` set.
std::optional<std::filesystem::path> moveToFreeName(const std::filesystem::path& from,
                                                    const std::filesystem::path& directory, const std::string& fileName,
                                                    std::string& error);
// Files are written whole in this folder inside their target folder, then
// moved to their name, so that no file under a download's name is ever half
// written; a process killed meanwhile leaves its file here, and the next
// launch removes them.
inline constexpr const char* kIncompleteFolderName = ".incomplete";
// A download names an empty file here, inside the downloads folder, from the
// moment it lands until its list entry is on disk; a name left here at the next
// launch is a download whose entry was lost.
inline constexpr const char* kUnrecordedFolderName = ".unrecorded";
// A new empty file (mode 0644) in the incomplete-file folder of `directory`,
// open for writing as `fd`; none with `error` set.
std::optional<std::filesystem::path> createIncompleteFile(const std::filesystem::path& directory, int& fd,
                                                          std::string& error);
// Removes an incomplete file, and its folder once that is empty.
void dropIncompleteFile(const std::filesystem::path& file);
// Removes everything in the incomplete-file folder of `directory`.
void removeIncompleteFiles(const std::filesystem::path& directory);
// The file URL text of a path ("file:///...").
std::string fileUrlText(const std::filesystem::path& path);
// Whether anything (a dangling link included) is at `path`.
bool somethingAt(const std::filesystem::path& path);
// A console line, written on the main queue.
void logOnMainQueue(std::string line);

// Shows a saved file in the document preview on a later turn of the main queue.
class OpenFileManager : public std::enable_shared_from_this<OpenFileManager> {
public:
    static std::shared_ptr<OpenFileManager> make() { return std::shared_ptr<OpenFileManager>(new OpenFileManager()); }
    void openFile(const std::filesystem::path& filePath);
    const std::optional<std::filesystem::path>& documentInteractionController() const { return document_; }

private:
    OpenFileManager() = default;
    std::optional<std::filesystem::path> document_;
};

}  // namespace twk::app
