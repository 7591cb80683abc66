// The in-memory WebSocket clients of the queue family of builtins: each
// client is a first-in first-out queue of frames (laid out as frame.hpp
// says) under a 64-bit id.  Nothing here touches a network.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvo {

// One per runtime (Runtime::state), so a client made on one language thread
// can be read or closed on another.  Every operation holds the lock only for
// its own step.  Entries are never removed.
class WsClientTable {
public:
    // A new, empty queue under `id`, replacing one stored there.
    void open(uint64_t id);
    // Appends `frame` to the queue of `id`; a frame for an unknown id is
    // dropped (false).
    bool push(uint64_t id, std::string frame);
    // Takes the oldest frame of `id`; nothing for an unknown id or an empty
    // queue.
    std::optional<std::string> pop(uint64_t id);

private:
    std::mutex mutex_;
    std::unordered_map<uint64_t, std::deque<std::string>> clients_;
};

// What ws_baca makes of a queued frame.  Frames in the queues are unmasked and
// hold one payload each, so the payload is every byte after the header.
// A text frame gives its payload as UTF-8 (invalid sequences replaced by
// U+FFFD), a binary frame its payload in lower-case hexadecimal; anything
// else (close, control, a frame cut short) is the empty message: tipe "teks",
// data "".
struct WsMessage {
    bool binary = false;
    std::string data;
};
WsMessage ws_decode_queued_frame(std::string_view frame);

}  // namespace tarvo
