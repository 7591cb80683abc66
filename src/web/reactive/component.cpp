// The component record, its creation and the process-wide registry.
#include "web/reactive/component.hpp"

#include <chrono>
#include <cmath>
#include <mutex>

#include "base/uuid.hpp"
#include "web/reactive/token.hpp"

namespace tarvo {

namespace {

// Registered handles are held as shared pointers, so a handle returned by a lookup keeps its
// component alive even if the entry is later replaced under the same id.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, ComponentHandle> components;
};

// A function-local static is built once, on the first call, and that initialisation is thread-safe
// in C++11 and later, so every caller shares one registry.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The fallback is returned when `object` is not an object, lacks the key, or holds a non-number
// there. For example, a state of {"hitung":"3"} reads as the fallback 0, because a string does not
// count.
double number_or(const JsonValue& object, const char* key, double fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// A non-finite result is stored as null rather than as a number. For example, 1e308 + 1e308
// overflows to infinity and is written as null; the next `number_or` call then finds no number and
// starts again from its fallback.
void store_count(JsonValue& state, double value) {
    state["hitung"] = std::isfinite(value) ? JsonValue(value) : JsonValue(nullptr);
}

}  // namespace

uint64_t reactive_now_ms() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A clock set before the epoch gives a negative count, which is clamped to 0 before the
    // unsigned cast.
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

std::string reactive_new_cid() { return "tarvo-comp-" + uuid_v4_hex_prefix(12); }

ComponentHandle reactive_component_new(std::string name, JsonValue initial_state, std::string template_html) {
    auto c = std::make_shared<ReactiveComponent>();
    c->cid = reactive_new_cid();
    c->name = std::move(name);
    c->template_html = std::move(template_html);
    // The token and the history entry copy `initial_state` before it is moved into the state
    // further down, so this order is required. The first entry records version 1 with the initial
    // state as both its before and its after state. No locks are taken because no other handle to
    // `c` exists yet.
    c->mount_token = reactive_sign_token(c->cid, initial_state);
    c->history.value.push_back(
        LiveHistoryEntry{1, reactive_now_ms(), "mount_initial", initial_state, initial_state, {}});
    c->state.value = std::move(initial_state);
    c->version.value = 1;
    c->resumable.value = true;
    c->devtools_enabled.value = false;
    return c;
}

void reactive_install_counter_handlers(ReactiveComponent& component) {
    // Assigning by name replaces any handler already installed under the same name. Each handler
    // returns nullopt, so none of the three reports an error.
    std::lock_guard guard(component.handlers.lock);
    auto& handlers = component.handlers.value;
    handlers["tambah"] = [](JsonValue& state, const JsonValue& params) -> std::optional<std::string> {
        // The step comes from the event's params and defaults to 1. For example, a state of
        // {"hitung":5} with params {"step":2} becomes 7 under "tambah" and 3 under "kurang".
        store_count(state, number_or(state, "hitung", 0) + number_or(params, "step", 1));
        return std::nullopt;
    };
    handlers["kurang"] = [](JsonValue& state, const JsonValue& params) -> std::optional<std::string> {
        store_count(state, number_or(state, "hitung", 0) - number_or(params, "step", 1));
        return std::nullopt;
    };
    handlers["reset"] = [](JsonValue& state, const JsonValue&) -> std::optional<std::string> {
        store_count(state, 0.0);
        return std::nullopt;
    };
}

ComponentHandle reactive_register_component(ComponentHandle component) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // A component that already holds this id is replaced, but any handle already given out for it
    // stays valid.
    r.components.insert_or_assign(component->cid, component);
    return component;
}

ComponentHandle reactive_find_component(std::string_view cid) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.components.find(std::string(cid));
    // The handle is copied while the lock is held; the result is null when no component has the
    // id.
    return it == r.components.end() ? nullptr : it->second;
}

void reactive_set_devtools(ReactiveComponent& component, bool enabled) {
    std::lock_guard guard(component.devtools_enabled.lock);
    component.devtools_enabled.value = enabled;
}

void reactive_register_island(ReactiveComponent& component, WasmIsland island) {
    std::lock_guard guard(component.islands.lock);
    std::string id = island.island_id;
    component.islands.value.insert_or_assign(std::move(id), std::move(island));
}

std::vector<LiveHistoryEntry> reactive_history_snapshot(ReactiveComponent& component) {
    std::lock_guard guard(component.history.lock);
    // The history is copied under its lock, oldest entry first, so the caller can read it without
    // holding the lock.
    return {component.history.value.begin(), component.history.value.end()};
}

void reactive_history_append(ReactiveComponent& component, LiveHistoryEntry entry) {
    std::lock_guard guard(component.history.lock);
    auto& history = component.history.value;
    history.push_back(std::move(entry));
    while (history.size() > kHistoryLimit) history.pop_front();
}

}  // namespace tarvo
