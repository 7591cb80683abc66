// The connection core that every server of the system runs on.
//
// A pool of threads shares one epoll set that accepts connections, reads what
// they send and holds the idle ones; a protocol's Session (one per
// connection) says when the bytes received so far hold a complete message,
// and the thread that read it answers it there.  Answers may block (two slow
// requests run at once): the pool grows whenever no other thread is left
// waiting for events, up to a cap, and an idle connection holds no thread.
//
// What one peer may cost is bounded: a message must be complete within
// `request_timeout` of its first byte (a fresh connection's clock starts at
// accept, so a silent peer is answered too), an idle connection is closed
// after `idle_timeout` (unless its session says otherwise), a peer that stops
// reading what is written to it is dropped after `write_timeout`, the number of open connections is capped (accepting
// pauses at the cap) and the size of a message is the session's to cap.
// Listeners bind 127.0.0.1 unless an address is given.  A server may instead
// give each connection a thread of its own (ServerLimits::thread_per_connection)
// under the same limits.
//
// A session that must write outside its answers (a relay that passes one
// peer's message on to the others) takes its connection's Outlet: a handle
// that any thread may write through for as long as the connection stays open.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tarvo::net {

// A timeout that never comes (Session::idle_timeout).
inline constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

struct ServerLimits {
    size_t max_connections = 1024;
    std::chrono::milliseconds request_timeout{10'000};
    std::chrono::milliseconds idle_timeout{5'000};
    // How long a peer may read nothing of what is written to it; unset: the
    // request timeout.
    std::optional<std::chrono::milliseconds> write_timeout;
    // Threads are started as answers keep them busy and stay for later ones.
    size_t max_workers = 64;
    size_t worker_stack_bytes = 8 * 1024 * 1024;
    // Input read and dropped after the last answer before closing: closing
    // with unread input makes the kernel reset the connection, and the peer
    // may then lose the answer.
    size_t max_drain = 1024 * 1024;
    // Each connection on a thread of its own, with blocking reads and writes,
    // instead of the shared pool: two system calls per request against the
    // pool's four and its hand-offs, and a peer that stops reading holds only
    // its own thread.  For protocols of short requests and answers (a
    // database's wire protocol, a cache).  Every limit above holds, except that
    // a connection beyond the cap is closed at once and `max_workers` has no
    // say (a connection is a thread).
    bool thread_per_connection = false;
    // When accepting fails (out of descriptors or memory): the start of a line
    // written to standard error with the system's text after it; empty: none.
    std::string accept_failure;
};

// A connection's write side as a handle that outlives one answer.  Any
// thread may write through it; each write goes out whole, never interleaved
// with another write through it or with the session's own answers.  Once the
// server has let the connection go (closed it, or started a refusal or its
// drain), or once a write has failed, every write fails at once and touches
// no socket.  A failed write also ends the connection: the server closes it as
// if the peer had left, and its session goes with it.
class Outlet;
namespace detail {
void release_outlet(Outlet& outlet);
}

class Outlet {
public:
    Outlet(const Outlet&) = delete;
    Outlet& operator=(const Outlet&) = delete;
    // Writes all of `bytes`, waiting while the peer reads; false when the
    // connection is gone or the peer has read nothing for the write timeout.
    bool write(std::string_view bytes);

private:
    friend class Connection;
    friend class Server;
    friend void detail::release_outlet(Outlet& outlet);
    Outlet(int fd, std::chrono::milliseconds write_timeout, bool failed) noexcept
        : fd_(fd), write_timeout_(write_timeout), failed_(failed) {}
    // By the server: sends what the socket takes now, without waiting.
    void write_now(std::string_view bytes);
    // By the server, before it writes on its own or closes the socket; waits
    // for a write in progress.
    void release();

    std::mutex mutex_;
    int fd_;  // -1 once released
    std::chrono::milliseconds write_timeout_;
    bool failed_;
};

// The connection as a session sees it while it answers one message.
class Connection {
public:
    // `outlet` is where the connection keeps its Outlet once one is taken;
    // without one the Connection keeps it itself.
    Connection(int fd, std::string peer, std::chrono::milliseconds write_timeout,
               std::shared_ptr<Outlet>* outlet = nullptr) noexcept
        : fd_(fd), peer_(std::move(peer)), write_timeout_(write_timeout), outlet_(outlet ? outlet : &own_outlet_) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Writes all of `bytes`, waiting while the peer reads; false once the peer
    // is gone or has read nothing for the write timeout (later writes then
    // fail at once).
    bool write(std::string_view bytes);
    // The peer's address without its port ("127.0.0.1").
    const std::string& peer_address() const noexcept { return peer_; }
    bool failed() const noexcept { return failed_; }
    // The handle for writing to this connection from other threads, now and
    // after this answer; the same one every time it is asked for.  From then
    // on this Connection's own writes go through it too.
    std::shared_ptr<Outlet> outlet();

private:
    int fd_;
    std::string peer_;
    std::chrono::milliseconds write_timeout_;
    bool failed_ = false;
    std::shared_ptr<Outlet>* outlet_;
    std::shared_ptr<Outlet> own_outlet_;
};

// What the server does with the bytes a connection has sent so far.
struct Framing {
    enum class Kind {
        More,     // wait for more input
        Ready,    // `consumed` bytes form a message: serve it
        Refuse,   // write `reply` and close
        Close,    // close without a word
    };
    Kind kind = Kind::More;
    size_t consumed = 0;
    std::string reply;
    // More: the message's head is complete, so each read that brings more of
    // it renews the deadline (a body may take long; a head may not).
    bool head_complete = false;
    // More: written at once, before waiting (an interim answer such as
    // "100 Continue").
    std::string interim;
};

// One connection's protocol state.  frame() and serve() run on whichever
// thread holds the connection, one call at a time, each after the previous
// one returned, so a session needs no lock of its own.
class Session {
public:
    virtual ~Session() = default;
    // `input` is everything received and not yet consumed; `at_eof` says the
    // peer has stopped sending.
    virtual Framing frame(std::string_view input, bool at_eof) = 0;
    // Answers the message of the last Ready; true keeps the connection open
    // for another message.
    virtual bool serve(Connection& connection) = 0;
    // Written when a message (or a fresh connection's first one) does not
    // arrive in time; empty closes without a word.
    virtual std::string timeout_reply() = 0;
    // After serve() closed the connection: whether the peer has said it sends
    // nothing more (an HTTP client's "Connection: close").  Then, with no
    // input left unread, the socket closes at once instead of lingering.
    virtual bool peer_is_done() const { return false; }
    // After serve() kept the connection open: how long it may stay silent
    // before the next message; unset: the server's idle timeout, kNoTimeout:
    // for as long as the peer stays (a WebSocket client may say nothing for
    // hours and still expect what others send).
    virtual std::optional<std::chrono::milliseconds> idle_timeout() const { return std::nullopt; }
};

using SessionFactory = std::function<std::unique_ptr<Session>()>;

class Server {
public:
    // Binds `address`:`port` (port 0: one the system chooses) and listens.
    // The error is the system's text.
    static Result<std::unique_ptr<Server>, std::string> bind(uint16_t port, ServerLimits limits = {},
                                                             const std::string& address = "127.0.0.1");
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    uint16_t port() const noexcept;
    // Serves on the calling thread (the pool's first) until stop() from any
    // thread; then closes every connection and waits for the pool.
    void run(SessionFactory sessions);
    // Serves on a thread of its own; stop() or the destructor ends it.
    void start(SessionFactory sessions);
    void stop();

private:
    struct State;
    explicit Server(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tarvo::net
