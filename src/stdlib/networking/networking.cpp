// The networking module: WebSocket announcements, a DNS record table, a
// circuit breaker, an MQTT-style broker, a token bucket, an event bus and
// IPv4 arithmetic, one file per family.  All of them work on values the
// program holds; none opens a socket.
//
// Its `ServerWebSocket` and `ws_kirim` are the ones programs call: the queue
// family of web/ws keeps `ws_terima`, `ws_baca` and `ws_tutup`.
#include <fmt/format.h>

#include "stdlib/networking/networking_internal.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace networking {

Result<Unit, ControlFlow> expect_object(const CallContext& cx, const Value& v, std::string_view constructor) {
    if (v.is_map()) return Unit{};
    const std::string_view builtin = cx.callee() ? std::string_view(cx.callee()->name) : std::string_view();
    return runtime_err(fmt::format("Fungsi {} memerlukan objek {}", builtin, constructor), cx.span);
}

ErrValue<ControlFlow> invalid_object(std::string_view constructor, Span span) {
    return runtime_err(fmt::format("Objek {} tidak valid", constructor), span);
}

Result<Value, ControlFlow> required_entry(const CallContext& cx, const Value& object, std::string_view constructor,
                                          std::string_view key, ValueKind kind) {
    TRY(expect_object(cx, object, constructor));
    auto it = object.as_map().find(key);
    if (it == object.as_map().end() || it->second.kind() != kind) return invalid_object(constructor, cx.span);
    return it->second;
}

}  // namespace networking

namespace {

using namespace networking;

constexpr BuiltinRow kNetworkingBuiltins[] = {
    {"ip_ke_biner", 1, ip_ke_biner},
    {"ServerWebSocket", 2, server_websocket},
    {"ws_kirim", 3, ws_kirim},
    {"ws_siarkan", 2, ws_siarkan},
    {"ServerDNS", kAnyArity, server_dns},
    {"dns_tambah_rekod", 5, dns_tambah_rekod},
    {"dns_kueri", 3, dns_kueri},
    {"PemutusSirkuit", kAnyArity, pemutus_sirkuit},
    {"eksekusi_dengan_pemutus", 3, eksekusi_dengan_pemutus},
    {"status_pemutus", 1, status_pemutus},
    {"BrokerMQTT", kAnyArity, broker_mqtt},
    {"mqtt_langganan", 4, mqtt_langganan},
    {"mqtt_publikasi", 3, mqtt_publikasi},
    {"mqtt_berhenti_langganan", 3, mqtt_berhenti_langganan},
    {"PembatasLaju", 2, pembatas_laju},
    {"izinkan_permintaan", 2, izinkan_permintaan},
    {"ambil_sisa_token", 1, ambil_sisa_token},
    {"BusEvent", kAnyArity, bus_event},
    {"bus_dengarkan", 3, bus_dengarkan},
    {"bus_dengarkan_sekali", 3, bus_dengarkan_sekali},
    {"bus_pancarkan", 3, bus_pancarkan},
    {"bus_hapus_pendengar", 2, bus_hapus_pendengar},
    {"IPJaringan", 1, ip_jaringan},
    {"ip_apakah_dalam_rentang", 2, ip_apakah_dalam_rentang},
    {"ip_network_address", 1, ip_network_address},
    {"ip_broadcast_address", 1, ip_broadcast_address},
    {"ip_jumlah_host", 1, ip_jumlah_host},
};

}  // namespace

constexpr ModuleDef kNetworkingModule{.name = "networking", .builtins = kNetworkingBuiltins};

}  // namespace tarvo
