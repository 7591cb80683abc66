/*
 * Tests two GraphQL builtins through the call helper. ServerGraphQL prints its announcement
 * straight to stdout, where gtest's capture sees it, and not into the runtime output capture. It
 * returns the port it reports, and nothing accepts connections on that port. eksekusi_graphql
 * builds a fresh answer map on every call. The port helpers pick an unused loopback port by
 * binding to port 0 and reading back the port the kernel assigned.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "builtin_call.hpp"
#include "runtime/output_capture.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// Builds an IPv4 loopback address in network byte order; port 0 lets the kernel choose the port at
// bind time.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A loopback port that nothing listens on right now.
uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    // Binding to port 0 makes the kernel assign a port, and getsockname reads it back before the
    // socket is closed, so nothing holds that port afterwards.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST(GraphqlBuiltins, TheAnnouncementBypassesCaptureAndNothingListens) {
    uint16_t port = free_port();
    start_output_capture();
    testing::internal::CaptureStdout();
    Value server = call("ServerGraphQL", {txt("type Query { halo: String }"), num(port)}).value();
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(take_output_capture(), std::vector<std::string>{});
    EXPECT_EQ(console, "🔮 [Tarvo GraphQL Server] Aktif pada http://127.0.0.1:" + std::to_string(port) + "/graphql\n");
    EXPECT_EQ(server.as_map().at("port").as_number(), port);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    // connect must fail: the builtin prints and returns this port, but no socket listens on it.
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
}

TEST(GraphqlBuiltins, AnswersAreNewMapsEachCall) {
    Value first = call("eksekusi_graphql", {Value::nihil(), txt("{ pengguna { id } }")}).value();
    Value second = call("eksekusi_graphql", {Value::nihil(), txt("{ pengguna { id } }")}).value();
    EXPECT_FALSE(first.same_payload(second));
    // Clearing the first answer's data map must leave the second answer's text unchanged, which
    // shows that the two calls share no map.
    first.as_map().at("data").as_map().clear();
    EXPECT_EQ(shown(second),
              R"({"data": {"pengguna": {"id": 1, "nama": "Tarvo Developer", "peran": "Admin"}}, "galat": nihil})");
}
