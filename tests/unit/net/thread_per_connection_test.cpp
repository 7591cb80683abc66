// A thread per connection under the limits: a silent or slow peer is
// answered by the session's timeout reply, an idle one is closed, the cap
// closes connections beyond it, and pipelined messages are answered in order.
#include <gtest/gtest.h>

#include "loopback_client.hpp"
#include "net/server.hpp"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Lines, each echoed; "tutup" closes.
class EchoEachLine final : public net::Session {
public:
    net::Framing frame(std::string_view input, bool at_eof) override {
        net::Framing f;
        const size_t lf = input.find('\n');
        if (lf == std::string_view::npos) {
            if (at_eof) f.kind = net::Framing::Kind::Close;
            return f;
        }
        line_ = std::string(input.substr(0, lf));
        f.kind = net::Framing::Kind::Ready;
        f.consumed = lf + 1;
        return f;
    }
    bool serve(net::Connection& c) override { return c.write(line_ + "\n") && line_ != "tutup"; }
    std::string timeout_reply() override { return "waktu habis\n"; }

private:
    std::string line_;
};

class ThreadPerConnectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (server_) server_->stop();
    }
    uint16_t serve(net::ServerLimits limits) {
        limits.thread_per_connection = true;
        auto bound = net::Server::bind(0, limits, "127.0.0.1");
        EXPECT_TRUE(bound.is_ok());
        server_ = bound.release_value();
        server_->start([] { return std::make_unique<EchoEachLine>(); });
        return server_->port();
    }
    std::unique_ptr<net::Server> server_;
};

TEST_F(ThreadPerConnectionTest, DeadlinesAndCap) {
    net::ServerLimits limits;
    limits.request_timeout = 200ms;
    limits.idle_timeout = 200ms;
    limits.max_connections = 2;
    const uint16_t port = serve(limits);

    const int silent = test::loopback_connect(port);
    EXPECT_EQ(test::read_until_closed(silent), "waktu habis\n");
    ::close(silent);

    const int slow = test::loopback_connect(port);
    test::send_all(slow, "a\nb\nhalf");
    EXPECT_EQ(test::read_until_closed(slow), "a\nb\nwaktu habis\n");
    ::close(slow);

    const int idle = test::loopback_connect(port);
    test::send_all(idle, "x\n");
    EXPECT_EQ(test::read_until_closed(idle), "x\n");  // then closed without a word
    ::close(idle);

    // The threads of the connections above end a moment after their close.
    auto served = [&](std::string_view line) {
        for (int tries = 0; tries < 200; ++tries) {
            const int fd = test::loopback_connect(port);
            test::send_all(fd, line);
            if (test::read_exactly(fd, line.size()) == line) return fd;
            ::close(fd);
        }
        ADD_FAILURE() << "never served";
        return -1;
    };
    const int first = served("1\n");
    const int second = served("2\n");
    const int third = test::loopback_connect(port);
    EXPECT_EQ(test::read_until_closed(third), "");  // beyond the cap
    ::close(third);
    test::send_all(first, "tutup\n");
    EXPECT_EQ(test::read_until_closed(first), "tutup\n");
    ::close(first);
    ::close(second);
}

}  // namespace
