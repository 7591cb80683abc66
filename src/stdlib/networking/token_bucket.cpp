// The token bucket: made full, emptied by the requests it allows, never
// refilled (no clock is read).
#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

// The tag written into "_tipe" and the constructor name quoted in expect_object's error message;
// it is never compared against the object.
constexpr std::string_view kBucket = "PembatasLaju";

}  // namespace

// Capacity is raised to at least 1 and the refill rate to at least 0.1, with NaN taking those
// bounds. For example, PembatasLaju(0, 5) gives kapasitas 1, token 1 and laju_isi 5. The bucket
// starts full, and laju_isi is only stored.
EvalResult pembatas_laju(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number()) return runtime_err("Kapasitas harus angka", cx.span);
    if (!args[1].is_number()) return runtime_err("Laju isi harus angka", cx.span);
    const double capacity = at_least(args[0].as_number(), 1);
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kBucket));
    m.insert_or_assign("kapasitas", Value::number(capacity));
    m.insert_or_assign("token", Value::number(capacity));
    m.insert_or_assign("laju_isi", Value::number(at_least(args[1].as_number(), 0.1)));
    return Value::map(std::move(m));
}

EvalResult izinkan_permintaan(CallContext& cx, std::span<const Value> args) {
    // A cost below 1, NaN or not a number counts as 1, so a cost of 0.5 takes a whole token. The
    // cost is read before the object check, so a bad cost is never an error.
    const double cost = args[1].is_number() ? at_least(args[1].as_number(), 1) : 1;
    TRY(expect_object(cx, args[0], kBucket));
    const Value* entry = find_entry(args[0], "token");
    // A missing or non-number "token" entry counts as empty, so every request is refused.
    const double tokens = entry && entry->is_number() ? entry->as_number() : 0;
    // A NaN count is never enough.
    if (!(tokens >= cost)) return Value::boolean(false);
    // Writes into the caller's map: with 3 tokens and a cost of 2, 1 remains. A refused request
    // leaves the count unchanged.
    map_insert(args[0], "token", Value::number(tokens - cost));
    return Value::boolean(true);
}

EvalResult ambil_sisa_token(CallContext& cx, std::span<const Value> args) {
    TRY(expect_object(cx, args[0], kBucket));
    const Value* entry = find_entry(args[0], "token");
    // Returns the entry as stored, of whatever kind; 0 only when it is missing.
    return entry ? *entry : Value::number(0);
}

}  // namespace tarvo::networking
