// The client queues and the decoding of a queued frame.
#include "web/ws/client_table.hpp"

#include <utility>

#include "base/utf8.hpp"
#include "web/ws/frame.hpp"

namespace tarvo {

void WsClientTable::open(uint64_t id) {
    std::lock_guard lock(mutex_);
    // insert_or_assign discards any frames still queued under a reused id.
    clients_.insert_or_assign(id, std::deque<std::string>());
}

bool WsClientTable::push(uint64_t id, std::string frame) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    if (it == clients_.end()) return false;
    it->second.push_back(std::move(frame));
    return true;
}

std::optional<std::string> WsClientTable::pop(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second.empty()) return std::nullopt;
    std::string frame = std::move(it->second.front());
    it->second.pop_front();
    return frame;
}

WsMessage ws_decode_queued_frame(std::string_view frame) {
    if (frame.size() < 2) return {};
    // Only the length code matters here, because it fixes the header size; the mask bit is ignored
    // because queued frames are unmasked.
    const uint8_t length_code = static_cast<uint8_t>(frame[1]) & 0x7F;
    // E.g. code 126 gives a 4-byte header; the payload is then every remaining byte, whatever the
    // declared length says.
    const size_t header = length_code == 127 ? 10 : length_code == 126 ? 4 : 2;
    if (frame.size() < header) return {};
    const std::string_view payload = frame.substr(header);
    // The opcode is the low four bits of byte 0; the FIN and RSV bits are ignored.
    switch (static_cast<uint8_t>(frame[0]) & 0x0F) {
        case kWsText: return {false, utf8_lossy(payload)};
        case kWsBinary: {
            static constexpr char kHex[] = "0123456789abcdef";
            WsMessage m;
            m.binary = true;
            m.data.reserve(payload.size() * 2);
            // Each byte becomes two lower-case hex digits: the bytes 0x01 0xff give "01ff".
            for (unsigned char b : payload) {
                m.data += kHex[b >> 4];
                m.data += kHex[b & 0x0F];
            }
            return m;
        }
        // Close, ping, pong and any unknown opcode give the empty, non-binary message.
        default: return {};
    }
}

}  // namespace tarvo
