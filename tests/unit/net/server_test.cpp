// The connection core with a small line protocol: messages framed and
// answered by the pool, pipelined input, caps, deadlines for silent and idle
// peers, blocking handlers running side by side, the connection cap pausing
// accepts, and loopback as the default address.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "net/server.hpp"
#include "loopback_client.hpp"
#include "session_server.hpp"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Handlers that wait for each other: each "tunggu" line arrives and waits
// until `expected` of them are inside at once.
struct Rendezvous {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int expected = 2;
    bool met = false;
};

// Lines of at most 16 bytes; "tutup" is answered and closes, "tunggu" meets
// the others, anything else is echoed.
class LineSession final : public net::Session {
public:
    explicit LineSession(Rendezvous* meeting) : meeting_(meeting) {}

    net::Framing frame(std::string_view input, bool at_eof) override { return frame_line(input, at_eof, line_, 16); }

    bool serve(net::Connection& c) override {
        if (line_ == "tutup") {
            c.write("dah\n");
            return false;
        }
        if (line_ == "tunggu") {
            std::unique_lock<std::mutex> lock(meeting_->lock);
            ++meeting_->inside;
            meeting_->changed.notify_all();
            meeting_->met = meeting_->changed.wait_for(lock, 10s, [&] { return meeting_->inside >= meeting_->expected; });
            c.write(meeting_->met ? "bertemu\n" : "sendirian\n");
            return true;
        }
        c.write(line_ + "\n");
        return true;
    }

    std::string timeout_reply() override { return "waktu habis\n"; }

private:
    Rendezvous* meeting_;
    std::string line_;
};

using LineServer = SessionServer<Rendezvous, LineSession>;

}  // namespace

TEST(NetServer, FramesPipelinedMessagesAndAnswersInOrder) {
    LineServer s;
    const int fd = loopback_connect(s.port());
    ASSERT_TRUE(send_all(fd, "satu\ndua\ntiga\n"));
    EXPECT_EQ(read_exactly(fd, 14), "satu\ndua\ntiga\n");
    // A message split over several writes.
    ASSERT_TRUE(send_all(fd, "em"));
    ASSERT_TRUE(send_all(fd, "pat\ntutup\n"));
    EXPECT_EQ(read_until_closed(fd), "empat\ndah\n");
    ::close(fd);
}

TEST(NetServer, RefusalsTimeoutsAndPeersThatLeave) {
    net::ServerLimits limits;
    limits.request_timeout = 100ms;
    limits.idle_timeout = 100ms;
    LineServer s(limits);
    // Over the session's cap: refused and closed.
    EXPECT_EQ(exchange(s.port(), "0123456789abcdefXYZ"), "terlalu panjang\n");
    // A fresh connection that says nothing, and one whose message stops
    // halfway, get the timeout reply.
    EXPECT_EQ(exchange(s.port(), ""), "waktu habis\n");
    EXPECT_EQ(exchange(s.port(), "setengah"), "waktu habis\n");
    // After an answer, an idle connection is closed without a word.
    int fd = loopback_connect(s.port());
    ASSERT_TRUE(send_all(fd, "halo\n"));
    EXPECT_EQ(read_until_closed(fd), "halo\n");
    ::close(fd);
    // A peer that stops sending before its message is complete gets nothing.
    fd = loopback_connect(s.port());
    ASSERT_TRUE(send_all(fd, "tanpa akhir"));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(read_until_closed(fd), "");
    ::close(fd);
}

TEST(NetServer, BlockingHandlersRunSideBySide) {
    LineServer s;
    const int a = loopback_connect(s.port());
    const int b = loopback_connect(s.port());
    // Threads of the pool already idle now; each blocking message still
    // needs one of its own.
    ASSERT_TRUE(send_all(a, "halo\n"));
    ASSERT_EQ(read_exactly(a, 5), "halo\n");
    ASSERT_TRUE(send_all(a, "tunggu\n"));
    ASSERT_TRUE(send_all(b, "tunggu\n"));
    EXPECT_EQ(read_exactly(a, 8), "bertemu\n");
    EXPECT_EQ(read_exactly(b, 8), "bertemu\n");
    ::close(a);
    ::close(b);
}

TEST(NetServer, AcceptingPausesAtTheConnectionCap) {
    net::ServerLimits limits;
    limits.max_connections = 2;
    LineServer s(limits);
    const int first = loopback_connect(s.port());
    const int second = loopback_connect(s.port());
    ASSERT_TRUE(send_all(first, "a\n"));
    ASSERT_TRUE(send_all(second, "b\n"));
    EXPECT_EQ(read_exactly(first, 2), "a\n");
    EXPECT_EQ(read_exactly(second, 2), "b\n");
    // The third waits in the listen queue: its message is not read while the
    // other two stay, however often the loop turns for them.
    const int third = loopback_connect(s.port());
    ASSERT_TRUE(send_all(third, "c\n"));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(send_all(first, "x\n"));
        ASSERT_EQ(read_exactly(first, 2), "x\n");
    }
    EXPECT_FALSE(has_input(third));
    ASSERT_TRUE(send_all(first, "tutup\n"));
    EXPECT_EQ(read_until_closed(first), "dah\n");
    // The slot frees once the first has gone.
    ::close(first);
    EXPECT_EQ(read_exactly(third, 2), "c\n");
    for (int fd : {second, third}) ::close(fd);
}

TEST(NetServer, BindsLoopbackByDefaultAndReportsATakenPort) {
    LineServer s;
    const int fd = loopback_connect(s.port());
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&local), &length);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
    ::close(fd);
    auto taken = net::Server::bind(s.port());
    ASSERT_FALSE(taken.is_ok());
    EXPECT_EQ(taken.error(), "Address already in use");
}
