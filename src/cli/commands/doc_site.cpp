// The documentation page of `doc` and its server.
//
// The server answers every request with the same page and never looks at the
// method or path, but it does read the request head (bounded in size and time)
// before answering, and drains what follows before closing: closing a socket
// with unread input makes the kernel reset the connection, and the client may
// then lose the answer.
#include "cli/commands/doc_site.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/colour.hpp"
#include "base/utf8.hpp"
#include "cli/commands/command_text.hpp"
#include "cli/commands/generated_files.hpp"
#include "cli/error_report.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

bool opens_block(std::string_view trimmed) {
    return trimmed.size() >= 3 && (trimmed.starts_with("///") || trimmed.starts_with("/**"));
}

bool is_line_comment(std::string_view trimmed) { return trimmed.size() >= 3 && trimmed.starts_with("///"); }

constexpr std::string_view kPageHead = R"PAGE(<!DOCTYPE html>
<html lang="id">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title>Tarvo-Lang API & Standard Library Documentation</title>
    <link rel="stylesheet" href="https://fonts.googleapis.com/css2?family=Plus+Jakarta+Sans:wght@400;600;700;800&family=JetBrains+Mono:wght@400;500;700&display=swap">
    <style>
        :root { --bg-base: #070a14; --bg-card: rgba(15, 23, 42, 0.85); --border: rgba(255, 255, 255, 0.1); --primary: #3b82f6; --emerald: #10b981; --text-main: #f8fafc; --text-muted: #94a3b8; }
        body { font-family: 'Plus Jakarta Sans', sans-serif; background: var(--bg-base); color: var(--text-main); margin: 0; padding: 40px 20px; }
        .container { max-width: 1000px; margin: 0 auto; }
        .header { text-align: center; margin-bottom: 40px; }
        .header h1 { font-size: 36px; font-weight: 800; background: linear-gradient(135deg, #60a5fa, #34d399); -webkit-background-clip: text; background-clip: text; -webkit-text-fill-color: transparent; }
        .header p { color: var(--text-muted); }
        .search-box { width: 100%; box-sizing: border-box; padding: 14px 20px; border-radius: 12px; border: 1px solid var(--border); background: var(--bg-card); color: var(--text-main); font-size: 16px; margin-bottom: 30px; outline: none; }
        .search-box:focus { border-color: var(--primary); }
        .doc-card { background: var(--bg-card); border: 1px solid var(--border); border-radius: 12px; padding: 20px; margin-bottom: 20px; backdrop-filter: blur(12px); -webkit-backdrop-filter: blur(12px); transition: transform 0.2s, border-color 0.2s; }
        .doc-card:hover { transform: translateY(-2px); border-color: var(--primary); }
        .badge { font-size: 11px; font-weight: bold; text-transform: uppercase; color: #60a5fa; background: rgba(59, 130, 246, 0.15); padding: 3px 8px; border-radius: 6px; }
        .item-name { font-family: 'JetBrains Mono', monospace; font-size: 18px; font-weight: bold; color: #38bdf8; margin: 10px 0 6px; }
        .description { color: var(--text-muted); font-size: 14px; line-height: 1.6; }
        .signature { font-family: 'JetBrains Mono', monospace; font-size: 13px; color: #34d399; background: #020617; padding: 10px 14px; border-radius: 8px; margin-top: 12px; }
    </style>
</head>
<body>
    <div class="container">
        <div class="header">
            <h1>Dokumentasi API Resmi Tarvo-Lang</h1>
            <p>Referensi Lengkap Fungsi, Struktur Data, dan Pustaka Standar Berdaulat</p>
        </div>
        <input type="text" class="search-box" id="search" placeholder="🔍 Cari fungsi, modul, atau kata kunci..." oninput="filterDocs()">
        <div id="doc-list">
)PAGE";

constexpr std::string_view kPageTail = R"PAGE(
        </div>
    </div>
    <script>
        function filterDocs() {
            const query = document.getElementById('search').value.toLowerCase();
            document.querySelectorAll('.doc-card').forEach(function (card) {
                const name = (card.getAttribute('data-name') || '').toLowerCase();
                const text = card.textContent.toLowerCase();
                card.style.display = (name.includes(query) || text.includes(query)) ? 'block' : 'none';
            });
        }
    </script>
</body>
</html>)PAGE";

}  // namespace

Result<Unit, std::string> doc_extract_entries(DocSite& site, const fs::path& path, size_t max_bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Err(fmt::format("Failed to open file: {}", std::strerror(errno)));
    std::string text;
    char buffer[65536];
    size_t n;
    bool too_large = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (n > max_bytes - text.size()) {
            too_large = true;
            break;
        }
        text.append(buffer, n);
    }
    const bool failed = too_large || std::ferror(file) != 0;
    const int read_errno = too_large ? EFBIG : errno;
    std::fclose(file);
    if (failed) return Err(fmt::format("Failed to read file: {}", std::strerror(read_errno)));
    if (!utf8_is_valid(text)) return Err(std::string("Failed to read file: stream did not contain valid UTF-8"));

    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }

    size_t i = 0;
    while (i < lines.size()) {
        if (!opens_block(trim_space(lines[i]))) {
            ++i;
            continue;
        }
        std::string gathered;
        size_t j = i;
        for (; j < lines.size(); ++j) {
            std::string_view t = trim_space(lines[j]);
            if (!is_line_comment(t)) break;
            gathered += trim_space(t.substr(3));
            gathered += ' ';
        }
        site.entries.push_back(
            DocEntry{"Function", "function_name", std::string(trim_space(gathered)), {"function_name()"}});
        i = j > i ? j : i + 1;
    }
    return Unit{};
}

std::string doc_page_html(const DocSite& site) {
    std::string page(kPageHead);
    const std::string indent(20, ' ');
    for (const DocEntry& entry : site.entries) {
        const std::string name = html_escape(entry.name);
        const std::string signature = entry.signatures.empty() ? name + "()" : html_escape(entry.signatures.front());
        page += fmt::format("<div class=\"doc-card\" data-name=\"{}\">\n", name);
        page += fmt::format("{}<span class=\"badge\">{}</span>\n", indent, html_escape(entry.kind));
        page += fmt::format("{}<div class=\"item-name\">{}</div>\n", indent, name);
        page += fmt::format("{}<div class=\"description\">{}</div>\n", indent, html_escape(entry.doc));
        page += fmt::format("{}<div class=\"signature\">{}</div>\n", indent, signature);
        page += std::string(16, ' ') + "</div>";
    }
    page += kPageTail;
    return page;
}

Result<Unit, std::string> doc_generate_html(const DocSite& site, const fs::path& output) {
    std::error_code ec;
    fs::create_directories(output, ec);
    if (ec) return Err("Failed to create output directory: " + ec.message());
    // A link planted at index.html (a cloned repository can carry one) would
    // otherwise have the page written over whatever file it points at.
    const int fd = ::open((output / "index.html").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        const int open_errno = errno;
        if (fd >= 0) ::close(fd);
        return Err(fmt::format("Failed to create index.html: {}", std::strerror(open_errno)));
    }
    const std::string page = doc_page_html(site);
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return Err(fmt::format("Failed to write index.html: {}", std::strerror(write_errno)));
    return Unit{};
}

// --- the server ------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Accepting fails while the process is out of descriptors; the listener stays
// readable then, so it is left out of the poll for this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

std::string http_response(std::string_view status, std::string_view content_type, std::string_view body) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                       status, content_type, body.size(), body);
}

