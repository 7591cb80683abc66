// The documentation page of `doc` and its server.
//
// The server answers every request with the same page and never looks at the
// method or path, but it does read the request head (bounded in size and time)
// before answering, and drains what follows before closing: closing a socket
// with unread input makes the kernel reset the connection, and the client may
// then lose the answer.
#include "cli/commands/doc_site.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/colour.hpp"
#include "base/utf8.hpp"
#include "cli/commands/command_text.hpp"
#include "base/generated_files.hpp"
#include "cli/error_report.hpp"
#include "net/server.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

bool opens_block(std::string_view trimmed) {
    return trimmed.size() >= 3 && (trimmed.starts_with("///") || trimmed.starts_with("/**"));
}

bool is_line_comment(std::string_view trimmed) { return trimmed.size() >= 3 && trimmed.starts_with("///"); }

// Fixed markup from the doctype up to the opening of the doc-list container; the cards are
// inserted between this and the tail.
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

// Closes the list and defines filterDocs: a card stays visible when its lowercased data-name or
// its whole text contains the lowercased query, so an empty query shows every card.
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

// Reads the file in 64 KiB chunks and stops before an append would pass max_bytes. Since text
// never grows past max_bytes, the subtraction cannot wrap: with max_bytes 100000 the first 65536
// bytes fit, the next 65536 do not (34464 remain), so the read fails with EFBIG. A file of exactly
// max_bytes is accepted.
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
    // errno is captured before fclose, which may overwrite it; the size refusal reports EFBIG
    // instead.
    const bool failed = too_large || std::ferror(file) != 0;
    const int read_errno = too_large ? EFBIG : errno;
    std::fclose(file);
    if (failed) return Err(fmt::format("Failed to read file: {}", std::strerror(read_errno)));
    if (!utf8_is_valid(text)) return Err(std::string("Failed to read file: stream did not contain valid UTF-8"));

    // The lines are views into text, which outlives them. A carriage return is dropped only from a
    // line ended by a line feed, and a trailing newline adds no empty last line because the loop
    // stops at text.size().
    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }

    // Each opening line starts a run of consecutive "///" lines; each loses its three slashes and
    // surrounding space and they are joined by single spaces, so "/// Adds" and "///  two" give
    // "Adds two". A "////" line keeps its fourth slash.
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

// The escaped name fills both the data-name attribute the search reads and the visible title. The
// signature shown is the entry's first signature, escaped, or the escaped name followed by "()"
// when it has none. The indents of 20 and 16 spaces match the template's nesting.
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

