/*
 * Simulates media players whose events are triggered by hand. The factory keeps each player it
 * makes, so a test can find one by address and make it report. Reports are posted to the
 * notification center with the player as sender, and stopping is final: afterwards plays, seeks
 * and reports do nothing.
 */
#include "platform/headless/MediaDoubles.h"

#include "platform/Services.h"

namespace twk::platform::headless {

void FakeMediaPlayer::play() {
    if (stopped_) return;
    ++plays_;
    playing_ = true;
}

void FakeMediaPlayer::seekToStart() {
    if (!stopped_) ++seeks_;
}

void FakeMediaPlayer::stop() {
    stopped_ = true;
    playing_ = false;
}

void FakeMediaPlayer::reportNaturalSize(double width, double height) {
    if (!stopped_) notificationCenter().post(kMediaPlayerNaturalSize, {{"width", width}, {"height", height}}, this);
}

void FakeMediaPlayer::finishClip() {
    if (stopped_) return;
    // Cleared before posting, so an observer that restarts the clip from its callback leaves the
    // player playing.
    playing_ = false;
    notificationCenter().post(kMediaPlayerDidPlayToEnd, nlohmann::json::object(), this);
}

void FakeMediaPlayer::fail() {
    if (stopped_) return;
    playing_ = false;
    notificationCenter().post(kMediaPlayerFailed, nlohmann::json::object(), this);
}

std::shared_ptr<MediaPlayer> FakeMediaPlayers::makePlayer(const std::string& url) {
    auto player = std::make_shared<FakeMediaPlayer>(url);
    players_.push_back(player);
    return player;
}

std::shared_ptr<FakeMediaPlayer> FakeMediaPlayers::playerFor(const std::string& url) const {
    // Searches from the newest: if two players share an address, the second one made is returned,
    // even when stopped.
    for (auto it = players_.rbegin(); it != players_.rend(); ++it)
        if ((*it)->url() == url) return *it;
    return nullptr;
}

}  // namespace twk::platform::headless
