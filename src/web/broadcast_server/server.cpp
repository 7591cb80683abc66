/*
 * Answers the broadcast studio's HTTP requests and starts its listener. A request head is parsed
 * into method, target, query-free path and lower-cased headers. `broadcast_http_answer` then
 * serves the fixed asset routes, a tally switch that refuses cross-site callers, a status report
 * and a canned alert, and `broadcast_is_upgrade` spots WebSocket requests on two paths. Tally
 * state and the client list live in `BroadcastShared` behind their own mutexes. A tally change is
 * encoded under the tally lock and fanned out to every client, and clients whose write fails are
 * dropped. Launching binds a `net::Server` with the limits below and prints a banner, then runs it
 * in the foreground or starts it in the background.
 */
#include "web/broadcast_server/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/colour.hpp"
#include "base/utf8.hpp"
#include "sys/platform.hpp"
#include "web/broadcast_server/session.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

using OrderedJson = nlohmann::ordered_json;
// These two timeouts go into `broadcast_limits` as the request and write timeouts.
constexpr auto kHeadTimeout = std::chrono::seconds(10);
constexpr auto kSendTimeout = std::chrono::seconds(5);

// The output is compact and non-ASCII is left as is; invalid UTF-8 is replaced instead of making
// the dump throw.
std::string dump(const OrderedJson& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int64_t millis_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch gives 0 rather than a negative time.
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Lower-cases ASCII letters only; the bytes of multi-byte UTF-8 pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of spaces, tabs and line ends trims to the empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Content-Length is the body size even for HEAD, where the body itself is left out. Each extra
// header must end in CRLF, because it is placed straight before "Connection: close".
std::string ok_answer(const BroadcastRequest& request, std::string_view type, std::string_view body,
                      std::string_view extra_headers = {}) {
    std::string out = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccess-Control-Allow-Origin: *\r\n{}"
        "Connection: close\r\n\r\n",
        type, body.size(), extra_headers);
    if (request.method != "HEAD") out += body;
    return out;
}

struct Route {
    std::string_view path;
    std::string_view asset;
    std::string_view type;
};

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kScript = "application/javascript; charset=utf-8";
// Paths are matched exactly against the query-free path, so each page answers both at a short name
// and at its file name.
constexpr Route kAssetRoutes[] = {
    {"/", "index.html", kHtml},
    {"/index.html", "index.html", kHtml},
    {"/kamera", "kamera_hp.html", kHtml},
    {"/kamera_hp.html", "kamera_hp.html", kHtml},
    {"/var", "var_dewan_hakim.html", kHtml},
    {"/var_dewan_hakim.html", "var_dewan_hakim.html", kHtml},
    {"/app.js", "app.js", kScript},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/manifest.json", "manifest.json", "application/manifest+json; charset=utf-8"},
    {"/sw.js", "sw.js", kScript},
};

// Reads "prog" and "prev" from the query after the first '?', cut at any second '?'. Pieces
// without '=' are skipped, a later duplicate wins and values are not percent-decoded. For example
// "/api/tally?prog=cam1&prev=cam2" sets program "cam1" and preview "cam2". The answer is success
// even when nothing changed.
std::string tally_switch(BroadcastShared& shared, const BroadcastRequest& request) {
    const auto mark = request.target.find('?');
    if (mark != std::string::npos) {
        std::string_view query(request.target);
        query = query.substr(mark + 1);
        query = query.substr(0, query.find('?'));
        std::optional<std::string> prog, prev;
        size_t at = 0;
        // The `<=` bound lets the last piece, or an empty query, be read; `at` then passes the
        // size and the loop ends.
        while (at <= query.size()) {
            const size_t end = std::min(query.find('&', at), query.size());
            const std::string_view piece = query.substr(at, end - at);
            const auto eq = piece.find('=');
            if (eq != std::string_view::npos) {
                const std::string_view name = piece.substr(0, eq);
                if (name == "prog") prog = std::string(piece.substr(eq + 1));
                if (name == "prev") prev = std::string(piece.substr(eq + 1));
            }
            at = end + 1;
        }
        // The tally changes only when both names are given, so one of them alone changes nothing.
        if (prog && prev) {
            std::string frame;
            {
                std::lock_guard<std::mutex> tally(shared.tally_mutex);
                shared.tally.program = *prog;
                shared.tally.preview = *prev;
                // The frame is encoded while the tally lock is held, so it matches the stored
                // state. It is sent only after that lock is released, so the fan-out never holds
                // the tally lock.
                frame = ws_encode_frame(kWsText, broadcast_tally_message(shared.tally));
            }
            broadcast_to_clients(shared, frame);
        }
    }
    return ok_answer(request, "application/json", R"({"sukses":true})");
}