enum class Refusal { Timeout, UriTooLong, HeadTooLarge };

// The answers to a head that cannot be taken; built once, they outlive every
// connection that points into them.
std::string_view refusal(Refusal why) {
    static const std::string timeout =
        http_response("408 Request Timeout", "text/plain; charset=UTF-8", "408 Request Timeout\n");
    static const std::string uri_too_long =
        http_response("414 URI Too Long", "text/plain; charset=UTF-8", "414 URI Too Long\n");
    static const std::string head_too_large = http_response(
        "431 Request Header Fields Too Large", "text/plain; charset=UTF-8", "431 Request Header Fields Too Large\n");
    switch (why) {
        case Refusal::Timeout: return timeout;
        case Refusal::UriTooLong: return uri_too_long;
        case Refusal::HeadTooLarge: break;
    }
    return head_too_large;
}

// One client, through three phases: reading the request head, sending the
// answer, and lingering (reading and dropping whatever else the client sends)
// until it closes, so that closing does not reset the connection under an
// answer the client has not read yet.
struct Connection {
    enum class Phase { Head, Answer, Linger };
    int fd = -1;
    Phase phase = Phase::Head;
    Clock::time_point deadline;
    size_t received = 0;
    // Where the head scan stands: 0 inside a line, 1 just after a line feed,
    // 2 after a line feed and a carriage return.  A line feed in state 1 or 2
    // ends an empty line, and with it the head.
    int blank = 0;
    bool line_ended = false;
    std::string_view answer;
    size_t sent = 0;
};

