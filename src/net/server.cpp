// The threads, the epoll set and the connection states of net::Server.
//
// Every thread of a server runs the same loop: wait on the shared epoll set
// for one event, take the connection it names, do what its state asks
// (read, frame, answer, write, drain) and put it back.  Connections are
// registered one-shot, so an event goes to one thread and the connection is
// that thread's until it re-arms the registration: a complete message is
// answered by the thread that framed it, with no hand-over between threads.
// Because answers may block, the pool grows whenever a thread takes an event
// and no other is left waiting, up to `max_workers`; an idle connection costs
// no thread.
//
// A connection is in one of three states:
//   Waiting    read and framed; answered when a message is complete
//   Writing    a refusal or timeout answer goes out, then it lingers
//   Lingering  the write side is shut; input is read and dropped until the
//              peer closes, `max_drain` bytes came or the idle timeout passed
// A session's Outlet is released (writes through it fail from then on) before
// a connection is refused, drained or closed, and its session ends first.
// The server's lock guards the table of connections, the timer's entries and
// the listener's state; each connection's own lock guards whether a thread
// holds it and its deadline (taken after the server's lock when both are
// needed).  Deadlines are entered in the timer lazily: a later deadline
// leaves the earlier entry in place, and the entry, when it comes due, finds
// the connection's real deadline.  Neither lock is held while a session
// frames or answers.
#include "net/server.hpp"
#include "net/thread_per_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kStopKey = 1;
constexpr uint64_t kTimerKey = 2;
constexpr size_t kReadChunk = 64 * 1024;
// Reads per event, so that one fast sender does not keep its thread for ever.
constexpr int kReadsPerEvent = 16;

// Writes all of `bytes`, waiting up to `timeout` whenever the peer has read
// nothing; false when it is gone or that wait ran out.
bool send_within(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(timeout.count(), INT32_MAX)));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
    }
    return true;
}

}  // namespace

bool Connection::write(std::string_view bytes) {
    if (failed_) return false;
    const bool sent = *outlet_ ? (*outlet_)->write(bytes) : send_within(fd_, bytes, write_timeout_);
    failed_ = !sent;
    return sent;
}

std::shared_ptr<Outlet> Connection::outlet() {
    if (!*outlet_) *outlet_ = std::shared_ptr<Outlet>(new Outlet(fd_, write_timeout_, failed_));
    return *outlet_;
}

bool Outlet::write(std::string_view bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ < 0 || failed_) return false;
    if (!send_within(fd_, bytes, write_timeout_)) {
        failed_ = true;
        // The peer may hold part of these bytes, so nothing can follow them:
        // the connection ends, and the thread that reads it sees the end.
        ::shutdown(fd_, SHUT_RDWR);
    }
    return !failed_;
}

