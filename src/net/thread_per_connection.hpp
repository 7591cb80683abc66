// The server's second mode (ServerLimits::thread_per_connection), inside
// net::Server: what both modes share is here.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "net/server.hpp"

namespace tarvo::net::detail {

// Accepting fails while the process is out of descriptors; the listener stays
// readable then, so it is left out for this long instead of spinning.
inline constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// The line ServerLimits::accept_failure asks for, with the system's text for
// `error` after it.
inline void report_accept_failure(const ServerLimits& limits, int error) {
    if (limits.accept_failure.empty()) return;
    const std::string line = limits.accept_failure + std::strerror(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Accepts on the (non-blocking) `listener` and serves each connection on a
// thread of its own until `stop_signal` becomes readable; then ends every
// connection and waits for their threads.
void serve_thread_per_connection(int listener, int stop_signal, const ServerLimits& limits,
                                 const SessionFactory& sessions);

}  // namespace tarvo::net::detail
