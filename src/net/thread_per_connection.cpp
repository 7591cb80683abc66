// One thread per connection, with blocking reads and writes: a request costs
// two system calls (a receive, a send) against the pool's four and its
// hand-offs, and a peer that stops reading holds only its own thread.  The
// limits are the pool's: the first message and every begun one must be
// complete within the request timeout (the session's timeout reply answers a
// late one), a connection idle for its idle timeout closes, a peer that reads
// nothing for the write timeout is dropped, connections beyond the cap are
// closed at once, and a closing connection drains what the peer still sends.
#include "net/thread_per_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace tarvo::net::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kConnectionReadChunk = 16 * 1024;

// The open connections, shared by the acceptor and the connection threads (a
// thread may end after the acceptor has stopped waiting for it to).
struct OpenConnections {
    std::mutex mu;
    std::condition_variable all_closed;
    std::unordered_set<int> fds;
};

// kNoTimeout: none.
void set_socket_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval tv{};
    if (timeout != kNoTimeout) {
        timeout = std::max(timeout, std::chrono::milliseconds(1));
        tv = {static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    }
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

struct ConnectionThread {
    int fd;
    std::string peer;
    std::unique_ptr<Session> session;
    ServerLimits limits;
    std::shared_ptr<OpenConnections> open;
    std::shared_ptr<Outlet> outlet;
    bool closed_at_once = false;

    std::chrono::milliseconds write_timeout() const { return *limits.write_timeout; }

    // Ends the session and its outlet before the peer sees the end, as the pool does.
    void end_session() {
        if (outlet) ::shutdown(fd, SHUT_RDWR);  // wakes a write through it that waits for the peer
        session.reset();
        if (outlet) release_outlet(*outlet);
        outlet.reset();
    }

    // Writes a refusal or timeout answer outside any outlet.
    void write_last(std::string_view reply) {
        end_session();
        if (!reply.empty()) Connection(fd, peer, write_timeout()).write(reply);
    }

    // Reads and drops what the peer still sends, so that the kernel does not
    // reset the connection (and lose the last answer) over unread bytes.  A
    // peer that neither sends nor closes holds a thread here, so this waits
    // no longer than a message may take.
    void drain() {
        ::shutdown(fd, SHUT_WR);
        char buffer[kConnectionReadChunk];
        size_t drained = 0;
        const Clock::time_point deadline = Clock::now() + std::min(limits.idle_timeout, limits.request_timeout);
        while (drained <= limits.max_drain) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX))) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            drained += static_cast<size_t>(n);
        }
    }

    void serve() {
        std::string input;
        bool at_eof = false;
        bool idle = false;  // waiting for the next message after an answer
        Clock::time_point deadline = Clock::now() + limits.request_timeout;
        std::chrono::milliseconds armed{-1};  // the receive timeout set on the socket
        char buffer[kConnectionReadChunk];
        while (true) {
            Framing f = session->frame(input, at_eof);
            if (f.kind == Framing::Kind::Ready) {
                input.erase(0, std::min(f.consumed, input.size()));
                Connection connection(fd, peer, write_timeout(), &outlet);
                bool keep = false;
                try {
                    keep = session->serve(connection) && !connection.failed();
                } catch (...) {
                    // A handler that fails abnormally costs its own connection only.
                }
                if (!keep) {
                    char unread;
                    // After a failed write nothing can reach the peer any more.
                    closed_at_once = connection.failed() || (input.empty() && session->peer_is_done() &&
                                     ::recv(fd, &unread, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
                                     (errno == EAGAIN || errno == EWOULDBLOCK));
                    end_session();
                    return;
                }
                idle = input.empty();
                deadline = Clock::now() + limits.request_timeout;
                continue;
            }
            if (f.kind == Framing::Kind::Refuse) return write_last(f.reply);
            if (f.kind == Framing::Kind::Close || at_eof) {
                closed_at_once = true;
                return end_session();
            }
            if (!f.interim.empty()) Connection(fd, peer, write_timeout(), &outlet).write(f.interim);
            if (f.head_complete) deadline = Clock::now() + limits.request_timeout;

            const auto wait = idle ? session->idle_timeout().value_or(limits.idle_timeout)
                                   : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (wait.count() <= 0) return write_last(session->timeout_reply());
            // Between requests the idle timeout stays set: no system call.
            if (!idle || wait != armed) {
                set_socket_timeout(fd, SO_RCVTIMEO, wait);
                armed = idle ? wait : std::chrono::milliseconds(-1);
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if ((errno == EAGAIN || errno == EWOULDBLOCK) && !idle) continue;  // the deadline decides
                closed_at_once = true;
                return end_session();
            }
            if (n == 0) {
                at_eof = true;
                continue;
            }
            if (idle) {
                idle = false;
                deadline = Clock::now() + limits.request_timeout;
            }
            input.append(buffer, static_cast<size_t>(n));
        }
    }

    static void* main(void* raw) {
        std::unique_ptr<ConnectionThread> self(static_cast<ConnectionThread*>(raw));
        self->serve();
        if (!self->closed_at_once) self->drain();
        std::shared_ptr<OpenConnections> open = self->open;
        std::lock_guard<std::mutex> guard(open->mu);
        open->fds.erase(self->fd);
        ::close(self->fd);
        if (open->fds.empty()) open->all_closed.notify_all();
        return nullptr;
    }
};

}  // namespace

void serve_thread_per_connection(int listener, int stop_signal, const ServerLimits& limits,
                                 const SessionFactory& sessions) {
    auto open = std::make_shared<OpenConnections>();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, limits.worker_stack_bytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    while (true) {
        pollfd waits[2] = {{listener, POLLIN, 0}, {stop_signal, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) break;
        if (waits[1].revents) break;
        if (!waits[0].revents) continue;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            report_accept_failure(limits, errno);
            // Out of descriptors or memory: give connections time to end.
            pollfd stop{stop_signal, POLLIN, 0};
            ::poll(&stop, 1, static_cast<int>(kAcceptPause.count()));
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(open->mu);
            if (open->fds.size() >= limits.max_connections) {
                ::close(fd);
                continue;
            }
            open->fds.insert(fd);
        }
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A peer that stops reading: a blocked send gives up.
        set_socket_timeout(fd, SO_SNDTIMEO, *limits.write_timeout);
        char text[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        auto connection = std::make_unique<ConnectionThread>(
            ConnectionThread{fd, text, nullptr, limits, open, nullptr});
        pthread_t thread;
        try {
            connection->session = sessions();
        } catch (...) {
            // No session for it: it is not left open unserved.
        }
        if (connection->session && pthread_create(&thread, &attr, &ConnectionThread::main, connection.get()) == 0) {
            (void)connection.release();
            continue;
        }
        std::lock_guard<std::mutex> guard(open->mu);
        open->fds.erase(fd);
        ::close(fd);
    }
    pthread_attr_destroy(&attr);
    // Stopping: every connection ends (a thread inside an answer leaves after it).
    std::unique_lock<std::mutex> guard(open->mu);
    for (int fd : open->fds) ::shutdown(fd, SHUT_RDWR);
    open->all_closed.wait(guard, [&] { return open->fds.empty(); });
}

}  // namespace tarvo::net::detail
