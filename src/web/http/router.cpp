// Routes, path matching and the rate limiter (see router.hpp).
#include "web/http/router.hpp"

#include <charconv>
#include <cstdlib>

#include "stdlib/concurrency/threads.hpp"

namespace tarvo::http {

namespace {

// Splits at '/' and drops empty pieces, so "/a//b/" and "a/b" both give ["a", "b"] and "/" gives
// none.
std::vector<std::string_view> segments(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t slash = text.find('/', i);
        const size_t end = slash == std::string_view::npos ? text.size() : slash;
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// A "*" or ":name" segment takes any one path segment; any other must match exactly.
bool segment_fits(std::string_view pattern, std::string_view path) {
    return pattern == "*" || (!pattern.empty() && pattern[0] == ':') || pattern == path;
}

bool method_fits(const Route& r, std::string_view method) { return r.method == method || r.method == "*"; }

}  // namespace

bool http_path_matches(std::string_view pattern, std::string_view path) {
    if (pattern == path) return true;
    if (pattern == "*" || pattern == "/*") return true;
    if (pattern.size() >= 2 && pattern.ends_with("/*") && path.starts_with(pattern.substr(0, pattern.size() - 1)))
        return true;
    const std::vector<std::string_view> p = segments(pattern);
    const std::vector<std::string_view> s = segments(path);
    // A pattern with no segments, such as "/", takes only a path with none.
    if (p.empty()) return s.empty();
    if (p.size() == s.size()) {
        for (size_t i = 0; i < p.size(); ++i) {
            // With equal counts a "*" segment accepts everything after it.
            if (p[i] == "*") return true;
            if (!segment_fits(p[i], s[i])) return false;
        }
        return true;
    }
    // With unequal counts the pattern must end in "*" and the path must cover every segment before
    // it.
    if (p.back() != "*" || s.size() < p.size() - 1) return false;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (!segment_fits(p[i], s[i])) return false;
    return true;
}

Router router_new(std::unique_ptr<net::Server> listener) {
    Router r;
    r.listener = std::move(listener);
    return r;
}

void router_add_route(Router& router, std::string_view method, std::string_view pattern, RouteHandler handler) {
    router.routes.push_back(
        Route{std::string(method), std::string(pattern), std::make_shared<const RouteHandler>(std::move(handler))});
}

void router_add_exempt_route(Router& router, std::string_view method, std::string_view pattern) {
    router.exempt.emplace_back(std::string(method), std::string(pattern));
}

// The guard may refuse first; then the rate limit applies unless an exempt entry matches, which
// needs the exact method, since "*" is not read as any method there. Routes with an identical
// pattern win over wildcard matches, each in the order added, so a later exact route beats an
// earlier pattern.
HttpResponse router_answer(const RouterTable& table, const HttpRequest& request, std::string_view peer) {
    if (table.guard)
        if (std::optional<HttpResponse> refused = table.guard(request)) return std::move(*refused);
    bool exempt = false;
    for (const auto& [method, pattern] : table.exempt)
        if (method == request.method && http_path_matches(pattern, request.path)) {
            exempt = true;
            break;
        }
    // A table without its own limiter shares the process-wide one.
    RateLimiter& limiter = table.limiter ? *table.limiter : rate_limiter();
    if (!exempt && !limiter.admit(peer)) return http_rate_limit_response();
    const Route* found = nullptr;
    for (const Route& r : table.routes)
        if (method_fits(r, request.method) && r.pattern == request.path) {
            found = &r;
            break;
        }
    if (!found)
        for (const Route& r : table.routes)
            if (method_fits(r, request.method) && http_path_matches(r.pattern, request.path)) {
                found = &r;
                break;
            }
    if (found) return (*found->handler)(request);
    if (request.method == "OPTIONS") return http_preflight_response();
    return http_not_found_response(request.method, request.path);
}

namespace {

// Moves routes, exemptions and guard into one shared table that is never changed afterwards; every
// session holds the pointer, so the table lives as long as any session.
std::shared_ptr<const RouterTable> take_table(Router& router) {
    auto table = std::make_shared<RouterTable>();
    table->routes = std::move(router.routes);
    table->exempt = std::move(router.exempt);
    table->guard = std::move(router.guard);
    table->limiter = router.limiter;
    return table;
}

}  // namespace

void router_run(Router router) {
    std::shared_ptr<const RouterTable> table = take_table(router);
    router.listener->run([table] { return http_session(table); });
}

std::unique_ptr<net::Server> router_start(Router router) {
    std::shared_ptr<const RouterTable> table = take_table(router);
    router.listener->start([table] { return http_session(table); });
    // The listener is handed back so the caller keeps and can later close the running server.
    return std::move(router.listener);
}

net::ServerLimits http_server_limits() {
    net::ServerLimits limits;
    // Connection workers run script handlers, so they get the same stack size as language threads.
    limits.worker_stack_bytes = kLanguageThreadStackBytes;
    return limits;
}

// --- the rate limiter --------------------------------------------------------

RateLimiter::RateLimiter(size_t max_requests, std::chrono::seconds window, Now now)
    : max_requests_(max_requests), window_(window), now_(std::move(now)) {}

// Sliding window: timestamps leave from the front. With a 60 s window an entry made at 0 s still
// counts at 60 s and is gone at 61 s.
void RateLimiter::trim(std::deque<Clock::time_point>& log, Clock::time_point now) const {
    // An entry exactly one window old still counts.
    while (!log.empty() && now - log.front() > window_) log.pop_front();
}

// A limit of 0 turns limiting off. Each address keeps the times of its admitted requests; a
// refusal is not recorded, so refusing does not lengthen the block. Example: limit 2, admissions
// at 0 s and 10 s, a request at 30 s is refused, one at 61 s is admitted once the 0 s entry is
// trimmed.
bool RateLimiter::admit(std::string_view address) {
    if (max_requests_ == 0) return true;
    const Clock::time_point now = now_();
    std::lock_guard<std::mutex> guard(lock_);
    auto it = logs_.find(std::string(address));
    if (it == logs_.end()) it = logs_.emplace(std::string(address), std::deque<Clock::time_point>{}).first;
    std::deque<Clock::time_point>& log = it->second;
    trim(log, now);
    if (log.size() >= max_requests_) return false;
    log.push_back(now);
    // The sweep runs when the number of addresses reaches next_sweep_ and then sets it to twice
    // the survivors, at least kFirstSweep, so its cost spreads over the growth of the map.
    if (logs_.size() >= next_sweep_) {
        // Addresses that stopped asking are forgotten once their windows empty.
        for (auto it = logs_.begin(); it != logs_.end();) {
            trim(it->second, now);
            it = it->second.empty() ? logs_.erase(it) : std::next(it);
        }
        next_sweep_ = std::max(kFirstSweep, 2 * logs_.size());
    }
    return true;
}

// Reads an address's count without recording a request; an address never seen gives a count of 0,
// and one whose log empties is removed.
RateLimiter::Status RateLimiter::status(std::string_view address) {
    const Clock::time_point now = now_();
    std::lock_guard<std::mutex> guard(lock_);
    Status s{max_requests_, static_cast<uint64_t>(window_.count()), 0};
    auto it = logs_.find(std::string(address));
    if (it == logs_.end()) return s;
    trim(it->second, now);
    s.count = it->second.size();
    if (it->second.empty()) logs_.erase(it);
    return s;
}

size_t rate_limit_from_setting(const char* text) {
    if (!text) return kDefaultMaxRequests;
    const std::string_view s(text);
    size_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Empty text, stray characters, a sign, leading spaces or a value too big for size_t fall back
    // to the default; "0" is accepted and turns limiting off.
    if (error != std::errc() || end != s.data() + s.size() || s.empty()) return kDefaultMaxRequests;
    return value;
}

RateLimiter& rate_limiter() {
    // Never destroyed: connection workers may still ask it while the process ends.
    static RateLimiter* limiter =
        new RateLimiter(rate_limit_from_setting(std::getenv("TARVO_HTTP_BATAS_PERMINTAAN")), std::chrono::seconds(60));
    return *limiter;
}

}  // namespace tarvo::http
