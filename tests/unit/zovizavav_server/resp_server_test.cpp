// The RESP cache server: the command table over the cache engine, and the
// connection over loopback (arrays and inline lines, pipelining, malformed
// and oversized frames, the password and the connection cap).
#include <gtest/gtest.h>

#include <random>

#include "../net/loopback_client.hpp"
#include "zovizavav/server/resp_server.hpp"

using namespace tarvo;
using namespace tarvo::db;

namespace {

struct Exchange {
    std::vector<std::string> words;
    std::string reply;
};

TEST(RespCommands, Table) {
    const CacheEngine e = cache_engine_new();
    const Exchange steps[] = {
        {{"ping"}, "+PONG\r\n"},
        {{"tes"}, "+PONG\r\n"},
        {{""}, "-ERR empty command\r\n"},
        {{"hello", "3"}, "-ERR unknown command 'hello'\r\n"},
        {{"AUTH", "x"}, "-ERR unknown command 'AUTH'\r\n"},
        {{"SET", "s", "hello world"}, "+OK\r\n"},
        {{"GET", "s"}, "$11\r\nhello world\r\n"},
        {{"simpan_kunci", "k"}, "-ERR wrong number of arguments for 'set'\r\n"},
        {{"SET", "k", "v", "EX", "100"}, "+OK\r\n"},
        {{"TTL", "k"}, ":100\r\n"},
        {{"SET", "k2", "v", "ex", "abc"}, "+OK\r\n"},
        {{"TTL", "k2"}, ":-1\r\n"},
        {{"TTL", "missing"}, ":-2\r\n"},
        {{"EXPIRE", "k2", "abc"}, ":1\r\n"},
        {{"GET", "k2"}, "$-1\r\n"},
        {{"INCR", "n"}, ":1\r\n"},
        {{"SET", "n", "10"}, "+OK\r\n"},
        {{"INCR", "n"}, ":11\r\n"},
        {{"KURANG_SATU", "n"}, ":10\r\n"},
        {{"INCR", "s"}, "-Nilai bukan integer\r\n"},
        {{"HSET", "h", "f", "v"}, ":1\r\n"},
        {{"HSET", "h", "f", "w"}, ":0\r\n"},
        {{"HGET", "h", "f"}, "$1\r\nw\r\n"},
        {{"GET", "h"}, "$-1\r\n"},
        {{"LPUSH", "h", "x"}, ":0\r\n"},
        {{"LPUSH", "l", "a", "b"}, ":1\r\n"},
        {{"LPUSH", "l", "b"}, ":2\r\n"},
        {{"LPUSH", "l", "c"}, ":3\r\n"},
        {{"INCR", "l"}, "-Tipe nilai tidak dapat di-increment\r\n"},
        {{"LRANGE", "l", "0", "-1"}, "*3\r\n$1\r\nc\r\n$1\r\nb\r\n$1\r\na\r\n"},
        {{"LRANGE", "l", "5", "10"}, "*0\r\n"},
        {{"LRANGE", "l", "1", "100"}, "*2\r\n$1\r\nb\r\n$1\r\na\r\n"},
        {{"RPOP", "l"}, "$1\r\na\r\n"},
        {{"SADD", "set", "a", "b"}, ":1\r\n"},
        {{"SMEMBERS", "set"}, "*1\r\n$1\r\na\r\n"},
        {{"DEL", "set", "n"}, ":1\r\n"},
        {{"GET", "n"}, "$2\r\n10\r\n"},
        {{"PUBLISH", "ch", "m"}, ":0\r\n"},
    };
    for (const Exchange& s : steps) {
        SCOPED_TRACE(s.words.empty() ? "" : s.words[0]);
        EXPECT_EQ(resp_execute_command(e, s.words), s.reply);
    }
}

class RespServer : public ::testing::Test {
protected:
    void TearDown() override {
        if (server_) server_->stop();
    }
    uint16_t serve(ServerSettings settings = {}) {
        auto bound = resp_bind(0, settings);
        EXPECT_TRUE(bound.is_ok());
        server_ = bound.release_value();
        server_->start(resp_sessions(engine_, settings));
        return server_->port();
    }
    // Sends `request`, closes the sending side and reads everything back.
    std::string talk(uint16_t port, std::string_view request) {
        const int fd = test::loopback_connect(port, nullptr, 10);
        test::send_all(fd, request);
        ::shutdown(fd, SHUT_WR);
        std::string reply = test::read_until_closed(fd);
        ::close(fd);
        return reply;
    }

