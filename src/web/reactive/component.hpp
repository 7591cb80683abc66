// Reactive components: server-side objects of a template, a state and named
// handlers, kept in one process-wide registry by component id.  The builtins,
// the live protocol and the connection threads of a live endpoint all reach a
// component through a shared handle.
//
// Each of the seven mutable parts has a mutex of its own.  Lock order inside one
// component: `state`, then `version`, then `islands`, `handlers` or `history`;
// `resumable` and `devtools_enabled` are taken only briefly to read or write the
// flag.  The registry's lock is never held together with a component's.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/reactive/messages.hpp"
#include "web/reactive/reactive_cdc_hub.hpp"

namespace tarvo {

// A handler runs with the component's state open for change and the event's
// parameters; it answers nothing on success or an error text.
using NativeHandler = std::function<std::optional<std::string>(JsonValue& state, const JsonValue& params)>;

struct WasmIsland {
    std::string island_id;
    std::string wasm_url;
    std::vector<std::string> exports;
};

// A peer that sends inputs forever must not grow a history without end: the
// oldest entries go first.
inline constexpr size_t kHistoryLimit = 1000;

struct ReactiveComponent {
    std::string cid;
    std::string name;
    std::string template_html;
    std::string mount_token;  // signed over the initial state; never changes

    Guarded<JsonValue> state;  // always a JSON object
    Guarded<uint64_t> version;
    Guarded<bool> resumable;
    Guarded<std::map<std::string, WasmIsland>> islands;
    Guarded<std::deque<LiveHistoryEntry>> history;
    Guarded<bool> devtools_enabled;
    Guarded<std::unordered_map<std::string, NativeHandler>> handlers;
};

using ComponentHandle = std::shared_ptr<ReactiveComponent>;

// "tarvo-comp-" and 12 random lower-case hexadecimal digits.
std::string reactive_new_cid();

// A complete component with its creation entry in the history, not yet
// registered and without handlers.
ComponentHandle reactive_component_new(std::string name, JsonValue initial_state, std::string template_html);

// The three counter handlers "tambah", "kurang" and "reset".
void reactive_install_counter_handlers(ReactiveComponent& component);

// Enters the component under its id, replacing an entry of the same id.
ComponentHandle reactive_register_component(ComponentHandle component);
ComponentHandle reactive_find_component(std::string_view cid);

void reactive_set_devtools(ReactiveComponent& component, bool enabled);
void reactive_register_island(ReactiveComponent& component, WasmIsland island);
std::vector<LiveHistoryEntry> reactive_history_snapshot(ReactiveComponent& component);

// Appends an entry under the history lock alone, dropping the oldest beyond
// the limit.
void reactive_history_append(ReactiveComponent& component, LiveHistoryEntry entry);

// Milliseconds since the Unix epoch; 0 for a clock before it.
uint64_t reactive_now_ms();

}  // namespace tarvo
