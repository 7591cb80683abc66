/*
 * Builds and mutates the process-wide accessibility store. Each of its three members is a shared
 * Guarded value with its own lock, so every copy of a hub reaches the same stores. Tree
 * replacement takes the trees lock and then the focus lock, the order the audit template also
 * respects by taking trees alone.
 */
#include "web/reactive/a11y_hub.hpp"

#include <mutex>

namespace tarvo {

DesktopA11yHub desktop_a11y_hub_new() {
    return DesktopA11yHub{
        std::make_shared<Guarded<std::unordered_map<std::string, std::vector<A11yNode>>>>(),
        std::make_shared<Guarded<std::optional<std::string>>>(),
        std::make_shared<Guarded<std::vector<A11yAnnouncement>>>(),
    };
}

const DesktopA11yHub& desktop_a11y_hub() {
    static const DesktopA11yHub hub = desktop_a11y_hub_new();
    return hub;
}

void a11y_tree_replace(const DesktopA11yHub& hub, std::string_view tree_id, std::vector<A11yNode> nodes,
                       std::optional<std::string> focus) {
    std::lock_guard trees_guard(hub.trees->lock);
    hub.trees->value.insert_or_assign(std::string(tree_id), std::move(nodes));
    // The trees lock is still held while focus is set, so focus changes only together with a tree
    // replacement.
    if (focus) {
        std::lock_guard focus_guard(hub.focus->lock);
        hub.focus->value = std::move(focus);
    }
}

void a11y_announce_push(const DesktopA11yHub& hub, std::string_view message, std::string_view mode) {
    std::lock_guard guard(hub.announcements->lock);
    hub.announcements->value.push_back(A11yAnnouncement{std::string(message), std::string(mode)});
}

}  // namespace tarvo
