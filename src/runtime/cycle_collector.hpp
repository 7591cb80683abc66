// The cycle collector: frees lists, maps, instances, functions and scopes that
// refer to one another but that nothing else reaches any more.
//
// Reference counting still frees every other value the moment its last
// reference goes; the collector only finds what counting never frees.  It is
// a trial deletion over the containers of one thread (values never leave
// their thread; they cross as copies): for each tracked container it counts
// the references that come from other tracked containers, and a container
// whose count is not all explained by them is reached from outside (a
// variable of a running frame, an interpreter, a host object, a C++ caller).
// Whatever such containers do not reach is garbage: the collector empties it,
// which breaks its cycles, and counting frees the rest.
//
// What is tracked: lists, maps and struct instances always; a function or a
// struct definition that captured a scope; an enum value that holds a
// container (its values never change, so one that holds none can never close
// a cycle); and a scope once a closure or struct definition captured it or
// a scope below it, with every scope above it.  Block and call scopes that
// nothing captures stay untracked and keep their pooled road.
//
// When: making a tracked container adds it to its thread's young generation;
// when that holds kYoungThreshold containers, the young ones are examined
// (references from older ones count as outside), and the survivors grow old.
// When the containers that grew old since the last full collection are as
// many as those that were old then (and at least kFullMinimum), the next
// collection examines all of them: a program that keeps what it makes pays a
// bounded number of examinations per container.  The end of a thread's last
// interpreter collects everything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value.hpp"

namespace tarvo {

class Environment;

// The kinds whose payload may refer to a container or a scope: lists, maps,
// functions, struct definitions and instances, enum values.
constexpr bool is_container_kind(ValueKind k) noexcept {
    constexpr uint32_t kMask = (1u << static_cast<uint8_t>(ValueKind::Daftar)) |
                               (1u << static_cast<uint8_t>(ValueKind::Kamus)) |
                               (1u << static_cast<uint8_t>(ValueKind::Fungsi)) |
                               (1u << static_cast<uint8_t>(ValueKind::DefinisiStruktur)) |
                               (1u << static_cast<uint8_t>(ValueKind::ObjekStruktur)) |
                               (1u << static_cast<uint8_t>(ValueKind::VarianEnum));
    return (kMask >> static_cast<uint8_t>(k)) & 1u;
}

class CycleCollector {
public:
    // Live containers of the young generation that start a collection.
    static constexpr uint32_t kYoungThreshold = 2000;
    // Containers that must have grown old since the last full collection
    // before another one is made, at the least.
    static constexpr uint32_t kFullMinimum = 10000;

    // Adds a payload just made (and referred to by one Value) to this
    // thread's young generation; may collect first.  Kinds and conditions
    // are decided by the caller (value.cpp).
    static void track(RcObject* obj) noexcept;
    // Removes a payload whose count reached zero.
    static void untrack(RcObject* obj) noexcept;
    // Tracks `env` and every scope above it that is not tracked yet.
    static void track_scope_chain(Environment* env) noexcept;
    // Removes a scope whose count reached zero.
    static void untrack(Environment* env) noexcept;

    // Examines every tracked container of this thread (or only the young
    // ones) and frees the unreachable ones; gives their number.  Does nothing
    // (and gives 0) while a collection is running on this thread.
    static size_t collect(bool full) noexcept;
    // The collection at an interpreter's end: a full one for the last
    // interpreter of its thread; none for the others.
    static void collect_at_interpreter_end(bool last_on_thread) noexcept;

    // The containers this thread tracks now.
    static size_t tracked_count() noexcept;

private:
    // An entry of a thread's list: a payload, or a scope with the low bit set.
    static void set_slot(uintptr_t entry, uint32_t slot) noexcept;
    static size_t reference_count(uintptr_t entry) noexcept;
    template <typename OnValue, typename OnScope>
    static void for_each_edge(uintptr_t entry, OnValue&& on_value, OnScope&& on_scope);
    // Takes one more reference, empties the container, drops the reference.
    static void hold(uintptr_t entry) noexcept;
    static void empty(uintptr_t entry) noexcept;
    static void drop(uintptr_t entry) noexcept;
};

}  // namespace tarvo
