// The event bus: listeners by event name, called on every emission
// ("pendengar") or on the next one only ("pendengar_sekali"), detached and
// with the data as their one argument.  Regular listeners run first, from a
// copy of their list; then the name's once-listeners are taken off the bus
// and run.  Nothing of the bus is held while a listener runs.
#include <vector>

#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

constexpr std::string_view kBus = "BusEvent";

// The listener map `key` of a bus argument.
Result<Value, ControlFlow> listener_map(const CallContext& cx, const Value& bus, std::string_view key) {
    return required_entry(cx, bus, kBus, key, ValueKind::Kamus);
}

// Checks that both maps are there.
Result<Unit, ControlFlow> expect_bus(const CallContext& cx, const Value& bus) {
    TRY(listener_map(cx, bus, "pendengar"));
    TRY(listener_map(cx, bus, "pendengar_sekali"));
    return Unit{};
}

EvalResult listen(CallContext& cx, std::span<const Value> args, std::string_view key) {
    const Value listeners = TRY(listener_map(cx, args[0], key));
    const std::string name = TRY(value_to_display_checked(args[1], cx.span));
    if (!listeners.as_map().contains(name)) map_insert(listeners, name, Value::list());
    const Value list = listeners.as_map().find(name)->second;
    // An entry of another kind that the program put there is left alone.
    if (list.is_list()) list.as_list().push_back(args[2]);
    return Value::boolean(true);
}

// Calls each listener with the data, counting the calls; the first error ends
// the emission.
Result<Unit, ControlFlow> call_each(CallContext& cx, const std::vector<Value>& listeners, const Value& data,
                                    size_t& called) {
    const Value call_args[] = {data};
    for (const Value& listener : listeners) {
        TRY(cx.call_detached(listener, call_args));
        ++called;
    }
    return Unit{};
}

}  // namespace

EvalResult bus_event(CallContext&, std::span<const Value>) {
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kBus));
    m.insert_or_assign("pendengar", Value::map());
    m.insert_or_assign("pendengar_sekali", Value::map());
    return Value::map(std::move(m));
}

EvalResult bus_dengarkan(CallContext& cx, std::span<const Value> args) { return listen(cx, args, "pendengar"); }

EvalResult bus_dengarkan_sekali(CallContext& cx, std::span<const Value> args) {
    return listen(cx, args, "pendengar_sekali");
}

EvalResult bus_pancarkan(CallContext& cx, std::span<const Value> args) {
    const std::string name = TRY(value_to_display_checked(args[1], cx.span));
    const Value& bus = args[0];
    TRY(expect_bus(cx, bus));
    std::vector<Value> regular;
    if (const Value* list = find_list_entry(*find_map_entry(bus, "pendengar"), name)) regular = list->as_list();
    size_t called = 0;
    TRY(call_each(cx, regular, args[2], called));

    // Read again: the listeners may have replaced the map.  The entry is gone
    // before the first once-listener runs, so one that registers again waits
    // for the next emission.
    std::vector<Value> once;
    if (const Value* map = find_map_entry(bus, "pendengar_sekali")) {
        auto it = map->as_map().find(name);
        if (it != map->as_map().end()) {
            const Value taken = std::move(it->second);
            map->as_map().erase(it);
            if (taken.is_list()) once = taken.as_list();
        }
    }
    TRY(call_each(cx, once, args[2], called));
    return Value::number(static_cast<double>(called));
}

EvalResult bus_hapus_pendengar(CallContext& cx, std::span<const Value> args) {
    TRY(expect_bus(cx, args[0]));
    const std::string name = TRY(value_to_display_checked(args[1], cx.span));
    const bool regular = find_map_entry(args[0], "pendengar")->as_map().erase(name) > 0;
    const bool once = find_map_entry(args[0], "pendengar_sekali")->as_map().erase(name) > 0;
    return Value::boolean(regular || once);
}

}  // namespace tarvo::networking
