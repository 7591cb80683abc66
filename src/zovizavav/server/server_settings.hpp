// What both database servers are configured with, from the settings
// ZOVIZAVAV_BIND (listening address, 127.0.0.1 when unset),
// ZOVIZAVAV_PASSWORD (no default: unset means no authentication) and
// ZOVIZAVAV_MAKS_KONEKSI (connections per server, 1,000 when unset), and
// the limits every connection keeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "net/server.hpp"

namespace tarvo::db {

struct ServerSettings {
    std::string bind_address = "127.0.0.1";
    std::string password;  // empty: no authentication
    size_t max_connections = 1000;
};

ServerSettings server_settings_from_environment();
bool is_loopback_address(const std::string& address);

// The limits of one server's connections: a whole message within 60 s of
// its first byte, idle sessions kept for a day, and room above the
// connection cap for the connections that are told they are one too many.
net::ServerLimits server_limits(const ServerSettings& settings);

// Counts one server's open sessions; a session opened beyond the cap is
// refused with its protocol's answer.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<std::atomic<size_t>> open, size_t cap)
        : open_(std::move(open)), over_cap_(open_->fetch_add(1) >= cap) {}
    ~ConnectionSlot() { open_->fetch_sub(1); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    bool over_cap() const { return over_cap_; }

private:
    std::shared_ptr<std::atomic<size_t>> open_;
    bool over_cap_;
};

// Bounds on the sizes a peer may declare (nothing is allocated for a
// declared size; only what arrives is kept).
inline constexpr size_t kPgMaxStartup = 10'000;
inline constexpr size_t kPgMaxMessage = 64u << 20;
inline constexpr size_t kRespMaxLine = 64u << 10;
inline constexpr uint64_t kRespMaxBulk = 512u << 20;
inline constexpr uint64_t kRespMaxArray = 1'048'576;

inline net::Framing framing(net::Framing::Kind kind, size_t consumed = 0, std::string reply = {}) {
    net::Framing f;
    f.kind = kind;
    f.consumed = consumed;
    f.reply = std::move(reply);
    return f;
}

// Prints a server's console line whole and at once (start-up lines on
// standard output, a connection's failure on standard error).
void announce(const std::string& line, std::FILE* stream = stdout);

}  // namespace tarvo::db
