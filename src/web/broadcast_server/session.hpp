// One connection of the broadcast server on the connection core: a request
// head, answered; an upgrade makes it a signalling client whose RFC 6455
// frames are read off the stream (every frame of a read, a frame split across
// reads, a message in fragments) and answered, relayed or used to switch the
// tally.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/server.hpp"
#include "web/broadcast_server/server.hpp"

namespace tarvo {

struct WsEvent {
    enum class Kind { Text, Binary, Ping, Pong, Close, TooBig } kind;
    std::string payload;  // unmasked; a whole message for Text and Binary
};

// What the frame at the start of the input gave.
struct WsFrameRead {
    size_t consumed = 0;           // the whole frame's length; 0 while it is incomplete
    bool header_complete = false;  // an incomplete frame's header has arrived
    std::optional<WsEvent> event;  // what the frame completes (TooBig consumes nothing)
};

// Frames in, messages out.  Fragments of a data message are joined; control
// frames may come between them.  A message or frame above `max_message` bytes
// gives TooBig.
class WsMessageReader {
public:
    explicit WsMessageReader(size_t max_message = kBroadcastMaxMessage) : max_(max_message) {}
    // Reads the frame at the start of `input`; a fragment that leaves its
    // message open, or a frame this server ignores, is consumed with no event.
    WsFrameRead read(std::string_view input);

private:
    size_t max_;
    std::string message_;
    bool in_message_ = false;
    bool message_binary_ = false;
};

std::unique_ptr<net::Session> broadcast_session(std::shared_ptr<BroadcastShared> shared);

}  // namespace tarvo
