// The cycle collector's tracking lists and its trial deletion (see
// cycle_collector.hpp).
//
// Each thread keeps one array of the containers it tracks; each container
// knows its position (RcObject::gc_slot, Environment::gc_slot_), so removing
// one moves another into its place and costs no search.  The array is kept
// in two parts: the old generation first, then the young one (from
// `young_start`).  An entry is a pointer whose low bit tells a scope from a
// payload.  Entry 0 is no container: slot 0 means "untracked".
#include "runtime/cycle_collector.hpp"

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "runtime/environment.hpp"

namespace tarvo {

namespace {

enum class GcListState : uint8_t { Unopened, Open, Closed };

struct GcThreadState {
    uintptr_t* entries;
    uint32_t size;
    // The size at which tracking takes the slow road: the array is full, or
    // the young generation is due a collection (gc_update_limit).
    uint32_t limit;
    uint32_t capacity;
    uint32_t young_start;
    // Containers that grew old since the last full collection, and the old
    // ones there were after it.
    uint32_t grown_old;
    uint32_t old_at_full;
    bool collecting;
    GcListState state;
};

constinit thread_local GcThreadState t_gc{};

// Frees the thread's array when the thread ends; containers freed after that
// (by later thread-local destructors) are not looked for.
struct GcListOwner {
    ~GcListOwner() {
        std::free(t_gc.entries);
        t_gc = GcThreadState{};
        t_gc.state = GcListState::Closed;
    }
};

constexpr uintptr_t kScopeBit = 1;

RcObject* entry_object(uintptr_t e) noexcept { return reinterpret_cast<RcObject*>(e); }
Environment* entry_scope(uintptr_t e) noexcept { return reinterpret_cast<Environment*>(e & ~kScopeBit); }

void gc_update_limit() noexcept {
    GcThreadState& g = t_gc;
    const uint32_t due = g.collecting ? g.capacity : g.young_start + CycleCollector::kYoungThreshold;
    g.limit = due < g.capacity ? due : g.capacity;
}

// Room for one more entry; false when the thread's list is closed or full.
bool gc_make_room() noexcept {
    GcThreadState& g = t_gc;
    if (g.size < g.capacity) return true;
    if (g.state == GcListState::Closed) return false;
    if (g.state == GcListState::Unopened) {
        thread_local GcListOwner owner;
        g.state = GcListState::Open;
        g.entries = static_cast<uintptr_t*>(std::malloc(1024 * sizeof(uintptr_t)));
        if (!g.entries) {
            g.state = GcListState::Closed;
            return false;
        }
        g.entries[0] = 0;
        g.size = g.young_start = 1;
        g.capacity = 1024;
        gc_update_limit();
        return true;
    }
    if (g.capacity >= UINT32_MAX / 2) return false;
    const uint32_t room = g.capacity * 2;
    void* grown = std::realloc(g.entries, size_t{room} * sizeof(uintptr_t));
    if (!grown) return false;
    g.entries = static_cast<uintptr_t*>(grown);
    g.capacity = room;
    gc_update_limit();
    return true;
}

// The slow road of tracking: a collection when the young generation is due
// one, then room for the entry; false when there is none.
[[gnu::noinline]] bool gc_track_slow() noexcept {
    GcThreadState& g = t_gc;
    if (!g.collecting && g.state == GcListState::Open && g.size - g.young_start >= CycleCollector::kYoungThreshold) {
        const bool full = g.grown_old >= CycleCollector::kFullMinimum && g.grown_old >= g.old_at_full;
        CycleCollector::collect(full);
    }
    if (!gc_make_room()) return false;
    gc_update_limit();
    return true;
}

}  // namespace

void CycleCollector::set_slot(uintptr_t e, uint32_t slot) noexcept {
    if (e & kScopeBit) {
        entry_scope(e)->gc_slot_ = slot;
    } else {
        entry_object(e)->gc_slot = slot;
    }
}

size_t CycleCollector::reference_count(uintptr_t e) noexcept {
    return (e & kScopeBit) ? entry_scope(e)->env_refs : entry_object(e)->refs;
}

namespace {

void gc_move_entry(uint32_t from, uint32_t to, void (*set_slot)(uintptr_t, uint32_t)) noexcept {
    uintptr_t e = t_gc.entries[from];
    t_gc.entries[to] = e;
    set_slot(e, to);
}

}  // namespace

void CycleCollector::track(RcObject* obj) noexcept {
    GcThreadState& g = t_gc;
    if (g.size >= g.limit && !gc_track_slow()) [[unlikely]]
        return;
    obj->gc_slot = g.size;
    g.entries[g.size++] = reinterpret_cast<uintptr_t>(obj);
}

void CycleCollector::track_scope_chain(Environment* env) noexcept {
    GcThreadState& g = t_gc;
    for (; env && !(env->flags_ & Environment::kGcTracked); env = env->parent_.get()) {
        if (g.size == g.capacity && !gc_make_room()) return;
        env->flags_ |= Environment::kGcTracked;
        env->gc_slot_ = g.size;
        g.entries[g.size++] = reinterpret_cast<uintptr_t>(env) | kScopeBit;
    }
}

namespace {

// Removes the entry at `slot`, keeping the old entries before the young.
void gc_remove_at(uint32_t slot, void (*set_slot)(uintptr_t, uint32_t)) noexcept {
    GcThreadState& g = t_gc;
    if (slot < g.young_start) {
        // The last old entry fills the hole; the hole moves to its place.
        const uint32_t last_old = --g.young_start;
        --g.limit;  // at worst the next track takes the slow road early
        if (slot != last_old) gc_move_entry(last_old, slot, set_slot);
        slot = last_old;
    }
    const uint32_t last = --g.size;
    if (slot != last) gc_move_entry(last, slot, set_slot);
}

}  // namespace

namespace {

// Removes `entry` from this thread's list if it is there.  A payload made on
// a thread that has ended and dropped on this one is in no list of this
// thread, and must not take another container's place.
void gc_untrack_entry(uintptr_t entry, uint32_t slot, void (*set_slot)(uintptr_t, uint32_t)) noexcept {
    const GcThreadState& g = t_gc;
    if (g.state == GcListState::Open && slot < g.size && g.entries[slot] == entry) gc_remove_at(slot, set_slot);
}

}  // namespace

void CycleCollector::untrack(RcObject* obj) noexcept {
    const uint32_t slot = obj->gc_slot;
    obj->gc_slot = kGcUntracked;
    gc_untrack_entry(reinterpret_cast<uintptr_t>(obj), slot, &CycleCollector::set_slot);
}

void CycleCollector::untrack(Environment* env) noexcept {
    const uint32_t slot = env->gc_slot_;
    env->flags_ &= static_cast<uint8_t>(~Environment::kGcTracked);
    env->next_free_ = nullptr;
    gc_untrack_entry(reinterpret_cast<uintptr_t>(env) | kScopeBit, slot, &CycleCollector::set_slot);
}

size_t CycleCollector::tracked_count() noexcept { return t_gc.size == 0 ? 0 : t_gc.size - 1; }

void CycleCollector::collect_at_interpreter_end(bool last_on_thread) noexcept {
    // Interpreters made for one callback end by the thousand while the one
    // that called them runs on: what they leave is young, and the young
    // generation's own threshold collects it.
    if (last_on_thread) collect(true);
}

template <typename OnValue, typename OnScope>
void CycleCollector::for_each_edge(uintptr_t e, OnValue&& on_value, OnScope&& on_scope) {
    if (e & kScopeBit) {
        Environment* env = entry_scope(e);
        for (const Binding& b : env->bindings_) on_value(b.value);
        on_scope(env->parent_.get());
        return;
    }
    RcObject* obj = entry_object(e);
    switch (obj->kind) {
        case ValueKind::Daftar:
            for (const Value& v : static_cast<ListObject*>(obj)->items) on_value(v);
            break;
        case ValueKind::Kamus:
            for (const auto& entry : static_cast<MapObject*>(obj)->entries) on_value(entry.second);
            break;
        case ValueKind::Fungsi: on_scope(static_cast<FunctionObject*>(obj)->fn.closure.get()); break;
        case ValueKind::DefinisiStruktur:
            on_scope(static_cast<StructDefinitionObject*>(obj)->def.environment.get());
            break;
        case ValueKind::ObjekStruktur: {
            const StructInstance& inst = static_cast<StructInstanceObject*>(obj)->inst;
            on_value(inst.definition);
            for (const Value& v : inst.slots) on_value(v);
            if (inst.added)
                for (const auto& entry : *inst.added) on_value(entry.second);
            break;
        }
        case ValueKind::VarianEnum:
            for (const Value& v : static_cast<EnumVariantObject*>(obj)->variant.values) on_value(v);
            break;
        default: break;
    }
}

void CycleCollector::hold(uintptr_t e) noexcept {
    if (e & kScopeBit) {
        ++entry_scope(e)->env_refs;
    } else {
        ++entry_object(e)->refs;
    }
}

void CycleCollector::empty(uintptr_t e) noexcept {
    // Each part is moved out before it is dropped: dropping may free other
    // containers, which must find this one consistent.
    if (e & kScopeBit) {
        Environment* env = entry_scope(e);
        env->clear();
        EnvRef parent = std::move(env->parent_);
        return;
    }
    RcObject* obj = entry_object(e);
    switch (obj->kind) {
        case ValueKind::Daftar: {
            std::vector<Value> items = std::move(static_cast<ListObject*>(obj)->items);
            break;
        }
        case ValueKind::Kamus: {
            ValueMap entries;
            entries.swap(static_cast<MapObject*>(obj)->entries);
            break;
        }
        case ValueKind::Fungsi: {
            EnvRef closure = std::move(static_cast<FunctionObject*>(obj)->fn.closure);
            break;
        }
        case ValueKind::DefinisiStruktur: {
            EnvRef scope = std::move(static_cast<StructDefinitionObject*>(obj)->def.environment);
            break;
        }
        case ValueKind::ObjekStruktur: {
            // The definition stays: it refers to no instance but through its
            // scope, which is emptied if it is garbage too.
            StructInstance& inst = static_cast<StructInstanceObject*>(obj)->inst;
            std::vector<Value> slots = std::move(inst.slots);
            std::unique_ptr<ValueMap> added = std::move(inst.added);
            break;
        }
        case ValueKind::VarianEnum: {
            std::vector<Value> values = std::move(static_cast<EnumVariantObject*>(obj)->variant.values);
            break;
        }
        default: break;
    }
}

void CycleCollector::drop(uintptr_t e) noexcept {
    if (e & kScopeBit) {
        Environment* env = entry_scope(e);
        if (--env->env_refs == 0) destroy_environment(env);
    } else {
        RcObject* obj = entry_object(e);
        if (--obj->refs == 0) Value::release_payload(obj);
    }
}

size_t CycleCollector::collect(bool full) noexcept {
    GcThreadState& g = t_gc;
    if (g.collecting || g.state != GcListState::Open) return 0;
    const uint32_t base = full ? 1 : g.young_start;
    const uint32_t count = g.size - base;
    if (count == 0) return 0;
    g.collecting = true;
    gc_update_limit();
    std::vector<uintptr_t> garbage;
    try {
        // Each examined container's count, less the references that other
        // examined containers hold; kReached once it is known to be reached.
        constexpr int64_t kReached = INT64_MAX;
        std::unique_ptr<int64_t[]> outside(new int64_t[count]);
        const uintptr_t* entries = g.entries + base;
        for (uint32_t i = 0; i < count; ++i) outside[i] = static_cast<int64_t>(reference_count(entries[i]));

        // The examined container a value or scope refers to, or count.
        auto slot_of_value = [&](const Value& v) -> uint32_t {
            if (!is_container_kind(v.kind())) return count;
            const uint32_t slot = v.payload()->gc_slot;
            return slot >= base ? slot - base : count;
        };
        auto slot_of_scope = [&](const Environment* env) -> uint32_t {
            return env && (env->flags_ & Environment::kGcTracked) && env->gc_slot_ >= base ? env->gc_slot_ - base : count;
        };

        // Whether each refers to another examined container: only those are
        // walked again below.
        std::unique_ptr<bool[]> inner(new bool[count]);
        for (uint32_t i = 0; i < count; ++i) {
            bool any = false;
            for_each_edge(
                entries[i],
                [&](const Value& v) {
                    if (uint32_t s = slot_of_value(v); s != count) {
                        --outside[s];
                        any = true;
                    }
                },
                [&](const Environment* env) {
                    if (uint32_t s = slot_of_scope(env); s != count) {
                        --outside[s];
                        any = true;
                    }
                });
            inner[i] = any;
        }

        // Whatever is referred to from outside is reached, and so is all it
        // reaches.  A count below zero would mean references the walk cannot
        // see counted twice: such a container is kept, as if reached.
        std::vector<uint32_t> pending;
        for (uint32_t i = 0; i < count; ++i) {
            if (outside[i] != 0) {
                outside[i] = kReached;
                if (inner[i]) pending.push_back(i);
            }
        }
        auto reach = [&](uint32_t s) {
            if (s != count && outside[s] != kReached) {
                outside[s] = kReached;
                if (inner[s]) pending.push_back(s);
            }
        };
        while (!pending.empty()) {
            const uint32_t i = pending.back();
            pending.pop_back();
            for_each_edge(
                entries[i], [&](const Value& v) { reach(slot_of_value(v)); },
                [&](const Environment* env) { reach(slot_of_scope(env)); });
        }
        for (uint32_t i = 0; i < count; ++i)
            if (outside[i] != kReached) garbage.push_back(entries[i]);
    } catch (const std::bad_alloc&) {
        g.collecting = false;
        gc_update_limit();
        return 0;
    }

    // Held first, so that nothing garbage is freed while another is emptied;
    // emptying breaks the cycles, and the last drops free them.
    for (uintptr_t e : garbage) hold(e);
    for (uintptr_t e : garbage) empty(e);
    for (uintptr_t e : garbage) drop(e);

    if (full) {
        g.grown_old = 0;
        g.old_at_full = g.size - 1;
    } else {
        g.grown_old += g.size - g.young_start;
    }
    g.young_start = g.size;
    g.collecting = false;
    gc_update_limit();
    return garbage.size();
}

}  // namespace tarvo
