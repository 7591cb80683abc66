// Reading a client's WebSocket stream on the connection core: frames in (every
// frame of a read, a frame split across reads, a message in fragments),
// messages out, and the framing step a server's session takes for them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/server.hpp"

namespace tarvo {

// A message may be this long unless the server says otherwise.
inline constexpr size_t kWsDefaultMaxMessage = 64 * 1024;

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
    explicit WsMessageReader(size_t max_message = kWsDefaultMaxMessage) : max_(max_message) {}
    // Reads the frame at the start of `input`; a fragment that leaves its
    // message open, or a frame no server here knows, is consumed with no event.
    WsFrameRead read(std::string_view input);
    // The session's framing step: a complete frame is Ready with what it
    // completes in `event` (nothing for a fragment); a frame that is too big
    // is refused with a close frame saying so (1009); an incomplete one waits,
    // its deadline renewed once its header is in.
    net::Framing frame(std::string_view input, std::optional<WsEvent>& event);

private:
    size_t max_;
    std::string message_;
    bool in_message_ = false;
    bool message_binary_ = false;
};

}  // namespace tarvo
