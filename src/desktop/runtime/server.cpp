/*
 * Serves a desktop project's frontend on loopback and bridges the page to native methods.
 * desktop_cli_run reads the manifest, may check the security lock, binds the listener, and routes
 * requests through a Host guard to IPC, the live-reload stream and script, or static files. Site
 * holds what those handlers share: config, a random session token injected into HTML, the allowed
 * Host and Origin values, and the watcher.
 */
#include "desktop/runtime/server.hpp"

#include <array>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "desktop/office_bridge/spawn.hpp"
#include "desktop/project_files.hpp"
#include "desktop/runtime/ipc.hpp"
#include "desktop/runtime/live_reload.hpp"
#include "web/http/router.hpp"

namespace tarvo::desktop {

namespace {

// Sent only with HTML responses when csp_enabled; 'self' still lets the page load its own scripts,
// /__tarvo/live.js included.
constexpr std::string_view kCsp = "default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
// Injected by desktop_prepare_html when live reload is on; the page reloads on each 'reload' event
// from /__tarvo/live.
constexpr std::string_view kLiveScript =
    "new EventSource('/__tarvo/live').onmessage = function (e) { if (e.data === 'reload') location.reload(); };\n";
constexpr std::string_view kTokenRefused = "Akses ditolak: token sesi IPC tidak ada atau salah";
constexpr std::string_view kHostRefused = "Akses ditolak: Host atau Origin tidak diizinkan";

struct ContentType {
    std::string_view extension;
    std::string_view type;
};
constexpr std::array<ContentType, 14> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
}};

// The comparison is case-sensitive, so "INDEX.HTML" falls through to application/octet-stream.
std::string_view content_type(const fs::path& file) {
    const std::string ext = file.extension().string();
    for (const ContentType& c : kContentTypes)
        if (c.extension == ext) return c.type;
    return "application/octet-stream";
}

DesktopError runtime_error(std::string detail) { return {DesktopError::Kind::Runtime, std::move(detail)}; }

// 32 random bytes become 64 lowercase hex characters; an empty result tells the caller the
// generator failed.
std::string session_token() {
    std::array<unsigned char, 32> bytes{};
    if (crypto_library().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    std::string hex;
    for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
    return hex;
}

std::optional<std::string> percent_decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two hex digits must follow each '%': a "%4" at the end or a "%zz" anywhere rejects the
        // whole path.
        if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    // A decoded NUL, e.g. from "%00", also rejects the path.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

struct Site {
    DesktopConfig config;
    // Kept canonical so desktop_static_file can compare it component by component with canonical
    // request paths.
    fs::path frontend;  // canonical
    std::string token;
    std::array<std::string, 2> hosts;    // "127.0.0.1:P", "localhost:P"
    std::array<std::string, 2> origins;  // the same behind "http://"
    std::shared_ptr<LiveReload> live;    // null without live reload

    bool host_allowed(std::string_view head) const {
        auto host = desktop_header(head, "Host");
        return host && (*host == hosts[0] || *host == hosts[1]);
    }
    bool origin_allowed(std::string_view head) const {
        // Only an Origin that is present and foreign is refused; with strict_origin off, any
        // Origin passes.
        if (!config.security.strict_origin) return true;
        auto origin = desktop_header(head, "Origin");
        return !origin || *origin == origins[0] || *origin == origins[1];
    }
    bool token_matches(std::string_view head) const {
        auto sent = desktop_header(head, "X-Tarvo-Token");
        // Sizes are compared first because CRYPTO_memcmp needs equal lengths; its byte comparison
        // takes the same time wherever the bytes differ.
        return sent && sent->size() == token.size() &&
               crypto_library().CRYPTO_memcmp(sent->data(), token.data(), token.size()) == 0;
    }

    // Origin, then token, then body shape are checked, each refusing with its own status before
    // any method runs.
    http::HttpResponse ipc(const http::HttpRequest& request) const {
        if (!origin_allowed(request.head)) return http::http_error_response(403, kHostRefused);
        if (!token_matches(request.head)) return http::http_error_response(403, kTokenRefused);
        auto call = parse_ipc_request(request.body);
        if (!call)
            return http::http_error_response(
                400, "Permintaan IPC harus berupa objek JSON dengan kunci 'metode' bertipe teks");
        // Dispatch failures still travel as HTTP 200 JSON with sukses false; only the checks above
        // use error statuses.
        return http::Json{desktop_ipc_dispatch(config.security.permissions, call->metode, call->argumen).json()};
    }

    http::HttpResponse file(const http::HttpRequest& request) const {
        // A refused path and an unreadable file both become a 404.
        auto found = desktop_static_file(frontend, request.path);
        std::optional<std::string> bytes;
        if (found) bytes = read_file(*found);
        if (!bytes) return http::http_not_found_response(request.method, request.path);
        const std::string_view type = content_type(*found);
        std::string headers = fmt::format("Content-Type: {}\r\n", type);
        // Only HTML gets the token and optional live script injected, and only HTML carries the
        // CSP header.
        if (type.starts_with("text/html")) {
            *bytes = desktop_prepare_html(*bytes, token, live != nullptr);
            if (config.security.csp_enabled) headers += fmt::format("Content-Security-Policy: {}\r\n", kCsp);
        }
        headers += fmt::format("Content-Length: {}\r\n", bytes->size());
        return http::Composed{"200 OK", std::move(headers), std::move(*bytes)};
    }

    http::HttpResponse events() const {
        std::shared_ptr<LiveReload> watcher = live;
        return http::Stream{[watcher](net::Connection& c) {
            // Taken before the header is written, so a change during the handshake still triggers
            // a reload.
            uint64_t seen = watcher->generation();
            if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                         "Connection: close\r\n\r\n"))
                return;
            for (;;) {
                // A comment now and then finds out a page that has gone.
                const uint64_t now = watcher->wait_change(seen, std::chrono::seconds(15));
                if (!c.write(now != seen ? "data: reload\n\n" : ": ping\n\n")) return;
                // Keeping the latest generation means several changes within one wait produce a
                // single reload.
                seen = now;
            }
        }};
    }
};

}  // namespace

