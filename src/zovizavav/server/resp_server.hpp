// The RESP cache server: Redis clients reach the database's key-value cache
// over RESP arrays of bulk strings or inline lines, answered in RESP version
// 2 by a fixed table of commands.  A request stays a list of byte strings
// from the socket to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "net/server.hpp"
#include "zovizavav/cache/cache.hpp"
#include "zovizavav/server/server_settings.hpp"

namespace tarvo::db {

std::string resp_bulk_reply(const std::optional<std::string>& text);
std::string resp_array_reply(const std::vector<std::string>& items);

// Runs one request (at least one word) on the engine; the whole encoded reply.
std::string resp_execute_command(const CacheEngine& engine, const std::vector<std::string>& words);

net::SessionFactory resp_sessions(CacheEngine engine, const ServerSettings& settings);
// Each connection on a thread of its own: a cache command never waits, and a
// thread per client answers with the fewest system calls.
Result<std::unique_ptr<net::Server>, std::string> resp_bind(uint16_t port, const ServerSettings& settings);

// Binds, prints the start-up line and serves for ever; returns only the bind
// error.
Result<Unit, std::string> db_serve_resp(CacheEngine engine, uint16_t port, const ServerSettings& settings);

}  // namespace tarvo::db
