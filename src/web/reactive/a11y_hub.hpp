// The desktop accessibility hub: the one store of the process behind the
// desktop accessibility builtins.  It holds the installed accessibility trees
// by identifier, the node that last received focus and the announcements made
// for screen readers.  It never looks inside a node.
//
// Each member has a lock of its own; `trees` is taken before `focus`, and
// `announcements` is never held together with another lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/reactive/messages.hpp"
#include "web/reactive/reactive_cdc_hub.hpp"

namespace tarvo {

// A node record as the desktop builtins build it.
using A11yNode = JsonValue;

struct A11yAnnouncement {
    std::string message;
    std::string mode;  // the politeness, as the builtin passes it ("polite" ...)
};

struct DesktopA11yHub {
    std::shared_ptr<Guarded<std::unordered_map<std::string, std::vector<A11yNode>>>> trees;
    std::shared_ptr<Guarded<std::optional<std::string>>> focus;
    std::shared_ptr<Guarded<std::vector<A11yAnnouncement>>> announcements;
};

DesktopA11yHub desktop_a11y_hub_new();

// The hub of the process, created empty by whichever thread asks first.
const DesktopA11yHub& desktop_a11y_hub();

// Stores `nodes` under `tree_id`, replacing that tree only; a given focus
// replaces the stored one, an absent focus keeps it.
void a11y_tree_replace(const DesktopA11yHub& hub, std::string_view tree_id, std::vector<A11yNode> nodes,
                       std::optional<std::string> focus);

void a11y_announce_push(const DesktopA11yHub& hub, std::string_view message, std::string_view mode);

// Runs `check` over the tree's nodes while holding `trees`, and returns its
// findings; a tree never installed has no findings.
template <class Finding>
std::vector<Finding> a11y_audit_wcag(const DesktopA11yHub& hub, std::string_view tree_id,
                                     const std::function<std::vector<Finding>(const std::vector<A11yNode>&)>& check) {
    std::lock_guard guard(hub.trees->lock);
    auto it = hub.trees->value.find(std::string(tree_id));
    return it == hub.trees->value.end() ? std::vector<Finding>{} : check(it->second);
}

}  // namespace tarvo
