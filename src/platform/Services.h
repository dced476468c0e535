#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/BundleInfo.h"
#include "platform/CapturePermission.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DeviceInfoPort.h"
#include "platform/Files.h"
#include "platform/Icons.h"
#include "platform/LocalAuthentication.h"
#include "platform/LocationServices.h"
#include "platform/MainQueue.h"
#include "platform/MediaPlayer.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/Presenter.h"
#include "platform/Printing.h"
#include "platform/Process.h"
#include "platform/ReviewPrompt.h"
#include "platform/SecretStore.h"
#include "platform/ShortcutsPort.h"
#include "platform/SystemServices.h"
#include "platform/TrackingConsentPort.h"
#include "platform/UrlLoader.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"
#include "platform/WebView.h"
#include "platform/WindowEnvironment.h"
#include "platform/WorkQueue.h"

namespace twk::platform {

// The set of ports the app runs on. One wiring function fills it, with the
// desktop adapters or the headless doubles; app code reaches the platform only
// through it. Later subsystems add their ports here, each with its stand-in
// (UnavailablePorts.cpp). No member of the installed set is ever empty, so
// callers never check for one.
struct Services {
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<UserDefaults> userDefaults;
    std::shared_ptr<Console> console;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Process> process;
    std::shared_ptr<BundleInfo> bundle;
    std::shared_ptr<WindowEnvironment> windows;
    std::shared_ptr<IconProvider> icons;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<SystemServices> system;
    std::shared_ptr<DeviceInfo> device;
    std::shared_ptr<TrackingConsent> trackingConsent;
    std::shared_ptr<ReviewPrompt> reviewPrompt;
    std::shared_ptr<CapturePermission> capturePermission;
    std::shared_ptr<WebViewFactory> webViews;
    std::shared_ptr<NetworkMonitor> network;
    std::shared_ptr<LocationServices> location;
    std::shared_ptr<Printing> printing;
    std::shared_ptr<UrlLoader> urlLoader;
    std::shared_ptr<CookieStore> cookies;
    std::shared_ptr<AppFolders> folders;
    std::shared_ptr<DocumentPreview> documentPreview;
    std::shared_ptr<WorkQueue> work;
    std::shared_ptr<MediaPlayers> media;
    std::shared_ptr<LocalAuthentication> localAuthentication;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<UserNotificationCenter> userNotifications;
    std::shared_ptr<RemoteNotifications> remoteNotifications;
    std::shared_ptr<ShortcutsPort> shortcuts;
};

// The installed set. Before anything is installed every member is its
// stand-in: it answers the safe default and writes "<member> is not available"
// once (the console's stand-in writes nothing).
Services& services();
// Replaces the installed set and returns the previous one. A member left empty
// gets its stand-in.
Services installServices(Services replacement);

// Shorthands for the ports used everywhere.
inline MainQueue& mainQueue() { return *services().mainQueue; }
inline NotificationCenter& notificationCenter() { return *services().notifications; }
inline Console& console() { return *services().console; }

// Writes one line to the installed console.
inline void log(const std::string& line) { console().log(line); }
// Writes `line` once a spell: a refusal that a page can repeat at will (a
// frame's link clicked by script in a loop) is written when its spell begins,
// and again only once no line of its `kind` came for kLogSpellQuietSeconds. Each
// installed console starts with no spell under way.
void logOncePerSpell(std::string_view kind, const std::string& line);
inline constexpr double kLogSpellQuietSeconds = 60;
// True when a spell of `kind` begins now (see logOncePerSpell): for what else
// is done once a spell, a notice shown to the user.
bool oncePerSpell(std::string_view kind);
// Ends the spell of `kind` under way, if any: its next line begins a new one.
void endSpell(std::string_view kind);
// Writes "<name> is not available": the line of every stand-in.
void logUnavailable(std::string_view name);

}  // namespace twk::platform
