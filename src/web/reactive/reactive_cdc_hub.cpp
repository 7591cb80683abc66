// The change-data-capture hub of the reactive components.  Nothing is ever
// removed from `subscriptions`, and nothing adds to `tag_entries`; the accesses
// below are the only ones the builtins make.
#include "web/reactive/reactive_cdc_hub.hpp"

namespace tarvo {

// Each member gets its own newly allocated, empty guarded container; copies of the returned hub
// share those containers through the shared pointers.
ReactiveCdcHub reactive_cdc_hub_new() {
    return ReactiveCdcHub{
        std::make_shared<Guarded<std::unordered_map<std::string, std::vector<CdcSubscription>>>>(),
        std::make_shared<Guarded<std::unordered_map<std::string, std::vector<std::string>>>>(),
        std::make_shared<Guarded<std::vector<TagRevalidation>>>(),
    };
}

// A function-local static is initialised once, and C++ makes that initialisation thread-safe; the
// returned reference stays valid for the rest of the process.
const ReactiveCdcHub& reactive_cdc_hub() {
    static const ReactiveCdcHub hub = reactive_cdc_hub_new();
    return hub;
}

void cdc_subscribe(const ReactiveCdcHub& hub, std::string_view table, CdcSubscription subscription) {
    std::lock_guard guard(hub.subscriptions->lock);
    // operator[] creates the table's empty list on first use; pushing the same subscription twice
    // stores it twice, so a visitor sees it twice.
    hub.subscriptions->value[std::string(table)].push_back(std::move(subscription));
}

void cdc_for_each_subscription(const ReactiveCdcHub& hub, std::string_view table,
                               const std::function<void(const CdcSubscription&)>& visit) {
    std::lock_guard guard(hub.subscriptions->lock);
    auto it = hub.subscriptions->value.find(std::string(table));
    if (it == hub.subscriptions->value.end()) return;
    // The callback runs while the subscriptions lock is held, so it must not call cdc_subscribe or
    // cdc_for_each_subscription on the same hub: std::mutex is not recursive.
    for (const auto& s : it->second) visit(s);
}

std::vector<std::string> cdc_revalidate_tag(const ReactiveCdcHub& hub, std::string_view tag,
                                            std::chrono::system_clock::time_point now) {
    std::lock_guard entries_guard(hub.tag_entries->lock);
    std::vector<std::string> removed;
    if (auto it = hub.tag_entries->value.find(std::string(tag)); it != hub.tag_entries->value.end()) {
        // The entry is moved out and then erased, so nothing is left behind; an unknown tag
        // returns an empty vector but is still logged below.
        removed = std::move(it->second);
        hub.tag_entries->value.erase(it);
    }
    {
        // This lock is taken while tag_entries is still held, which keeps the hub's order of
        // tag_entries before revalidation_log.
        std::lock_guard log_guard(hub.revalidation_log->lock);
        hub.revalidation_log->value.push_back(TagRevalidation{std::string(tag), unix_seconds(now)});
    }
    return removed;
}

uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    // A time before 1970 is clamped to 0 rather than letting a negative count wrap to a huge
    // unsigned value.
    return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace tarvo
