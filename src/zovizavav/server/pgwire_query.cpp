/*
 * Answers one query text for a PostgreSQL-wire connection and turns the answer into protocol
 * messages. pgwire_answer_query trims the text, makes an upper-cased key from it and tries the
 * statements drivers send on their own, in this order: SET/ATUR and SHOW/TAMPILKAN against the
 * connection's parameter map, transaction keywords and DISCARD as bare tags, and a few SELECT
 * probes answered from constants. Anything else goes to db_run_sql, and engine_answer gives that
 * result its tag. pgwire_send_answer writes Error, CommandComplete or
 * RowDescription/DataRow/CommandComplete messages into the output buffer, and pgwire_handle_query
 * chains the two for a simple Query.
 */
#include "zovizavav/server/pgwire_query.hpp"

#include <unistd.h>

#include <array>
#include <utility>

#include "base/unicode_case.hpp"
#include "zovizavav/server/pgwire_messages.hpp"
#include "zovizavav/server/server_text.hpp"

namespace tarvo::db {

namespace {

constexpr std::string_view kVersion = "PostgreSQL 15.0 (ZovizAvav 1.0.0)";

// A one-column, one-row result with count set to 1 by hand; the tag is sent verbatim as the
// CommandComplete text.
PgAnswer rows_answer(std::string column, DbValue value, std::string tag) {
    PgAnswer a;
    a.result.kind = QueryResult::Kind::Rows;
    a.result.columns.push_back(std::move(column));
    a.result.rows.push_back({std::move(value)});
    a.result.count = 1;
    a.tag = std::move(tag);
    return a;
}

// The tag field stays empty because pgwire_send_answer sends a Message's own text as the
// CommandComplete.
PgAnswer tag_answer(std::string tag) { return PgAnswer{QueryResult::message(std::move(tag)), {}}; }

// Trims any of `chars` from both ends, one character at a time, so `'UTC'` with quote characters
// gives `UTC`; an input made only of those characters yields an empty view.
std::string_view strip_chars(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

// Reads `SET name TO value` or `SET name = value`. words[1] is the name with its quotes trimmed,
// and the words from index 3 are rejoined with single spaces and unquoted. With fewer than four
// words, or a third word other than TO or =, the value is `on`, so `SET x` stores x=on. Splitting
// is by whitespace only, so `SET x=1` gives the name `x=1`. Fewer than two words stores nothing,
// and the tag is SET in every case.
PgAnswer set_parameter(std::string_view stripped, PgParameters& parameters) {
    const std::vector<std::string> words = split_white(stripped);
    if (words.size() < 2) return tag_answer("SET");
    std::string name(strip_chars(words[1], "'\""));
    std::string value = "on";
    if (words.size() >= 4 && (utf8_to_lower(words[2]) == "to" || words[2] == "=")) {
        std::string joined;
        for (size_t i = 3; i < words.size(); ++i) {
            if (i > 3) joined += ' ';
            joined += words[i];
        }
        value = std::string(strip_chars(joined, "'\""));
    }
    parameters.insert_or_assign(std::move(name), std::move(value));
    return tag_answer("SET");
}

// The name, with any ';' trimmed, is first looked up as written in the connection's parameters.
// Failing that, it is lower-cased and matched against a fixed table, and a name missing from both
// answers `default`. The column is named exactly as the client wrote the name.
PgAnswer show_parameter(std::string_view stripped, const PgParameters& parameters) {
    const std::vector<std::string> words = split_white(stripped);
    const std::string name = words.size() < 2 ? std::string() : std::string(strip_chars(words[1], ";"));
    if (auto it = parameters.find(name); it != parameters.end()) return rows_answer(name, DbValue::text(it->second), "SHOW");
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFallback{{
        {"timezone", "UTC"},
        {"search_path", "public"},
        {"server_version", "15.0 (ZovizAvav 1.0)"},
        {"client_encoding", "UTF8"},
        {"transaction_isolation", "read committed"},
        {"max_identifier_length", "63"},
        {"standard_conforming_strings", "on"},
    }};
    // `SHOW TIMEZONE` misses the map key `TimeZone`, because case matters there, and gets `UTC`
    // from this table instead.
    const std::string lower = utf8_to_lower(name);
    std::string value = "default";
    for (const auto& [key, fallback] : kFallback)
        if (key == lower) value = fallback;
    return rows_answer(name, DbValue::text(std::move(value)), "SHOW");
}

// The key with its quoted literals and comments blanked out: a probe's
// fragment inside a string is data, not a call.
std::string outside_quotes(std::string_view key) {
    std::string out;
    for (size_t i = 0; i < key.size();) {
        const char c = key[i];
        // A quoted run, single or double, becomes one space, and a doubled quote inside it does
        // not end it, so 'IT''S' is skipped whole. An unclosed quote runs to the end of the key. A
        // `--` or `//` comment is dropped up to its newline, and the newline itself is kept.
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < key.size()) {
                if (key[j] == c && j + 1 < key.size() && key[j + 1] == c) j += 2;
                else if (key[j] == c) break;
                else ++j;
            }
            out += ' ';
            i = j + 1;
        } else if ((c == '-' || c == '/') && i + 1 < key.size() && key[i + 1] == c) {
            while (i < key.size() && key[i] != '\n') ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// A shorter `s` gives a shorter substr, which simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Clients read a change's count from its tag ("INSERT 0 n", "UPDATE n",
// "DELETE n") and expect no rows from it unless it asked for RETURNING; the
// engine answers a change with an "affected" count row.
PgAnswer engine_answer(SqlRun run) {
    PgAnswer a{std::move(run.result), {}};
    // Error and Message results pass through with no tag.
    if (a.result.kind != QueryResult::Kind::Rows) return a;
    const std::string_view kind = run.kind;
    const std::string count = std::to_string(a.result.count);
    // Insert kinds match by prefix, so every run kind starting with Insert takes the `INSERT 0 n`
    // form; a count of 3 gives `INSERT 0 3`.
    if (starts_with(kind, "Insert")) a.tag = "INSERT 0 " + count;
    else if (kind == "Update") a.tag = "UPDATE " + count;
    else if (kind == "Delete") a.tag = "DELETE " + count;
    else {
        // Any other rows are a read: they are kept, and the tag counts them.
        a.tag = "SELECT " + count;
        return a;
    }
    // Without RETURNING, the affected-count row is dropped. The result becomes a Message carrying
    // the tag, so the client sees only CommandComplete.
    if (!run.returning) a.result = QueryResult::message(a.tag);
    return a;
}

}  // namespace

// Trailing semicolons and the whitespace around them are removed before matching, so `commit ;`
// gives the key COMMIT. Matching is by exact key, or by a prefix that ends in a space. Only the
// engine receives the original `text`.
PgAnswer pgwire_answer_query(Database& db, std::string_view text, PgParameters& parameters) {
    std::string_view stripped = trim_white(text);
    while (!stripped.empty() && stripped.back() == ';') stripped.remove_suffix(1);
    stripped = trim_white(stripped);
    const std::string key = upper(stripped);

    // SET and SHOW get `stripped` rather than `key`, so names and values keep their case.
    if (starts_with(key, "SET ") || starts_with(key, "ATUR ")) return set_parameter(stripped, parameters);
    if (starts_with(key, "SHOW ") || starts_with(key, "TAMPILKAN ")) return show_parameter(stripped, parameters);
    // Transaction statements only answer their tags; the engine never sees them.
    if (key == "BEGIN" || key == "START TRANSACTION") return tag_answer("BEGIN");
    if (key == "COMMIT") return tag_answer("COMMIT");
    if (key == "ROLLBACK") return tag_answer("ROLLBACK");
    if (starts_with(key, "DISCARD")) return tag_answer("DISCARD ALL");
    // Only the exact text `SELECT 1` is answered here; `SELECT 1 + 1` goes on to the probes and
    // then to the engine.
    if (key == "SELECT 1") return rows_answer("?column?", DbValue::integer(1), "SELECT 1");
    if (starts_with(key, "SELECT")) {
        // Probes are searched in the key with quoted texts and comments blanked, so `SELECT
        // 'version()'` reaches the engine. A match anywhere answers with that one constant row,
        // whatever else the statement selects.
        const std::string probe = outside_quotes(key);
        auto has = [&](std::string_view fragment) { return probe.find(fragment) != std::string::npos; };
        if (has("VERSION()")) return rows_answer("version", DbValue::text(std::string(kVersion)), "SELECT 1");
        if (has("CURRENT_SCHEMA")) return rows_answer("current_schema", DbValue::text("public"), "SELECT 1");
        if (has("CURRENT_DATABASE()")) return rows_answer("current_database", DbValue::text("zovizavav"), "SELECT 1");
        // The process id, the same value that BackendKeyData carries at login.
        if (has("PG_BACKEND_PID()")) return rows_answer("pg_backend_pid", DbValue::integer(::getpid()), "SELECT 1");
    }

    return engine_answer(db_run_sql(db, text));
}

void pgwire_send_answer(std::string& out, const PgAnswer& answer, const std::vector<int16_t>& formats,
                        bool describe) {
    const QueryResult& r = answer.result;
    switch (r.kind) {
        // An Error sends only the ErrorResponse; any ReadyForQuery is left to the caller.
        case QueryResult::Kind::Error: pgwire_send_error(out, r.text); return;
        case QueryResult::Kind::Message: pgwire_send_command_complete(out, r.text); return;
        case QueryResult::Kind::Rows:
            if (describe) pgwire_send_row_description(out, r.columns, formats);
            for (const auto& row : r.rows) pgwire_send_data_row(out, row);
            // For a Rows answer, answer.tag (such as `SELECT 3`) is the CommandComplete text.
            pgwire_send_command_complete(out, answer.tag);
            return;
    }
}

void pgwire_handle_query(std::string& out, Database& db, std::string_view text, const std::vector<int16_t>& formats,
                         PgParameters& parameters) {
    // `formats` comes from the caller; the session passes {0}, meaning text.
    pgwire_send_answer(out, pgwire_answer_query(db, text, parameters), formats, true);
}

}  // namespace tarvo::db
