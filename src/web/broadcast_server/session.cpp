#include "web/broadcast_server/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

constexpr uint8_t kWsContinuation = 0x0;

// The status code of a close frame: "message too big".
constexpr char kCloseTooBig[] = {'\x03', '\xF1'};

}  // namespace

WsFrameRead WsMessageReader::read(std::string_view input) {
    WsFrameRead out;
    if (input.size() < 2) return out;
    const auto b0 = static_cast<uint8_t>(input[0]);
    const auto b1 = static_cast<uint8_t>(input[1]);
    const bool fin = b0 & 0x80;
    const uint8_t opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    uint64_t length = b1 & 0x7F;
    size_t header = 2;
    if (length == 126) header = 4;
    if (length == 127) header = 10;
    if (input.size() < header) return out;
    if (header > 2) {
        length = 0;
        for (size_t i = 2; i < header; ++i) length = (length << 8) | static_cast<uint8_t>(input[i]);
    }
    const size_t key_at = header;
    if (masked) header += 4;
    if (length > max_ || (opcode == kWsContinuation && message_.size() + length > max_)) {
        out.event = WsEvent{WsEvent::Kind::TooBig, {}};
        return out;
    }
    if (input.size() < header + length) {
        out.header_complete = input.size() >= header;
        return out;
    }
    std::string payload(input.substr(header, length));
    if (masked)
        for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= input[key_at + (i % 4)];
    out.consumed = header + length;

    switch (opcode) {
        case kWsClose: out.event = WsEvent{WsEvent::Kind::Close, std::move(payload)}; break;
        case kWsPing: out.event = WsEvent{WsEvent::Kind::Ping, std::move(payload)}; break;
        case kWsPong: out.event = WsEvent{WsEvent::Kind::Pong, std::move(payload)}; break;
        case kWsText:
        case kWsBinary:
            message_binary_ = opcode == kWsBinary;
            if (fin) {
                in_message_ = false;
                message_.clear();
                out.event = WsEvent{message_binary_ ? WsEvent::Kind::Binary : WsEvent::Kind::Text, std::move(payload)};
                break;
            }
            in_message_ = true;
            message_ = std::move(payload);
            break;
        case kWsContinuation:
            if (!in_message_) break;  // no message to continue
            message_ += payload;
            if (fin) {
                in_message_ = false;
                out.event = WsEvent{message_binary_ ? WsEvent::Kind::Binary : WsEvent::Kind::Text,
                                    std::exchange(message_, {})};
            }
            break;
        default: break;  // reserved opcodes carry nothing this server knows
    }
    return out;
}

namespace {

void handle_text(BroadcastShared& shared, net::Outlet& self, const std::string& text) {
    if (!utf8_is_valid(text)) return;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object()) {
        const auto type = json.find("type");
        if (type != json.end() && type->is_string()) {
            if (*type == "REQUEST_INITIAL_TALLY") {
                std::lock_guard<std::mutex> tally(shared.tally_mutex);
                self.write(ws_encode_frame(kWsText, broadcast_tally_message(shared.tally)));
                return;
            }
            if (*type == "TALLY_UPDATE") {
                const auto program = json.find("program");
                const auto preview = json.find("preview");
                if (program != json.end() && program->is_string() && preview != json.end() && preview->is_string()) {
                    std::lock_guard<std::mutex> tally(shared.tally_mutex);
                    shared.tally.program = program->get<std::string>();
                    shared.tally.preview = preview->get<std::string>();
                }
            }
        }
    }
    broadcast_to_clients(shared, ws_encode_frame(kWsText, text));
}

// Takes `self` out of the list when its connection ends, so the count of
// connected clients never includes one that has gone.
void leave(BroadcastShared& shared, const std::shared_ptr<net::Outlet>& self) {
    std::lock_guard<std::mutex> clients(shared.clients_mutex);
    std::erase(shared.clients, self);
}

// Where a request head ends: at its blank line, at the cap, or where the peer
// stopped sending; 0 while it goes on.
size_t head_end(std::string_view input, bool at_eof) {
    const std::string_view capped = input.substr(0, kBroadcastMaxHead);
    for (std::string_view blank : {"\r\n\r\n", "\n\n"})
        if (const auto at = capped.find(blank); at != std::string_view::npos) return at + blank.size();
    if (input.size() >= kBroadcastMaxHead) return kBroadcastMaxHead;
    return at_eof ? input.size() : 0;
}

