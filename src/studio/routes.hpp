// The Studio's route table: one row per route, in registration order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/server.hpp"
#include "web/http/message.hpp"
#include "web/http/router.hpp"

namespace tarvo {

// What a route's closure hands its handler.
using StudioBodyHandler = std::string (*)(std::string_view body);
using StudioPlainHandler = std::string (*)();
using StudioCompileHandler = std::string (*)(std::string_view body, std::string_view target);
using StudioStreamHandler = void (*)(std::string_view body, net::Connection& connection);
using StudioOwnHandler = http::HttpResponse (*)();

struct StudioCompileCall {
    StudioCompileHandler handler;
    std::string_view target;
};

using StudioRouteCall =
    std::variant<StudioBodyHandler, StudioPlainHandler, StudioCompileCall, StudioStreamHandler, StudioOwnHandler>;

struct StudioRoute {
    std::string_view method;
    std::string_view path;
    StudioRouteCall call;
};

std::span<const StudioRoute> studio_route_table();

// The response a route gives to one request.
http::HttpResponse studio_route_answer(const StudioRoute& route, const http::HttpRequest& request);

// The two exemptions from the rate limiter, then every route of the table.
void studio_register_routes(http::Router& router);

}  // namespace tarvo
