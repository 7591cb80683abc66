// One edge connection on the connection core: requests read whole (head, then
// a body by its length), answered, and kept alive unless either side closes;
// "/_tarvo/live" turns the connection into a live WebSocket whose RFC 6455
// frames are read by their length.
#include <fmt/format.h>

#include <chrono>
#include <set>

#include "base/utf8.hpp"
#include "web/cloud/edge.hpp"
#include "web/reactive/live.hpp"
#include "web/reactive/token.hpp"
#include "web/ws/frame.hpp"
#include "web/ws/message_reader.hpp"

namespace tarvo::cloud {

namespace {

using Clock = std::chrono::steady_clock;

// Each array is the two-byte big-endian status that opens a WebSocket Close payload; it is passed
// with an explicit length of 2 because the brace list adds no terminating NUL.
constexpr char kCloseProtocolError[] = {'\x03', '\xEA'};  // 1002
constexpr char kCloseNormal[] = {'\x03', '\xE8'};         // 1000

// These first two are complete raw responses written as they are; the three below are only bodies,
// passed to refusal() or to the live error message.
constexpr std::string_view kMissingKey = "HTTP/1.1 400 Bad Request\r\n\r\nMissing Sec-WebSocket-Key";
constexpr std::string_view kForeignOrigin = "HTTP/1.1 403 Forbidden\r\n\r\nOrigin tidak diizinkan";
constexpr std::string_view kForeignHost = "Host tidak diizinkan";
constexpr std::string_view kNotMounted = "Komponen belum di-mount pada koneksi ini";
constexpr std::string_view kBadToken = "Token hidrasi tidak valid (Anti-Tampering)";

// Returns the offset just past the earliest blank line in the first kEdgeMaxHead bytes, or 0 if
// there is none; e.g. "GET / HTTP/1.1\n\n" gives 14 + 2 = 16, and a real head is never shorter
// than 2, so 0 cannot mean a found head.
size_t head_end(std::string_view input) {
    const std::string_view capped = input.substr(0, kEdgeMaxHead);
    size_t best = std::string_view::npos;
    for (std::string_view blank : {"\r\n\r\n", "\n\n"})
        if (const auto at = capped.find(blank); at != std::string_view::npos) best = std::min(best, at + blank.size());
    return best == std::string_view::npos ? 0 : best;
}

// The final true is the same argument serve_http passes as !keep_alive_, so every refusal is
// written as a closing response.
std::string refusal(uint16_t status, std::string_view text) {
    return cloud_write_response(status, {{"content-type", "text/plain"}}, text, true);
}

// The authority of an Origin value ("http://localhost:3000" -> "localhost:3000").
std::string_view origin_authority(std::string_view origin) {
    const auto scheme = origin.find("://");
    if (scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
    return origin.substr(0, origin.find('/'));
}

// Serves an HTTP connection until the upgrade path switches it to live mode, and never back; the
// core calls frame() to cut a message out of the buffer, then serve() to answer it using the
// request_ or event_ that frame() left behind.
class EdgeSession final : public net::Session {
public:
    explicit EdgeSession(std::shared_ptr<CloudState> state)
        : state_(std::move(state)), reader_(kEdgeMaxLiveMessage) {}

    net::Framing frame(std::string_view input, bool at_eof) override {
        return live_ ? frame_live(input) : frame_http(input, at_eof);
    }

    // timing_ is cleared so that the next request's latency clock starts at that request's first
    // bytes.
    bool serve(net::Connection& connection) override {
        if (live_) return serve_live(connection);
        const bool upgraded = serve_http(connection);
        timing_ = false;
        return upgraded || keep_alive_;
    }

    // A head that does not come in time is closed without a word.
    std::string timeout_reply() override { return {}; }
    bool peer_is_done() const override { return !keep_alive_; }
    // Only live connections get an idle limit here; HTTP connections report none.
    std::optional<std::chrono::milliseconds> idle_timeout() const override {
        if (live_) return std::chrono::duration_cast<std::chrono::milliseconds>(kLiveIdleTimeout);
        return std::nullopt;
    }

private:
    net::Framing frame_http(std::string_view input, bool at_eof) {
        net::Framing f;
        // With no bytes there is nothing to wait for except EOF, which closes.
        if (input.empty()) {
            if (at_eof) f.kind = net::Framing::Kind::Close;
            return f;
        }
        if (!timing_) {
            started_ = Clock::now();
            timing_ = true;
        }
        const size_t head = head_end(input);
        // No blank line yet: once the buffer already holds kEdgeMaxHead bytes, the head can never
        // be found within the cap, so it is refused with 400 rather than awaited.
        if (head == 0) {
            if (input.size() >= kEdgeMaxHead) return refuse(400, "Header permintaan terlalu besar");
            if (at_eof) f.kind = net::Framing::Kind::Close;
            return f;
        }
        // frame_http is called again as more body bytes arrive, so the head is parsed afresh into
        // a cleared request on each call; a head that fails to parse closes the connection with no
        // reply.
        request_ = EdgeRequest{};
        if (!cloud_parse_request_head(input.substr(0, head), request_)) {
            f.kind = net::Framing::Kind::Close;
            return f;
        }
        // Chunked bodies are not read, because the body is located only by its stated length.
        if (request_.header("transfer-encoding")) return refuse(411, "Content-Length diperlukan");
        size_t length = 0;
        if (const std::string* text = request_.header("content-length")) {
            // The whole value must be digits that fit size_t: "12a", "-1", an empty value and an
            // overflowing number all give 400.
            const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
            if (ec != std::errc{} || end != text->data() + text->size()) return refuse(400, "Content-Length tidak valid");
            if (length > kEdgeMaxBody) return refuse(413, "Badan permintaan terlalu besar");
        }
        // The body is incomplete, so the core is told the head is done; with Expect: 100-continue
        // the interim reply goes out once per awaited body, as tracked by continued_.
        if (input.size() < head + length) {
            f.head_complete = true;
            const std::string* expect = request_.header("expect");
            if (expect && *expect == "100-continue" && !continued_) {
                continued_ = true;
                f.interim = "HTTP/1.1 100 Continue\r\n\r\n";
            }
            if (at_eof) f.kind = net::Framing::Kind::Close;
            return f;
        }
        continued_ = false;
        request_.raw = std::string(input.substr(0, head + length));
        const std::string* connection = request_.header("connection");
        const std::string mode = connection ? *connection : "";
        // HTTP/1.0 stays open only if the value contains "keep-alive"; HTTP/1.1 stays open unless
        // it contains "close". Both are substring matches.
        keep_alive_ = request_.http10 ? mode.find("keep-alive") != std::string::npos
                                      : mode.find("close") == std::string::npos;
        f.kind = net::Framing::Kind::Ready;
        // Only this request is consumed, so bytes of a following pipelined request remain for the
        // next frame() call.
        f.consumed = head + length;
        return f;
    }

    net::Framing refuse(uint16_t status, std::string_view text) {
        keep_alive_ = false;
        net::Framing f;
        f.kind = net::Framing::Kind::Refuse;
        f.reply = refusal(status, text);
        return f;
    }

    // Returns whether the connection became a live WebSocket.
    bool serve_http(net::Connection& connection) {
        if (request_.path == "/_tarvo/live") return open_live(connection);
        std::optional<std::string> deployment_id;
        EdgeResponse response = cloud_edge_dispatch(*state_, request_, deployment_id);
        // Only requests that dispatch tied to a deployment are logged.
        if (deployment_id) record(*deployment_id, response);
        connection.write(cloud_write_response(response.status, response.headers, response.body, !keep_alive_));
        return false;
    }

    void record(const std::string& deployment_id, const EdgeResponse& response) {
        EdgeRequestLogEntry e;
        e.deployment_id = deployment_id;
        // The timestamp uses wall-clock seconds, while latency uses the steady clock started in
        // frame_http.
        e.timestamp = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        e.method = request_.method;
        e.path = request_.path;
        e.status = response.status;
        e.latency_ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        e.bytes = response.body.size();
        auto cache = response.headers.find("x-tarvo-cache");
        // Only the exact value "HIT" counts as a cache hit.
        e.cache_hit = cache != response.headers.end() && cache->second == "HIT";
        if (const std::string* agent = request_.header("user-agent")) e.user_agent = *agent;
        cloud_request_log_append(*state_->telemetry, std::move(e));
    }

    // keep_alive_ is cleared first, so every refusal below closes the connection; the checks run
    // in order: loopback host, then origin, then key.
    bool open_live(net::Connection& connection) {
        keep_alive_ = false;
        if (!cloud_edge_loopback_host(request_.host)) {
            connection.write(refusal(403, kForeignHost));
            return false;
        }
        if (const std::string* origin = request_.header("origin");
            origin && origin_authority(*origin) != request_.host) {
            connection.write(kForeignOrigin);
            return false;
        }
        const std::string* key = request_.header("sec-websocket-key");
        if (!key) {
            connection.write(kMissingKey);
            return false;
        }
        // If the 101 cannot be written, the session stays in HTTP mode, and with keep_alive_ false
        // it closes.
        if (!connection.write(fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                          "Upgrade\r\nSec-WebSocket-Accept: {}\r\n\r\n",
                                          ws_accept_key(*key))))
            return false;
        // From here on, frame() routes to frame_live and idle_timeout() applies kLiveIdleTimeout.
        live_ = true;
        keep_alive_ = true;
        return true;
    }

    net::Framing frame_live(std::string_view input) {
        net::Framing f;
        // Bit 0x80 of the second byte is the mask flag; RFC 6455 requires client frames to be
        // masked, so an unmasked one is answered with a 1002 close and refused.
        if (input.size() >= 2 && !(static_cast<uint8_t>(input[1]) & 0x80)) {
            keep_alive_ = false;
            f.kind = net::Framing::Kind::Refuse;
            f.reply = ws_encode_frame(kWsClose, std::string_view(kCloseProtocolError, 2));
            return f;
        }
        // reader_ sets event_ only when a whole message is available; its size cap is
        // kEdgeMaxLiveMessage, fixed in the constructor.
        f = reader_.frame(input, event_);
        if (f.kind == net::Framing::Kind::Refuse) keep_alive_ = false;
        return f;
    }

    bool serve_live(net::Connection& connection) {
        // A frame that completed no message leaves nothing to answer, so the connection simply
        // stays open.
        if (!event_) return true;
        // std::exchange empties event_, so the same event is never served twice.
        WsEvent event = *std::exchange(event_, std::nullopt);
        switch (event.kind) {
            case WsEvent::Kind::Text: {
                const std::string reply = live_reply(event.payload);
                if (!reply.empty() && !connection.write(ws_encode_frame(kWsText, reply))) return false;
                return true;
            }
            // The Pong echoes the Ping payload, and a failed write ends the connection.
            case WsEvent::Kind::Ping: return connection.write(ws_encode_frame(kWsPong, event.payload));
            case WsEvent::Kind::Close:
                // The reply always carries 1000, whatever code the peer sent, and the connection
                // then closes.
                connection.write(ws_encode_frame(kWsClose, std::string_view(kCloseNormal, 2)));
                keep_alive_ = false;
                return false;
            // Any other event kind is ignored and the connection stays open.
            default: return true;
        }
    }

    // The reply to one text frame; empty: none.  Events, inputs and time
    // travel reach only components this connection mounted with their token.
    std::string live_reply(const std::string& payload) {
        // The parse is called without exceptions, so malformed text is reported through
        // is_discarded() instead of being thrown.
        const auto json = nlohmann::json::parse(utf8_lossy(payload), nullptr, false);
        if (json.is_discarded()) return {};
        std::string cid;
        std::string tipe;
        // A non-object body or a missing or non-string field leaves cid or tipe empty, and the
        // empty cid is still looked up.
        if (json.is_object()) {
            if (auto it = json.find("cid"); it != json.end() && it->is_string()) cid = it->get<std::string>();
            if (auto it = json.find("tipe"); it != json.end() && it->is_string()) tipe = it->get<std::string>();
        }
        ComponentHandle component = reactive_find_component(cid);
        if (!component) return {};
        // The version is read under the component's own lock, so the error reports a consistent
        // version.
        const auto error = [&](std::string_view text) {
            uint64_t version;
            {
                std::lock_guard guard(component->version.lock);
                version = component->version.value;
            }
            return live_write_server_message(live_error_message(cid, version, std::string(text)));
        };
        if (tipe == "mount") {
            const auto token = json.find("token");
            if (token == json.end() || !token->is_string()) return error(kBadToken);
            // A verified token records cid in mounted_; that set gates the three message types
            // checked below for the rest of this connection.
            if (reactive_verify_token(*component, token->get<std::string>())) mounted_.insert(cid);
        } else if ((tipe == "event" || tipe == "input" || tipe == "time_travel") && !mounted_.count(cid)) {
            return error(kNotMounted);
        }
        // The handler receives the original payload, not the lossy-decoded copy used for parsing.
        return reactive_handle_client_message(*component, payload);
    }

    std::shared_ptr<CloudState> state_;
    EdgeRequest request_;
    // Starts true; a refusal, a close frame or a Connection header that asks to close clears it.
    bool keep_alive_ = true;
    bool live_ = false;
    bool continued_ = false;  // "100 Continue" sent for the body being awaited
    WsMessageReader reader_;
    std::optional<WsEvent> event_;
    // Component ids whose hydration token was verified on this connection; each connection keeps
    // its own set.
    std::set<std::string> mounted_;
    // When the message being answered began to arrive.
    Clock::time_point started_;
    // Set when a request's first bytes arrive and cleared after serve(), so started_ marks the
    // start of one request only.
    bool timing_ = false;
};

}  // namespace

// Each call builds a separate session, so request state and mounted components are never shared
// between connections; only the CloudState is shared.
std::unique_ptr<net::Session> cloud_edge_session(std::shared_ptr<CloudState> state) {
    return std::make_unique<EdgeSession>(std::move(state));
}

}  // namespace tarvo::cloud
