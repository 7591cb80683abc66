// A connection core server on a free loopback port for the server tests:
// every connection gets a `SessionT` built with a pointer to the shared
// `State` the test inspects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "net/server.hpp"

namespace tarvo::test {

// Frames lines: a complete one goes to `line`; a line longer than `max` is
// refused with "terlalu panjang".
inline net::Framing frame_line(std::string_view input, bool at_eof, std::string& line,
                               size_t max = std::string_view::npos) {
    net::Framing f;
    const size_t lf = input.find('\n');
    if (lf == std::string_view::npos) {
        if (input.size() > max) {
            f.kind = net::Framing::Kind::Refuse;
            f.reply = "terlalu panjang\n";
        } else if (at_eof) {
            f.kind = net::Framing::Kind::Close;
        }
        return f;
    }
    line = std::string(input.substr(0, lf));
    f.kind = net::Framing::Kind::Ready;
    f.consumed = lf + 1;
    return f;
}

template <class State, class SessionT>
struct SessionServer {
    State shared;
    std::unique_ptr<net::Server> server;

    explicit SessionServer(net::ServerLimits limits = {}) {
        auto bound = net::Server::bind(0, limits);
        EXPECT_TRUE(bound.is_ok()) << bound.error();
        server = bound.release_value();
        server->start([this] { return std::make_unique<SessionT>(&shared); });
    }
    uint16_t port() const { return server->port(); }
};

}  // namespace tarvo::test
