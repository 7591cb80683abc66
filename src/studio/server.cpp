#include "studio/server.hpp"

#include <array>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "studio/compile.hpp"
#include "studio/routes.hpp"
#include "studio/state.hpp"
#include "sys/platform.hpp"
#include "web/http/router.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTokenRefused = "Akses ditolak: token sesi Studio tidak ada atau salah";
constexpr std::string_view kHostRefused = "Akses ditolak: Host atau Origin tidak diizinkan";

// An ASCII case-insensitive comparison, used because header names are matched without regard to
// case.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Also drops a trailing '\r', so lines split on '\n' from CRLF text compare cleanly.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Every value of the header in the head (its request line skipped).
std::vector<std::string_view> header_values(std::string_view head, std::string_view name) {
    std::vector<std::string_view> values;
    // Starting after the first '\n' skips the request line.
    size_t start = head.find('\n');
    while (start != std::string_view::npos) {
        ++start;
        // The last line may have no '\n'; it then ends at the end of the head.
        const size_t end = std::min(head.find('\n', start), head.size());
        const std::string_view line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && same_ignoring_case(trim_blanks(line.substr(0, colon)), name))
            values.push_back(trim_blanks(line.substr(colon + 1)));
        start = end < head.size() ? end : std::string_view::npos;
    }
    return values;
}

// An exact text match: "localhost:8080" passes, while "LOCALHOST:8080" or a Host without a port
// fails.
bool is_local_authority(std::string_view value, uint16_t port) {
    return value == fmt::format("127.0.0.1:{}", port) || value == fmt::format("localhost:{}", port);
}

// The system's error number for its message (the listener reports the text).
int error_number_of(std::string_view message) {
    // Scans error numbers 1 to 4095 for one whose strerror text equals the message; 0 when none
    // does.
    for (int e = 1; e < 4096; ++e)
        if (message == std::strerror(e)) return e;
    return 0;
}

}  // namespace

std::string studio_session_token() {
    std::array<unsigned char, 32> bytes{};
    // Aborts rather than serve without a random token.
    if (crypto_library().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) std::abort();
    std::string hex;
    // Each byte becomes two lower-case hex digits, so 32 bytes give 64 characters.
    for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
    return hex;
}

std::optional<http::HttpResponse> studio_guard(const StudioGuard& guard, const http::HttpRequest& request) {
    const std::vector<std::string_view> hosts = header_values(request.head, "Host");
    const std::vector<std::string_view> origins = header_values(request.head, "Origin");
    // Repeated Host headers are refused as well as foreign ones.
    const bool host_ok = hosts.size() == 1 && is_local_authority(hosts[0], guard.port);
    const bool origin_ok = origins.empty() || (origins.size() == 1 && origins[0].starts_with("http://") &&
                                               is_local_authority(origins[0].substr(7), guard.port));
    // Host and Origin are checked before the page exemption, so the page itself is also served
    // only under a local Host.
    if (!host_ok || !origin_ok) return http::http_error_response(403, kHostRefused);
    if (request.method == "GET" && (request.path == "/" || request.path == "/index.html")) return std::nullopt;
    const std::vector<std::string_view> tokens = header_values(request.head, "X-Tarvo-Token");
    // The length is checked first because CRYPTO_memcmp compares a fixed count of bytes, in time
    // that does not depend on where they differ.
    const bool token_ok = tokens.size() == 1 && tokens[0].size() == guard.token.size() &&
                          crypto_library().CRYPTO_memcmp(tokens[0].data(), guard.token.data(), guard.token.size()) == 0;
    if (!token_ok) return http::http_error_response(403, kTokenRefused);
    return std::nullopt;
}

std::string studio_banner(uint16_t port, const std::string& token) {
    const std::string rule(63, '=');
    return fmt::format(
        "{0}\nTARVO STUDIO (IDE MANDIRI LINTAS PLATFORM) AKTIF!\n   Buka browser Anda di: "
        "http://127.0.0.1:{1}/?token={2}\n   Tekan Ctrl+C di terminal ini untuk keluar.\n{0}\n",
        rule, port, token);
}

void studio_serve(uint16_t port) {
    auto listener = net::Server::bind(port, http::http_server_limits());
    if (!listener.is_ok()) {
        const std::string& message = listener.error();
        fmt::print(stderr, "Gagal mengikat port {}: {} (os error {})\n", port, message, error_number_of(message));
        return;
    }
    // From here the port the listener reports is used in place of the argument, so the banner,
    // guard and browser address all name the port actually bound.
    port = listener.value()->port();
    (void)http::rate_limiter();
    // Starting the REPL host here makes its thread and interpreter before the first request
    // arrives.
    studio_repl_state_init();
    std::error_code ignored;
    // Folder creation errors are ignored; serving goes on regardless.
    std::filesystem::create_directories(studio_workspace_root(), ignored);
    std::filesystem::create_directories(std::string(kStudioCompileDir), ignored);
    StudioGuard guard{port, studio_session_token()};
    const std::string banner = studio_banner(port, guard.token);
    std::fwrite(banner.data(), 1, banner.size(), stdout);
    std::fflush(stdout);
    open_in_browser(fmt::format("http://127.0.0.1:{}/?token={}", port, guard.token));
    http::Router router = http::router_new(listener.release_value());
    // The guard is copied into the closure, so the router holds its own port and token.
    router.guard = [guard](const http::HttpRequest& request) { return studio_guard(guard, request); };
    studio_register_routes(router);
    http::router_run(std::move(router));
}

}  // namespace tarvo
