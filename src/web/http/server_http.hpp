// `ServerHttp` servers of Tarvo programs: the server registry and the
// handler table, the four builtins (`ServerHttp`, `tambah_rute`, `jalankan`,
// `tutup`) and the route closures that answer a request with the program's
// handler run in a fresh interpreter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"
#include "web/http/router.hpp"

namespace tarvo {
class Runtime;
}

namespace tarvo::http {

EvalResult builtin_server_http(CallContext& cx, std::span<const Value> args);
EvalResult builtin_tambah_rute(CallContext& cx, std::span<const Value> args);
EvalResult builtin_jalankan(CallContext& cx, std::span<const Value> args);
EvalResult builtin_tutup(CallContext& cx, std::span<const Value> args);

// The handler's result as (header text, status, body).  A value that cannot
// be written as JSON (one that contains itself) is the error.
struct HandlerResultParts {
    std::string header;
    uint16_t status;
    std::string body;
};
Result<HandlerResultParts, ControlFlow> http_handler_result_parts(const Value& result);
// Compact JSON of a value.
Result<std::string, ControlFlow> value_to_json_text(const Value& v);

// The function stored under a handler number, read on the thread that
// registered it; nothing when the number is unknown.
std::optional<Value> http_handler_table_get(uint64_t handler_id);

// The routes of a program's server: the handler and the bindings it sees are
// copied once, here, and each request makes its own values of the copies.
void router_add_get_handler(Router& router, Runtime& runtime, std::string_view path, uint64_t handler_id);
void router_add_post_handler(Router& router, Runtime& runtime, std::string_view path, uint64_t handler_id);

// The answer of a program's handler result (or failure) as it goes out:
// "HTTP/1.1 {status} {reason}", the header text, a text/html Content-Type
// unless the header text names one, Content-Length, and the body.
HttpResponse http_handler_answer(const HandlerResultParts& parts);
HttpResponse http_handler_failure(std::string_view message);

}  // namespace tarvo::http