std::string status_answer(BroadcastShared& shared, const BroadcastRequest& request) {
    // The tally lock is held while the clients lock is taken. Any path that takes both must take
    // them in this order.
    std::lock_guard<std::mutex> tally(shared.tally_mutex);
    size_t count;
    {
        std::lock_guard<std::mutex> clients(shared.clients_mutex);
        count = shared.clients.size();
    }
    OrderedJson body;
    body["studio"] = "Tarvo Raverazad Broadcast Studio";
    body["status"] = "ONLINE_OB_VAN";
    body["program_aktif"] = shared.tally.program;
    body["preview_aktif"] = shared.tally.preview;
    body["klien_terhubung"] = count;
    body["pwa_service_worker"] = "ACTIVE_V2_OFFLINE_RESILIENT";
    // The time is in seconds here, while the alert and tally messages give milliseconds.
    body["timestamp"] = millis_now() / 1000;
    return ok_answer(request, "application/json; charset=utf-8", dump(body));
}

std::string alert_answer(const BroadcastRequest& request) {
    OrderedJson body;
    body["sukses"] = true;
    body["title"] = "📡 Tarvo MCR Broadcast Alert";
    body["body"] = "Instruksi Sutradara: Persiapan CUT ke Program dalam 5 detik!";
    body["action"] = "open_app";
    body["timestamp"] = millis_now();
    return ok_answer(request, "application/json; charset=utf-8", dump(body));
}

// host:port of an Origin ("http://h:p") or a Host ("h:p"), the port made
// explicit so that "localhost" and "localhost:80" compare equal.
std::string authority(std::string_view text, bool is_origin) {
    std::string_view scheme = "http";
    if (is_origin) {
        const auto sep = text.find("://");
        // An Origin without "://" gives the empty text, which never equals a Host authority, since
        // that always carries a port.
        if (sep == std::string_view::npos) return {};
        scheme = text.substr(0, sep);
        text = text.substr(sep + 3);
        text = text.substr(0, text.find('/'));
    }
    std::string out = lower(text);
    const auto colon = out.rfind(':');
    const auto bracket = out.rfind(']');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        out += (scheme == "https" || scheme == "wss") ? ":443" : ":80";
    return out;
}

net::ServerLimits broadcast_limits() {
    net::ServerLimits limits;
    limits.max_connections = kBroadcastMaxConnections;
    limits.request_timeout = kHeadTimeout;
    limits.write_timeout = kSendTimeout;
    return limits;
}

Result<std::unique_ptr<net::Server>, std::string> bind_broadcast(const BroadcastServerState& state) {
    auto bound = net::Server::bind(state.port, broadcast_limits(), state.bind_address);
    if (!bound.is_ok())
        return Err(fmt::format("Gagal mengikat antarmuka jaringan '{}:{}': {}", state.bind_address, state.port,
                               bound.error()));
    return bound;
}

net::SessionFactory broadcast_sessions(const BroadcastServerState& state) {
    // Each new session gets the shared state captured by the factory, not the server state itself.
    return [shared = state.shared] { return broadcast_session(shared); };
}

bool is_loopback(const std::string& address) { return address.starts_with("127.") || address == "localhost"; }

// Display columns of a banner text: emoji take two, a variation selector none.
size_t columns(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_decode(text, i);
        i += c.length;
        if (c.code_point == 0xFE0F) continue;
        width += c.code_point >= 0x1F000 ? 2 : 1;
    }
    return width;
}

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// Each Content-Length equals the byte count of its body text, 31 and 24 here, so a changed text
// needs a changed length.
const std::string_view kBroadcastForbidden =
    "HTTP/1.1 403 FORBIDDEN\r\nContent-Type: text/plain\r\nContent-Length: 31\r\n\r\nPermintaan lintas situs ditolak";
const std::string_view kBroadcastNotFound =
    "HTTP/1.1 404 NOT FOUND\r\nContent-Type: text/plain\r\nContent-Length: 24\r\n\r\nEndpoint tidak ditemukan";
