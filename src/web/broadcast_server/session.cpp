#include "web/broadcast_server/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

void handle_text(BroadcastShared& shared, net::Outlet& self, const std::string& text) {
    if (!utf8_is_valid(text)) return;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object()) {
        const auto type = json.find("type");
        if (type != json.end() && type->is_string()) {
            if (*type == "REQUEST_INITIAL_TALLY") {
                // Written outside the lock: an asker that reads nothing must not
                // hold up the tally switch, the status answer and joins.
                std::string message;
                {
                    std::lock_guard<std::mutex> tally(shared.tally_mutex);
                    message = broadcast_tally_message(shared.tally);
                }
                self.write(ws_encode_frame(kWsText, message));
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
        return reader_.frame(input, event_);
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
    WsMessageReader reader_{kBroadcastMaxMessage};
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
