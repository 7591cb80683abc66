#include "web/broadcast_server/session.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

constexpr size_t kSessionReadChunk = 16 * 1024;
constexpr uint8_t kWsContinuation = 0x0;

// The status code of a close frame: "message too big".
constexpr char kCloseTooBig[] = {'\x03', '\xF1'};

}  // namespace

std::optional<WsEvent> WsMessageReader::next() {
    while (buffer_.size() >= 2) {
        const auto b0 = static_cast<uint8_t>(buffer_[0]);
        const auto b1 = static_cast<uint8_t>(buffer_[1]);
        const bool fin = b0 & 0x80;
        const uint8_t opcode = b0 & 0x0F;
        const bool masked = b1 & 0x80;
        uint64_t length = b1 & 0x7F;
        size_t header = 2;
        if (length == 126) header = 4;
        if (length == 127) header = 10;
        if (buffer_.size() < header) return std::nullopt;
        if (header > 2) {
            length = 0;
            for (size_t i = 2; i < header; ++i) length = (length << 8) | static_cast<uint8_t>(buffer_[i]);
        }
        const size_t key_at = header;
        if (masked) header += 4;
        if (length > max_ || (opcode == kWsContinuation && message_.size() + length > max_)) {
            buffer_.clear();
            return WsEvent{WsEvent::Kind::TooBig, {}};
        }
        if (buffer_.size() < header + length) return std::nullopt;
        std::string payload = buffer_.substr(header, length);
        if (masked)
            for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= buffer_[key_at + (i % 4)];
        buffer_.erase(0, header + length);

        switch (opcode) {
            case kWsClose: return WsEvent{WsEvent::Kind::Close, std::move(payload)};
            case kWsPing: return WsEvent{WsEvent::Kind::Ping, std::move(payload)};
            case kWsPong: return WsEvent{WsEvent::Kind::Pong, std::move(payload)};
            case kWsText:
            case kWsBinary:
                message_binary_ = opcode == kWsBinary;
                if (fin) {
                    in_message_ = false;
                    message_.clear();
                    return WsEvent{message_binary_ ? WsEvent::Kind::Binary : WsEvent::Kind::Text, std::move(payload)};
                }
                in_message_ = true;
                message_ = std::move(payload);
                break;
            case kWsContinuation:
                if (!in_message_) break;  // no message to continue
                message_ += payload;
                if (fin) {
                    in_message_ = false;
                    return WsEvent{message_binary_ ? WsEvent::Kind::Binary : WsEvent::Kind::Text,
                                   std::exchange(message_, {})};
                }
                break;
            default: break;  // reserved opcodes carry nothing this server knows
        }
    }
    return std::nullopt;
}

namespace {

void handle_text(BroadcastShared& shared, BroadcastClient& self, const std::string& text) {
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

// Takes `self` out of the list when its loop ends, so the count of connected
// clients never includes one that has gone.
void leave(BroadcastShared& shared, const std::shared_ptr<BroadcastClient>& self) {
    std::lock_guard<std::mutex> clients(shared.clients_mutex);
    std::erase(shared.clients, self);
}

}  // namespace

void broadcast_session_run(BroadcastShared& shared, int fd, const std::string& pending) {
    const int handle = ::dup(fd);
    if (handle < 0) return;
    auto self = std::make_shared<BroadcastClient>(handle);
    {
        std::lock_guard<std::mutex> tally(shared.tally_mutex);
        self->write(ws_encode_frame(kWsText, broadcast_tally_message(shared.tally)));
    }
    {
        std::lock_guard<std::mutex> clients(shared.clients_mutex);
        shared.clients.push_back(self);
    }
    WsMessageReader reader;
    reader.feed(pending.data(), pending.size());
    char buffer[kSessionReadChunk];
    bool open = true;
    while (open) {
        while (open) {
            std::optional<WsEvent> event = reader.next();
            if (!event) break;
            switch (event->kind) {
                case WsEvent::Kind::Text: handle_text(shared, *self, event->payload); break;
                case WsEvent::Kind::Ping: self->write(ws_encode_frame(kWsPong, event->payload)); break;
                case WsEvent::Kind::Close:
                    self->write(ws_encode_frame(kWsClose, std::string_view(event->payload).substr(0, 2)));
                    open = false;
                    break;
                case WsEvent::Kind::TooBig:
                    self->write(ws_encode_frame(kWsClose, std::string_view(kCloseTooBig, 2)));
                    open = false;
                    break;
                case WsEvent::Kind::Binary:
                case WsEvent::Kind::Pong: break;
            }
        }
        if (!open) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.feed(buffer, static_cast<size_t>(n));
    }
    leave(shared, self);
}

}  // namespace tarvo
