// The process-wide state behind the change-data-capture builtins of the reactive
// web components: which component follows the mutations of which table, the tag
// entries that a revalidation purges, and the log of revalidations.  Each member
// carries its own lock; there is no lock over the hub as a whole.  Lock order:
// `subscriptions` before the component registry's and components' own locks, and
// `tag_entries` before `revalidation_log`; `subscriptions` is never held together
// with the other two.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo {

// A subscriber of one table.  The filter applies only when both fields are
// present; an empty text is present.
struct CdcSubscription {
    std::string cid;
    std::optional<std::string> filter_column;
    std::optional<std::string> filter_value;
};

struct TagRevalidation {
    std::string tag;
    uint64_t unix_secs = 0;  // 0 when the clock reads before 1970
};

template <typename T>
struct Guarded {
    std::mutex lock;
    T value;
};

struct ReactiveCdcHub {
    std::shared_ptr<Guarded<std::unordered_map<std::string, std::vector<CdcSubscription>>>> subscriptions;
    std::shared_ptr<Guarded<std::unordered_map<std::string, std::vector<std::string>>>> tag_entries;
    std::shared_ptr<Guarded<std::vector<TagRevalidation>>> revalidation_log;
};

ReactiveCdcHub reactive_cdc_hub_new();

// The one hub of the process, created empty on first use from whichever thread.
const ReactiveCdcHub& reactive_cdc_hub();

// Appends a subscription to the table's list, creating the list on first use.
void cdc_subscribe(const ReactiveCdcHub& hub, std::string_view table, CdcSubscription subscription);

// Visits the table's subscriptions in the order they were made, holding the lock
// of `subscriptions` for the whole walk.
void cdc_for_each_subscription(const ReactiveCdcHub& hub, std::string_view table,
                               const std::function<void(const CdcSubscription&)>& visit);

// Removes the tag's entries and returns them, and logs the revalidation at `now`.
std::vector<std::string> cdc_revalidate_tag(const ReactiveCdcHub& hub, std::string_view tag,
                                            std::chrono::system_clock::time_point now);

uint64_t unix_seconds(std::chrono::system_clock::time_point t);

}  // namespace tarvo