fs::path desktop_project_root(const fs::path& target) {
    std::error_code ec;
    // A folder holding the manifest is the root; otherwise the target's parent if it holds one,
    // e.g. app/main.html gives app; else the target folder itself, or ".".
    if (fs::is_directory(target, ec) && fs::exists(target / kManifestFile, ec)) return target;
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (fs::exists(parent / kManifestFile, ec)) return parent;
    if (fs::is_directory(target, ec)) return target;
    return ".";
}

Result<Unit, DesktopError> desktop_verify_lock(const fs::path& root, const DesktopConfig& config) {
    auto changed = [](std::string_view path) {
        return security_error(fmt::format(
            "Berkas '{}' berubah sejak dikunci; jalankan 'tarvo desktop bangun' untuk mengunci ulang", path));
    };
    // A missing lock file is reported as that file having changed.
    auto lock_files = TRY(read_optional_file(root, kLockFile));
    if (lock_files.empty()) return Err(changed(kLockFile));
    const OJson lock = OJson::parse(lock_files.front().bytes, nullptr, false);
    // Unparsable JSON or a missing berkas object also counts as a changed lock.
    if (lock.is_discarded() || !lock.contains("berkas") || !lock["berkas"].is_object()) return Err(changed(kLockFile));
    // Current digests come from the same code that wrote the lock, parsed back so both sides are
    // JSON objects to compare.
    const OJson current = OJson::parse(security_lock_json(TRY(locked_files(root, config))))["berkas"];
    // Only paths listed in the lock are checked: a file added since locking passes, while a
    // removed or altered one fails with its path.
    for (const auto& [path, digest] : lock["berkas"].items()) {
        auto now = current.find(path);
        if (now == current.end() || *now != digest) return Err(changed(path));
    }
    return Unit{};
}

std::optional<fs::path> desktop_static_file(const fs::path& root, std::string_view url_path) {
    auto decoded = percent_decoded(url_path);
    if (!decoded) return std::nullopt;
    // Leading slashes are stripped, so "//a.js" and "/a.js" name the same relative file.
    std::string rel = decoded->substr(decoded->find_first_not_of('/') == std::string::npos
                                          ? decoded->size()
                                          : decoded->find_first_not_of('/'));
    // "/" and "/docs/" are served as index.html in that folder.
    if (rel.empty() || rel.ends_with('/')) rel += "index.html";
    std::error_code ec;
    // canonical fails for a missing file and resolves ".." and links, so the result can be
    // compared with the frontend folder.
    const fs::path resolved = fs::canonical(root / rel, ec);
    if (ec) return std::nullopt;
    // Every component of root must prefix the resolved path; e.g. root /p/web and /p/web/../secret
    // resolve to /p/secret, which fails at 'web'.
    auto [r, f] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (r != root.end() || !fs::is_regular_file(resolved, ec)) return std::nullopt;
    return resolved;
}

std::string desktop_prepare_html(std::string_view html, std::string_view token, bool live_reload) {
    std::string added = fmt::format("<meta name=\"tarvo-ipc-token\" content=\"{}\">", token);
    if (live_reload) added += "<script src=\"/__tarvo/live.js\"></script>";
    size_t at = std::string_view::npos;
    // The first </head> in any letter case receives the additions; with none, they go at the very
    // start of the document.
    for (size_t i = 0; i + 7 <= html.size(); ++i)
        if (equal_ignoring_case(html.substr(i, 7), "</head>")) {
            at = i;
            break;
        }
    std::string out(html);
    out.insert(at == std::string_view::npos ? 0 : at, added);
    return out;
}

