#include "zovizavav/server/server_settings.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tarvo::db {

namespace {

// Above the cap, the connections still accepted to be told so.
constexpr size_t kRefusalRoom = 64;

}  // namespace

ServerSettings server_settings_from_environment() {
    ServerSettings s;
    if (const char* bind = std::getenv("ZOVIZAVAV_BIND"); bind && *bind) s.bind_address = bind;
    if (const char* password = std::getenv("ZOVIZAVAV_PASSWORD")) s.password = password;
    if (const char* cap = std::getenv("ZOVIZAVAV_MAKS_KONEKSI"); cap && *cap) {
        size_t n = 0;
        const char* end = cap + std::char_traits<char>::length(cap);
        if (auto [p, ec] = std::from_chars(cap, end, n); ec == std::errc() && p == end && n > 0) s.max_connections = n;
    }
    return s;
}

bool is_loopback_address(const std::string& address) {
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

net::ServerLimits server_limits(const ServerSettings& settings) {
    net::ServerLimits limits;
    limits.max_connections = settings.max_connections + kRefusalRoom;
    limits.request_timeout = std::chrono::seconds(60);
    limits.idle_timeout = std::chrono::hours(24);
    // Short requests and answers: a thread each is faster than the shared
    // pool, and a client that stops reading holds only its own thread.
    limits.thread_per_connection = true;
    return limits;
}

void announce(const std::string& line, std::FILE* stream) {
    const std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

}  // namespace tarvo::db
