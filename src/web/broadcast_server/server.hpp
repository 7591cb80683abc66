// The broadcast signalling server: the OB-van launcher that serves the crew's
// pages, holds the tally (program and preview source) and relays WebSocket
// messages between the connected browsers, so a console cut reaches every
// camera phone.  It reads and writes HTTP itself, on the connection core.
//
// A signalling client holds no thread while it is silent; a broadcast reaches
// it from whichever thread relays it, through the client's outlet.
//
// Limits: 127.0.0.1 unless a bind address is given, at most
// `kBroadcastMaxConnections` open connections (accepting waits at the cap), a
// request head within 8,192 bytes and 10 s, a message within 64 KiB, and a
// client that takes more than 5 s to accept a frame is dropped.  A signalling
// client may stay silent for as long as it likes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/server.hpp"

namespace tarvo {

constexpr size_t kBroadcastMaxConnections = 256;
constexpr size_t kBroadcastMaxHead = 8192;
constexpr size_t kBroadcastMaxMessage = 64 * 1024;

struct TallyState {
    std::string program = "cam_a_wide";
    std::string preview = "cam_a_close";
};

struct BroadcastShared {
    std::mutex tally_mutex;  // taken before clients_mutex when both are held
    TallyState tally;
    std::mutex clients_mutex;
    // Signalling clients in joining order; an outlet keeps each frame whole.
    std::vector<std::shared_ptr<net::Outlet>> clients;
    // One broadcast at a time, so every client gets the frames in one order;
    // taken before clients_mutex, never with tally_mutex.
    std::mutex broadcast_mutex;
};

struct BroadcastServerState {
    std::string bind_address;
    std::string local_ip;
    uint16_t port = 0;
    std::shared_ptr<BroadcastShared> shared = std::make_shared<BroadcastShared>();
    // Serving in the background (broadcast_server_start_background) until
    // the state goes.
    std::unique_ptr<net::Server> server;
};

BroadcastServerState broadcast_server_new(std::string bind_address, uint16_t port);

// The first non-loopback IPv4 address of an interface that is up;
// "127.0.0.1" when there is none.
std::string detect_local_ip();

// The launcher's screen.  `network_host` is the host of the addresses meant
// for other machines; `loopback_only` adds the warning that phones cannot
// reach a server bound to 127.0.0.1.
std::string broadcast_banner(uint16_t port, const std::string& network_host, bool loopback_only, bool colour);

// Binds, prints the banner on `out`, opens the console in the browser when
// asked and serves until the process ends.  Returns only when binding fails,
// with the error text.
std::string broadcast_server_launch(BroadcastServerState& state, bool open_browser, std::FILE* out);

// Listens on `port` (0: one the system chooses) and serves on a thread of its
// own until `state` goes; for tests.  Returns the bound port, or 0 with
// `error` set.
uint16_t broadcast_server_start_background(BroadcastServerState& state, std::string& error);

// --- The pieces, exposed for tests ---

// A request head as the server reads it.
struct BroadcastRequest {
    std::string method;
    std::string target;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, later ones win
    const std::string* header(std::string_view name) const;
};
// Nothing when the request line has fewer than two words.
bool parse_broadcast_request(std::string_view head, BroadcastRequest& request);

bool broadcast_is_upgrade(const BroadcastRequest& request);
// Whether a browser sent the request from a page of another site: the Origin's
// host:port differs from Host, or Sec-Fetch-Site is neither "same-origin" nor
// "none".
bool broadcast_is_cross_site(const BroadcastRequest& request);

extern const std::string_view kBroadcastForbidden;
extern const std::string_view kBroadcastNotFound;
extern const std::string_view kBroadcastPreflight;

// The answer to a plain HTTP request; "/api/tally" also switches the tally
// and broadcasts it.
std::string broadcast_http_answer(BroadcastShared& shared, const BroadcastRequest& request);

// {"type":"TALLY_UPDATE","program":..,"preview":..,"timestamp":ms}
std::string broadcast_tally_message(const TallyState& tally);

// Writes `frame` to every client in joining order; a client whose write fails
// is closed and dropped.  The list is held only while it is copied and pruned:
// a client slow to read delays the next broadcast, not joins, leaves or the
// status answer.
void broadcast_to_clients(BroadcastShared& shared, std::string_view frame);

// The assets served at fixed paths.
struct BroadcastAsset {
    std::string_view name;  // file name under src/web/broadcast_assets/
    std::string_view text;  // the copy built into the executable
};
const BroadcastAsset* find_broadcast_asset(std::string_view name);
// The working folder's copy when it exists and is valid UTF-8, else the
// embedded one.
std::string load_broadcast_asset(const BroadcastAsset& asset);

}  // namespace tarvo
