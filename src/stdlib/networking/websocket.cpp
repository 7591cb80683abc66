// The announcing WebSocket builtins: a server record and console lines for
// sends and broadcasts.  Nothing is listened on or sent.
#include <algorithm>

#include <fmt/format.h>

#include "runtime/numeric.hpp"
#include "runtime/output_capture.hpp"
#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

EvalResult server_websocket(CallContext& cx, std::span<const Value> args) {
    // The port is checked before the host is shown, so a bad port fails before any host conversion
    // or output.
    if (!args[1].is_number()) return runtime_err("Port WebSocket harus berupa angka", cx.span);
    // A value above 65535 after to_address is capped, so 70000 is announced as 65535.
    const uint64_t port = std::min<uint64_t>(to_address(args[1].as_number()), 65535);
    // Any host value is taken as its display text; if that conversion fails, the error returns
    // before anything is printed.
    std::string host = TRY(value_to_display_checked(args[0], cx.span));
    // The announcement is the console's, like every server's start-up line.
    write_stdout(fmt::format("🌐 [Tarvo WebSocket Server] Berjalan pada ws://{}:{}\n", host, port));
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text("ServerWebSocket"));
    m.insert_or_assign("host", Value::text(std::move(host)));
    m.insert_or_assign("port", Value::number(static_cast<double>(port)));
    m.insert_or_assign("status", Value::text("MENDENGARKAN"));
    // Two fixed client names, not taken from any argument.
    m.insert_or_assign("klien_terhubung", Value::list({Value::text("ws://klien-1"), Value::text("ws://klien-2")}));
    return Value::map(std::move(m));
}

EvalResult ws_kirim(CallContext& cx, std::span<const Value> args) {
    // Only the target and message are read, both as display text; the server object in args[0] is
    // neither checked nor read. Once both convert, the result is always true.
    const std::string target = TRY(value_to_display_checked(args[1], cx.span));
    const std::string message = TRY(value_to_display_checked(args[2], cx.span));
    write_stdout(fmt::format("📡 [WebSocket Kirim ke {}]: {}\n", target, message));
    return Value::boolean(true);
}

EvalResult ws_siarkan(CallContext& cx, std::span<const Value> args) {
    // Only the message is read: the server argument and its klien_terhubung list are not
    // consulted, so one line stands for all clients.
    const std::string message = TRY(value_to_display_checked(args[1], cx.span));
    write_stdout(fmt::format("📢 [WebSocket Siarkan ke Semua Klien]: {}\n", message));
    return Value::boolean(true);
}

}  // namespace tarvo::networking
