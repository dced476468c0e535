/*
 * Prints the app's notification and quick action calls as JSON lines and passes them on to the
 * shared doubles. Requests are printed before the double runs, so their line precedes whatever the
 * double sets off. A delivered notification is the reverse, because its line depends on the
 * outcome.
 */
#include "sim/ReportingShellPorts.h"

namespace twk::sim {

namespace {
// Output follows the order of names, not the order of the bits. With badge and alert set the
// result is ["badge", "alert"]; a set bit without a name is left out.
nlohmann::json bitNames(unsigned options, std::initializer_list<std::pair<unsigned, const char*>> names) {
    // An explicit array, so that no options print as [] and not as null.
    auto list = nlohmann::json::array();
    for (const auto& [bit, name] : names)
        if (options & bit) list.push_back(name);
    return list;
}
}  // namespace

nlohmann::json authorizationOptionNames(unsigned options) {
    namespace O = platform::NotificationAuthorizationOption;
    return bitNames(options, {{O::badge, "badge"},
                              {O::sound, "sound"},
                              {O::alert, "alert"},
                              {O::carPlay, "carPlay"},
                              {O::criticalAlert, "criticalAlert"}});
}

nlohmann::json presentationOptionNames(unsigned options) {
    namespace O = platform::NotificationPresentationOption;
    return bitNames(options, {{O::badge, "badge"}, {O::sound, "sound"}, {O::alert, "alert"}});
}

void ReportingUserNotifications::requestAuthorization(unsigned options, AuthorizationCompletion completion) {
    out_.emit({{"port", "userNotifications"},
               {"call", "requestAuthorization"},
               {"options", authorizationOptionNames(options)}});
    inner_->requestAuthorization(options, std::move(completion));
}

void ReportingUserNotifications::deliver(const platform::NotificationContent& content) {
    // Has to come first: the options printed below are read from the entry this call leaves last
    // in presented.
    inner_->deliver(content);
    const auto& shown = inner_->presented.back();
    out_.emit({{"port", "userNotifications"},
               {"call", "present"},
               {"title", content.title},
               {"body", content.body},
               {"options", presentationOptionNames(shown.options)}});
}

void ReportingRemoteNotifications::registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) {
    out_.emit({{"port", "remoteNotifications"}, {"call", "register"}});
    inner_->registerForRemoteNotifications(std::move(onToken), std::move(onFailure));
}

void ReportingShortcuts::setShortcutItems(const std::vector<platform::ShortcutItem>& items) {
    // The whole new set is printed, since the call replaces the old one.
    auto list = nlohmann::json::array();
    for (const auto& item : items)
        list.push_back({{"type", item.type}, {"title", item.localizedTitle}, {"icon", item.iconName}});
    out_.emit({{"port", "shortcuts"}, {"call", "install"}, {"items", list}});
    inner_->setShortcutItems(items);
}

}  // namespace twk::sim