const std::string_view kBroadcastPreflight =
    "HTTP/1.1 204 NO CONTENT\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, HEAD, POST, "
    "OPTIONS\r\nAccess-Control-Allow-Headers: Content-Type\r\nContent-Length: 0\r\n\r\n";

// A linear, case-sensitive search; since the parser lower-cases names, callers must pass
// lower-case names.
const std::string* BroadcastRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return &value;
    return nullptr;
}

// The first line must give at least a method and a target, otherwise parsing fails; an empty head
// fails the same way. Header lines without ':' are skipped and the first empty line ends the head.
// A repeated header overwrites the earlier value and keeps its first position.
bool parse_broadcast_request(std::string_view head, BroadcastRequest& request) {
    bool first = true;
    size_t at = 0;
    while (at <= head.size()) {
        const size_t end = std::min(head.find('\n', at), head.size());
        std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            std::istringstream words{std::string(line)};
            if (!(words >> request.method >> request.target)) return false;
            request.path = request.target.substr(0, request.target.find('?'));
            first = false;
            continue;
        }
        if (line.empty()) break;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = lower(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        bool replaced = false;
        for (auto& [key, old] : request.headers)
            if (key == name) {
                old = value;
                replaced = true;
            }
        if (!replaced) request.headers.emplace_back(std::move(name), std::move(value));
    }
    return !first;
}

bool broadcast_is_upgrade(const BroadcastRequest& request) {
    const std::string* upgrade = request.header("upgrade");
    // The upgrade value must be exactly "websocket" apart from ASCII case, so a list such as
    // "websocket, h2c" does not count.
    return upgrade && lower(*upgrade) == "websocket" && (request.path == "/broadcast/signaling" || request.path == "/ws");
}

bool broadcast_is_cross_site(const BroadcastRequest& request) {
    // Any Sec-Fetch-Site other than "same-origin" or "none", "same-site" included, counts as
    // cross-site.
    if (const std::string* site = request.header("sec-fetch-site"); site && *site != "same-origin" && *site != "none")
        return true;
    const std::string* origin = request.header("origin");
    // A request without Origin passes. One with an Origin but no Host counts as cross-site, and
    // otherwise the two authorities must match.
    if (!origin) return false;
    const std::string* host = request.header("host");
    return !host || authority(*origin, true) != authority(*host, false);
}

std::string broadcast_http_answer(BroadcastShared& shared, const BroadcastRequest& request) {
    // Only GET and HEAD reach the routes. Only the tally switch is checked for cross-site callers,
    // while status and notify answer anyone.
    if (request.method == "GET" || request.method == "HEAD") {
        for (const Route& route : kAssetRoutes) {
            if (route.path != request.path) continue;
            // The asset is loaded again for every request, so a changed file on disk is served
            // without a restart.
            const std::string body = load_broadcast_asset(*find_broadcast_asset(route.asset));
            return ok_answer(request, route.type, body,
                             route.asset == "sw.js" ? "Service-Worker-Allowed: /\r\n" : std::string_view{});
        }
        if (request.path == "/api/tally")
            return broadcast_is_cross_site(request) ? std::string(kBroadcastForbidden) : tally_switch(shared, request);
        if (request.path == "/api/status") return status_answer(shared, request);
        if (request.path == "/api/push/notify") return alert_answer(request);
    }
    // OPTIONS gets the preflight answer on any path, and every other method or unknown path, POST
    // included, gets 404.
    return std::string(request.method == "OPTIONS" ? kBroadcastPreflight : kBroadcastNotFound);
}

std::string broadcast_tally_message(const TallyState& tally) {
    OrderedJson message;
    message["type"] = "TALLY_UPDATE";
    message["program"] = tally.program;
    message["preview"] = tally.preview;
    message["timestamp"] = millis_now();
    return dump(message);
}

