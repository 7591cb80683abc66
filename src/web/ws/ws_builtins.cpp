// The queue family of WebSocket builtins: in-memory clients whose queues hold
// frames as the wire would carry them.  `ws_terima` makes a client and gives
// the handshake answer a server would send, `ws_baca` takes the oldest frame
// and decodes it, `ws_tutup` queues a close frame.  No socket is opened.
//
// The family's server constructor and sender carry the names that the
// networking module binds to its announcing builtins (`ServerWebSocket`,
// `ws_kirim`); a name has one binding, and programs get the networking ones,
// so this module binds only the three names it keeps.  A queue-family server
// object is any map with a numeric "_id"; a client object any map with a
// numeric "client_id".
#include <algorithm>
#include <chrono>
#include <string>

#include "runtime/builtin.hpp"
#include "runtime/numeric.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"
#include "web/ws/client_table.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

// The key of RFC 6455's worked example: the handshake answers it for every
// client, since a program never hands over a key of its own.
constexpr std::string_view kSampleClientKey = "dGhlIHNhbXBsZSBub25jZQ==";

WsClientTable& client_table(const CallContext& cx) { return cx.runtime().state<WsClientTable>(); }

// The numeric entry `key` of a map argument: the two messages for an argument
// that is no map or lacks the entry.
Result<double, ControlFlow> numeric_member(const Value& v, std::string_view key, const char* not_a_map,
                                           const char* invalid, Span span) {
    if (!v.is_map()) return runtime_err(not_a_map, span);
    auto it = v.as_map().find(key);
    if (it == v.as_map().end() || !it->second.is_number()) return runtime_err(invalid, span);
    return it->second.as_number();
}

Result<double, ControlFlow> client_id_of(const Value& v, Span span) {
    return numeric_member(v, "client_id", "Argumen pertama harus WebSocket client object", "Invalid client object",
                          span);
}

// Nanoseconds since the Unix epoch, 0 before it.
double now_nanoseconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0.0 : static_cast<double>(ns);
}

EvalResult ws_terima(CallContext& cx, std::span<const Value> args) {
    TRY(numeric_member(args[0], "_id", "Argumen pertama harus ServerWebSocket object", "Invalid ServerWebSocket object",
                       cx.span));
    const double id = now_nanoseconds();
    // Stored under the id the program's number converts back to, so that the
    // number it holds finds the entry again.
    client_table(cx).open(to_address(id));
    ValueMap header;
    header.insert_or_assign("Sec-WebSocket-Accept", Value::text(ws_accept_key(kSampleClientKey)));
    header.insert_or_assign("Upgrade", Value::text("websocket"));
    header.insert_or_assign("Connection", Value::text("Upgrade"));
    ValueMap m;
    m.insert_or_assign("tipe", Value::text("handshake"));
    m.insert_or_assign("client_id", Value::number(id));
    m.insert_or_assign("header", Value::map(std::move(header)));
    return Value::map(std::move(m));
}

EvalResult ws_baca(CallContext& cx, std::span<const Value> args) {
    const double id = TRY(client_id_of(args[0], cx.span));
    const uint64_t key = to_address(id);
    WsMessage message;
    if (std::optional<std::string> frame = client_table(cx).pop(key)) message = ws_decode_queued_frame(*frame);
    ValueMap m;
    m.insert_or_assign("tipe", Value::text(message.binary ? "biner" : "teks"));
    m.insert_or_assign("data", Value::text(std::move(message.data)));
    m.insert_or_assign("client_id", Value::number(static_cast<double>(key)));
    return Value::map(std::move(m));
}

EvalResult ws_tutup(CallContext& cx, std::span<const Value> args) {
    const double id = TRY(client_id_of(args[0], cx.span));
    const uint64_t key = to_address(id);
    const uint16_t code =
        args[1].is_number() ? static_cast<uint16_t>(std::min<uint64_t>(to_address(args[1].as_number()), 65535)) : 1000;
    const char payload[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    client_table(cx).push(key, ws_encode_frame(kWsClose, std::string_view(payload, 2)));
    ValueMap m;
    m.insert_or_assign("tipe", Value::text("tutup"));
    m.insert_or_assign("client_id", Value::number(static_cast<double>(key)));
    m.insert_or_assign("code", Value::number(code));
    return Value::map(std::move(m));
}

constexpr BuiltinRow kWebSocketBuiltins[] = {
    {"ws_terima", 1, ws_terima},
    {"ws_baca", 2, ws_baca},
    {"ws_tutup", 2, ws_tutup},
};

}  // namespace

constexpr ModuleDef kWebSocketModule{.name = "websocket", .builtins = kWebSocketBuiltins};

}  // namespace tarvo
