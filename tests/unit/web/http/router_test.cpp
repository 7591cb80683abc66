// Path patterns, the order of route lookup, exemptions and guards, and the
// per-address sliding window of the rate limiter on an injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "web/http/router.hpp"

using namespace tarvo;
using namespace tarvo::http;
using namespace std::chrono_literals;

namespace {

// Wraps the tag as an Html body, so that tag_of can later tell which handler produced the answer.
HttpResponse tagged(std::string tag) { return Html{std::move(tag)}; }

// Handler answers carry their tag in an Html body. The router's own answers (404, 204, 429) come
// back as Composed and are identified by their status text. Any other alternative makes std::get
// throw.
std::string tag_of(const HttpResponse& r) {
    if (auto* h = std::get_if<Html>(&r)) return h->body;
    const Composed& c = std::get<Composed>(r);
    return c.status;
}

// Only the method and the path are set, and every other field keeps its default. The router
// decisions tested here depend on those two fields alone.
HttpRequest request(std::string method, std::string path) {
    HttpRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    return r;
}

}  // namespace

TEST(HttpPathMatches, Table) {
    struct Case {
        const char* pattern;
        const char* path;
        bool result;
    };
    const Case cases[] = {
        {"/api/users", "/api/users", true}, {"*", "/apa/saja", true},        {"/*", "/apa/saja", true},
        {"/static/*", "/static/css/a.css", true}, {"/static/*", "/static", true}, {"/static/*", "/staticx", false},
        {"/users/:id", "/users/42", true},  {"/users/:id", "/users/42/posts", false}, {"/users/:id", "/users", false},
        {"/a/*/c", "/a/b/d", true},         {"/a/*/c", "/a/x/y/z", false},   {"/a/:x/*", "/a/1/2/3", true},
        {"/", "", true},                    {"/", "//", true},               {"/a/", "/a", true},
        {"/a//b", "/a/b", true},            {"/A", "/a", false},             {"/", "/a", false},
    };
    // The streamed pattern and path name the failing row.
    for (const Case& c : cases) EXPECT_EQ(http_path_matches(c.pattern, c.path), c.result) << c.pattern << " " << c.path;
}

TEST(HttpRouter, LookupOrder) {
    // A limit of 0 turns counting off (see the last part of SlidingWindowPerAddress), so no lookup
    // here can be refused.
    RateLimiter unlimited(0, 60s);
    RouterTable table;
    table.limiter = &unlimited;
    auto add = [&](const char* method, const char* pattern, const char* tag) {
        table.routes.push_back(Route{method, pattern, std::make_shared<const RouteHandler>(
                                                          [tag](const HttpRequest&) { return tagged(tag); })});
    };
    // The pattern route is added before the exact one, yet "/users/me" reaches "tepat". Between
    // the two "/a/" patterns, the first one added wins for "/a/b".
    add("GET", "/users/:id", "pola");
    add("GET", "/users/me", "tepat");
    add("GET", "/a/*", "a-pertama");
    add("GET", "/a/:x", "a-kedua");
    // Method "*" accepts any method, including OPTIONS and DELETE.
    add("*", "/semua", "semua");
    struct Case {
        const char* method;
        const char* path;
        const char* tag;
    };
    // An OPTIONS request that no route takes gets 204. HEAD is not served by a GET route here.
    // Method names are compared case-sensitively, so "get" finds nothing.
    const Case cases[] = {
        {"GET", "/users/me", "tepat"},   {"GET", "/users/7", "pola"},     {"GET", "/a/b", "a-pertama"},
        {"OPTIONS", "/semua", "semua"},  {"DELETE", "/semua", "semua"},   {"OPTIONS", "/lain", "204 NO CONTENT"},
        {"HEAD", "/users/7", "404 NOT FOUND"}, {"PUT", "/x", "404 NOT FOUND"}, {"get", "/users/me", "404 NOT FOUND"},
    };
    for (const Case& c : cases) EXPECT_EQ(tag_of(router_answer(table, request(c.method, c.path), "127.0.0.1")), c.tag)
        << c.method << " " << c.path;
}

