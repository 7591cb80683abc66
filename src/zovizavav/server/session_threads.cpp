/*
 * Serves TCP connections with one detached thread per connection and blocking socket calls. bind
 * opens the IPv4 listener and reads back its port, so port 0 yields a port the system picks. run
 * accepts until `stopping_` is set, and start runs it on `acceptor_`. Each connection thread runs
 * serve_connection, which alternates session framing with `recv` under receive timeouts and ends
 * with close_gently. `open_` counts live connection threads; it is a shared_ptr so those threads
 * may outlive the object.
 */
#include "zovizavav/server/session_threads.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "zovizavav/server/server_settings.hpp"

namespace tarvo::db {

namespace {

using Clock = std::chrono::steady_clock;

// Input read and dropped before closing, so that the kernel does not reset
// the connection (and lose the last answer) over unread bytes.
constexpr size_t kMaxDrain = 1u << 20;
constexpr int kDrainWaitMs = 1000;

// A zero timeval means "no timeout" for these socket options, so the timeout is raised to at least
// 1 ms. Example: 1500 ms becomes {1 s, 500000 us}.
void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeout = std::max(timeout, std::chrono::milliseconds(1));
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// `SHUT_WR` sends end-of-stream while reading stays open. Draining stops after about `kMaxDrain`
// bytes, after a quiet second, or on end or error, so a chatty peer cannot hold the thread.
void close_gently(int fd) {
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    size_t drained = 0;
    pollfd p{fd, POLLIN, 0};
    while (drained < kMaxDrain && ::poll(&p, 1, kDrainWaitMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    ::close(fd);
}

// Each pass first asks the session to frame the buffered input, and only reads more when no
// message is ready. While `idle` is set the wait is `idle_timeout`; otherwise it is the time left
// before `deadline`.
void serve_connection(int fd, std::string peer, std::unique_ptr<net::Session> session, net::ServerLimits limits) {
    std::string input;
    bool at_eof = false;
    bool idle = false;  // waiting for the next message after an answer
    Clock::time_point deadline = Clock::now() + limits.request_timeout;
    bool idle_armed = false;  // the receive timeout is the idle one
    char buffer[16384];
    while (true) {
        net::Framing f = session->frame(input, at_eof);
        if (f.kind == net::Framing::Kind::Ready) {
            // The consumed count is clamped so a session reporting more than was buffered cannot
            // erase past the end.
            input.erase(0, std::min(f.consumed, input.size()));
            net::Connection connection(fd, peer, limits.request_timeout);
            bool keep = false;
            try {
                keep = session->serve(connection) && !connection.failed();
            } catch (...) {
                // A handler that fails abnormally costs its own connection only.
            }
            if (!keep) break;
            // If the next request's bytes already arrived, the connection is not idle; the request
            // deadline then applies to finishing it.
            idle = input.empty();
            deadline = Clock::now() + limits.request_timeout;
            continue;
        }
        if (f.kind == net::Framing::Kind::Refuse) {
            net::Connection(fd, peer, limits.request_timeout).write(f.reply);
            break;
        }
        if (f.kind == net::Framing::Kind::Close || at_eof) break;

        const auto wait = idle ? limits.idle_timeout
                               : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // An expired request deadline or a non-positive idle timeout sends the session's timeout
        // answer before closing.
        if (wait.count() <= 0) {
            net::Connection(fd, peer, limits.request_timeout).write(session->timeout_reply());
            break;
        }
        // Between requests the idle timeout stays set: no system call.
        if (!idle || !idle_armed) set_timeout(fd, SO_RCVTIMEO, wait);
        idle_armed = idle;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A timed-out read during a request loops back so the recomputed wait reaches zero and
            // sends the timeout answer. A timed-out read while idle closes without an answer.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && !idle) continue;  // the deadline decides
            break;
        }
        if (n == 0) {
            // The loop frames once more with `at_eof` set, so a final message without a terminator
            // can still be handled.
            at_eof = true;
            continue;
        }
        if (idle) {
            idle = false;
            deadline = Clock::now() + limits.request_timeout;
        }
        input.append(buffer, static_cast<size_t>(n));
    }
    close_gently(fd);
}

}  // namespace

// The `address` must be a dotted IPv4 text; anything inet_pton rejects returns an error naming it.
Result<std::unique_ptr<SessionThreads>, std::string> SessionThreads::bind(uint16_t port, net::ServerLimits limits,
                                                                          const std::string& address,
                                                                          std::string accept_failure) {
    auto system_error = [] { return std::string(std::strerror(errno)); };
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1)
        return Err("alamat tidak valid: " + address);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return Err(system_error());
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof socket_address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0) {
        // `errno` is read before `close`, which may overwrite it.
        std::string error = system_error();
        ::close(listener);
        return Err(std::move(error));
    }
    return std::unique_ptr<SessionThreads>(
        new SessionThreads(listener, ntohs(socket_address.sin_port), limits, std::move(accept_failure)));
}

// stop() joins the acceptor first, so the listener is closed only after accepting has ended.
SessionThreads::~SessionThreads() {
    stop();
    ::close(listener_);
}

void SessionThreads::run(net::SessionFactory sessions) {
    while (!stopping_.load()) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // After stop() shuts the listener down, accept fails, and this return ends the loop.
            if (stopping_.load()) return;
            if (!accept_failure_.empty()) announce(accept_failure_ + std::strerror(errno), stderr);
            // Out of descriptors or memory: give connections time to end.
            pollfd p{listener_, 0, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        // Only this loop increments `open_`, so a connection over the limit is closed before any
        // count or thread is spent on it.
        if (open_->load() >= limits_.max_connections) {
            ::close(fd);
            continue;
        }
        // Disabling Nagle's algorithm sends small answers at once instead of holding them for more
        // data.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A peer that stops reading: a blocked send gives up (and the answer's
        // writer then waits once more before failing).
        set_timeout(fd, SO_SNDTIMEO, limits_.request_timeout);
        char text[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        // The count rises before the thread exists, so the next limit check already sees this
        // connection.
        open_->fetch_add(1);
        try {
            // `sessions()` runs on the accepting thread inside the try, so a factory that throws
            // also reaches the catch and closes `fd`.
            std::thread([fd, peer = std::string(text), session = sessions(), limits = limits_, open = open_]() mutable {
                serve_connection(fd, std::move(peer), std::move(session), limits);
                open->fetch_sub(1);
            }).detach();
        } catch (...) {
            // No thread for it: it is not left open unserved.
            open_->fetch_sub(1);
            ::close(fd);
        }
    }
}

// Call at most once: assigning to a still-joinable `std::thread` terminates the program.
void SessionThreads::start(net::SessionFactory sessions) {
    acceptor_ = std::thread([this, sessions = std::move(sessions)]() mutable { run(std::move(sessions)); });
}

// Shutting the listener down wakes a blocked accept4 so run sees `stopping_`. A second call finds
// nothing joinable.
void SessionThreads::stop() {
    stopping_.store(true);
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
}

}  // namespace tarvo::db
