/*
 * Gives the player that opens nothing its one failure report, and judges by URL text what counts
 * as web media.
 */
#include "platform/MediaPlayer.h"

#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::platform {

void FailingMediaPlayer::play() {
    if (stopped_ || told_) return;
    // Set before posting: an observer without a queue runs inside post and may call play again.
    told_ = true;
    notificationCenter().post(kMediaPlayerFailed, nlohmann::json::object(), this);
}

bool isHttpUrl(std::string_view text) {
    const auto parsed = Url::parse(text);
    if (!parsed || !parsed->scheme() || !parsed->host() || parsed->host()->empty()) return false;
    std::string scheme = *parsed->scheme();
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https";
}

}  // namespace twk::platform
