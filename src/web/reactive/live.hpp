// The operations of the live protocol on one component: events, inputs,
// server pushes, time travel, data-change pushes and token streams, and the
// single entry point for a page's frames.  They may run on any thread; each
// takes the component's locks in its documented order (state, version, then
// handlers) and appends to the history under its lock alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "web/reactive/component.hpp"

namespace tarvo {

// One diff: the whole inner HTML of the component's wrapper ("#" + cid).
std::vector<LiveDiff> reactive_compute_diffs(const ReactiveComponent& component, std::string html);

// Runs the named handler.  The version rises even when no handler has the name
// or the handler fails; only a success is recorded in the history.
Result<LiveServerMessage, std::string> reactive_dispatch_event(ReactiveComponent& component, std::string_view name,
                                                               const JsonValue& params);
LiveServerMessage reactive_dispatch_input(ReactiveComponent& component, std::string_view model, JsonValue value);
// Merges `updates` (a JSON object) into the state.
LiveServerMessage reactive_push_state(ReactiveComponent& component, JsonValue updates);

// Puts the component into the state recorded under `target` (the oldest entry
// of that version); appends nothing to the history.
Result<LiveServerMessage, std::string> reactive_time_travel(ReactiveComponent& component, uint64_t target);

// The reply frame for one client frame; never fails.
std::string reactive_handle_client_message(ReactiveComponent& component, std::string_view frame);

// Change-data capture: a table's subscribers whose filter accepts `row` (a JSON
// object) take the row and "_cdc_op" into their state by a server push.
void live_cdc_subscribe(std::string_view table, std::string cid, std::optional<std::string> filter_key,
                        std::optional<std::string> filter_value);
std::vector<LiveServerMessage> live_cdc_push_mutation(std::string_view table, std::string_view operation,
                                                      const JsonValue& row);
std::vector<std::string> live_cdc_revalidate_tag(std::string_view tag);

// A stream of one builtin call into a component's target element.
struct LiveStream {
    std::string target_selector;
    Guarded<std::string> buffer;
};

LiveServerMessage live_stream_push_token(LiveStream& stream, ReactiveComponent& component, std::string_view token);
LiveServerMessage live_genui_render_widget(LiveStream& stream, ReactiveComponent& component, std::string_view kind,
                                           const JsonValue& props);
// "wt-sess-" and 12 random lower-case hexadecimal digits.
std::string live_webtransport_session_id();

}  // namespace tarvo