enum class HeadScan { More, Complete, TooLarge };

HeadScan scan_head(Connection& c, std::string_view data, size_t cap) {
    for (const char ch : data) {
        if (++c.received > cap) return HeadScan::TooLarge;
        if (ch == '\n') {
            if (c.blank != 0) return HeadScan::Complete;
            c.blank = 1;
            c.line_ended = true;
        } else if (ch == '\r') {
            c.blank = c.blank == 1 ? 2 : 0;
        } else {
            c.blank = 0;
        }
    }
    return HeadScan::More;
}

void close_connection(Connection& c) {
    ::close(c.fd);
    c.fd = -1;
}

void begin_linger(Connection& c, const DocServerLimits& limits) {
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Linger;
    c.deadline = Clock::now() + limits.timeout;
    c.received = 0;
}

// Sends what the socket takes now; the rest waits for the next poll.
void send_some(Connection& c, const DocServerLimits& limits) {
    while (c.sent < c.answer.size()) {
        const ssize_t n = ::send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            close_connection(c);
            return;
        }
        c.sent += static_cast<size_t>(n);
        // While the client keeps reading, a large page may take longer than
        // one timeout; only a client that stops reading is cut off.
        c.deadline = Clock::now() + limits.timeout;
    }
    begin_linger(c, limits);
}

void begin_answer(Connection& c, std::string_view answer, const DocServerLimits& limits) {
    c.phase = Connection::Phase::Answer;
    c.answer = answer;
    c.sent = 0;
    c.deadline = Clock::now() + limits.timeout;
    send_some(c, limits);
}

void read_some(Connection& c, const DocServerLimits& limits, std::string_view page_response) {
    char buffer[16 * 1024];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) close_connection(c);
        return;
    }
    if (c.phase == Connection::Phase::Linger) {
        c.received += static_cast<size_t>(n);
        if (n == 0 || c.received > limits.max_drain) close_connection(c);
        return;
    }
    // A client that stops sending before the blank line still gets the page:
    // what it asked for never matters.
    if (n == 0) return begin_answer(c, page_response, limits);
    switch (scan_head(c, std::string_view(buffer, static_cast<size_t>(n)), limits.max_request_head)) {
        case HeadScan::More: return;
        case HeadScan::Complete: return begin_answer(c, page_response, limits);
        case HeadScan::TooLarge:
            // No line end within the cap: the request line alone is too long.
            return begin_answer(c, refusal(c.line_ended ? Refusal::HeadTooLarge : Refusal::UriTooLong), limits);
    }
}

}  // namespace

Result<std::unique_ptr<DocServer>, std::string> DocServer::start(std::string page, uint16_t port,
                                                                 DocServerLimits limits) {
    auto server = std::unique_ptr<DocServer>(new DocServer());
    server->response_ = http_response("200 OK", "text/html; charset=UTF-8", page);
    server->limits_ = limits;
    if (server->limits_.max_connections == 0) server->limits_.max_connections = 1;
    auto bind_error = [port](int err) { return fmt::format("Gagal mengikat port {}: {}", port, std::strerror(err)); };

    server->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server->listener_ < 0) return Err(bind_error(errno));
    int yes = 1;
    ::setsockopt(server->listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server->listener_, SOMAXCONN) != 0)
        return Err(bind_error(errno));
    socklen_t length = sizeof address;
    if (::getsockname(server->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Err(bind_error(errno));
    server->port_ = ntohs(address.sin_port);

    if (::pipe2(server->wake_, O_CLOEXEC) != 0)
        return Err(fmt::format("Gagal memulai server: {}", std::strerror(errno)));
    server->thread_ = std::thread([raw = server.get()] { raw->accept_loop(); });
    return server;
}

DocServer::~DocServer() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void DocServer::stop() {
    if (!thread_.joinable()) return;
    const char byte = 1;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void DocServer::accept_loop() {
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    Clock::time_point accept_paused_until{};

    while (true) {
        const Clock::time_point now = Clock::now();
        const bool accepting = connections.size() < limits_.max_connections && now >= accept_paused_until;
        Clock::time_point wake_at = Clock::time_point::max();
        if (!accepting && connections.size() < limits_.max_connections) wake_at = accept_paused_until;
        for (const Connection& c : connections) wake_at = std::min(wake_at, c.deadline);

        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({accepting ? listener_ : -1, POLLIN, 0});
        for (const Connection& c : connections)
            fds.push_back({c.fd, static_cast<short>(c.phase == Connection::Phase::Answer ? POLLOUT : POLLIN), 0});

        int wait_ms = -1;
        if (wake_at != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count();
            wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;

        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            if (fds[i + 2].revents == 0) continue;
            if (c.phase == Connection::Phase::Answer)
                send_some(c, limits_);
            else
                read_some(c, limits_, response_);
        }

        const Clock::time_point later = Clock::now();
        for (Connection& c : connections) {
            if (c.fd < 0 || later < c.deadline) continue;
            if (c.phase == Connection::Phase::Head)
                begin_answer(c, refusal(Refusal::Timeout), limits_);
            else
                close_connection(c);
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });

        if (!accepting || fds[1].revents == 0) continue;
        while (connections.size() < limits_.max_connections) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: wait for connections to end.
                if (errno != EAGAIN && errno != EWOULDBLOCK) accept_paused_until = Clock::now() + kAcceptPause;
                break;
            }
            Connection c;
            c.fd = fd;
            c.deadline = Clock::now() + limits_.timeout;
            connections.push_back(c);
        }
    }
    for (Connection& c : connections) close_connection(c);
}

