// The PostgreSQL frontend/backend protocol (version 3) as far as the server
// speaks it: reading the fields of frontend messages and building backend
// messages.  Writers append whole messages to a connection's output; the
// session sends what one frontend message produced in one write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zovizavav/storage/values.hpp"

namespace tarvo::db {

// Every column is described as text; binary result columns therefore carry the
// text bytes too, which is what the binary form of text is.
inline constexpr int32_t kPgTextOid = 25;

// Big-endian integers appended to a message body.
void pg_put_i16(std::string& out, int16_t v);
void pg_put_i32(std::string& out, int32_t v);
// A whole message: the type byte, the length that counts itself, the body.
void pg_put_message(std::string& out, char type, std::string_view body);

// `bytes` (at most 8) read as one big-endian unsigned number.
uint64_t pg_big_endian(std::string_view bytes);

// Reads from a message body; reads past the end give 0 and leave the cursor at
// the end, so a short body never reads outside itself.
struct PgReader {
    std::string_view body;
    size_t pos = 0;

    size_t remaining() const { return body.size() - pos; }
    int16_t i16();
    int32_t i32();
    // The text up to the next NUL (or the end), ill-formed UTF-8 replaced;
    // the cursor moves past the NUL.
    std::string cstring();
    // `n` raw bytes (fewer when the body ends first).
    std::string_view bytes(size_t n);
};

std::string pgwire_read_cstring(std::string_view body, size_t& cursor);

// The format code for result column `column` from the codes that apply.
int16_t pg_format_for(const std::vector<int16_t>& formats, size_t column);

void pgwire_send_error(std::string& out, std::string_view message);
// An error with its own severity and SQLSTATE ("FATAL", "28P01").
void pgwire_send_error_fields(std::string& out, std::string_view severity, std::string_view code,
                              std::string_view message);
void pgwire_send_command_complete(std::string& out, std::string_view tag);
void pgwire_send_row_description(std::string& out, const std::vector<std::string>& columns,
                                 const std::vector<int16_t>& formats);
void pgwire_send_data_row(std::string& out, const std::vector<DbValue>& values);
void pgwire_send_parameter_status(std::string& out, std::string_view name, std::string_view value);
void pgwire_send_ready(std::string& out);
// An authentication request: the Int32 code, then its data.
void pgwire_send_auth(std::string& out, int32_t code, std::string_view data = {});

// A value's bytes in a DataRow (also for binary columns, see kPgTextOid).
std::string pg_value_text(const DbValue& v);

}  // namespace tarvo::db
