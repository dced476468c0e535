#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Console.h"

typedef struct _GApplication GApplication;

namespace twk::platform::desktop {

// One running instance per app on the session bus. A later `tarnwick URL`,
// `tarnwick --push FILE` or `tarnwick --shortcut ID` hands its request to the
// running instance and ends; without a session bus every process runs alone.
namespace single_instance {

// Opened URLs longer than this are dropped with a line.
inline constexpr std::size_t kMaxUrlBytes = 8192;
// A push payload file or text larger than this is refused with a line.
inline constexpr std::size_t kMaxPushPayloadBytes = 64 * 1024;

// A configuration file as a later process and the running instance compare
// it: where it is, and a digest of what it holds.
struct Configuration {
    std::string path;    // absolute, its links resolved
    std::string digest;  // SHA-256 of its bytes, in hex; empty when it cannot be read
};
// Paths longer than this are not handed over; the first this many bytes of
// a file are digested (a configuration is far smaller).
inline constexpr std::size_t kMaxConfigurationPathBytes = 4096;
inline constexpr std::size_t kMaxConfigurationBytes = 16 * 1024 * 1024;

// `file` as the hand-over compares it. Only a regular file is read: a FIFO
// or a device at the path holds nothing up and has no digest.
Configuration describeConfiguration(const std::filesystem::path& file);

// What the running instance is handed, on its main thread. Each answers
// none when it takes what it is handed, else one line saying why not, which
// a later process that handed it over prints. What comes through the bus's
// own open and actions (a launcher) has no one to answer: a handler says its
// refusals in the app's own output too.
using Refusal = std::optional<std::string>;
struct Handlers {
    std::function<Refusal(const std::string& url)> openUrl;
    std::function<Refusal(const std::string& payloadJson)> push;  // a JSON object's text, within the bound
    std::function<Refusal(const std::string& actionId)> shortcut;
    // The configuration the running instance shows, as it was when it
    // started: a later process that names another one is told so in a line
    // of its own, and ends with status 1. None: never compared.
    std::optional<Configuration> configuration;
};

// What a process asks of the running instance.
struct Request {
    std::vector<std::string> urls;
    std::optional<std::string> pushPayload;  // from readPushPayload
    std::optional<std::string> shortcut;
    // The configuration this process was started with, compared with the
    // running instance's; none when it names none.
    std::optional<Configuration> configuration;
    // Nothing to hand over: no URL, push or quick action, nor a configuration to compare.
    bool empty() const { return urls.empty() && !pushPayload && !shortcut && !configuration; }
};

enum class Role {
    primary,  // this process is the running instance
    remote,   // another process is: hand the request over
    alone,    // no session bus: this process runs by itself
};

// Makes `app` open URLs and take the "push" and "shortcut" actions, each
// handed to `handlers` (kept for the application's life), and take a later
// process's request (handOver). Its own start activates it. Call before registering.
void prepare(GApplication* app, Handlers handlers);

// Registers `app` on the session bus. Without a bus it says so in one line
// and answers alone; a failed registration is written and answers alone too.
Role registerApplication(GApplication* app, Console& console);

// Whether an instance of `app` runs on the session bus already, so that
// registering makes this process hand its request over. Without a bus it
// says, as registering does, that this process would run alone.
bool runsElsewhere(GApplication* app, Console& console);

// Hands `request` to the running instance, which `app` found registered
// already, and waits for its answer; then lets go of the session bus. The
// status the process ends with: 0 when the running instance took all of it;
// else 1, and standard error has a line for each thing it did not take and
// why, or for the running instance that could not be reached.
int handOver(GApplication* app, const Request& request);

// Lets go of the session bus for a process that registered `app`, found it
// remote and has nothing to hand over: as the end of a run does, so that the toolkit
// does not warn that the application ended without unregistering.
void endRemoteRegistration(GApplication* app);

// The push payload in `file` as compact JSON text: a JSON object within the
// size and depth bounds. None, with `error` set to a one-line reason, otherwise.
std::optional<std::string> readPushPayload(const std::filesystem::path& file, std::string& error);
// The same checks for payload text handed over the bus.
std::optional<std::string> checkPushPayload(const std::string& text, std::string& error);

}  // namespace single_instance
}  // namespace twk::platform::desktop