void broadcast_to_clients(BroadcastShared& shared, std::string_view frame) {
    // The broadcast mutex keeps whole fan-outs from interleaving, so every client receives frames
    // in the order they were sent.
    std::lock_guard<std::mutex> order(shared.broadcast_mutex);
    std::vector<std::shared_ptr<net::Outlet>> failed;
    {
        std::lock_guard<std::mutex> list(shared.clients_mutex);
        // The clients are written to from a snapshot with the list lock released, so clients can
        // join in the meantime. A client added after the snapshot misses this frame.
        failed = shared.clients;
    }
    // Written to, the clients that took the frame leave `failed`.
    std::erase_if(failed, [&](const std::shared_ptr<net::Outlet>& client) { return client->write(frame); });
    if (failed.empty()) return;
    std::lock_guard<std::mutex> list(shared.clients_mutex);
    // Failed clients are removed from the live list by pointer identity.
    std::erase_if(shared.clients, [&](const std::shared_ptr<net::Outlet>& client) {
        return std::find(failed.begin(), failed.end(), client) != failed.end();
    });
}

std::string load_broadcast_asset(const BroadcastAsset& asset) {
    // The path is relative to the working directory. A missing or unreadable file, or one that is
    // not valid UTF-8, falls back to the built-in text.
    std::ifstream file(fmt::format("src/web/broadcast_assets/{}", asset.name), std::ios::binary);
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        if (!file.bad() && utf8_is_valid(text.str())) return text.str();
    }
    return std::string(asset.text);
}

std::string detect_local_ip() {
    ifaddrs* list = nullptr;
    std::string found = "127.0.0.1";
    // If the interface list cannot be read, the loopback address is returned and there is no list
    // to free.
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN];
        const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!::inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text) || std::string_view(text).starts_with("127."))
            continue;
        found = text;
        break;
    }
    ::freeifaddrs(list);
    return found;
}

BroadcastServerState broadcast_server_new(std::string bind_address, uint16_t port) {
    BroadcastServerState state;
    state.bind_address = std::move(bind_address);
    state.local_ip = detect_local_ip();
    // This is the port as requested; a background start overwrites it with the port the server
    // reports.
    state.port = port;
    return state;
}

