// The documentation server: every request gets the same page, the length
// counts bytes, a taken port is reported, and `doc --serve` run as a process
// serves until Ctrl+C and then ends with status 0.  Ports are chosen by the
// system (port 0), so the tests need no fixed free port and no waiting.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <re2/re2.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "cli/commands/doc_site.hpp"

extern char** environ;

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

// Sends `request` to 127.0.0.1:port and gives everything read until the
// server closes the connection.
std::string exchange(uint16_t port, std::string_view request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

std::string expected_reply(const std::string& page) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n{}",
        page.size(), page);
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
        EXPECT_EQ(exchange(port, request), expected_reply(page)) << request;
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

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string exe = binary.string(), d = (dir).string(), o = (dir / "keluar").string();
    std::vector<std::string> args = {exe, "doc", "--serve", "--port", "0", "-d", d, "-o", o};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The announcement comes once the server listens.
    std::string seen;
    std::string port_text;
    char c;
    while (!RE2::PartialMatch(seen, "🌐 Menjalankan server dokumentasi di http://localhost:(\\d+)\n", &port_text) &&
           ::read(out[0], &c, 1) == 1)
        seen += c;
    ASSERT_FALSE(port_text.empty()) << seen;
    EXPECT_NE(seen.find("📖 Server Dokumentasi TarvoDoc aktif pada http://localhost:" + port_text + "\n"),
              std::string::npos);

    const std::string reply = exchange(static_cast<uint16_t>(std::stoi(port_text)), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(reply.find("<div class=\"description\">Menjumlahkan dua angka</div>"), std::string::npos);

    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(out[0]);
    fs::remove_all(dir);
}
