// One signalling client: RFC 6455 frames read off the stream (every frame of
// a read, a frame split across reads, a message in fragments) and the message
// loop that answers, relays and updates the tally.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "web/broadcast_server/server.hpp"

namespace tarvo {

struct WsEvent {
    enum class Kind { Text, Binary, Ping, Pong, Close, TooBig } kind;
    std::string payload;  // unmasked; a whole message for Text and Binary
};

// Frames in, messages out.  Fragments of a data message are joined; control
// frames may come between them.  A message or frame above `max_message` bytes
// gives TooBig (the stream is then no longer read).
class WsMessageReader {
public:
    explicit WsMessageReader(size_t max_message = kBroadcastMaxMessage) : max_(max_message) {}
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    // The next complete event, or nothing until more bytes come.
    std::optional<WsEvent> next();

private:
    size_t max_;
    std::string buffer_;
    std::string message_;
    bool in_message_ = false;
    bool message_binary_ = false;
};

// Runs the signalling connection after the 101 answer: greets, joins the
// client list, then reads until the peer closes or fails.  `pending` is what
// followed the request head in the same read.
void broadcast_session_run(BroadcastShared& shared, int fd, const std::string& pending);

}  // namespace tarvo
