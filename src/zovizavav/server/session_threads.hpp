// A listener that serves each connection on a thread of its own with blocking
// reads and writes, driving the same `net::Session` protocols as the
// connection core.  For short request/answer protocols whose answers never
// wait (the cache server) this costs two system calls per request, against
// the core's four and its hand-offs between pool threads.
//
// It keeps the core's limits: the address is the caller's (127.0.0.1 by
// default), connections beyond `max_connections` are closed at once, the
// first message and every begun message must be complete within
// `request_timeout`, an idle connection closes after `idle_timeout`, and a
// peer that stops reading is dropped after `request_timeout`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "net/server.hpp"

namespace tarvo::db {

class SessionThreads {
public:
    // `accept_failure`: the start of the line printed on standard error, with
    // the system's text after it, when accepting a connection fails.
    static Result<std::unique_ptr<SessionThreads>, std::string> bind(uint16_t port, net::ServerLimits limits,
                                                                     const std::string& address,
                                                                     std::string accept_failure = {});
    ~SessionThreads();
    SessionThreads(const SessionThreads&) = delete;
    SessionThreads& operator=(const SessionThreads&) = delete;

    uint16_t port() const noexcept { return port_; }
    // Accepts on the calling thread until stop().
    void run(net::SessionFactory sessions);
    // Accepts on a thread of its own; stop() or the destructor ends it.
    void start(net::SessionFactory sessions);
    // Stops accepting; connections already served run to their end.
    void stop();

private:
    SessionThreads(int listener, uint16_t port, net::ServerLimits limits, std::string accept_failure)
        : listener_(listener), port_(port), limits_(limits), accept_failure_(std::move(accept_failure)) {}

    int listener_;
    uint16_t port_;
    net::ServerLimits limits_;
    std::string accept_failure_;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<std::atomic<size_t>> open_ = std::make_shared<std::atomic<size_t>>(0);
    std::thread acceptor_;
};

}  // namespace tarvo::db
