// What the files of the networking module share: the handlers its table lists
// (networking.cpp) and the argument checks every family reports the same way.
//
// Objects of the module are maps tagged "_tipe" with their constructor's
// name; the tag is never compared.  An operation accepts any map as its
// object and reads only the entries it needs.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo::networking {

// "Fungsi {builtin} memerlukan objek {constructor}" unless `v` is a map.
Result<Unit, ControlFlow> expect_object(const CallContext& cx, const Value& v, std::string_view constructor);
// "Objek {constructor} tidak valid": an entry the operation needs is missing
// or of another kind.
ErrValue<ControlFlow> invalid_object(std::string_view constructor, Span span);

// The entry `key` of an object argument, which must be a map holding a value
// of `kind` there: the two messages above otherwise.
Result<Value, ControlFlow> required_entry(const CallContext& cx, const Value& object, std::string_view constructor,
                                          std::string_view key, ValueKind kind);

// The entry `key` of the map `object`, or null.
inline const Value* find_entry(const Value& object, std::string_view key) {
    auto it = object.as_map().find(key);
    return it == object.as_map().end() ? nullptr : &it->second;
}

// The entry `key` of the map `object` when it is a map (or a list), else null.
inline const Value* find_map_entry(const Value& object, std::string_view key) {
    const Value* v = find_entry(object, key);
    return v && v->is_map() ? v : nullptr;
}
inline const Value* find_list_entry(const Value& object, std::string_view key) {
    const Value* v = find_entry(object, key);
    return v && v->is_list() ? v : nullptr;
}

// The display text of an entry the program may have put anything into.
inline std::string entry_text(const Value& object, std::string_view key) {
    const Value* v = find_entry(object, key);
    return v ? value_to_display_string(*v) : std::string();
}

// The larger of `x` and `bound`; the bound for NaN.
inline double at_least(double x, double bound) { return std::isnan(x) ? bound : std::max(x, bound); }

// WebSocket announcements (websocket.cpp).
EvalResult server_websocket(CallContext& cx, std::span<const Value> args);
EvalResult ws_kirim(CallContext& cx, std::span<const Value> args);
EvalResult ws_siarkan(CallContext& cx, std::span<const Value> args);
// DNS record table (dns.cpp).
EvalResult server_dns(CallContext& cx, std::span<const Value> args);
EvalResult dns_tambah_rekod(CallContext& cx, std::span<const Value> args);
EvalResult dns_kueri(CallContext& cx, std::span<const Value> args);
// Circuit breaker (circuit_breaker.cpp).
EvalResult pemutus_sirkuit(CallContext& cx, std::span<const Value> args);
EvalResult eksekusi_dengan_pemutus(CallContext& cx, std::span<const Value> args);
EvalResult status_pemutus(CallContext& cx, std::span<const Value> args);
// Message broker (mqtt.cpp).
EvalResult broker_mqtt(CallContext& cx, std::span<const Value> args);
EvalResult mqtt_langganan(CallContext& cx, std::span<const Value> args);
EvalResult mqtt_publikasi(CallContext& cx, std::span<const Value> args);
EvalResult mqtt_berhenti_langganan(CallContext& cx, std::span<const Value> args);
// Token bucket (token_bucket.cpp).
EvalResult pembatas_laju(CallContext& cx, std::span<const Value> args);
EvalResult izinkan_permintaan(CallContext& cx, std::span<const Value> args);
EvalResult ambil_sisa_token(CallContext& cx, std::span<const Value> args);
// Event bus (event_bus.cpp).
EvalResult bus_event(CallContext& cx, std::span<const Value> args);
EvalResult bus_dengarkan(CallContext& cx, std::span<const Value> args);
EvalResult bus_dengarkan_sekali(CallContext& cx, std::span<const Value> args);
EvalResult bus_pancarkan(CallContext& cx, std::span<const Value> args);
EvalResult bus_hapus_pendengar(CallContext& cx, std::span<const Value> args);
// IPv4 arithmetic (ipv4.cpp).
EvalResult ip_ke_biner(CallContext& cx, std::span<const Value> args);
EvalResult ip_jaringan(CallContext& cx, std::span<const Value> args);
EvalResult ip_apakah_dalam_rentang(CallContext& cx, std::span<const Value> args);
EvalResult ip_network_address(CallContext& cx, std::span<const Value> args);
EvalResult ip_broadcast_address(CallContext& cx, std::span<const Value> args);
EvalResult ip_jumlah_host(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::networking
