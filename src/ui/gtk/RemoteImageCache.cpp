/*
 * Ties a list in order of use to an index of iterators into it, so finding, moving and dropping an
 * image need no search through the list.
 */
#include "ui/gtk/RemoteImageCache.h"

namespace twk::platform::desktop::host {

RemoteImageCache::~RemoteImageCache() {
    for (auto& [url, entry] : entries_) g_object_unref(entry.texture);
}

const RemoteImageCache::Entry* RemoteImageCache::find(const std::string& url) {
    auto it = index_.find(url);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator in the index stays valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front().second;
}

void RemoteImageCache::drop(List::iterator it) {
    bytes_ -= it->second.bytes;
    g_object_unref(it->second.texture);
    // The key lives in the list node, so the index entry goes first.
    index_.erase(it->first);
    entries_.erase(it);
}

void RemoteImageCache::insert(const std::string& url, GdkTexture* texture, int naturalWidth, int naturalHeight) {
    if (!texture) return;
    if (auto it = index_.find(url); it != index_.end()) drop(it->second);
    // Four bytes a pixel: 844 by 1200 counts as 4,051,200.
    Entry entry{GDK_TEXTURE(g_object_ref(texture)), naturalWidth, naturalHeight,
                static_cast<std::size_t>(gdk_texture_get_width(texture)) * gdk_texture_get_height(texture) * 4};
    bytes_ += entry.bytes;
    entries_.emplace_front(url, entry);
    index_[url] = entries_.begin();
    while (bytes_ > budget_ && entries_.size() > 1) drop(std::prev(entries_.end()));
}

}  // namespace twk::platform::desktop::host
