// The HTTP client builtins (libcurl): `http_get`, `http_post`,
// `http_get_detil`, `http_post_detil`.
#pragma once

#include <span>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo::http {

EvalResult builtin_http_get(CallContext& cx, std::span<const Value> args);
EvalResult builtin_http_post(CallContext& cx, std::span<const Value> args);
EvalResult builtin_http_get_detil(CallContext& cx, std::span<const Value> args);
EvalResult builtin_http_post_detil(CallContext& cx, std::span<const Value> args);

}  // namespace tarvo::http