class BroadcastSession final : public net::Session {
public:
    explicit BroadcastSession(std::shared_ptr<BroadcastShared> shared) : shared_(std::move(shared)) {}
    ~BroadcastSession() override {
        if (self_) leave(*shared_, self_);
    }

    net::Framing frame(std::string_view input, bool at_eof) override {
        net::Framing f;
        if (!self_) {
            const size_t end = head_end(input, at_eof);
            if (end == 0) {
                if (at_eof) f.kind = net::Framing::Kind::Close;
                return f;
            }
            head_ = utf8_lossy(input.substr(0, end));
            f.kind = net::Framing::Kind::Ready;
            f.consumed = end;
            return f;
        }
        WsFrameRead read = reader_.read(input);
        if (read.event && read.event->kind == WsEvent::Kind::TooBig) {
            f.kind = net::Framing::Kind::Refuse;
            f.reply = ws_encode_frame(kWsClose, std::string_view(kCloseTooBig, 2));
            return f;
        }
        if (read.consumed == 0) {
            f.head_complete = read.header_complete;
            return f;
        }
        event_ = std::move(read.event);
        f.kind = net::Framing::Kind::Ready;
        f.consumed = read.consumed;
        return f;
    }

    bool serve(net::Connection& connection) override { return self_ ? serve_event() : serve_head(connection); }

    // A head that does not come in time, or a frame that stops halfway, is
    // closed without a word.
    std::string timeout_reply() override { return {}; }

    // A signalling client may stay silent for the whole broadcast.
    std::optional<std::chrono::milliseconds> idle_timeout() const override {
        if (self_) return net::kNoTimeout;
        return std::nullopt;
    }

private:
    bool serve_head(net::Connection& connection) {
        BroadcastRequest request;
        if (!parse_broadcast_request(head_, request)) return false;
        if (!broadcast_is_upgrade(request)) {
            connection.write(broadcast_http_answer(*shared_, request));
            return false;
        }
        if (broadcast_is_cross_site(request)) {
            connection.write(kBroadcastForbidden);
            return false;
        }
        const std::string* key = request.header("sec-websocket-key");
        if (!key) return false;
        connection.write(fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                     "Upgrade\r\nSec-WebSocket-Accept: {}\r\n\r\n",
                                     ws_accept_key(*key)));
        self_ = connection.outlet();
        // Greeted and joined at once: no broadcast comes before the greeting,
        // and a client that has its greeting is counted.
        std::lock_guard<std::mutex> tally(shared_->tally_mutex);
        std::lock_guard<std::mutex> clients(shared_->clients_mutex);
        self_->write(ws_encode_frame(kWsText, broadcast_tally_message(shared_->tally)));
        shared_->clients.push_back(self_);
        return true;
    }

    bool serve_event() {
        if (!event_) return true;  // a fragment: its message goes on
        WsEvent event = *std::exchange(event_, std::nullopt);
        switch (event.kind) {
            case WsEvent::Kind::Text: handle_text(*shared_, *self_, event.payload); break;
            case WsEvent::Kind::Ping: self_->write(ws_encode_frame(kWsPong, event.payload)); break;
            case WsEvent::Kind::Close:
                self_->write(ws_encode_frame(kWsClose, std::string_view(event.payload).substr(0, 2)));
                return false;
            case WsEvent::Kind::Binary:
            case WsEvent::Kind::Pong:
            case WsEvent::Kind::TooBig: break;
        }
        return true;
    }

    std::shared_ptr<BroadcastShared> shared_;
    std::string head_;
    WsMessageReader reader_;
    std::optional<WsEvent> event_;
    // The client's write side once upgraded; broadcasts reach it through the
    // same outlet from other connections' threads.
    std::shared_ptr<net::Outlet> self_;
};

}  // namespace

std::unique_ptr<net::Session> broadcast_session(std::shared_ptr<BroadcastShared> shared) {
    return std::make_unique<BroadcastSession>(std::move(shared));
}

}  // namespace tarvo
