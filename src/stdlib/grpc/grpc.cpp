// The gRPC module: services declared in one registry of the runtime, method
// handlers stored as thread-transferable copies, and calls that run the
// handler in a fresh interpreter and report the payload's protobuf bytes.
// Nothing is sent: the server's port and the client's target are recorded
// only.
//
// A handler keeps its parameters and body but not its captured scope (it is
// rebuilt on the new interpreter's global scope), so it sees the builtins and
// its arguments and none of the registering program's variables; a handler
// registered on one thread may be called on any other.  A call never fails
// for want of a handler: a missing service or method, a failing handler and
// a value that cannot be called all answer "Hasil RPC: {payload}".
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "runtime/interpreter.hpp"
#include "runtime/numeric.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/concurrency/send_value.hpp"
#include "stdlib/grpc/protobuf.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// Services by name, each a table of methods to handlers.  Entries are never
// removed; registering a method again replaces its handler.  The lock is held
// only while the tables are read or changed, never while a handler runs.
struct GrpcServiceRegistry {
    using Methods = std::unordered_map<std::string, SendValue>;
    std::mutex mutex;
    std::unordered_map<std::string, Methods> services;
};

GrpcServiceRegistry& registry_of(const CallContext& cx) { return cx.runtime().state<GrpcServiceRegistry>(); }

constexpr std::string_view kDefaultService = "DefaultService";

// The service a server or client argument names: a map's "service" entry
// ("DefaultService" without one), or any other value's display text.
Result<std::string, ControlFlow> service_of(const Value& v, Span span) {
    if (!v.is_map()) return value_to_display_checked(v, span);
    auto it = v.as_map().find("service");
    if (it == v.as_map().end()) return std::string(kDefaultService);
    return value_to_display_checked(it->second, span);
}

EvalResult server_grpc(CallContext& cx, std::span<const Value> args) {
    std::string service = TRY(value_to_display_checked(args[0], cx.span));
    const double port =
        args[1].is_number() ? static_cast<double>(std::clamp<int64_t>(double_to_int64_saturating(args[1].as_number()), 0, 65535))
                            : 50051;
    {
        GrpcServiceRegistry& r = registry_of(cx);
        std::lock_guard lock(r.mutex);
        r.services.try_emplace(service);
    }
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text("ServerGRPC"));
    m.insert_or_assign("service", Value::text(std::move(service)));
    m.insert_or_assign("port", Value::number(port));
    return Value::map(std::move(m));
}

EvalResult grpc_daftarkan_metode(CallContext& cx, std::span<const Value> args) {
    std::string service = TRY(service_of(args[0], cx.span));
    std::string method = TRY(value_to_display_checked(args[1], cx.span));
    SendValue handler = TRY(to_send_value(args[2], cx.span));
    GrpcServiceRegistry& r = registry_of(cx);
    std::lock_guard lock(r.mutex);
    r.services[std::move(service)].insert_or_assign(std::move(method), std::move(handler));
    return Value::boolean(true);
}

EvalResult klien_grpc(CallContext& cx, std::span<const Value> args) {
    std::string target = TRY(value_to_display_checked(args[0], cx.span));
    std::string service = TRY(value_to_display_checked(args[1], cx.span));
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text("KlienGRPC"));
    m.insert_or_assign("target", Value::text(std::move(target)));
    m.insert_or_assign("service", Value::text(std::move(service)));
    return Value::map(std::move(m));
}

// A byte string as the list of byte values programs see.
Value byte_list(std::string_view bytes) {
    std::vector<Value> list;
    list.reserve(bytes.size());
    for (unsigned char b : bytes) list.push_back(Value::number(b));
    return Value::list(std::move(list));
}

EvalResult grpc_panggil(CallContext& cx, std::span<const Value> args) {
    const std::string service = TRY(service_of(args[0], cx.span));
    std::string method = TRY(value_to_display_checked(args[1], cx.span));
    const Value& payload = args[2];
    const std::string wire = TRY(protobuf_encode_message(payload, cx.span));

    std::optional<SendValue> handler;
    {
        GrpcServiceRegistry& r = registry_of(cx);
        std::lock_guard lock(r.mutex);
        if (auto s = r.services.find(service); s != r.services.end())
            if (auto m = s->second.find(method); m != s->second.end()) handler = m->second;
    }

    Value response = Value::text("Hasil RPC: " + value_to_display_string(payload));
    if (handler) {
        Interpreter interp = create_interpreter(cx.runtime());
        const Value fn = from_send_value(*handler, interp.globals);
        // The payload itself, shared with the caller: a list the handler
        // changes is the caller's list.
        const Value call_args[] = {payload};
        if (EvalResult r = call_value(interp, fn, call_args, cx.span); r.is_ok()) response = r.release_value();
    }

    ValueMap m;
    m.insert_or_assign("status", Value::text("OK_200"));
    m.insert_or_assign("metode", Value::text(std::move(method)));
    m.insert_or_assign("ukuran_protobuf", Value::number(static_cast<double>(wire.size())));
    m.insert_or_assign("wire_bytes", byte_list(wire));
    m.insert_or_assign("respon", response.is_text() ? response : Value::text(value_to_display_string(response)));
    m.insert_or_assign("data", std::move(response));
    return Value::map(std::move(m));
}

EvalResult protobuf_encode(CallContext& cx, std::span<const Value> args) {
    return byte_list(TRY(protobuf_encode_message(args[0], cx.span)));
}

EvalResult protobuf_decode(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("protobuf_decode memerlukan array byte", cx.span);
    if (!args[0].is_list()) return runtime_err("Argumen pertama protobuf_decode harus berupa daftar byte", cx.span);
    std::string bytes;
    bytes.reserve(args[0].as_list().size());
    for (const Value& b : args[0].as_list())
        bytes += static_cast<char>(b.is_number() ? double_to_int64_saturating(b.as_number()) & 0xFF : 0);
    std::vector<std::string> names;
    if (args.size() > 1 && args[1].is_list())
        for (const Value& name : args[1].as_list()) names.push_back(TRY(value_to_display_checked(name, cx.span)));
    Result<Value, std::string> decoded = protobuf_decode_message(bytes, names);
    if (decoded.is_err()) return runtime_err(decoded.release_error(), cx.span);
    return decoded.release_value();
}

constexpr BuiltinRow kGrpcBuiltins[] = {
    {"ServerGRPC", 2, server_grpc},
    {"grpc_daftarkan_metode", 3, grpc_daftarkan_metode},
    {"KlienGRPC", 2, klien_grpc},
    {"grpc_panggil", 3, grpc_panggil},
    {"protobuf_encode", 1, protobuf_encode},
    {"enkode_protobuf", 1, protobuf_encode},
    {"protobuf_decode", kAnyArity, protobuf_decode},
    {"dekode_protobuf", kAnyArity, protobuf_decode},
};

}  // namespace

constexpr ModuleDef kGrpcModule{.name = "grpc", .builtins = kGrpcBuiltins};

}  // namespace tarvo
