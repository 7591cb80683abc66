// One PostgreSQL-wire connection on the connection core: the startup
// handshake (with SCRAM-SHA-256 when a password is set), the simple Query and
// the extended protocol with named statements and portals; and the server
// that listens for such connections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "net/server.hpp"
#include "zovizavav/database.hpp"
#include "zovizavav/server/pgwire_params.hpp"
#include "zovizavav/server/server_settings.hpp"

namespace tarvo::db {

net::SessionFactory pgwire_sessions(std::shared_ptr<Database> db, const ServerSettings& settings);

// Binds the listener (the error is the system's text) without serving yet;
// each connection is served on a thread of its own.
Result<std::unique_ptr<net::Server>, std::string> pgwire_bind(uint16_t port, const ServerSettings& settings);

// Binds, prints the start-up line and serves for ever; returns only the bind
// error.
Result<Unit, std::string> db_serve_pgwire(std::shared_ptr<Database> db, uint16_t port,
                                          const ServerSettings& settings);

}  // namespace tarvo::db
