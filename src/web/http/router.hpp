// The server half of the HTTP framework: routes, path matching, the
// process-wide rate limiter and the router that serves them on the
// connection core (net/server.hpp).
//
// Each request goes, in this order: the router's guard (which may answer it
// at once, uncounted), the exemptions, the rate limiter, the route lookup
// (first a route whose pattern equals the path, then the first whose pattern
// matches it; a route's method "*" fits every method), and otherwise the
// preflight answer (OPTIONS) or the not-found answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/server.hpp"
#include "web/http/message.hpp"

namespace tarvo::http {

// The limits of one request, besides the connection core's.
inline constexpr size_t kMaxHeadBytes = 64 * 1024;
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;
// Runs before everything else; an answer it gives is sent as it is.
using RouteGuard = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

struct Route {
    std::string method;
    std::string pattern;
    std::shared_ptr<const RouteHandler> handler;  // called on any thread of the pool, concurrently
};

class RateLimiter;

struct Router {
    std::vector<Route> routes;
    std::vector<std::pair<std::string, std::string>> exempt;
    RouteGuard guard;
    std::unique_ptr<net::Server> listener;
    RateLimiter* limiter = nullptr;  // null: the process-wide one
};

// A router on a bound listener, with no routes.
Router router_new(std::unique_ptr<net::Server> listener);
void router_add_route(Router& router, std::string_view method, std::string_view pattern, RouteHandler handler);
void router_add_exempt_route(Router& router, std::string_view method, std::string_view pattern);

// Serves on the calling thread until the listener is stopped.
void router_run(Router router);
// Serves on a thread of its own; the server stops with the returned listener.
std::unique_ptr<net::Server> router_start(Router router);

// The answer the router gives to one request from `peer` (an address).
struct RouterTable {
    std::vector<Route> routes;
    std::vector<std::pair<std::string, std::string>> exempt;
    RouteGuard guard;
    RateLimiter* limiter = nullptr;
};
HttpResponse router_answer(const RouterTable& table, const HttpRequest& request, std::string_view peer);

bool http_path_matches(std::string_view pattern, std::string_view path);

// One sliding window per client address; an address whose window empties is
// forgotten.  max_requests 0 admits everything and records nothing.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    RateLimiter(size_t max_requests, std::chrono::seconds window, Now now = &Clock::now);

    // Records the request and gives true, or gives false without a trace.
    bool admit(std::string_view address);

    struct Status {
        size_t max_requests;
        uint64_t window_seconds;
        size_t count;  // the address's requests inside the window
    };
    Status status(std::string_view address);

private:
    void trim(std::deque<Clock::time_point>& log, Clock::time_point now) const;

    std::mutex lock_;
    size_t max_requests_;
    std::chrono::seconds window_;
    Now now_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> logs_;
    static constexpr size_t kFirstSweep = 1024;
    size_t next_sweep_ = kFirstSweep;
};

// The process-wide limiter, made on first use: 60 s windows and
// TARVO_HTTP_BATAS_PERMINTAAN requests (120 when unset or not a number).
RateLimiter& rate_limiter();
inline constexpr size_t kDefaultMaxRequests = 120;
// The maximum a setting's text gives (the default for a text that is not a
// whole number).
size_t rate_limit_from_setting(const char* text);

// The session of one HTTP connection on the connection core.
std::unique_ptr<net::Session> http_session(std::shared_ptr<const RouterTable> table);

// The connection core's limits for HTTP servers: threads with stacks for
// the interpreter's recursion bound.
net::ServerLimits http_server_limits();

}  // namespace tarvo::http
