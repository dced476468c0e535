#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace twk::platform::desktop::host {

// Remote images the host has decoded, by URL, bounded by their decoded bytes:
// past the budget the least recently used go first. A widget that shows an
// image holds its own reference, so an image dropped from here stays on
// screen; it is fetched again only when a view shows its URL anew.
class RemoteImageCache {
public:
    // An image decoded at a window's size takes a few MiB (844 x 1200 pixels is
    // about 4 MiB): this keeps a dozen or more, enough to scroll back over a
    // few screens of cards and inbox rows without fetching again, and stays
    // small beside what the web view alone takes. One image never passes it:
    // the pixel bound keeps any one under 64 MiB.
    static constexpr std::size_t kBudgetBytes = 64 * 1024 * 1024;

    struct Entry {
        GdkTexture* texture = nullptr;  // referenced
        int naturalWidth = 0;           // the size the file announced
        int naturalHeight = 0;
        std::size_t bytes = 0;
    };

    explicit RemoteImageCache(std::size_t budgetBytes = kBudgetBytes) : budget_(budgetBytes) {}
    ~RemoteImageCache();
    RemoteImageCache(const RemoteImageCache&) = delete;
    RemoteImageCache& operator=(const RemoteImageCache&) = delete;

    // The image of `url`, made the most recently used; null when not held.
    const Entry* find(const std::string& url);
    // Holds `texture` (taking a reference) for `url`, then drops the least
    // recently used until the budget holds; the newest always stays.
    void insert(const std::string& url, GdkTexture* texture, int naturalWidth, int naturalHeight);

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }
    bool contains(const std::string& url) const { return index_.count(url) > 0; }

private:
    using List = std::list<std::pair<std::string, Entry>>;  // most recently used first
    void drop(List::iterator it);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    List entries_;
    std::unordered_map<std::string, List::iterator> index_;
};

}  // namespace twk::platform::desktop::host
