#pragma once

#include <string>
#include <vector>

#include "platform/ShortcutsPort.h"

namespace twk::app {

// The app's launcher quick actions, one per configured `appShortcuts` entry:
// the entry's label is both the title and the type a choice is resolved by.

// At launch, after the configuration is loaded: replaces the installed quick
// actions when the update rule says so. Without configured entries the
// installed ones are left as they are.
void setupAppShortCut();

// True when the installed quick actions must be replaced: the configured
// non-empty labels differ in number from the installed types, or one of them
// is not installed. Order and repetitions are not compared.
bool shouldUpdateAppShortcut(const std::vector<platform::ShortcutItem>& existingShortcuts);

// One quick action per configured entry, in order (an entry without a label
// gives one with an empty type and title).
std::vector<platform::ShortcutItem> getUpdatedAppShortcuts();

// A chosen quick action: the first configured entry whose label equals its
// type opens its URL, an app-scheme link through the scheme handler and any
// other through the core's open-URL hand-off. True when an entry with a URL matched.
bool handleShortCutItem(const platform::ShortcutItem& item);

// The icon name for an entry's file name: its last non-empty part split at "/".
std::string shortcutIconName(const std::string& fileName);

}  // namespace twk::app