std::optional<std::string_view> desktop_header(std::string_view head, std::string_view name) {
    // Scanning starts after the first newline, skipping the request line; each line runs to the
    // next '\n' with a trailing '\r' dropped.
    size_t start = head.find('\n');
    while (start != std::string_view::npos && start + 1 < head.size()) {
        const size_t end = head.find('\n', start + 1);
        std::string_view line = head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t colon = line.find(':');
        // The first matching header wins, its name compared without case; the value is trimmed of
        // spaces and tabs at both ends.
        if (colon != std::string_view::npos && equal_ignoring_case(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return value;
        }
        start = end;
    }
    return std::nullopt;
}

Result<Unit, std::string> desktop_cli_run(const std::string& target, uint16_t port, bool live_reload, std::FILE* out) {
    const fs::path root = desktop_project_root(target);
    ManifestRead manifest = read_manifest(root / kManifestFile);
    if (manifest.status != ManifestRead::Status::Ok) return Err(manifest_error(manifest.error).display());
    auto site = std::make_shared<Site>();
    site->config = std::move(manifest.config);
    const DesktopConfig& config = site->config;
    // During live reload files are edited under the server, so the lock is checked only without
    // it.
    if (!live_reload && config.security.asset_integrity_check) {
        auto verified = desktop_verify_lock(root, config);
        if (!verified.is_ok()) return Err(verified.error().display());
    }
    // The frontend folder goes through inside, refusing links, before it is made canonical.
    auto frontend = inside(root, config.frontend_dir);
    if (!frontend.is_ok()) return Err(frontend.error().display());
    std::error_code ec;
    site->frontend = fs::canonical(frontend.value(), ec);
    if (ec) return Err(io_error(fmt::format("{}: {}", frontend.value().string(), ec.message())).display());
    site->token = session_token();
    if (site->token.empty()) return Err(runtime_error("Gagal membuat token sesi IPC").display());

    // A port of zero on the command line defers to the manifest port.
    auto listener = net::Server::bind(port != 0 ? port : config.port, http::http_server_limits());
    if (!listener.is_ok()) return Err(runtime_error(listener.error()).display());
    // The port is read back from the listener, so the Host and Origin strings name the port
    // actually bound.
    const uint16_t bound = listener.value()->port();
    site->hosts = {fmt::format("127.0.0.1:{}", bound), fmt::format("localhost:{}", bound)};
    site->origins = {"http://" + site->hosts[0], "http://" + site->hosts[1]};
    if (live_reload) {
        auto live = LiveReload::watch(site->frontend);
        if (!live.is_ok()) return Err(runtime_error(live.error()).display());
        site->live = std::move(live).value();
    }

    http::Router router = http::router_new(std::move(listener).value());
    // The page is the only client: it is never rate limited.
    static http::RateLimiter unlimited(0, std::chrono::seconds(60));
    router.limiter = &unlimited;
    // The guard answers 403 for a Host that is not one of the two bound names and lets the request
    // through otherwise.
    router.guard = [site](const http::HttpRequest& r) -> std::optional<http::HttpResponse> {
        if (site->host_allowed(r.head)) return std::nullopt;
        return http::http_error_response(403, kHostRefused);
    };
    http::router_add_route(router, "POST", "/__tarvo/ipc", [site](const http::HttpRequest& r) { return site->ipc(r); });
    if (live_reload) {
        http::router_add_route(router, "GET", "/__tarvo/live", [site](const http::HttpRequest&) { return site->events(); });
        http::router_add_route(router, "GET", "/__tarvo/live.js", [](const http::HttpRequest&) -> http::HttpResponse {
            return http::http_standard_response("200 OK", "text/javascript; charset=utf-8", std::string(kLiveScript));
        });
    }
    http::router_add_route(router, "GET", "/*", [site](const http::HttpRequest& r) { return site->file(r); });

    const std::string address = fmt::format("http://127.0.0.1:{}/", bound);
    fmt::print(out, "🖥️  Aplikasi Desktop Tarvo: {} v{}\n", config.name, config.version);
    fmt::print(out, "   Alamat      : {}\n", address);
    fmt::print(out, "   Live Reload : {}\n", live_reload ? "AKTIF (Hot Module Replacement)" : "Standar");
    fmt::print(out, "Tekan Ctrl+C di terminal ini untuk menutup aplikasi desktop.\n");
    std::fflush(out);
    // Without a browser the application is still served; the address stands above.
    (void)spawn_detached("xdg-open", {address}, std::nullopt, true);
    http::router_run(std::move(router));
    return Unit{};
}

}  // namespace tarvo::desktop
