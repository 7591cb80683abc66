// The desktop accessibility hub: one hub however many threads ask first,
// trees replaced one by one, the focus kept unless a new one is given, every
// announcement kept in order.
#include <gtest/gtest.h>

#include <thread>

#include "web/reactive/a11y_hub.hpp"

using namespace tarvo;

namespace {

// Collects each node's "label", or "" when it has none, as the callback audit hands to
// a11y_audit_wcag.
std::vector<std::string> labels(const std::vector<A11yNode>& nodes) {
    std::vector<std::string> out;
    for (const A11yNode& n : nodes) out.push_back(n.value("label", ""));
    return out;
}

std::vector<std::string> audit(const DesktopA11yHub& hub, std::string_view tree) {
    return a11y_audit_wcag<std::string>(hub, tree, labels);
}

}  // namespace

// Two threads race to the first call. Both must get the same address, and the hub must start with
// no trees, no focus and no announcements.
TEST(DesktopA11yHub, FirstUseFromTwoThreadsGivesOneEmptyHub) {
    const DesktopA11yHub* seen[2] = {};
    std::thread a([&] { seen[0] = &desktop_a11y_hub(); });
    std::thread b([&] { seen[1] = &desktop_a11y_hub(); });
    a.join();
    b.join();
    ASSERT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(audit(*seen[0], "main_window").empty());
    EXPECT_FALSE(seen[0]->focus->value.has_value());
    EXPECT_TRUE(seen[0]->announcements->value.empty());
}

TEST(DesktopA11yHub, TreesFocusAndAnnouncements) {
    DesktopA11yHub hub = desktop_a11y_hub_new();
    EXPECT_TRUE(audit(hub, "main_window").empty());

    // The dialog replacement passes nullopt, so the focus set by the main_window replacement
    // survives.
    a11y_tree_replace(hub, "main_window", {A11yNode{{"label", "A"}}}, "tombol_a");
    a11y_tree_replace(hub, "dialog", {A11yNode{{"label", "D"}}}, std::nullopt);
    EXPECT_EQ(hub.focus->value, std::optional<std::string>("tombol_a"));  // kept without a new focus
    // The whole main_window tree is replaced, not appended to, so "A" disappears and only "B", "C"
    // remain.
    a11y_tree_replace(hub, "main_window", {A11yNode{{"label", "B"}}, A11yNode{{"label", "C"}}}, "tombol_b");
    EXPECT_EQ(audit(hub, "main_window"), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(audit(hub, "dialog"), std::vector<std::string>{"D"});
    // An unknown tree name yields an empty list.
    EXPECT_TRUE(audit(hub, "tidak_ada").empty());
    EXPECT_EQ(hub.focus->value, std::optional<std::string>("tombol_b"));

    a11y_announce_push(hub, "Tersimpan", "polite");
    // Duplicate announcements are all kept, in the order they were pushed.
    a11y_announce_push(hub, "Tersimpan", "polite");
    a11y_announce_push(hub, "Galat", "assertive");
    const auto& said = hub.announcements->value;
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[1].message, "Tersimpan");
    EXPECT_EQ(said[2].mode, "assertive");
}
