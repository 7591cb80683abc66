// Answering one query text for a PostgreSQL-wire connection: the statements
// that drivers send on their own (settings, transaction control, version and
// catalogue probes) are answered from constants and the connection's
// parameters; every other text runs on the database.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zovizavav/database.hpp"

namespace tarvo::db {

// The connection's parameters, name to value (names compared with case).
using PgParameters = std::map<std::string, std::string, std::less<>>;

struct PgAnswer {
    QueryResult result;  // Rows, Message (its text is the tag) or Error
    std::string tag;     // the tag of a Rows result
};

PgAnswer pgwire_answer_query(Database& db, std::string_view text, PgParameters& parameters);

// The messages of an answer.  `describe`: a Rows answer starts with its
// RowDescription (a simple Query); an Execute sends the rows alone, the
// description having answered the portal's Describe.
void pgwire_send_answer(std::string& out, const PgAnswer& answer, const std::vector<int16_t>& formats,
                        bool describe);

void pgwire_handle_query(std::string& out, Database& db, std::string_view text, const std::vector<int16_t>& formats,
                         PgParameters& parameters);

}  // namespace tarvo::db