TEST(HttpRouter, GuardAndExemptionsAreNotCounted) {
    // At most two counted requests per address within any 60 s.
    RateLimiter limiter(2, 60s);
    RouterTable table;
    table.limiter = &limiter;
    table.exempt.emplace_back("GET", "/");
    // Returning a response answers the request at once, and nullopt lets routing go on.
    table.guard = [](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.path == "/rahasia") return tagged("ditolak");
        return std::nullopt;
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tag_of(router_answer(table, request("GET", "/"), "127.0.0.1")), "404 NOT FOUND");
        EXPECT_EQ(tag_of(router_answer(table, request("GET", "/rahasia"), "127.0.0.1")), "ditolak");
    }
    EXPECT_EQ(limiter.status("127.0.0.1").count, 0u);
    // The counted requests go 1 (this OPTIONS), 2 (the next GET) and 3 (refused with 429), so the
    // preflight uses up part of the budget.
    EXPECT_EQ(tag_of(router_answer(table, request("OPTIONS", "/x"), "127.0.0.1")), "204 NO CONTENT");
    EXPECT_EQ(tag_of(router_answer(table, request("GET", "/x"), "127.0.0.1")), "404 NOT FOUND");
    EXPECT_EQ(tag_of(router_answer(table, request("GET", "/x"), "127.0.0.1")), "429 TOO MANY REQUESTS");
    EXPECT_EQ(tag_of(router_answer(table, request("GET", "/x"), "127.0.0.2")), "404 NOT FOUND");
}

TEST(HttpRateLimiter, SlidingWindowPerAddress) {
    RateLimiter::Clock::time_point now{};
    // The clock reads the captured now by reference, so the test moves time by assigning to it.
    RateLimiter limiter(3, 60s, [&] { return now; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limiter.admit("a"));
        // Admissions are recorded at 0 s, 10 s and 20 s.
        now += 10s;
    }
    // now = 30 s: a is full; refusals leave no trace.
    EXPECT_FALSE(limiter.admit("a"));
    EXPECT_FALSE(limiter.admit("a"));
    EXPECT_TRUE(limiter.admit("b"));
    EXPECT_EQ(limiter.status("a").count, 3u);
    EXPECT_EQ(limiter.status("a").max_requests, 3u);
    EXPECT_EQ(limiter.status("a").window_seconds, 60u);
    // An entry exactly one window old still counts; a moment later it is gone.
    now = RateLimiter::Clock::time_point{} + 60s;
    // At 60 s the entry from 0 s is exactly one window old and still counts, so the window is
    // inclusive at its edge.
    EXPECT_FALSE(limiter.admit("a"));
    now += 1ns;
    // 1 ns later the 0 s entry has dropped out. This admission makes 10 s, 20 s and 60 s+1 ns, so
    // the next one is refused.
    EXPECT_TRUE(limiter.admit("a"));
    EXPECT_FALSE(limiter.admit("a"));
    now += 1h;
    // After an hour every entry has aged out for both addresses, with no admit call needed to
    // clear them.
    EXPECT_EQ(limiter.status("a").count, 0u);
    EXPECT_EQ(limiter.status("b").count, 0u);

    // Limit 0 admits every request and records none of them.
    RateLimiter off(0, 60s);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.admit("a"));
    EXPECT_EQ(off.status("a").count, 0u);
}

TEST(HttpRateLimiter, SettingText) {
    // 120 is the fallback when the setting is unset, empty, non-numeric, negative or has trailing
    // characters. "0" is taken as given.
    const std::pair<const char*, size_t> cases[] = {
        {nullptr, 120}, {"", 120}, {"0", 0}, {"5", 5}, {"1000", 1000}, {"abc", 120}, {"-1", 120}, {"12x", 120},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(rate_limit_from_setting(text), value) << (text ? text : "unset");
}