    CacheEngine engine_ = cache_engine_new();
    std::unique_ptr<net::Server> server_;
};

TEST_F(RespServer, Framing) {
    const uint16_t port = serve();
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"ping\r\nPing\n*1\r\n$4\r\nPING\r\n", "+PONG\r\n+PONG\r\n+PONG\r\n"},
        {"\r\n   \r\nPING\r\n", "+PONG\r\n"},
        // Counts of 0, -1, none or x run nothing.
        {"*0\r\n*-1\r\n*\r\n*x\r\nPING\r\n", "+PONG\r\n"},
        {std::string("*1\r\n$0\r\n\r\n"), "-ERR empty command\r\n"},
        {"*3\r\n$3\r\nSET\r\n$1\r\na\r\n$11\r\nhello world\r\n*2\r\n$3\r\nGET\r\n$1\r\na\r\n",
         "+OK\r\n$11\r\nhello world\r\n"},
        // A line that is not a bulk header counts as an element.
        {"*2\r\n$3\r\nGET\r\nnoise\r\n", "-ERR wrong number of arguments for 'get'\r\n"},
        // $-1 is an empty argument; its two terminator bytes are taken unchecked.
        {"*2\r\n$4\r\nECHO\r\n$-1\r\nxyPING\r\n", "-ERR unknown command 'ECHO'\r\n+PONG\r\n"},
        // Closed at a line boundary inside an array: the elements so far run.
        {"*3\r\n$3\r\nGET\r\n$1\r\na\r\n", "$11\r\nhello world\r\n"},
        // Closed inside a bulk body: no reply.
        {"*2\r\n$3\r\nGET\r\n$5\r\nab", ""},
        // Bulk bytes that are not UTF-8 are repaired; on an inline line they end the connection.
        {"*3\r\n$3\r\nSET\r\n$1\r\nb\r\n$1\r\n\xff\r\n*2\r\n$3\r\nGET\r\n$1\r\nb\r\n", "+OK\r\n$3\r\n\xEF\xBF\xBD\r\n"},
        {"GET \xff\r\nPING\r\n", ""},
        // The last line may go without its line feed.
        {"PING", "+PONG\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(talk(port, c.request), c.reply);
    }
}

// An array as long as the cap allows arrives over hundreds of reads; each
// read goes on from the element where the last stopped, so the request is
// answered long before the server's deadline for a whole message.
TEST_F(RespServer, LongestArrayIsAnswered) {
    const uint16_t port = serve();
    std::string request = "*" + std::to_string(kRespMaxArray) + "\r\n$4\r\nPING\r\n";
    for (uint64_t i = 1; i < kRespMaxArray; ++i) request += "$1\r\na\r\n";
    EXPECT_EQ(talk(port, request + "PING\r\n"), "+PONG\r\n+PONG\r\n");
}

TEST_F(RespServer, OversizedFramesAreRefused) {
    const uint16_t port = serve();
    const char* cases[] = {"*99999999999\r\n", "*1\r\n$99999999999\r\n", "*1\r\n$536870913\r\n"};
    for (const char* request : cases) {
        SCOPED_TRACE(request);
        EXPECT_TRUE(talk(port, request).starts_with("-ERR Protocol error")) << request;
    }
    EXPECT_TRUE(talk(port, std::string(70 * 1024, 'a')).starts_with("-ERR Protocol error"));
    // Random bytes, alone and behind cut requests: each connection is answered
    // or closed, and the server serves the next as before.
    std::mt19937 random(2026);
    const std::string seeds[] = {"*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$5\r\nvalue\r\n", "*2\r\n$", "PING\r\n*1\r\n"};
    for (int round = 0; round < 60; ++round) {
        std::string noise(static_cast<size_t>(random() % 64), '\0');
        for (char& b : noise) b = static_cast<char>(random());
        const std::string& seed = seeds[round % 3];
        talk(port, seed.substr(0, random() % (seed.size() + 1)) + noise);
    }
    EXPECT_EQ(talk(port, "PING\r\n"), "+PONG\r\n");
}

TEST_F(RespServer, PasswordAndCap) {
    ServerSettings settings;
    settings.password = "rahasia";
    settings.max_connections = 1;
    const uint16_t port = serve(settings);
    const int holder = test::loopback_connect(port, nullptr, 10);
    test::send_all(holder, "PING\r\n");
    EXPECT_EQ(test::read_exactly(holder, 34), "-NOAUTH Authentication required.\r\n");
    EXPECT_EQ(talk(port, "PING\r\n"), "-ERR max number of clients reached\r\n");
    ::close(holder);
    // The slot comes free once the server has seen the close.
    std::string reply;
    for (int tries = 0; tries < 200 && !reply.starts_with("-WRONG"); ++tries)
        reply = talk(port, "AUTH salah\r\nAUTH default rahasia\r\nAUTH rahasia\r\nPING\r\n");
    EXPECT_EQ(reply,
              "-WRONGPASS invalid username-password pair or user is disabled.\r\n+OK\r\n+OK\r\n+PONG\r\n");
}

}  // namespace
