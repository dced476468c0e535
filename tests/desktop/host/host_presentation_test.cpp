// Which button of an alert the GTK host presses, without a display.
#include <gtest/gtest.h>

#include "ui/gtk/HostPresentation.h"

namespace twk::platform::desktop::host {
namespace {

using Role = ui::AlertButton::Role;

// Builds alert buttons from labels and roles. The last member stays empty, as these tests only
// look at which button is chosen.
std::vector<ui::AlertButton> buttons(std::initializer_list<std::pair<const char*, Role>> list) {
    std::vector<ui::AlertButton> out;
    for (const auto& [label, role] : list) out.push_back({label, role, {}});
    return out;
}

// A response is the button's position in the list, counted from 0. An alert without buttons still
// answers to "OK" with 0, as if it had that one button.
TEST(HostPresentation, ALabelPressesItsButtonAndAnAlertWithoutButtonsHasOk) {
    struct Case {
        const char* what;
        std::vector<ui::AlertButton> buttons;
        std::string label;
        std::optional<int> response;
    };
    const Case cases[] = {
        {"the labelled button", buttons({{"Delete", Role::destructive}, {"Cancel", Role::cancel}}), "Cancel", 1},
        {"the first of two alike", buttons({{"Go", Role::regular}, {"Go", Role::regular}}), "Go", 0},
        {"no such button", buttons({{"Delete", Role::destructive}}), "OK", std::nullopt},
        {"no buttons: the one OK", {}, "OK", 0},
        {"no buttons: nothing else", {}, "Cancel", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(alertResponseFor(c.buttons, c.label), c.response) << c.what;
}

TEST(HostPresentation, ClosingAnAlertWithoutAButtonCountsAsItsCancelButton) {
    // The list has a name because the expected results are addresses of its elements, and two
    // cancel buttons so that the last can be told from the first.
    const auto list = buttons({{"Cancel", Role::cancel}, {"Delete", Role::destructive}, {"Close", Role::cancel}});
    struct Case {
        const char* what;
        int response;
        const ui::AlertButton* button;
    };
    // Valid responses here are 0 to 2. Anything else, whether the toolkit's negative delete event
    // or 3, falls back to the last cancel button, &list[2].
    const Case cases[] = {
        {"a button's response", 1, &list[1]},
        {"closed (delete event): the last cancel button", GTK_RESPONSE_DELETE_EVENT, &list[2]},
        {"a response past the buttons", 3, &list[2]},
    };
    for (const Case& c : cases) EXPECT_EQ(alertButtonFor(list, c.response), c.button) << c.what;
    EXPECT_EQ(alertButtonFor(buttons({{"OK", Role::regular}}), -1), nullptr) << "no cancel button: nothing runs";
    EXPECT_EQ(alertButtonFor({}, 0), nullptr) << "the OK of an alert without buttons runs nothing";
}

// The button Return presses (and the focus opens on): never a destructive one
// while another answers.
TEST(HostPresentation, ReturnPressesTheFirstRegularButtonElseTheOneClosingPresses) {
    struct Case {
        const char* what;
        std::vector<ui::AlertButton> buttons;
        int response;
    };
    // The choice falls through three steps: the first regular button wherever it stands, then the
    // last cancel button, then a destructive one if nothing else is there. With Cancel, Delete,
    // Close there is no regular button, so the answer is 2, the same button that closing the alert
    // presses. An empty list gives 0, the response of its OK.
    const Case cases[] = {
        {"a regular button before cancel", buttons({{"OK", Role::regular}, {"Cancel", Role::cancel}}), 0},
        {"the first regular one",
         buttons({{"Delete", Role::destructive}, {"Keep", Role::regular}, {"Later", Role::regular}}), 1},
        {"a destructive question: its cancel", buttons({{"Delete", Role::destructive}, {"Cancel", Role::cancel}}), 1},
        {"two cancels: the one closing presses",
         buttons({{"Cancel", Role::cancel}, {"Delete", Role::destructive}, {"Close", Role::cancel}}), 2},
        {"only a destructive one: it", buttons({{"Delete", Role::destructive}}), 0},
        {"no buttons: the one OK", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(alertDefaultResponse(c.buttons), c.response) << c.what;
}

}  // namespace
}  // namespace twk::platform::desktop::host
