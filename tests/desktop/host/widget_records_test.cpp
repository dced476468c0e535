// The GTK host's records by node identity, without a display.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/Ui.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {
namespace {

// The text doubles as the identity, and the kind is always text, which is what the test expects a
// record to have taken from its node.
ui::Node named(const std::string& identity) {
    ui::Node node = ui::Text(identity);
    node.setIdentity(identity);
    return node;
}

// Takes its own copy to sort, so the comparison does not depend on the order in which departed
// identities are listed.
std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(WidgetRecords, AnIdentityKeepsItsRecordWhileRenderingsReachItAndDepartsWhenOneDoesNot) {
    WidgetRecords records;
    // The records point at these nodes and do not copy them, so the nodes are named variables that
    // outlive the rendering.
    const ui::Node a = named("/a"), b = named("/b"), c = named("/c");

    records.startRendering();
    Record& first = records.enter(a);
    records.enter(b);
    // Reaches a record by identity alone, with no node, as the host does for records of its own.
    records.reach("/");
    EXPECT_TRUE(first.fresh);
    EXPECT_EQ(first.kind, ui::NodeKind::text);
    EXPECT_EQ(first.node, &a);
    EXPECT_TRUE(records.departed().empty());

    records.startRendering();
    const ui::Node a2 = named("/a");
    Record& again = records.enter(a2);
    records.enter(c);
    EXPECT_EQ(&again, &first) << "the same record for the same identity";
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(again.node, &a2) << "pointing at this rendering's node";
    EXPECT_TRUE(records.find("/c")->fresh);
    EXPECT_EQ(sorted(records.departed()), (std::vector<std::string>{"/", "/b"}))
        << "the host's own records depart too when not reached";

    // Release comes before erase because it works on the record that erase drops. Only after erase
    // does the same identity count as fresh again.
    for (const auto& id : records.departed()) {
        EXPECT_FALSE(records.release(*records.find(id))) << "no widget to destroy";
        records.erase(id);
    }
    EXPECT_EQ(records.find("/b"), nullptr);
    EXPECT_NE(records.find("/a"), nullptr);

    records.startRendering();
    const ui::Node b2 = named("/b");
    EXPECT_TRUE(records.enter(b2).fresh) << "an identity that comes back starts over";
}

}  // namespace
}  // namespace twk::platform::desktop::host
