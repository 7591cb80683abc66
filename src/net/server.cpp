// The epoll loop, the worker pool and the connection states of net::Server.
//
// A connection is in one of four states:
//   Waiting  polled for input; the bytes so far are framed after each read
//   Busy     a worker answers its message; not polled, the loop leaves it alone
//   Writing  the loop writes a refusal or a timeout answer, then lingers
//   Lingering  the write side is shut; input is read and dropped until the
//            peer closes, `max_drain` bytes came or the idle timeout passed
// The loop owns every connection but a busy one's socket, which the worker
// uses until it hands the connection back through the completion queue.
#include "net/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo::net {

namespace {

using Clock = std::chrono::steady_clock;

// Accepting fails while the process is out of descriptors; the listener stays
// readable then, so it is left out of the poll for this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kWakeKey = 1;
constexpr size_t kReadChunk = 64 * 1024;
// Reads per readiness event, so that one fast sender does not starve the rest.
constexpr int kReadsPerEvent = 16;

int milliseconds_until(Clock::time_point when, Clock::time_point now) {
    if (when == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

bool Connection::write(std::string_view bytes) {
    size_t sent = 0;
    while (!failed_ && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failed_ = true;
            break;
        }
        pollfd p{fd_, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(write_timeout_.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) failed_ = true;
    }
    return !failed_;
}

struct Server::State {
    ServerLimits limits;
    int listener = -1;
    int epoll = -1;
    int wake = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread own_thread;

    enum class Phase { Waiting, Busy, Writing, Lingering };
    struct Conn {
        int fd = -1;
        std::string peer;
        Phase phase = Phase::Waiting;
        bool fresh = true;      // no message answered yet
        bool head_complete = false;
        bool at_eof = false;
        bool idle = false;      // waiting for the next message after an answer
        std::string input;
        std::string output;     // Writing: what is left to send
        size_t drained = 0;
        Clock::time_point deadline = Clock::time_point::max();
        std::unique_ptr<Session> session;
    };
    std::unordered_map<uint64_t, Conn> conns;
    std::set<std::pair<Clock::time_point, uint64_t>> deadlines;
    uint64_t next_key = 2;
    bool accepting = false;
    Clock::time_point accept_paused_until{};

    // The worker pool.
    struct Job {
        uint64_t key;
        Session* session;
        int fd;
        std::string peer;
    };
    std::mutex pool_lock;
    std::condition_variable pool_signal;
    std::deque<Job> jobs;
    size_t idle_workers = 0;
    std::vector<pthread_t> workers;
    bool workers_stop = false;
    // Connections handed back by the workers: key, keep open.  A lock of its
    // own, so that handing back does not wait for the loop's dispatching.
    std::mutex done_lock;
    std::vector<std::pair<uint64_t, bool>> completions;

    ~State() {
        for (int fd : {listener, epoll, wake})
            if (fd >= 0) ::close(fd);
    }

    void signal_wake() {
        const uint64_t one = 1;
        while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void set_deadline(uint64_t key, Conn& c, Clock::time_point when) {
        if (c.deadline != Clock::time_point::max()) deadlines.erase({c.deadline, key});
        c.deadline = when;
        if (when != Clock::time_point::max()) deadlines.insert({when, key});
    }

    void watch(uint64_t key, int fd, uint32_t events, int op) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = key;
        ::epoll_ctl(epoll, op, fd, &ev);
    }

    void close_conn(uint64_t key) {
        auto it = conns.find(key);
        if (it == conns.end()) return;
        Conn& c = it->second;
        set_deadline(key, c, Clock::time_point::max());
        ::close(c.fd);  // also leaves the epoll set
        conns.erase(it);
    }

    // `watched`: the socket is in the epoll set (a busy one is not).
    void linger(uint64_t key, Conn& c, bool watched) {
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Phase::Lingering;
        c.drained = 0;
        c.input.clear();
        c.session.reset();
        set_deadline(key, c, Clock::now() + limits.idle_timeout);
        watch(key, c.fd, EPOLLIN | EPOLLRDHUP, watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD);
    }

    // Sends what the socket takes now; the rest waits for the next poll.
    void send_some(uint64_t key, Conn& c) {
        while (!c.output.empty()) {
            const ssize_t n = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                return close_conn(key);
            }
            c.output.erase(0, static_cast<size_t>(n));
            set_deadline(key, c, Clock::now() + limits.request_timeout);
        }
        linger(key, c, true);
    }

    void refuse(uint64_t key, Conn& c, std::string reply) {
        if (reply.empty()) return close_conn(key);
        c.phase = Phase::Writing;
        c.output = std::move(reply);
        set_deadline(key, c, Clock::now() + limits.request_timeout);
        watch(key, c.fd, EPOLLOUT, EPOLL_CTL_MOD);
        send_some(key, c);
    }

    void dispatch(uint64_t key, Conn& c) {
        c.phase = Phase::Busy;
        set_deadline(key, c, Clock::time_point::max());
        watch(key, c.fd, 0, EPOLL_CTL_DEL);
        std::unique_lock<std::mutex> lock(pool_lock);
        jobs.push_back(Job{key, c.session.get(), c.fd, c.peer});
        // Each idle worker takes one waiting job; an idle worker that has not
        // woken yet for an earlier job is not free for this one.
        if (jobs.size() <= idle_workers) {
            lock.unlock();
            pool_signal.notify_one();
            return;
        }
        if (workers.size() >= limits.max_workers) return;  // the job waits for a worker
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, limits.worker_stack_bytes);
        pthread_t thread;
        if (pthread_create(&thread, &attr, &State::worker_main, this) == 0) workers.push_back(thread);
        pthread_attr_destroy(&attr);
        // With no worker at all the job cannot run: hand the connection back
        // closed rather than leave it hanging.
        if (workers.empty()) {
            jobs.pop_back();
            lock.unlock();
            hand_back(key, false);
        }
    }

    void hand_back(uint64_t key, bool keep_open) {
        bool first;
        {
            std::lock_guard<std::mutex> lock(done_lock);
            first = completions.empty();
            completions.emplace_back(key, keep_open);
        }
        // The loop takes every waiting completion at once: one wake is enough.
        if (first) signal_wake();
    }

    // Frames the buffered input and acts on the answer.
    void frame(uint64_t key, Conn& c) {
        Framing f = c.session->frame(c.input, c.at_eof);
        switch (f.kind) {
            case Framing::Kind::More:
                if (c.at_eof) return close_conn(key);
                if (!f.interim.empty())
                    (void)::send(c.fd, f.interim.data(), f.interim.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                // The first bytes after an idle spell start the message's clock;
                // once its head is in, every read that brings more renews it.
                if (f.head_complete || (c.idle && !c.input.empty())) {
                    c.idle = false;
                    set_deadline(key, c, Clock::now() + limits.request_timeout);
                }
                return;
            case Framing::Kind::Ready:
                c.input.erase(0, std::min(f.consumed, c.input.size()));
                return dispatch(key, c);
            case Framing::Kind::Refuse: return refuse(key, c, std::move(f.reply));
            case Framing::Kind::Close: return close_conn(key);
        }
    }

    void on_readable(uint64_t key, Conn& c) {
        char buffer[kReadChunk];
        for (int reads = 0; reads < kReadsPerEvent; ++reads) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                return close_conn(key);
            }
            if (c.phase == Phase::Lingering) {
                c.drained += static_cast<size_t>(n);
                if (n == 0 || c.drained > limits.max_drain) return close_conn(key);
                continue;
            }
            if (n == 0) {
                c.at_eof = true;
                return frame(key, c);
            }
            c.input.append(buffer, static_cast<size_t>(n));
            frame(key, c);
            // Framing may have closed the connection or handed it on.
            auto it = conns.find(key);
            if (it == conns.end() || it->second.phase != Phase::Waiting) return;
            if (static_cast<size_t>(n) < sizeof buffer) return;
        }
    }