// Creates the folder (an existing one is fine), opens index.html truncated with mode 0644 before
// the umask, then renders the page and writes it in one fwrite.
Result<Unit, std::string> doc_generate_html(const DocSite& site, const fs::path& output) {
    std::error_code ec;
    fs::create_directories(output, ec);
    if (ec) return Err("Failed to create output directory: " + ec.message());
    // A link planted at index.html (a cloned repository can carry one) would
    // otherwise have the page written over whatever file it points at.
    const int fd = ::open((output / "index.html").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // If fdopen fails the descriptor is still open and is closed here; errno is saved first
    // because close may change it.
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

// Content-Length is the body's byte count, and every answer says Connection: close, matching the
// single answer each session gives.
std::string http_response(std::string_view status, std::string_view content_type, std::string_view body) {
    return fmt::format("HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                       status, content_type, body.size(), body);
}

std::string refusal(std::string_view status) {
    return http_response(status, "text/plain; charset=UTF-8", fmt::format("{}\n", status));
}

// One client: its head is scanned until an empty line ends it (or the cap or
// the end of input comes first), then it gets the page and the connection
// closes.
class DocSession final : public net::Session {
public:
    DocSession(std::shared_ptr<const std::string> response, size_t max_head)
        : response_(std::move(response)), max_head_(max_head) {}

    // scanned_ is an offset into input kept across calls, so a later call resumes at the first
    // byte not yet looked at. When no head end, cap or end of input is met, the Framing is
    // returned as default-constructed.
    net::Framing frame(std::string_view input, bool at_eof) override {
        net::Framing f;
        // A client that stops sending before the blank line still gets the
        // page: what it asked for never matters.
        if (at_eof) {
            f.kind = net::Framing::Kind::Ready;
            f.consumed = input.size();
            return f;
        }
        // The cap is checked before each byte, so offsets 0 to max_head_ - 1 may be scanned: with
        // the default 64 KiB, a head whose blank line ends at offset 65535 is accepted. The status
        // is 414 until a line feed has been seen, 431 after.
        for (; scanned_ < input.size(); ++scanned_) {
            if (scanned_ >= max_head_) {
                // No line end within the cap: the request line alone is too long.
                f.kind = net::Framing::Kind::Refuse;
                f.reply = refusal(line_ended_ ? "431 Request Header Fields Too Large" : "414 URI Too Long");
                return f;
            }
            const char ch = input[scanned_];
            // 0 inside a line, 1 just after a line feed, 2 after a line feed and
            // a carriage return: a line feed in state 1 or 2 ends the head.
            if (ch == '\n') {
                // Tracing "GET / HTTP/1.1\r\n\r\n": the first \r leaves 0, its \n sets 1, the next
                // \r moves to 2, and the final \n ends the head. A bare "\n\n" ends it too, but
                // "\n\r\r\n" does not, since a second \r resets to 0.
                if (blank_ != 0) {
                    f.kind = net::Framing::Kind::Ready;
                    // All input is reported consumed, including any request body already received;
                    // the page does not depend on it.
                    f.consumed = input.size();
                    return f;
                }
                blank_ = 1;
                line_ended_ = true;
            } else if (ch == '\r') {
                blank_ = blank_ == 1 ? 2 : 0;
            } else {
                blank_ = 0;
            }
        }
        return f;
    }

    bool serve(net::Connection& connection) override {
        connection.write(*response_);
        return false;
    }

    std::string timeout_reply() override { return refusal("408 Request Timeout"); }

private:
    std::shared_ptr<const std::string> response_;
    size_t max_head_;
    size_t scanned_ = 0;
    int blank_ = 0;
    bool line_ended_ = false;
};

}  // namespace

// The one timeout value bounds both the request and idle phases. Binding happens before any
// DocServer exists, so a failed bind leaves nothing to stop. The page is wrapped in a 200 response
// once, and the factory captures that shared pointer by value so the bytes outlive every session.
Result<std::unique_ptr<DocServer>, std::string> DocServer::start(std::string page, uint16_t port,
                                                                 DocServerLimits limits) {
    net::ServerLimits core;
    core.max_connections = limits.max_connections;
    core.request_timeout = limits.timeout;
    core.idle_timeout = limits.timeout;
    core.max_drain = limits.max_drain;
    auto bound = net::Server::bind(port, core);
    if (!bound.is_ok()) return Err(fmt::format("Gagal mengikat port {}: {}", port, bound.error()));
    auto server = std::unique_ptr<DocServer>(new DocServer());
    server->server_ = bound.release_value();
    auto response = std::make_shared<const std::string>(http_response("200 OK", "text/html; charset=UTF-8", page));
    server->server_->start([response, max_head = limits.max_request_head] {
        return std::make_unique<DocSession>(response, max_head);
    });
    return server;
}

uint16_t DocServer::port() const noexcept { return server_->port(); }

void DocServer::stop() { server_->stop(); }

// The page served is the one read back from index.html after writing, so the served bytes are what
// is on disk; a write or read failure returns before anything is bound. Default limits apply.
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

// errno is restored because the interrupted code may be relying on it; the write's result is
// discarded.
void on_interrupt(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_interrupt_pipe[1], &byte, 1);
    errno = saved;
}

// The pipe is made before the handlers are installed, and the handlers before the server starts,
// so a signal during startup already waits in the pipe and ends the wait at once. sa_flags is
// zero, so without SA_RESTART an interrupted read fails with EINTR and is retried. Either way, the
// old handlers are restored and both pipe ends closed and reset to -1.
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
        // The loop ends once a byte arrives, or on end of input or any error other than EINTR.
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

// Any extraction failure (unreadable, oversized or not UTF-8) returns before an entry is added, so
// the page then has no cards. Both the serve and generate paths return 0, failure included.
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