Result<std::unique_ptr<DocServer>, std::string> doc_server_run(const DocSite& site, uint16_t port,
                                                               const fs::path& output) {
    TRY(doc_generate_html(site, output));
    std::string page;
    std::string error;
    if (!read_utf8_file((output / "index.html").string(), page, error))
        return Err("Gagal membaca index.html: " + error);
    auto server = TRY(DocServer::start(std::move(page), port));
    fmt::print("📖 Server Dokumentasi TarvoDoc aktif pada http://localhost:{}\n", server->port());
    return server;
}

// --- the command ----------------------------------------------------------------

namespace {

// Ctrl+C (or a polite kill) while serving ends the wait below; the handler
// only writes one byte, which is all a signal handler may safely do here.
int g_interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_interrupt_pipe[1], &byte, 1);
    errno = saved;
}

int serve_until_interrupted(const DocSite& site, uint16_t port, const fs::path& output) {
    if (::pipe2(g_interrupt_pipe, O_CLOEXEC) != 0) {
        fmt::print(stderr, "❌ Gagal menjalankan server dokumentasi: {}\n", std::strerror(errno));
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction old_int {
    }, old_term{};
    ::sigaction(SIGINT, &action, &old_int);
    ::sigaction(SIGTERM, &action, &old_term);

    auto server = doc_server_run(site, port, output);
    if (server.is_ok()) {
        fmt::print("{}\n", paint_for(stdout,
                                     fmt::format("🌐 Menjalankan server dokumentasi di http://localhost:{}",
                                                 server.value()->port()),
                                     TextStyle{Colour::BrightCyan, true}));
        flush_stdout();
        char byte;
        while (::read(g_interrupt_pipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        server.value()->stop();
    } else {
        flush_stdout();
        fmt::print(stderr, "❌ Gagal menjalankan server dokumentasi: {}\n", server.error());
    }

    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGTERM, &old_term, nullptr);
    for (int& fd : g_interrupt_pipe) {
        ::close(fd);
        fd = -1;
    }
    return 0;
}

}  // namespace

int run_doc_site_command(const std::string& dir, const std::string& output, bool serve, uint16_t port) {
    DocSite site;
    // A folder without "src/lib.rs" still gets its page, with no entries.
    (void)doc_extract_entries(site, fs::path(dir) / "src" / "lib.rs");
    if (serve) return serve_until_interrupted(site, port, output);

    auto generated = doc_generate_html(site, output);
    if (!generated.is_ok()) {
        fmt::print(stderr, "❌ Gagal membangun dokumentasi: {}\n", generated.error());
        return 0;
    }
    fmt::print("{}\n",
               paint_for(stdout, "✨ Dokumentasi HTML berhasil dibangun!", TextStyle{Colour::BrightGreen, true}));
    fmt::print("{}\n", paint_for(stdout, fmt::format("📄 Buka: {}", (fs::path(output) / "index.html").string()),
                                 TextStyle{Colour::BrightCyan}));
    return 0;
}

}  // namespace tarvo
