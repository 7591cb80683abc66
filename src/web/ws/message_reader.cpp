/*
 * Parses one WebSocket frame at a time from the front of a byte stream, unmasks its payload and
 * turns it into an event. Control frames pass straight through. Text and binary fragments gather
 * in message_ until a final frame or continuation closes the message. read keeps message_,
 * in_message_ and message_binary_ across calls, so the frames of one connection must reach one
 * reader in order. frame wraps read for the session and maps its result to Refuse, wait or Ready.
 */
#include "web/ws/message_reader.hpp"

#include <cstdint>
#include <utility>

#include "web/ws/frame.hpp"

namespace tarvo {

namespace {

constexpr uint8_t kWsContinuation = 0x0;

// The status code of a close frame: "message too big".
constexpr char kCloseTooBig[] = {'\x03', '\xF1'};

}  // namespace

WsFrameRead WsMessageReader::read(std::string_view input) {
    WsFrameRead out;
    // Under two bytes nothing is known yet: consumed stays 0 and header_complete stays false, so
    // the caller waits.
    if (input.size() < 2) return out;
    const auto b0 = static_cast<uint8_t>(input[0]);
    const auto b1 = static_cast<uint8_t>(input[1]);
    const bool fin = b0 & 0x80;
    const uint8_t opcode = b0 & 0x0F;
    const bool masked = b1 & 0x80;
    uint64_t length = b1 & 0x7F;
    size_t header = 2;
    // Length 126 means a 16-bit length follows and 127 a 64-bit one; bytes 0x7E 0x01 0x00 give
    // header 4 and length 256.
    if (length == 126) header = 4;
    if (length == 127) header = 10;
    if (input.size() < header) return out;
    if (header > 2) {
        length = 0;
        for (size_t i = 2; i < header; ++i) length = (length << 8) | static_cast<uint8_t>(input[i]);
    }
    const size_t key_at = header;
    if (masked) header += 4;
    // Size is checked as soon as the length is known, before the mask key or payload has arrived,
    // so an oversized frame is refused without being buffered; for a continuation the joined
    // message counts.
    if (length > max_ || (opcode == kWsContinuation && message_.size() + length > max_)) {
        out.event = WsEvent{WsEvent::Kind::TooBig, {}};
        return out;
    }
    // header_complete turns true only once the mask key has arrived as well.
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
            // A non-final text or binary frame starts a new message and discards any open one.
            message_ = std::move(payload);
            break;
        case kWsContinuation:
            if (!in_message_) break;  // no message to continue
            message_ += payload;
            if (fin) {
                in_message_ = false;
                // std::exchange hands over the joined text and leaves message_ empty for the next
                // message.
                out.event = WsEvent{message_binary_ ? WsEvent::Kind::Binary : WsEvent::Kind::Text,
                                    std::exchange(message_, {})};
            }
            break;
        default: break;  // reserved opcodes carry nothing a server here knows
    }
    return out;
}

net::Framing WsMessageReader::frame(std::string_view input, std::optional<WsEvent>& event) {
    net::Framing f;
    WsFrameRead got = read(input);
    // A refusal consumes nothing and passes no event on; the close frame is the reply.
    if (got.event && got.event->kind == WsEvent::Kind::TooBig) {
        f.kind = net::Framing::Kind::Refuse;
        f.reply = ws_encode_frame(kWsClose, std::string_view(kCloseTooBig, 2));
        return f;
    }
    if (got.consumed == 0) {
        f.head_complete = got.header_complete;
        return f;
    }
    event = std::move(got.event);
    f.kind = net::Framing::Kind::Ready;
    f.consumed = got.consumed;
    return f;
}

}  // namespace tarvo
