// Events, inputs and server pushes, and the handling of a page's frames.
#include "web/reactive/live.hpp"

#include <mutex>

#include <fmt/format.h>

#include "web/reactive/render.hpp"
#include "web/reactive/token.hpp"

namespace tarvo {

namespace {

// What a change leaves behind once the component's locks are released.
struct Change {
    // This is the version as raised for this change; the before and after fields are copies of the
    // state on each side of the edit.
    uint64_t version;
    JsonValue before;
    JsonValue after;
    std::string html;
};

// This is called after the component's state and version locks are released, and it takes only the
// history lock.
LiveServerMessage record_change(ReactiveComponent& c, Change change, std::string action) {
    LiveServerMessage patch;
    patch.tipe = "patch";
    patch.cid = c.cid;
    patch.version = change.version;
    // The diffs must be built from `change.html` before the html is moved into the patch;
    // reversed, they would be built from a moved-from string.
    patch.diffs = reactive_compute_diffs(c, change.html);
    patch.html = std::move(change.html);
    // The state is copied into the patch here because `change.after` is moved into the history
    // entry on the next line.
    patch.state = change.after;
    reactive_history_append(c, LiveHistoryEntry{change.version, reactive_now_ms(), std::move(action),
                                                std::move(change.before), std::move(change.after), *patch.diffs});
    return patch;
}

// Runs `edit` on the state under the state and version locks with the version
// raised by one.
template <class Edit>
Change change_state(ReactiveComponent& c, Edit&& edit) {
    // The state lock is taken before the version lock, matching the lock order that
    // `reactive_dispatch_event` also follows.
    std::lock_guard state_guard(c.state.lock);
    std::lock_guard version_guard(c.version.lock);
    // The version is raised and the before copy is taken before `edit` runs, so the change carries
    // both.
    Change change{++c.version.value, c.state.value, {}, {}};
    edit(c.state.value);
    change.after = c.state.value;
    change.html = reactive_render_template(c, c.state.value);
    return change;
}

uint64_t current_version(ReactiveComponent& c) {
    std::lock_guard guard(c.version.lock);
    return c.version.value;
}

// "target_version" when it is a non-negative integer written without a
// fraction or exponent; otherwise version 1.
uint64_t travel_target(const std::optional<JsonValue>& params) {
    if (!params || !params->is_object()) return 1;
    auto it = params->find("target_version");
    if (it == params->end()) return 1;
    // A non-negative integer is checked as unsigned first. Example: {"target_version":5} gives 5,
    // while -3, 2.0 and "5" each fall back to 1.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
    return 1;
}

// The cid check runs before any dispatch, so a frame meant for another component changes nothing.
// Every error reply carries the version read at the moment the reply is built.
LiveServerMessage handle(ReactiveComponent& c, std::string_view frame) {
    auto read = live_read_client_message(frame);
    if (read.is_err()) return live_error_message(c.cid, current_version(c), "Frame JSON tidak valid: " + read.error());
    LiveClientMessage& m = read.value();
    if (m.cid != c.cid)
        return live_error_message(c.cid, current_version(c),
                                  fmt::format("CID tidak cocok: '{}' vs '{}'", m.cid, c.cid));
    // A failed result from time travel or an event becomes an error frame, and a success is passed
    // through as the patch.
    auto patch_or_error = [&](Result<LiveServerMessage, std::string> r) {
        return r.is_ok() ? std::move(r.value()) : live_error_message(c.cid, current_version(c), std::move(r.error()));
    };
    if (m.tipe == "time_travel") return patch_or_error(reactive_time_travel(c, travel_target(m.params)));
    if (m.tipe == "mount") {
        if (m.token && !reactive_verify_token(c, *m.token))
            return live_error_message(c.cid, current_version(c), "Token hidrasi tidak valid (Anti-Tampering)");
        LiveServerMessage mounted;
        mounted.tipe = "mounted";
        mounted.cid = c.cid;
        {
            std::lock_guard guard(c.state.lock);
            mounted.state = c.state.value;
        }
        mounted.version = current_version(c);
        return mounted;
    }
    if (m.tipe == "event")
        return patch_or_error(reactive_dispatch_event(c, m.event.value_or(""), m.params.value_or(JsonValue())));
    // A missing model writes its value under the key "", and a missing value is written as null.
    if (m.tipe == "input") return reactive_dispatch_input(c, m.model.value_or(""), m.value.value_or(JsonValue()));
    if (m.tipe == "ping") return LiveServerMessage{"pong", c.cid, current_version(c), {}, {}, {}, {}};
    return live_error_message(c.cid, current_version(c), fmt::format("Tipe pesan '{}' tidak dikenal", m.tipe));
}

}  // namespace

std::vector<LiveDiff> reactive_compute_diffs(const ReactiveComponent& component, std::string html) {
    // The whole rendered HTML replaces the inner HTML of the element whose id is the cid.
    return {LiveDiff{"#" + component.cid, "replace_html", std::move(html)}};
}

Result<LiveServerMessage, std::string> reactive_dispatch_event(ReactiveComponent& c, std::string_view name,
                                                               const JsonValue& params) {
    Change change;
    {
        // The locks are taken in the order state, version, handlers. The before copy is taken
        // before the handler runs.
        std::lock_guard state_guard(c.state.lock);
        std::lock_guard version_guard(c.version.lock);
        change.version = ++c.version.value;
        change.before = c.state.value;
        std::lock_guard handlers_guard(c.handlers.lock);
        auto it = c.handlers.value.find(std::string(name));
        if (it == c.handlers.value.end())
            return Err(fmt::format("Handler untuk event '{}' tidak ditemukan pada komponen '{}'", name, c.name));
        // The handler edits the live state in place. An error text from the handler ends the call
        // before anything is rendered or recorded.
        if (auto failure = it->second(c.state.value, params)) return Err(std::move(*failure));
        change.after = c.state.value;
        change.html = reactive_render_template(c, c.state.value);
    }
    // Recording happens after the block closes, so the history lock is never held together with
    // the state lock.
    return record_change(c, std::move(change), "event:" + std::string(name));
}

LiveServerMessage reactive_dispatch_input(ReactiveComponent& c, std::string_view model, JsonValue value) {
    Change change = change_state(c, [&](JsonValue& state) { state[std::string(model)] = std::move(value); });
    return record_change(c, std::move(change), "model:" + std::string(model));
}

LiveServerMessage reactive_push_state(ReactiveComponent& c, JsonValue updates) {
    Change change = change_state(c, [&](JsonValue& state) {
        // Each top-level key of `updates` overwrites the same key, and keys not in `updates` are
        // kept. For example, {"a":1,"b":2} merged with {"b":3} gives {"a":1,"b":3}. A nested
        // object is replaced whole, not merged.
        for (auto& [key, value] : updates.items()) state[key] = std::move(value);
    });
    return record_change(c, std::move(change), "server_push");
}

std::string reactive_handle_client_message(ReactiveComponent& component, std::string_view frame) {
    return live_write_server_message(handle(component, frame));
}

}  // namespace tarvo
