// The DNS record table: names (small letters) to record types (capitals) to
// lists of records {"nilai", "ttl"}, appended in order and never replaced.
// No wire protocol, no resolution; the time to live is stored only.
#include "base/unicode_case.hpp"
#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

constexpr std::string_view kDns = "ServerDNS";

// The "zona" map of a server argument.
Result<Value, ControlFlow> zone_of(const CallContext& cx, const Value& server) {
    return required_entry(cx, server, kDns, "zona", ValueKind::Kamus);
}

}  // namespace

EvalResult server_dns(CallContext&, std::span<const Value>) {
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kDns));
    m.insert_or_assign("zona", Value::map());
    return Value::map(std::move(m));
}

EvalResult dns_tambah_rekod(CallContext& cx, std::span<const Value> args) {
    const double ttl = args[4].is_number() ? at_least(args[4].as_number(), 1) : 300;
    const Value zone = TRY(zone_of(cx, args[0]));
    const std::string name = utf8_to_lower(TRY(value_to_display_checked(args[1], cx.span)));
    const std::string type = utf8_to_upper(TRY(value_to_display_checked(args[2], cx.span)));
    std::string value = TRY(value_to_display_checked(args[3], cx.span));

    // Keys the program chose go in through map_insert, like every such store.
    if (!zone.as_map().contains(name)) map_insert(zone, name, Value::map());
    const Value types = zone.as_map().find(name)->second;
    // An entry of another kind that the program put there is left alone.
    if (!types.is_map()) return Value::boolean(true);
    if (!types.as_map().contains(type)) map_insert(types, type, Value::list());
    const Value records = types.as_map().find(type)->second;
    if (!records.is_list()) return Value::boolean(true);

    ValueMap record;
    record.insert_or_assign("nilai", Value::text(std::move(value)));
    record.insert_or_assign("ttl", Value::number(ttl));
    records.as_list().push_back(Value::map(std::move(record)));
    return Value::boolean(true);
}

// The table's own list, so that the program's changes to it reach the table.
EvalResult dns_kueri(CallContext& cx, std::span<const Value> args) {
    const Value zone = TRY(zone_of(cx, args[0]));
    const std::string name = utf8_to_lower(TRY(value_to_display_checked(args[1], cx.span)));
    const std::string type = utf8_to_upper(TRY(value_to_display_checked(args[2], cx.span)));
    if (const Value* types = find_map_entry(zone, name))
        if (const Value* records = find_list_entry(*types, type)) return *records;
    return Value::list();
}

}  // namespace tarvo::networking
