// Writing to connections from other threads through their outlets, what
// becomes of an outlet whose connection has gone, and a session that lifts
// the idle timeout.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.hpp"
#include "net/server.hpp"
#include "session_server.hpp"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

struct Hub {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::shared_ptr<net::Outlet>> outlets;  // in joining order
    int ended = 0;                                       // sessions that have ended

    bool wait_for_ended(int count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 20s, [&] { return ended >= count; });
    }
    std::shared_ptr<net::Outlet> outlet(size_t i) {
        std::lock_guard<std::mutex> guard(lock);
        return outlets.at(i);
    }
};

// Lines: "ikut" hands the connection's outlet to the hub, "siar X" writes
// "X\n" to every outlet of the hub, "diam" lifts this connection's idle
// timeout; anything else is echoed.
class HubSession final : public net::Session {
public:
    explicit HubSession(Hub* hub) : hub_(hub) {}
    ~HubSession() override {
        std::lock_guard<std::mutex> guard(hub_->lock);
        ++hub_->ended;
        hub_->changed.notify_all();
    }

    net::Framing frame(std::string_view input, bool at_eof) override { return frame_line(input, at_eof, line_); }

    bool serve(net::Connection& c) override {
        if (line_ == "ikut") {
            {
                std::lock_guard<std::mutex> guard(hub_->lock);
                hub_->outlets.push_back(c.outlet());
            }
            // The same outlet however often it is asked for.
            return c.outlet() == hub_->outlet(hub_->outlets.size() - 1) && c.write("ok\n");
        }
        if (line_.starts_with("siar ")) {
            std::lock_guard<std::mutex> guard(hub_->lock);
            for (auto& outlet : hub_->outlets) outlet->write(line_.substr(5) + "\n");
            return true;
        }
        if (line_ == "diam") quiet_ = true;
        return c.write(line_ + "\n");
    }

    std::string timeout_reply() override { return {}; }
    std::optional<std::chrono::milliseconds> idle_timeout() const override {
        return quiet_ ? std::optional(net::kNoTimeout) : std::nullopt;
    }

private:
    Hub* hub_;
    std::string line_;
    bool quiet_ = false;
};

using HubServer = SessionServer<Hub, HubSession>;

// A connection whose outlet the hub holds.
int join(const HubServer& s) {
    const int fd = loopback_connect(s.port());
    EXPECT_TRUE(send_all(fd, "ikut\n"));
    EXPECT_EQ(read_exactly(fd, 3), "ok\n");
    return fd;
}

// Every line of `stream` repeats one letter: no write was cut into by another.
std::map<char, int> whole_lines(const std::string& stream, size_t line_size) {
    std::map<char, int> lines;
    for (size_t at = 0; at + line_size <= stream.size(); at += line_size) {
        const std::string_view line = std::string_view(stream).substr(at, line_size);
        if (line.find_first_not_of(line[0]) != line_size - 1 || line.back() != '\n') return {};
        ++lines[line[0]];
    }
    return lines;
}

}  // namespace

TEST(NetOutlet, WritesFromManyThreadsArriveWholeBesideTheSessionsOwn) {
    HubServer s;
    const int a = join(s);
    const int b = join(s);
    // Large writes, so that each one waits for the reader several times.
    constexpr size_t kLine = 200'000;
    constexpr int kPerWriter = 8;
    const std::string writers = "pqrs";
    const size_t total = (writers.size() * kPerWriter + 1) * kLine;
    std::string got_a, got_b;
    std::thread read_a([&] { got_a = read_exactly(a, total); });
    std::thread read_b([&] { got_b = read_exactly(b, total); });
    std::vector<std::thread> threads;
    for (char letter : writers)
        threads.emplace_back([&s, letter] {
            const std::string line = std::string(kLine - 1, letter) + "\n";
            for (int i = 0; i < kPerWriter; ++i)
                for (size_t who : {0, 1}) EXPECT_TRUE(s.shared.outlet(who)->write(line));
        });
    // The sessions' own thread writes to both meanwhile.
    ASSERT_TRUE(send_all(b, "siar " + std::string(kLine - 1, 'z')));
    ASSERT_TRUE(send_all(b, "\n"));
    for (auto& t : threads) t.join();
    read_a.join();
    read_b.join();
    const std::map<char, int> expected{{'p', kPerWriter}, {'q', kPerWriter}, {'r', kPerWriter}, {'s', kPerWriter}, {'z', 1}};
    EXPECT_EQ(whole_lines(got_a, kLine), expected);
    EXPECT_EQ(whole_lines(got_b, kLine), expected);
    // Once the server has stopped, the outlets it handed out write nothing.
    const auto outlet = s.shared.outlet(0);
    s.server.reset();
    EXPECT_FALSE(outlet->write("x\n"));
    for (int fd : {a, b}) ::close(fd);
}

TEST(NetOutlet, AnOutletOutlivingItsConnectionReachesNoOneElse) {
    HubServer s;
    const int a = join(s);
    const auto outlet = s.shared.outlet(0);
    ::close(a);
    ASSERT_TRUE(s.shared.wait_for_ended(1));
    EXPECT_FALSE(outlet->write("salah\n"));
    // A new connection, likely on the descriptor the old one had: the old
    // outlet's writes never reach it.
    const int c = loopback_connect(s.port());
    ASSERT_TRUE(send_all(c, "halo\n"));
    ASSERT_EQ(read_exactly(c, 5), "halo\n");
    EXPECT_FALSE(outlet->write("salah\n"));
    ASSERT_TRUE(send_all(c, "lagi\n"));
    EXPECT_EQ(read_exactly(c, 5), "lagi\n");
    ::close(c);
}

TEST(NetOutlet, AWriteThePeerDoesNotReadEndsTheConnection) {
    net::ServerLimits limits;
    limits.write_timeout = 100ms;
    HubServer s(limits);
    const int a = join(s);
    const auto outlet = s.shared.outlet(0);
    // The peer reads nothing: the socket buffers fill, then a write runs out
    // of time.
    const std::string chunk(1 << 20, 'x');
    bool failed = false;
    for (int i = 0; i < 256 && !failed; ++i) failed = !outlet->write(chunk);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(outlet->write("x"));
    // The server closes the connection and its session ends.
    EXPECT_TRUE(s.shared.wait_for_ended(1));
    ::close(a);
}

TEST(NetOutlet, ASessionMayLiftTheIdleTimeout) {
    net::ServerLimits limits;
    limits.idle_timeout = 50ms;
    HubServer s(limits);
    const int quiet = loopback_connect(s.port());
    ASSERT_TRUE(send_all(quiet, "diam\n"));
    ASSERT_EQ(read_exactly(quiet, 5), "diam\n");
    // Another connection, answered later, is closed for its silence; the
    // quiet one, silent for longer, stays.
    const int other = loopback_connect(s.port());
    ASSERT_TRUE(send_all(other, "halo\n"));
    EXPECT_EQ(read_until_closed(other), "halo\n");
    ::close(other);
    ASSERT_TRUE(send_all(quiet, "masih\n"));
    EXPECT_EQ(read_exactly(quiet, 6), "masih\n");
    ::close(quiet);
}
