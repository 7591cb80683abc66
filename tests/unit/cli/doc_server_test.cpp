// The documentation server: every request gets the same page, the length
// counts bytes, a taken port is reported, and `doc --serve` run as a process
// serves until Ctrl+C and then ends with status 0.  Under bad input and load:
// heads are bounded in size and time and refused with a clear status, clients
// that send or read slowly hold up nobody, input after the head does not cost
// the client its answer, hundreds of clients (some vanishing mid-answer) are
// all served, and the server listens on loopback only.  Ports are chosen by
// the system (port 0), and every client socket has a receive bound, so a
// server fault fails a test instead of hanging it.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <re2/re2.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "cli/commands/doc_site.hpp"

extern char** environ;

using namespace tarvo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int connect_to(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    timeval bound{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return fd;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string read_until_closed(int fd) {
    std::string reply;
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    return reply;
}

// Sends `request` without closing the sending side, so only the end of the
// head (never end of input) can release the answer.
std::string exchange(uint16_t port, std::string_view request) {
    const int fd = connect_to(port);
    EXPECT_TRUE(send_all(fd, request));
    std::string reply = read_until_closed(fd);
    ::close(fd);
    return reply;
}

std::string page_reply(const std::string& page) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n{}",
        page.size(), page);
}

std::string refusal_reply(std::string_view status) {
    return fmt::format(
        "HTTP/1.1 {0}\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: {1}\r\nConnection: "
        "close\r\n\r\n{0}\n",
        status, status.size() + 1);
}

std::unique_ptr<DocServer> start_server(const std::string& page, DocServerLimits limits) {
    auto server = DocServer::start(page, 0, limits);
    EXPECT_TRUE(server.is_ok()) << server.error();
    return server.is_ok() ? server.release_value() : nullptr;
}


// `tarvo doc --serve` on a free port over the project in `dir`, run as a
// process; gives its pid, the read end of its standard output and the port it
// announced (0 when it announced none; the process is then killed).
struct ServeProcess {
    pid_t pid = 0;
    int out = -1;
    uint16_t port = 0;
    std::string seen;
};

ServeProcess spawn_doc_serve(const fs::path& binary, const fs::path& dir) {
    ServeProcess p;
    int out[2];
    if (::pipe(out) != 0) return p;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string exe = binary.string(), d = dir.string(), o = (dir / "keluar").string();
    std::vector<std::string> args = {exe, "doc", "--serve", "--port", "0", "-d", d, "-o", o};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&p.pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    p.out = out[0];
    if (rc != 0) return p;
    // The announcement comes once the server listens.
    std::string port_text;
    char c;
    while (!RE2::PartialMatch(p.seen, "🌐 Menjalankan server dokumentasi di http://localhost:(\\d+)\n", &port_text) &&
           ::read(p.out, &c, 1) == 1)
        p.seen += c;
    if (port_text.empty()) {
        ::kill(p.pid, SIGKILL);
        ::waitpid(p.pid, nullptr, 0);
        return p;
    }
    p.port = static_cast<uint16_t>(std::stoi(port_text));
    return p;
}

}  // namespace

TEST(DocServer, AnswersEveryRequestWithThePage) {
    const std::string page = "<p>Cari 🔍</p>";
    auto server = DocServer::start(page, 0);
    ASSERT_TRUE(server.is_ok()) << server.error();
    const uint16_t port = server.value()->port();
    ASSERT_NE(port, 0);
    for (std::string_view request :
         {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "POST /apa/saja?x=1 HTTP/1.0\r\n\r\n", "bukan http sama sekali\r\n\r\n"})
        EXPECT_EQ(exchange(port, request), page_reply(page)) << request;
    // 13 characters, 16 bytes.
    EXPECT_NE(exchange(port, "GET / HTTP/1.1\r\n\r\n").find("Content-Length: 16\r\n"), std::string::npos);
    server.value()->stop();
}

TEST(DocServer, TakenPortIsReportedWithoutAServer) {
    auto first = DocServer::start("a", 0);
    ASSERT_TRUE(first.is_ok());
    const uint16_t port = first.value()->port();
    auto second = DocServer::start("b", port);
    ASSERT_FALSE(second.is_ok());
    EXPECT_EQ(second.error().rfind(fmt::format("Gagal mengikat port {}: ", port), 0), 0u) << second.error();
}

