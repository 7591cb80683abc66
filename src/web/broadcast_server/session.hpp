// One connection of the broadcast server on the connection core: a request
// head, answered; an upgrade makes it a signalling client whose RFC 6455
// frames are read off the stream (every frame of a read, a frame split across
// reads, a message in fragments) and answered, relayed or used to switch the
// tally.
#pragma once

#include <memory>
#include "net/server.hpp"
#include "web/broadcast_server/server.hpp"
#include "web/ws/message_reader.hpp"

namespace tarvo {

std::unique_ptr<net::Session> broadcast_session(std::shared_ptr<BroadcastShared> shared);

}  // namespace tarvo