void Outlet::write_now(std::string_view bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0 && !failed_) (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Outlet::release() {
    std::lock_guard<std::mutex> guard(mutex_);
    fd_ = -1;
}

void detail::release_outlet(Outlet& outlet) { outlet.release(); }

struct Server::State {
    ServerLimits limits;
    int listener = -1;
    int epoll = -1;
    int stop_signal = -1;
    int timer = -1;
    uint16_t port = 0;
    SessionFactory sessions;
    std::atomic<bool> stopping{false};
    pthread_t own_thread{};
    bool has_own_thread = false;

    enum class Phase { Waiting, Writing, Lingering };
    struct Conn {
        uint64_t key = 0;
        int fd = -1;
        std::string peer;
        Phase phase = Phase::Waiting;
        bool fresh = true;   // no message answered yet
        bool idle = false;   // waiting for the next message after an answer
        bool at_eof = false;
        std::string input;
        std::string output;  // Writing: what is left to send
        size_t drained = 0;
        std::unique_ptr<Session> session;
        // Taken by the session (Connection::outlet); released before the
        // server writes on its own or closes the socket.
        std::shared_ptr<Outlet> outlet;
        bool registered = false;
        // Guarded by `mu`; read or changed by threads other than the holder
        // only under the server's lock as well, so that a connection is never
        // destroyed under them.
        std::mutex mu;
        bool held = true;    // a thread works on it; events and timers leave it alone
        bool timed_out = false;     // its deadline passed while it was held
        bool missed_event = false;  // an event came while it was held
        Clock::time_point deadline = Clock::time_point::max();
        // Its entry in the timer (max: none); changed under both locks.
        Clock::time_point entry = Clock::time_point::max();
    };

    std::mutex lock;
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    std::set<std::pair<Clock::time_point, uint64_t>> deadlines;
    uint64_t next_key = 3;
    bool accepting = false;  // the listener is armed (or being served)
    Clock::time_point accept_paused_until{};
    Clock::time_point timer_at = Clock::time_point::max();
    std::vector<pthread_t> threads;
    std::atomic<int> waiting{0};

    ~State() {
        for (int fd : {listener, epoll, stop_signal, timer})
            if (fd >= 0) ::close(fd);
    }

    void arm(int fd, uint64_t key, uint32_t events, int op) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.u64 = key;
        ::epoll_ctl(epoll, op, fd, &ev);
    }

    // --- deadlines and the timer (under the lock) ---------------------------------

    void rearm_timer_locked() {
        Clock::time_point next = deadlines.empty() ? Clock::time_point::max() : deadlines.begin()->first;
        if (!accepting && conns.size() < limits.max_connections) next = std::min(next, accept_paused_until);
        if (next == timer_at) return;
        timer_at = next;
        itimerspec spec{};
        if (next != Clock::time_point::max()) {
            const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
            // Zero would disarm the timer: a moment already past fires at once.
            spec.it_value.tv_sec = std::max<long long>(since / 1'000'000'000, 0);
            spec.it_value.tv_nsec = std::max<long long>(since % 1'000'000'000, 1);
        }
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    // Under both locks: an entry no later than the connection's deadline.
    void enter_deadline_locked(Conn& c) {
        if (c.deadline >= c.entry) return;
        if (c.entry != Clock::time_point::max()) deadlines.erase({c.entry, c.key});
        c.entry = c.deadline;
        deadlines.insert({c.entry, c.key});
        if (c.entry < timer_at) rearm_timer_locked();
    }

    // By the holder, under the connection's lock: the new deadline; true when
    // the timer needs an earlier entry (enter_deadline).
    bool set_deadline_held(Conn& c, Clock::time_point when) {
        c.timed_out = false;
        c.deadline = when;
        return when < c.entry;
    }

    void enter_deadline(Conn& c) {
        std::lock_guard<std::mutex> guard(lock);
        std::lock_guard<std::mutex> own(c.mu);
        enter_deadline_locked(c);
    }

    void set_deadline(Conn& c, Clock::time_point when) {
        bool earlier;
        {
            std::lock_guard<std::mutex> own(c.mu);
            earlier = set_deadline_held(c, when);
        }
        if (earlier) enter_deadline(c);
    }

    // --- giving a connection back ------------------------------------------------

    // Waits for `events` on the connection and releases it; `deadline`, when
    // given, is its new deadline.  When an event came while it was held, or
    // its time ran out meanwhile, the thread keeps it and looks at it again
    // (see drive).
    void park(Conn& c, uint32_t events, std::optional<Clock::time_point> deadline = std::nullopt) {
        // Armed while still held: nobody else may close the socket meanwhile.
        // An event from here on finds it held and is noted for the holder.
        arm(c.fd, c.key, events | EPOLLRDHUP, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD);
        c.registered = true;
        if (deadline) set_deadline(c, *deadline);
        std::lock_guard<std::mutex> own(c.mu);
        if (c.timed_out || c.missed_event) {
            t_again = &c;
            return;
        }
        c.held = false;
    }

    // The connection that park() kept for this thread to look at again.
    static inline thread_local Conn* t_again = nullptr;

    // Runs `step` on a held connection, then again as long as park() keeps it.
    void drive(Conn& first, void (State::*step)(Conn&)) {
        t_again = nullptr;
        (this->*step)(first);
        while (Conn* c = std::exchange(t_again, nullptr)) {
            bool timed_out;
            {
                std::lock_guard<std::mutex> own(c->mu);
                timed_out = c->timed_out;
                c->timed_out = c->missed_event = false;
            }
            (this->*(timed_out ? &State::on_timeout : &State::resume))(*c);
        }
    }

    void resume(Conn& c) {
        if (c.phase == Phase::Writing)
            send_some(c);
        else
            on_readable(c);
    }

    // A deadline `wait` from now; none for kNoTimeout.
    static Clock::time_point after(std::chrono::milliseconds wait) {
        return wait == kNoTimeout ? Clock::time_point::max() : Clock::now() + wait;
    }

    static void retire_outlet(Conn& c) {
        if (!c.outlet) return;
        c.outlet->release();
        c.outlet.reset();
    }

    // Ends the session, releases the outlet and closes the socket.
    static void end_connection(Conn& c) {
        // Wakes a write through the outlet that waits for the peer, so that
        // releasing the outlet does not wait out its timeout.
        if (c.outlet) ::shutdown(c.fd, SHUT_RDWR);
        c.session.reset();
        retire_outlet(c);
        ::close(c.fd);
    }

    void close_conn(Conn& c) {
        // Ended outside the server's lock: a session may take locks of its
        // own as it goes.
        end_connection(c);
        const uint64_t key = c.key;
        std::lock_guard<std::mutex> guard(lock);
        if (c.entry != Clock::time_point::max()) deadlines.erase({c.entry, key});
        conns.erase(key);  // `c` is gone from here on
        resume_accepting_locked(Clock::now());
    }

    void resume_accepting_locked(Clock::time_point now) {
        if (accepting || stopping.load() || conns.size() >= limits.max_connections) return;
        if (now < accept_paused_until) return rearm_timer_locked();
        accepting = true;
        arm(listener, kListenerKey, EPOLLIN, EPOLL_CTL_MOD);
    }

    // --- the states ---------------------------------------------------------------

    void linger(Conn& c) {
        // The session ends before the peer sees the end, so that what it
        // stood for (a relay's list of peers) no longer counts the connection
        // by then.
        c.session.reset();
        retire_outlet(c);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Lingering;
        c.drained = 0;
        c.input.clear();
        park(c, EPOLLIN, Clock::now() + limits.idle_timeout);
    }

    // Sends what the socket takes now; the rest waits for the socket.
    void send_some(Conn& c) {
        while (!c.output.empty()) {
            const ssize_t n = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return park(c, EPOLLOUT);
                return close_conn(c);
            }
            c.output.erase(0, static_cast<size_t>(n));
            set_deadline(c, Clock::now() + *limits.write_timeout);
        }
        linger(c);
    }

    void refuse(Conn& c, std::string reply) {
        if (reply.empty()) return close_conn(c);
        retire_outlet(c);
        c.phase = Phase::Writing;
        c.output = std::move(reply);
        set_deadline(c, Clock::now() + *limits.write_timeout);
        send_some(c);
    }

    // Answers the complete message on this thread (the pool keeps another
    // waiting for events meanwhile).  True when the connection stays with the
    // caller because more input is buffered (pipelined messages); otherwise
    // it has been parked, closed or left lingering.
    bool answer(Conn& c) {
        // The deadline is left as it is: while the connection is held, the
        // timer only marks it, and the next deadline set clears the mark.
        bool keep_open = false;
        Connection connection(c.fd, c.peer, *limits.write_timeout, &c.outlet);
        try {
            keep_open = c.session->serve(connection) && !connection.failed();
        } catch (...) {
            // A handler that fails abnormally costs its own connection only.
            keep_open = false;
        }
        if (!keep_open) {
            char unread;
            if (c.input.empty() && c.session->peer_is_done() &&
                ::recv(c.fd, &unread, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                close_conn(c);
            else
                linger(c);
            return false;
        }
        c.fresh = false;
        c.idle = c.input.empty();
        if (c.idle) {
            park(c, EPOLLIN, after(c.session->idle_timeout().value_or(limits.idle_timeout)));
            return false;
        }
        // A pipelined message already arrived behind the last one.
        set_deadline(c, Clock::now() + limits.request_timeout);
        return true;
    }

    // Frames the buffered input and acts on the answer.  True when more input
    // is needed: the connection is still the caller's; otherwise it has been
    // answered, refused or closed.
    bool frame(Conn& c) {
        while (true) {
            Framing f = c.session->frame(c.input, c.at_eof);
            switch (f.kind) {
                case Framing::Kind::More:
                    if (c.at_eof) {
                        close_conn(c);
                        return false;
                    }
                    if (!f.interim.empty()) {
                        if (c.outlet)
                            c.outlet->write_now(f.interim);
                        else
                            (void)::send(c.fd, f.interim.data(), f.interim.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    }
                    // The first bytes after an idle spell start the message's clock;
                    // once its head is in, every read that brings more renews it.
                    if (f.head_complete || (c.idle && !c.input.empty())) {
                        c.idle = false;
                        set_deadline(c, Clock::now() + limits.request_timeout);
                    }
                    return true;
                case Framing::Kind::Ready:
                    c.input.erase(0, std::min(f.consumed, c.input.size()));
                    // Pipelined messages are answered one after another here,
                    // not by nesting.
                    if (answer(c)) continue;
                    return false;
                case Framing::Kind::Refuse: refuse(c, std::move(f.reply)); return false;
                case Framing::Kind::Close: close_conn(c); return false;
            }
            return false;
        }
    }

    void on_readable(Conn& c) {
        char buffer[kReadChunk];
        for (int reads = 0; reads < kReadsPerEvent; ++reads) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return park(c, EPOLLIN);
                return close_conn(c);
            }
            if (c.phase == Phase::Lingering) {
                c.drained += static_cast<size_t>(n);
                if (n == 0 || c.drained > limits.max_drain) return close_conn(c);
                continue;
            }
            if (n == 0) c.at_eof = true;
            c.input.append(buffer, static_cast<size_t>(n));
            if (!frame(c)) return;
            if (static_cast<size_t>(n) < sizeof buffer) break;  // nothing more waits now
        }
        park(c, EPOLLIN);
    }

    void on_timeout(Conn& c) {
        if (c.phase == Phase::Waiting && !c.idle) return refuse(c, c.session->timeout_reply());
        close_conn(c);
    }

    // --- events ------------------------------------------------------------------

    void on_connection_event(uint64_t key) {
        Conn* c;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = conns.find(key);
            if (it == conns.end()) return;
            c = it->second.get();
            std::lock_guard<std::mutex> own(c->mu);
            if (c->held) {
                c->missed_event = true;
                return;
            }
            c->held = true;
        }
        drive(*c, &State::resume);
    }

    void on_timer() {
        uint64_t expirations;
        (void)!::read(timer, &expirations, sizeof expirations);
        std::vector<Conn*> expired;
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> guard(lock);
            while (!deadlines.empty() && deadlines.begin()->first <= now) {
                const uint64_t key = deadlines.begin()->second;
                deadlines.erase(deadlines.begin());
                Conn& c = *conns.at(key);
                std::lock_guard<std::mutex> own(c.mu);
                c.entry = Clock::time_point::max();
                if (c.deadline > now) {
                    // Moved later since it was entered.
                    if (c.deadline != Clock::time_point::max()) enter_deadline_locked(c);
                    continue;
                }
                c.deadline = Clock::time_point::max();
                // A connection in a thread's hands meets its timeout when the
                // thread lets it go.
                if (c.held) {
                    c.timed_out = true;
                    continue;
                }
                c.held = true;
                expired.push_back(&c);
            }
            resume_accepting_locked(now);
            timer_at = Clock::time_point::min();  // the timer has fired: set it anew
            rearm_timer_locked();
            arm(timer, kTimerKey, EPOLLIN, EPOLL_CTL_MOD);
        }
        for (Conn* c : expired) drive(*c, &State::on_timeout);
    }

    // Accepts one connection, lets the listener go to the next thread, and
    // serves what the new connection has sent already.
    void on_listener() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (conns.size() >= limits.max_connections) {
                accepting = false;  // a closing connection re-arms it
                return;
            }
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int fd;
        do {
            fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
        if (fd < 0) {
            const int error = errno;
            if (error != EAGAIN && error != EWOULDBLOCK) detail::report_accept_failure(limits, error);
            std::lock_guard<std::mutex> guard(lock);
            if (error == EAGAIN || error == EWOULDBLOCK) {
                arm(listener, kListenerKey, EPOLLIN, EPOLL_CTL_MOD);
            } else {
                // Out of descriptors or memory: wait for connections to end.
                accepting = false;
                accept_paused_until = Clock::now() + detail::kAcceptPause;
                rearm_timer_locked();
            }
            return;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        char text[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        auto owned = std::make_unique<Conn>();
        Conn& c = *owned;
        c.fd = fd;
        c.peer = text;
        c.session = sessions();
        {
            std::lock_guard<std::mutex> guard(lock);
            c.key = next_key++;
            conns.emplace(c.key, std::move(owned));
            // Nobody else knows the connection yet: its own lock is not needed.
            c.deadline = Clock::now() + limits.request_timeout;
            enter_deadline_locked(c);
            if (conns.size() < limits.max_connections)
                arm(listener, kListenerKey, EPOLLIN, EPOLL_CTL_MOD);
            else
                accepting = false;
        }
        drive(c, &State::resume);
    }

    static void* thread_main(void* raw) {
        static_cast<State*>(raw)->event_loop();
        return nullptr;
    }

    void spawn_thread_locked() {
        if (threads.size() + 1 >= limits.max_workers) return;  // the loop's first thread counts too
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, limits.worker_stack_bytes);
        pthread_t thread;
        if (pthread_create(&thread, &attr, &State::thread_main, this) == 0) {
            threads.push_back(thread);
            ++waiting;  // counted as waiting from the start, so that it is not started twice
        }
        pthread_attr_destroy(&attr);
    }

    void event_loop() {
        epoll_event ev{};
        while (true) {
            const int n = ::epoll_wait(epoll, &ev, 1, -1);
            if (n < 0 && errno != EINTR) return;
            if (stopping.load(std::memory_order_acquire)) return;
            if (n <= 0) continue;
            // This thread may now block in an answer: keep one waiting.
            if (--waiting == 0) {
                std::lock_guard<std::mutex> guard(lock);
                if (waiting.load() == 0) spawn_thread_locked();
            }
            switch (ev.data.u64) {
                case kStopKey: break;
                case kListenerKey: on_listener(); break;
                case kTimerKey: on_timer(); break;
                default: on_connection_event(ev.data.u64); break;
            }
            ++waiting;
        }
    }

    void run() {
        if (limits.thread_per_connection)
            return detail::serve_thread_per_connection(listener, stop_signal, limits, sessions);
        {
            std::lock_guard<std::mutex> guard(lock);
            accepting = true;
            arm(listener, kListenerKey, EPOLLIN, EPOLL_CTL_MOD);
        }
        waiting = 1;
        event_loop();
        // Stopping: the stop signal stays readable, so every thread leaves its
        // wait; threads inside an answer leave after it.
        std::vector<pthread_t> others;
        {
            std::lock_guard<std::mutex> guard(lock);
            others.swap(threads);
        }
        for (pthread_t t : others) pthread_join(t, nullptr);
        for (auto& [key, c] : conns) end_connection(*c);
        conns.clear();
        deadlines.clear();
    }
};

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>, std::string> Server::bind(uint16_t port, ServerLimits limits,
                                                          const std::string& address) {
    auto state = std::make_unique<State>();
    state->limits = limits;
    if (state->limits.max_connections == 0) state->limits.max_connections = 1;
    // Two at least: one answers while one waits for events.
    state->limits.max_workers = std::max<size_t>(state->limits.max_workers, 2);
    state->limits.write_timeout = state->limits.write_timeout.value_or(state->limits.request_timeout);
    auto system_error = [] { return std::string(std::strerror(errno)); };

    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1)
        return Err("alamat tidak valid: " + address);
    state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (state->listener < 0) return Err(system_error());
    int yes = 1;
    ::setsockopt(state->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(state->listener, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
        ::listen(state->listener, SOMAXCONN) != 0)
        return Err(system_error());
    socklen_t length = sizeof socket_address;
    if (::getsockname(state->listener, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0)
        return Err(system_error());
    state->port = ntohs(socket_address.sin_port);

    state->stop_signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->stop_signal < 0) return Err(system_error());
    if (limits.thread_per_connection) return std::unique_ptr<Server>(new Server(std::move(state)));
    state->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    state->timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (state->epoll < 0 || state->timer < 0) return Err(system_error());
    // The stop signal is level-triggered and never read: it wakes every thread.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kStopKey;
    ::epoll_ctl(state->epoll, EPOLL_CTL_ADD, state->stop_signal, &ev);
    state->arm(state->timer, kTimerKey, EPOLLIN, EPOLL_CTL_ADD);
    state->arm(state->listener, kListenerKey, 0, EPOLL_CTL_ADD);
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

uint16_t Server::port() const noexcept { return state_->port; }

void Server::run(SessionFactory sessions) {
    state_->sessions = std::move(sessions);
    state_->run();
}

void Server::start(SessionFactory sessions) {
    state_->sessions = std::move(sessions);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, state_->limits.worker_stack_bytes);
    state_->has_own_thread = pthread_create(&state_->own_thread, &attr, [](void* raw) -> void* {
        static_cast<State*>(raw)->run();
        return nullptr;
    }, state_.get()) == 0;
    pthread_attr_destroy(&attr);
}

void Server::stop() {
    if (!state_) return;
    state_->stopping.store(true, std::memory_order_release);
    const uint64_t one = 1;
    while (::write(state_->stop_signal, &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (state_->has_own_thread) {
        pthread_join(state_->own_thread, nullptr);
        state_->has_own_thread = false;
    }
}

}  // namespace tarvo::net
