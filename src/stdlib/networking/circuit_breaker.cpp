// The circuit breaker: counts consecutive failures of a guarded function and,
// at the threshold, opens, after which only the fallback runs.  Nothing moves
// an open breaker back; a program does by writing "TERTUTUP" into "state".
//
// Both functions run detached with no arguments.  The breaker is not held
// while they run: the state and the threshold are read before the guarded
// call, the failure count after it, so a function that reads or changes its
// own breaker sees the state from before the call and its changes to the
// count are what the new count builds on.
#include "runtime/numeric.hpp"
#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

constexpr std::string_view kBreaker = "PemutusSirkuit";
constexpr uint64_t kDefaultThreshold = 3;

// A whole number of an entry: the `angka` converted (fraction dropped,
// negatives and NaN 0, saturating), or `fallback`.
uint64_t whole_entry(const Value& object, std::string_view key, uint64_t fallback) {
    const Value* v = find_entry(object, key);
    return v && v->is_number() ? to_address(v->as_number()) : fallback;
}

}  // namespace

EvalResult pemutus_sirkuit(CallContext&, std::span<const Value> args) {
    const uint64_t threshold =
        !args.empty() && args[0].is_number() ? to_address(args[0].as_number()) : kDefaultThreshold;
    const double recovery_ms = args.size() > 1 && args[1].is_number() ? args[1].as_number() : 1000;
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kBreaker));
    m.insert_or_assign("state", Value::text("TERTUTUP"));
    m.insert_or_assign("kegagalan_berturut", Value::number(0));
    m.insert_or_assign("ambang_kegagalan", Value::number(static_cast<double>(threshold)));
    m.insert_or_assign("waktu_pemulihan_ms", Value::number(recovery_ms));
    m.insert_or_assign("waktu_terbuka", Value::number(0));
    return Value::map(std::move(m));
}

EvalResult eksekusi_dengan_pemutus(CallContext& cx, std::span<const Value> args) {
    TRY(expect_object(cx, args[0], kBreaker));
    const Value breaker = args[0];
    const Value* state = find_entry(breaker, "state");
    const bool open = state && value_to_display_string(*state) == "TERBUKA";
    const uint64_t threshold = whole_entry(breaker, "ambang_kegagalan", kDefaultThreshold);
    if (open) return cx.call_detached(args[2], {});

    EvalResult guarded = cx.call_detached(args[1], {});
    if (guarded.is_ok()) {
        map_insert(breaker, "state", Value::text("TERTUTUP"));
        map_insert(breaker, "kegagalan_berturut", Value::number(0));
        return guarded;
    }
    // The guarded function's error is the failure being counted, not the
    // caller's to see.
    const uint64_t count = whole_entry(breaker, "kegagalan_berturut", 0);
    const uint64_t failures = count == UINT64_MAX ? count : count + 1;
    map_insert(breaker, "kegagalan_berturut", Value::number(static_cast<double>(failures)));
    if (failures >= threshold) map_insert(breaker, "state", Value::text("TERBUKA"));
    return cx.call_detached(args[2], {});
}

EvalResult status_pemutus(CallContext& cx, std::span<const Value> args) {
    TRY(expect_object(cx, args[0], kBreaker));
    const Value* state = find_entry(args[0], "state");
    const Value* failures = find_entry(args[0], "kegagalan_berturut");
    ValueMap m;
    m.insert_or_assign("state", state ? *state : Value::text("TERTUTUP"));
    m.insert_or_assign("kegagalan", failures ? *failures : Value::number(0));
    return Value::map(std::move(m));
}

}  // namespace tarvo::networking