TEST(DocServeCommand, ServesUntilInterruptedThenEndsCleanly) {
    const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "tarvo";
    if (!fs::exists(binary)) GTEST_SKIP() << "no tarvo executable beside the tests";

    std::string pattern = (fs::temp_directory_path() / "tarvo-serve-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "src");
    std::FILE* lib = std::fopen((dir / "src" / "lib.rs").c_str(), "w");
    std::fputs("/// Menjumlahkan dua angka\n", lib);
    std::fclose(lib);

    ServeProcess serve = spawn_doc_serve(binary, dir);
    ASSERT_NE(serve.port, 0) << serve.seen;
    EXPECT_NE(serve.seen.find("📖 Server Dokumentasi TarvoDoc aktif pada http://localhost:" + std::to_string(serve.port) + "\n"),
              std::string::npos);
    const pid_t pid = serve.pid;

    const std::string reply = exchange(serve.port, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(reply.find("<div class=\"description\">Menjumlahkan dua angka</div>"), std::string::npos);

    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(serve.out);
    fs::remove_all(dir);
}

TEST(DocServeRobust, ListensOnLoopbackOnly) {
    auto server = start_server("x", {});
    ASSERT_TRUE(server);
    std::ifstream table("/proc/net/tcp");
    ASSERT_TRUE(table) << "no /proc/net/tcp";
    const std::string port_hex = fmt::format("{:04X}", server->port());
    std::string line, local;
    int listening = 0;
    while (std::getline(table, line)) {
        std::string address, state;
        // "  sl  local_address rem_address   st ...": state 0A is LISTEN.
        if (!RE2::PartialMatch(line, R"(^\s*\d+:\s+([0-9A-F]{8}):)" + port_hex + R"(\s+\S+\s+(\S+))", &address,
                               &state) ||
            state != "0A")
            continue;
        ++listening;
        local = address;
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(local, "0100007F");
}

TEST(DocServeRobust, HeadEndsAtAnEmptyLineWithinTheCap) {
    const std::string page = "<p>halaman</p>";
    DocServerLimits limits;
    limits.max_request_head = 1024;
    // Long enough that an answer can only come from the head's end or its cap.
    limits.timeout = 60s;
    auto server = start_server(page, limits);
    ASSERT_TRUE(server);

    const std::string at_cap = [] {
        std::string head = "GET / HTTP/1.1\r\nX-Isi: ";
        head.append(1024 - head.size() - 4, 'a');
        return head + "\r\n\r\n";
    }();
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", page_reply(page)},
        {"GET / HTTP/1.0\n\n", page_reply(page)},
        {"\r\nGET / HTTP/1.1\r\n\r\n", page_reply(page)},
        {std::string("\x00\xff bukan http\r\n\r\n", 17), page_reply(page)},
        {"GET /../../../etc/passwd HTTP/1.1\r\n\r\n", page_reply(page)},
        {"GET /%2e%2e/%2e%2e/etc%2fpasswd HTTP/1.1\r\n\r\n", page_reply(page)},
        {"GET //etc/passwd HTTP/1.1\r\n\r\n", page_reply(page)},
        {"BREW /pot HTTP/1.1\r\n\r\n", page_reply(page)},
        {at_cap, page_reply(page)},
        {at_cap.substr(0, at_cap.size() - 4) + "a\r\n\r\n", refusal_reply("431 Request Header Fields Too Large")},
        {"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n", refusal_reply("414 URI Too Long")},
        // Far past the cap: the rest of the head is drained, not left to reset
        // the connection under the answer.
        {"GET / HTTP/1.1\r\nX-Isi: " + std::string(200 * 1024, 'a') + "\r\n\r\n",
         refusal_reply("431 Request Header Fields Too Large")},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(server->port(), c.request), c.reply) << c.request.substr(0, 60);
}

TEST(DocServeRobust, IdleAndTricklingClientsDoNotHoldUpOthers) {
    const std::string page = "<p>halaman</p>";
    DocServerLimits limits;
    limits.timeout = 60s;
    auto server = start_server(page, limits);
    ASSERT_TRUE(server);

    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(connect_to(server->port()));
    ASSERT_TRUE(send_all(idle.back(), "GET / HT"));
    // Served one after another, each of these would wait out a minute per idle client.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(exchange(server->port(), "GET / HTTP/1.1\r\n\r\n"), page_reply(page));

    // Stopping does not wait for the idle clients either.
    auto stopped = std::async(std::launch::async, [&] { server->stop(); });
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    stopped.wait();
    for (int fd : idle) {
        EXPECT_EQ(read_until_closed(fd), "");
        ::close(fd);
    }
}

TEST(DocServeRobust, HeadThatDoesNotArriveInTimeGets408) {
    DocServerLimits limits;
    limits.timeout = 300ms;
    auto server = start_server("<p>halaman</p>", limits);
    ASSERT_TRUE(server);

    EXPECT_EQ(exchange(server->port(), ""), refusal_reply("408 Request Timeout"));

    // One byte every 50 ms would renew a per-read timeout forever; the head
    // as a whole must arrive in time.
    const int fd = connect_to(server->port());
    pollfd answer{fd, POLLIN, 0};
    int sent = 0;
    for (; sent < 200 && ::poll(&answer, 1, 0) == 0; ++sent) {
        ASSERT_TRUE(send_all(fd, "X"));
        ::poll(&answer, 1, 50);
    }
    EXPECT_LT(sent, 200);
    EXPECT_EQ(read_until_closed(fd), refusal_reply("408 Request Timeout"));
    ::close(fd);
}

TEST(DocServeRobust, BodyAfterTheHeadDoesNotCostTheAnswer) {
    const std::string page = "<p>halaman</p>";
    DocServerLimits limits;
    limits.max_drain = 64 * 1024 * 1024;
    // Not about timing: a loaded machine may stall the sender for seconds.
    limits.timeout = 60s;
    auto server = start_server(page, limits);
    ASSERT_TRUE(server);
    // More than the socket buffers hold, so the body only goes out while the
    // server keeps reading: a server that closed on unread input would reset
    // the connection and fail the send or the read.
    const std::string body(32 * 1024 * 1024, 'b');
    const int fd = connect_to(server->port());
    ASSERT_TRUE(send_all(fd, fmt::format("POST / HTTP/1.1\r\nContent-Length: {}\r\n\r\n{}", body.size(), body)));
    EXPECT_EQ(read_until_closed(fd), page_reply(page));
    ::close(fd);
}

TEST(DocServeRobust, HundredsOfClientsSomeLeavingMidAnswer) {
    // Large enough that every answer takes many writes.
    std::string page;
    while (page.size() < 512 * 1024) page += "<div class=\"doc-card\">kartu dokumentasi</div>\n";
    DocServerLimits limits;
    limits.max_connections = 64;  // the rest wait in the listen queue
    auto server = start_server(page, limits);
    ASSERT_TRUE(server);
    const std::string expected = page_reply(page);

    constexpr int kClients = 300;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) fds.push_back(connect_to(server->port()));
    for (int fd : fds) ASSERT_TRUE(send_all(fd, "GET / HTTP/1.1\r\n\r\n"));
    int served = 0;
    for (int i = 0; i < kClients; ++i) {
        if (i % 3 == 0) {
            // Read a little, then vanish with a reset.
            char some[100];
            EXPECT_GT(::recv(fds[i], some, sizeof some, 0), 0);
            linger reset{1, 0};
            ::setsockopt(fds[i], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else {
            served += read_until_closed(fds[i]) == expected;
        }
        ::close(fds[i]);
    }
    EXPECT_EQ(served, kClients - (kClients + 2) / 3);
    EXPECT_EQ(exchange(server->port(), "GET / HTTP/1.1\r\n\r\n"), expected);
}

TEST(DocServeRobust, SymlinkedIndexIsNotWrittenThrough) {
    std::string pattern = (fs::temp_directory_path() / "tarvo-doclink-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "keluar");
    std::ofstream(dir / "rahasia.txt") << "rahasia\n";
    fs::create_symlink(dir / "rahasia.txt", dir / "keluar" / "index.html");

    DocSite site;
    auto written = doc_generate_html(site, dir / "keluar");
    ASSERT_FALSE(written.is_ok());
    EXPECT_EQ(written.error().rfind("Failed to create index.html: ", 0), 0u) << written.error();
    auto served = doc_server_run(site, 0, dir / "keluar");
    EXPECT_FALSE(served.is_ok());
    std::string kept;
    std::getline(std::ifstream(dir / "rahasia.txt"), kept);
    EXPECT_EQ(kept, "rahasia");
    fs::remove_all(dir);
}

TEST(DocServeCommand, InterruptWhileClientsHangOnEndsAtOnceWithStatusZero) {
    const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "tarvo";
    if (!fs::exists(binary)) GTEST_SKIP() << "no tarvo executable beside the tests";
    std::string pattern = (fs::temp_directory_path() / "tarvo-serve-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    ServeProcess serve = spawn_doc_serve(binary, dir);
    ASSERT_NE(serve.port, 0) << serve.seen;
    const pid_t pid = serve.pid;
    const uint16_t port = serve.port;

    // Clients that send nothing or half a head, and one mid-request.
    std::vector<int> hanging;
    for (int i = 0; i < 50; ++i) hanging.push_back(connect_to(port));
    for (size_t i = 0; i < hanging.size(); i += 2) EXPECT_TRUE(send_all(hanging[i], "GET / HTTP/1.1\r\nHost"));
    EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 3s);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : hanging) ::close(fd);
    ::close(serve.out);
    fs::remove_all(dir);
}