std::string broadcast_banner(uint16_t port, const std::string& host, bool loopback_only, bool colour) {
    auto paint_with = [&](std::string_view text, TextStyle style) { return paint(text, style, colour); };
    const TextStyle cyan_bold{Colour::BrightCyan, true};
    const TextStyle yellow_bold{Colour::BrightYellow, true};
    const TextStyle bold{Colour::Default, true};
    const TextStyle grey{Colour::BrightBlack};
    const TextStyle white{Colour::BrightWhite};
    const std::string local = fmt::format("http://localhost:{}", port);
    const std::string network = fmt::format("http://{}:{}", host, port);
    auto camera = fmt::format("{}/kamera?cam=", network);

    std::string out = "\n";
    // The boxes are 91 columns wide inside. The two title lines are padded by fixed space counts,
    // so changing their text means recounting those counts.
    out += paint_with("╔" + repeat("═", 91) + "╗", cyan_bold) + "\n";
    out += paint_with("║  📡 TARVO RAVERAZAD BROADCAST STUDIO - OB VAN STANDALONE LAUNCHER" + repeat(" ", 25) + "║",
                      {Colour::BrightWhite, true}) +
           "\n";
    out += paint_with("║     v0.1.0 • Full-Duplex WebRTC Signaling Hub & Zero-Latency Tally Router" + repeat(" ", 10) + "║",
                      {Colour::BrightCyan}) +
           "\n";
    out += paint_with("╚" + repeat("═", 91) + "╝", cyan_bold) + "\n";
    out += "\n" + paint_with("🚀 KONSOL OPERATOR & ANTARMUKA SIARAN TERHUBUNG:", yellow_bold) + "\n";
    out += "  🖥️  " + paint_with("MCR Master Console", bold) + " : " +
           paint_with(local, {Colour::BrightGreen, false, false, false, true}) + " (atau " +
           paint_with(network, {Colour::BrightCyan, false, false, false, true}) + ")\n";
    out += "  ⚖️  " + paint_with("VAR Dewan Juri Tablet", bold) + " : " +
           paint_with(network + "/var", {Colour::BrightYellow, false, false, false, true}) + "\n";
    out += "  📡  " + paint_with("WebSocket Signaling Hub", bold) + " : " +
           paint_with(fmt::format("ws://{}:{}/ws", host, port), {Colour::BrightMagenta}) + "\n";
    out += "\n" + paint_with("📱 PAIRING CEPAT JURU KAMERA SMARTPHONE (PINDAI ATAU BUKA URL):", yellow_bold) + "\n";
    const struct {
        std::string_view label, cam;
        Colour colour;
    } cameras[] = {{"Kamera 1 - Gelanggang A Wide ", "cam_a_wide", Colour::BrightCyan},
                   {"Kamera 2 - Gelanggang A Close", "cam_a_close", Colour::BrightGreen},
                   {"Kamera 3 - Gelanggang B Wasit", "cam_b_close", Colour::BrightBlue}};
    for (const auto& c : cameras)
        out += "  🎥  " + paint_with(c.label, bold) + " : " +
               paint_with(camera + std::string(c.cam), {c.colour, true, false, false, true}) + "\n";

    auto row = [&](std::string_view inner, TextStyle style) {
        // The row is padded to 91 columns by display width, and `min` keeps the pad from
        // underflowing. "[1] Sambungkan smartphone ke Wi-Fi" is 34 columns, which makes an inner
        // width of 2+16+4+34 = 56 and a pad of 35.
        return paint_with("│" + std::string(inner) + repeat(" ", 91 - std::min<size_t>(91, columns(inner))) + "│", style) +
               "\n";
    };
    out += "\n" + paint_with("┌" + repeat("─", 91) + "┐", grey) + "\n";
    out += paint_with("│  📱 QR PAIRING CODE CARD (Tampilkan / Pindai dengan Kamera Ponsel di Jaringan Wi-Fi):    │", white) +
           "\n";
    out += row("", grey);
    // There are eight picture rows and eight steps, paired by index, each picture cell drawn two
    // columns wide. The loop below assumes both arrays keep exactly eight entries.
    constexpr std::string_view kPicture[] = {"#######.", "#.....#.", "#.###.#.", "#.###.#.",
                                             "#.....#.", "#######.", "..#.#..#", "#.#..##."};
    constexpr std::string_view kSteps[] = {"[1] Sambungkan smartphone ke Wi-Fi",
                                           "[2] Buka browser di ponsel",
                                           "[3] Buka URL kamera di atas",
                                           "[4] Border Tally & sensor gyro",
                                           "    akan sinkron live dengan MCR!",
                                           "",
                                           "💡 Status: Hub Online & Menerima Peer",
                                           "Tekan Ctrl+C untuk mematikan peladen"};
    for (size_t i = 0; i < 8; ++i) {
        std::string inner = "  ";
        for (char cell : kPicture[i]) inner += cell == '#' ? "██" : "  ";
        inner += "    ";
        inner += kSteps[i];
        // The empty step row is painted grey, the others white.
        out += row(inner, kSteps[i].empty() ? grey : white);
    }
    out += paint_with("└" + repeat("─", 91) + "┘", grey) + "\n";
    out += "\n";
    if (loopback_only)
        out += "⚠️  Peladen hanya terjangkau dari komputer ini; jalankan dengan --bind 0.0.0.0 agar ponsel di jaringan "
               "Wi-Fi dapat terhubung.\n";
    return out;
}

std::string broadcast_server_launch(BroadcastServerState& state, bool open_browser, std::FILE* out) {
    auto bound = bind_broadcast(state);
    // A bind failure comes back as the error text before anything is printed; success returns the
    // empty text.
    if (!bound.is_ok()) return bound.release_error();
    std::unique_ptr<net::Server> server = bound.release_value();
    const bool loopback = is_loopback(state.bind_address);
    const std::string banner =
        broadcast_banner(state.port, loopback ? "127.0.0.1" : state.local_ip, loopback, colour_enabled(out));
    std::fwrite(banner.data(), 1, banner.size(), out);
    // The banner is flushed before the browser is opened and the server runs.
    std::fflush(out);
    if (open_browser) open_in_browser(fmt::format("http://localhost:{}", state.port));
    server->run(broadcast_sessions(state));
    return {};
}

uint16_t broadcast_server_start_background(BroadcastServerState& state, std::string& error) {
    auto bound = bind_broadcast(state);
    if (!bound.is_ok()) {
        // Failure is signalled by port 0 together with the error text.
        error = bound.release_error();
        return 0;
    }
    state.server = bound.release_value();
    // The stored port is replaced by the one the server reports, so callers should use the
    // returned value.
    state.port = state.server->port();
    state.server->start(broadcast_sessions(state));
    return state.port;
}

}  // namespace tarvo
