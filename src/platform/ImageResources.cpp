/*
 * Turns an image name into an ordered list of file names and returns the first that is a regular
 * file in the folder. The name check sits in the list's builder, so a refused name yields an empty
 * list and nothing is looked up.
 */
#include "platform/ImageResources.h"

#include <system_error>

namespace twk::platform {

bool isSafeImageName(const std::string& name) {
    // The length 2 is needed: without it the string would end at the NUL, and only "/" would be
    // searched for.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string lastNonEmptyPathPiece(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // A path of slashes alone gives an empty text, which isSafeImageName refuses.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name) {
    std::vector<std::pair<std::string, double>> candidates;
    if (!isSafeImageName(name)) return candidates;
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        candidates.emplace_back(name + "@3x" + ext, 3.0);
        candidates.emplace_back(name + "@2x" + ext, 2.0);
    }
    for (const char* ext : {".png", ".jpg", ".jpeg", ".svg", ".webp", ".gif"}) candidates.emplace_back(name + ext, 1.0);
    candidates.emplace_back(name, 1.0);
    return candidates;
}

std::optional<std::filesystem::path> findNamedImage(const std::filesystem::path& folder, const std::string& name) {
    if (folder.empty()) return std::nullopt;
    for (const auto& [file, scale] : namedImageCandidates(name)) {
        std::error_code ec;
        const auto path = folder / file;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::nullopt;
}

}  // namespace twk::platform