    void on_timeout(uint64_t key, Conn& c) {
        if (c.phase == Phase::Waiting && !c.idle) {
            std::string reply = c.session->timeout_reply();
            return refuse(key, c, std::move(reply));
        }
        close_conn(key);
    }

    void set_accepting(bool on) {
        if (on == accepting) return;
        accepting = on;
        watch(kListenerKey, listener, on ? static_cast<uint32_t>(EPOLLIN) : 0u, EPOLL_CTL_MOD);
    }

    void accept_some(const SessionFactory& sessions) {
        while (conns.size() < limits.max_connections) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: wait for connections to end.
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    accept_paused_until = Clock::now() + kAcceptPause;
                    set_accepting(false);
                }
                return;
            }
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            char text[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            const uint64_t key = next_key++;
            Conn& c = conns[key];
            c.fd = fd;
            c.peer = text;
            c.session = sessions();
            set_deadline(key, c, Clock::now() + limits.request_timeout);
            watch(key, fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
        }
    }

    void take_completions() {
        uint64_t count;
        while (::read(wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::vector<std::pair<uint64_t, bool>> done;
        {
            std::lock_guard<std::mutex> lock(done_lock);
            done.swap(completions);
        }
        for (auto [key, keep_open] : done) {
            auto it = conns.find(key);
            if (it == conns.end()) continue;
            Conn& c = it->second;
            if (!keep_open) {
                linger(key, c, false);
                continue;
            }
            c.phase = Phase::Waiting;
            c.fresh = false;
            c.idle = c.input.empty();
            watch(key, c.fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
            if (c.idle) {
                set_deadline(key, c, Clock::now() + limits.idle_timeout);
            } else {
                // A pipelined message already arrived behind the last one.
                set_deadline(key, c, Clock::now() + limits.request_timeout);
                frame(key, c);
            }
        }
    }

    void loop(const SessionFactory& sessions) {
        set_accepting(true);
        std::vector<epoll_event> events(256);
        while (!stopping.load(std::memory_order_acquire)) {
            Clock::time_point now = Clock::now();
            if (!accepting && conns.size() < limits.max_connections && now >= accept_paused_until)
                set_accepting(true);
            Clock::time_point wake_at = deadlines.empty() ? Clock::time_point::max() : deadlines.begin()->first;
            if (!accepting && conns.size() < limits.max_connections) wake_at = std::min(wake_at, accept_paused_until);
            const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                       milliseconds_until(wake_at, now));
            if (n < 0 && errno != EINTR) break;
            bool listener_ready = false;
            for (int i = 0; i < n; ++i) {
                const uint64_t key = events[i].data.u64;
                if (key == kListenerKey) {
                    listener_ready = true;
                    continue;
                }
                if (key == kWakeKey) {
                    take_completions();
                    continue;
                }
                auto it = conns.find(key);
                if (it == conns.end()) continue;
                Conn& c = it->second;
                switch (c.phase) {
                    case Phase::Waiting:
                    case Phase::Lingering: on_readable(key, c); break;
                    case Phase::Writing: send_some(key, c); break;
                    case Phase::Busy: break;
                }
            }
            now = Clock::now();
            while (!deadlines.empty() && deadlines.begin()->first <= now) {
                const uint64_t key = deadlines.begin()->second;
                Conn& c = conns.at(key);
                set_deadline(key, c, Clock::time_point::max());
                on_timeout(key, c);
            }
            if (listener_ready && accepting) accept_some(sessions);
            if (conns.size() >= limits.max_connections) set_accepting(false);
        }
        shut_down();
    }

    void shut_down() {
        {
            std::lock_guard<std::mutex> lock(pool_lock);
            workers_stop = true;
            jobs.clear();
        }
        pool_signal.notify_all();
        for (pthread_t w : workers) pthread_join(w, nullptr);
        workers.clear();
        for (auto& [key, c] : conns) ::close(c.fd);
        conns.clear();
        deadlines.clear();
        completions.clear();
    }

    static void* worker_main(void* raw) {
        auto* self = static_cast<State*>(raw);
        std::unique_lock<std::mutex> lock(self->pool_lock);
        while (true) {
            ++self->idle_workers;
            self->pool_signal.wait(lock, [&] { return self->workers_stop || !self->jobs.empty(); });
            --self->idle_workers;
            if (self->workers_stop) return nullptr;
            Job job = std::move(self->jobs.front());
            self->jobs.pop_front();
            lock.unlock();
            bool keep_open = false;
            Connection connection(job.fd, std::move(job.peer), self->limits.request_timeout);
            try {
                keep_open = job.session->serve(connection) && !connection.failed();
            } catch (...) {
                // A handler that fails abnormally costs its own connection only.
                keep_open = false;
            }
            self->hand_back(job.key, keep_open);
            lock.lock();
        }
    }
};

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { stop(); }

Result<std::unique_ptr<Server>, std::string> Server::bind(uint16_t port, ServerLimits limits,
                                                          const std::string& address) {
    auto state = std::make_unique<State>();
    state->limits = limits;
    if (state->limits.max_connections == 0) state->limits.max_connections = 1;
    if (state->limits.max_workers == 0) state->limits.max_workers = 1;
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

    state->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->epoll < 0 || state->wake < 0) return Err(system_error());
    state->watch(kWakeKey, state->wake, EPOLLIN, EPOLL_CTL_ADD);
    state->watch(kListenerKey, state->listener, 0, EPOLL_CTL_ADD);
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

uint16_t Server::port() const noexcept { return state_->port; }

void Server::run(SessionFactory sessions) { state_->loop(sessions); }

void Server::start(SessionFactory sessions) {
    state_->own_thread = std::thread([state = state_.get(), sessions = std::move(sessions)] { state->loop(sessions); });
}

void Server::stop() {
    if (!state_) return;
    state_->stopping.store(true, std::memory_order_release);
    state_->signal_wake();
    if (state_->own_thread.joinable()) state_->own_thread.join();
}

}  // namespace tarvo::net
