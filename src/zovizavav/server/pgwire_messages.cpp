/*
 * Encodes backend messages of the PostgreSQL version 3 protocol and decodes fields from frontend
 * message bodies. Each writer builds a body with big-endian integer and NUL-terminated string
 * helpers, then hands it to pg_put_message. That adds the type byte and a length counting itself
 * but not the type. Readers go through PgReader or pgwire_read_cstring, which clamp the cursor to
 * the body's end instead of reading beyond it.
 */
#include "zovizavav/server/pgwire_messages.hpp"

#include "base/utf8.hpp"

namespace tarvo::db {

// Network byte order, high byte first: -2 (0xFFFE) appends FF then FE.
void pg_put_i16(std::string& out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
}

void pg_put_i32(std::string& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((u >> shift) & 0xFF);
}

void pg_put_message(std::string& out, char type, std::string_view body) {
    out += type;
    // The length covers its own 4 bytes plus the body, not the type byte: a 1-byte body gives 5.
    pg_put_i32(out, static_cast<int32_t>(body.size() + 4));
    out.append(body);
}

uint64_t pg_big_endian(std::string_view bytes) {
    uint64_t v = 0;
    // Each byte shifts in from the right; with more than 8 bytes, the leading ones would shift
    // out.
    for (char c : bytes) v = (v << 8) | static_cast<uint8_t>(c);
    return v;
}

int16_t PgReader::i16() {
    // A short read moves the cursor to the end, so every later read also gives 0 or empty.
    if (remaining() < 2) {
        pos = body.size();
        return 0;
    }
    const auto v = static_cast<uint16_t>((static_cast<uint8_t>(body[pos]) << 8) | static_cast<uint8_t>(body[pos + 1]));
    pos += 2;
    return static_cast<int16_t>(v);
}

int32_t PgReader::i32() {
    if (remaining() < 4) {
        pos = body.size();
        return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<uint8_t>(body[pos + k]);
    pos += 4;
    return static_cast<int32_t>(v);
}

std::string PgReader::cstring() { return pgwire_read_cstring(body, pos); }

std::string_view PgReader::bytes(size_t n) {
    // substr clamps n to what remains, and pos advances only by what was returned.
    const std::string_view part = body.substr(pos, n);
    pos += part.size();
    return part;
}

std::string pgwire_read_cstring(std::string_view body, size_t& cursor) {
    if (cursor >= body.size()) {
        cursor = body.size();
        return {};
    }
    const size_t end = body.find('\0', cursor);
    const std::string_view text = body.substr(cursor, end == std::string_view::npos ? std::string_view::npos
                                                                                   : end - cursor);
    // With no NUL, the rest of the body is the text and the cursor stops at the end; otherwise the
    // cursor lands just past the NUL.
    cursor = end == std::string_view::npos ? body.size() : end + 1;
    return utf8_lossy(text);
}

int16_t pg_format_for(const std::vector<int16_t>& formats, size_t column) {
    // One code applies to every column; several give one per column, with 0 (text) beyond them;
    // none also means 0. E.g. {0,1} gives 0, 1, then 0.
    if (formats.size() == 1) return formats[0];
    if (column < formats.size()) return formats[column];
    return 0;
}

namespace {

void put_cstring(std::string& body, std::string_view text) {
    body.append(text);
    body += '\0';
}

}  // namespace

void pgwire_send_error_fields(std::string& out, std::string_view severity, std::string_view code,
                              std::string_view message) {
    std::string body;
    body += 'S';
    put_cstring(body, severity);
    body += 'C';
    put_cstring(body, code);
    body += 'M';
    put_cstring(body, message);
    // An extra zero byte after the last field ends the field list.
    body += '\0';
    pg_put_message(out, 'E', body);
}

void pgwire_send_error(std::string& out, std::string_view message) {
    pgwire_send_error_fields(out, "ERROR", "42000", message);
}

void pgwire_send_command_complete(std::string& out, std::string_view tag) {
    std::string body;
    put_cstring(body, tag);
    pg_put_message(out, 'C', body);
}

void pgwire_send_row_description(std::string& out, const std::vector<std::string>& columns,
                                 const std::vector<int16_t>& formats) {
    std::string body;
    pg_put_i16(body, static_cast<int16_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        put_cstring(body, columns[i]);
        pg_put_i32(body, 0);
        // The per-column layout: name, table OID 0, attribute number i+1, the text type OID, size
        // -1 (variable), modifier 0, then the format code.
        pg_put_i16(body, static_cast<int16_t>(i + 1));
        pg_put_i32(body, kPgTextOid);
        pg_put_i16(body, -1);
        pg_put_i32(body, 0);
        pg_put_i16(body, pg_format_for(formats, i));
    }
    pg_put_message(out, 'T', body);
}

std::string pg_value_text(const DbValue& v) {
    // Booleans go out as "t"/"f", the PostgreSQL text form; every other value uses its display
    // string.
    if (v.is_bool()) return v.as_bool() ? "t" : "f";
    return db_value_to_display_string(v);
}

void pgwire_send_data_row(std::string& out, const std::vector<DbValue>& values) {
    std::string body;
    pg_put_i16(body, static_cast<int16_t>(values.size()));
    for (const DbValue& v : values) {
        if (v.is_null()) {
            // Length -1 marks NULL, with no value bytes following.
            pg_put_i32(body, -1);
            continue;
        }
        const std::string text = pg_value_text(v);
        pg_put_i32(body, static_cast<int32_t>(text.size()));
        body.append(text);
    }
    pg_put_message(out, 'D', body);
}

void pgwire_send_parameter_status(std::string& out, std::string_view name, std::string_view value) {
    std::string body;
    put_cstring(body, name);
    put_cstring(body, value);
    pg_put_message(out, 'S', body);
}

// Status "I" reports an idle session outside a transaction.
void pgwire_send_ready(std::string& out) { pg_put_message(out, 'Z', "I"); }

void pgwire_send_auth(std::string& out, int32_t code, std::string_view data) {
    std::string body;
    pg_put_i32(body, code);
    body.append(data);
    pg_put_message(out, 'R', body);
}

}  // namespace tarvo::db
