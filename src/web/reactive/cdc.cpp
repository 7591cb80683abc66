// Data-change pushes into subscribed components, over the process's
// change-data-capture hub.
#include <chrono>

#include "web/reactive/live.hpp"

namespace tarvo {

namespace {

// The row's value under the filter key as the filter compares it: a string's
// characters, anything else its compact JSON text.
bool filter_accepts(const CdcSubscription& s, const JsonValue& row) {
    if (!s.filter_column || !s.filter_value) return true;
    if (!row.is_object()) return false;
    auto it = row.find(*s.filter_column);
    if (it == row.end()) return false;
    const std::string text = it->is_string() ? it->get<std::string>() : json_compact(*it);
    return text == *s.filter_value;
}

}  // namespace

void live_cdc_subscribe(std::string_view table, std::string cid, std::optional<std::string> filter_key,
                        std::optional<std::string> filter_value) {
    cdc_subscribe(reactive_cdc_hub(), table,
                  CdcSubscription{std::move(cid), std::move(filter_key), std::move(filter_value)});
}

std::vector<LiveServerMessage> live_cdc_push_mutation(std::string_view table, std::string_view operation,
                                                      const JsonValue& row) {
    std::vector<LiveServerMessage> patches;
    cdc_for_each_subscription(reactive_cdc_hub(), table, [&](const CdcSubscription& s) {
        if (!filter_accepts(s, row)) return;
        ComponentHandle component = reactive_find_component(s.cid);
        if (!component) return;
        JsonValue updates = row.is_object() ? row : JsonValue::object();
        updates["_cdc_op"] = std::string(operation);
        patches.push_back(reactive_push_state(*component, std::move(updates)));
    });
    return patches;
}

std::vector<std::string> live_cdc_revalidate_tag(std::string_view tag) {
    return cdc_revalidate_tag(reactive_cdc_hub(), tag, std::chrono::system_clock::now());
}

}  // namespace tarvo
