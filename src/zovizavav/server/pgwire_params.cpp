/*
 * Turns Bind parameters into SQL literals spliced into the query text, and infers types for
 * parameters the client left unspecified. pgwire_substitute replaces each $n outside quotes and
 * comments. Binary values are decoded by their type OID. Text values are checked against number or
 * boolean syntax, with a quoted string as the fallback. pgwire_infer_types swaps placeholders for
 * marker identifiers and tokenizes the result, then, under the engine's shared schema lock, takes
 * a type from LIMIT/OFFSET, a compared column or the INSERT column being filled.
 */
#include "zovizavav/server/pgwire_params.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <shared_mutex>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "zovizavav/server/pgwire_messages.hpp"
#include "zovizavav/sql/lexer.hpp"

namespace tarvo::db {

namespace {

// Ill-formed UTF-8 is replaced first, then each quote is doubled: O'Hara becomes 'O''Hara'.
std::string quoted(std::string_view bytes) {
    std::string out = "'";
    for (char c : utf8_lossy(bytes)) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// A negative number is bracketed so that a minus before the placeholder does
// not make a comment of it ("a-$1").
std::string signed_literal(int64_t v) { return v < 0 ? fmt::format("({})", v) : std::to_string(v); }

std::optional<std::string> float_literal(double v) {
    // Infinity and NaN have no literal here, so callers fall back to a quoted string.
    if (!std::isfinite(v)) return std::nullopt;
    const std::string text = float_display_text(v);
    return v < 0 ? "(" + text + ")" : text;
}

// Decodes only when the length matches the type's width: Int4 bytes FF FF FF FE give (-2). With
// OID 0, an 8- or 4-byte value is read as an integer. Any other length or type is quoted as text.
std::string binary_literal(std::string_view bytes, int32_t type) {
    const size_t n = bytes.size();
    switch (type) {
        case kOidBool:
            // Any nonzero byte is true.
            if (n == 1) return bytes[0] ? "TRUE" : "FALSE";
            break;
        case kOidInt2:
            if (n == 2) return signed_literal(static_cast<int16_t>(pg_big_endian(bytes)));
            break;
        case kOidInt4:
            if (n == 4) return signed_literal(static_cast<int32_t>(pg_big_endian(bytes)));
            break;
        case kOidInt8:
            if (n == 8) return signed_literal(static_cast<int64_t>(pg_big_endian(bytes)));
            break;
        case kOidFloat4:
            if (n == 4)
                if (auto t = float_literal(std::bit_cast<float>(static_cast<uint32_t>(pg_big_endian(bytes))))) return *t;
            break;
        case kOidFloat8:
            if (n == 8)
                if (auto t = float_literal(std::bit_cast<double>(pg_big_endian(bytes)))) return *t;
            break;
        case 0:
            if (n == 8) return signed_literal(static_cast<int64_t>(pg_big_endian(bytes)));
            if (n == 4) return signed_literal(static_cast<int32_t>(pg_big_endian(bytes)));
            break;
        default: break;
    }
    return quoted(bytes);
}

// The text of a number as its type's input reads it: blanks around it and a
// leading "+" allowed.
std::string_view number_text(std::string_view bytes) {
    // Blanks are space and the ASCII controls from tab through carriage return.
    while (!bytes.empty() && (bytes.front() == ' ' || (bytes.front() >= '\t' && bytes.front() <= '\r')))
        bytes.remove_prefix(1);
    while (!bytes.empty() && (bytes.back() == ' ' || (bytes.back() >= '\t' && bytes.back() <= '\r')))
        bytes.remove_suffix(1);
    // A '+' is dropped only before something other than '-': "+5" becomes "5", while "+" and "+-5"
    // stay and then fail to parse.
    if (bytes.size() > 1 && bytes[0] == '+' && bytes[1] != '-') bytes.remove_prefix(1);
    return bytes;
}

std::optional<bool> boolean_text(std::string_view bytes) {
    // Case-insensitive, after blanks are trimmed: " Yes " is true.
    const std::string word = utf8_to_lower(number_text(bytes));
    for (std::string_view yes : {"t", "true", "y", "yes", "on", "1"})
        if (word == yes) return true;
    for (std::string_view no : {"f", "false", "n", "no", "off", "0"})
        if (word == no) return false;
    return std::nullopt;
}

std::string text_literal(std::string_view bytes, int32_t type) {
    // Only text that parses completely as its type becomes an unquoted literal. For Int4, "42"
    // gives 42 and "abc" gives 'abc'. Integers beyond 64 bits fail from_chars and are quoted.
    // Numeric parses as double.
    const std::string_view number = number_text(bytes);
    const char* end = number.data() + number.size();
    switch (type) {
        case kOidInt2:
        case kOidInt4:
        case kOidInt8: {
            int64_t v = 0;
            const auto [at, error] = std::from_chars(number.data(), end, v);
            if (error == std::errc() && at == end && !number.empty()) return signed_literal(v);
            break;
        }
        case kOidFloat4:
        case kOidFloat8:
        case kOidNumeric: {
            double v = 0;
            const auto [at, error] = std::from_chars(number.data(), end, v);
            if (error == std::errc() && at == end && !number.empty())
                if (auto t = float_literal(v)) return *t;
            break;
        }
        case kOidBool:
            if (auto b = boolean_text(bytes)) return *b ? "TRUE" : "FALSE";
            break;
        default: break;
    }
    return quoted(bytes);
}

// `text` with each placeholder $n (n from 1 to `count`) outside quoted texts
// and comments replaced by `literal(n - 1)`; the inserted texts are not
// scanned again.
template <typename Literal>
std::string replace_placeholders(std::string_view text, size_t count, const Literal& literal) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        size_t end = i + 1;
        // A quoted text or identifier runs to its closing quote, a doubled quote counting as one
        // escaped quote; an unclosed quote runs to the end of the text.
        if (c == '\'' || c == '"') {
            while (end < text.size()) {
                if (text[end] != c) ++end;
                else if (end + 1 < text.size() && text[end + 1] == c) end += 2;
                else break;
            }
            end = std::min(end + 1, text.size());
        } else if ((c == '-' || c == '/') && i + 1 < text.size() && text[i + 1] == c) {
            end = text.find('\n', i);
            if (end == std::string_view::npos) end = text.size();
        } else if (c == '$') {
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            const std::string_view digits = text.substr(i + 1, end - i - 1);
            size_t n = 0;
            // n saturates at SIZE_MAX / 100 instead of wrapping, so a huge $n never lands back in
            // range.
            for (char d : digits) n = std::min<size_t>(n * 10 + static_cast<size_t>(d - '0'), SIZE_MAX / 100);
            // A bare $, $0, or a number above count is copied unchanged: with count 2, "$1+$3"
            // keeps $3.
            if (!digits.empty() && n >= 1 && n <= count) {
                out += literal(n - 1);
                i = end;
                continue;
            }
        }
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// Placeholders become identifiers of this form while their context is read.
constexpr std::string_view kParameterMark = "__pgwire_parameter_";

// Gives the 0-based parameter index a marker carries, e.g. __pgwire_parameter_0 gives 0; any other
// token gives none.
std::optional<size_t> marked_parameter(const SqlToken& t) {
    if (t.kind != Tok::Ident || !t.text.starts_with(kParameterMark)) return std::nullopt;
    size_t k = 0;
    const char* end = t.text.data() + t.text.size();
    const auto [at, error] = std::from_chars(t.text.data() + kParameterMark.size(), end, k);
    if (error != std::errc() || at != end) return std::nullopt;
    return k;
}

bool names_column(const std::vector<SqlToken>& toks, size_t j) {
    return j < toks.size() && toks[j].kind == Tok::Ident && !marked_parameter(toks[j]);
}

bool compares(Tok k) {
    return k == Tok::Equal || k == Tok::NotEqual || k == Tok::GreaterThan || k == Tok::LessThan ||
           k == Tok::GreaterEqual || k == Tok::LessEqual;
}

bool is_list_item(const SqlToken& t) {
    return t.kind == Tok::Comma || t.kind == Tok::NumberLit || t.kind == Tok::StringLit || t.kind == Tok::Null ||
           t.kind == Tok::BooleanLit || marked_parameter(t);
}

// The column the placeholder at `i` is compared with, upper-cased.
std::optional<std::string> compared_column(const std::vector<SqlToken>& toks, size_t i) {
    auto column_at = [&](size_t j) { return std::optional<std::string>(upper(toks[j].text)); };
    // Tried in order: a column before a comparison (a = $1), a column after one, BETWEEN's lower
    // bound, its upper bound after AND, then IN or NOT IN membership.
    if (i >= 2 && compares(toks[i - 1].kind) && names_column(toks, i - 2)) return column_at(i - 2);
    if (i + 2 < toks.size() && compares(toks[i + 1].kind) && names_column(toks, i + 2)) {
        // For $1 = t.a the tokens are t, Dot, a, so the column is taken two tokens further on.
        const bool qualified = i + 4 < toks.size() && toks[i + 3].kind == Tok::Dot && names_column(toks, i + 4);
        return column_at(qualified ? i + 4 : i + 2);
    }
    if (i >= 2 && toks[i - 1].kind == Tok::Between && names_column(toks, i - 2)) return column_at(i - 2);
    if (i >= 4 && toks[i - 1].kind == Tok::And && toks[i - 3].kind == Tok::Between && names_column(toks, i - 4))
        return column_at(i - 4);
    // Steps back over commas, literals and other markers: in a IN (1, $2) it stops at "(",
    // preceded by IN and a.
    size_t j = i;
    while (j > 0 && is_list_item(toks[j - 1])) --j;
    if (j >= 3 && toks[j - 1].kind == Tok::LeftParen && toks[j - 2].kind == Tok::In) {
        if (names_column(toks, j - 3)) return column_at(j - 3);
        if (j >= 4 && toks[j - 3].kind == Tok::Not && names_column(toks, j - 4)) return column_at(j - 4);
    }
    return std::nullopt;
}

const std::string* declared_type(const TableSchema& schema, std::string_view column) {
    for (const auto& [name, type] : schema.columns)
        if (upper(name) == column) return &type;
    return nullptr;
}

// The column affinities of every table the text names; a column that two of
// them declare with different affinities has none (-1).
std::map<std::string, int> named_columns(const QueryEngine& engine, const std::vector<SqlToken>& toks) {
    std::map<std::string, int> out;
    // Any identifier that names a known table counts, wherever it stands. Tables A(x INT) and B(x
    // TEXT) leave X at -1, so comparing with x infers nothing.
    for (const SqlToken& t : toks) {
        if (t.kind != Tok::Ident) continue;
        auto table = engine.schemas.find(upper(t.text));
        if (table == engine.schemas.end()) continue;
        for (const auto& [name, type] : table->second.columns) {
            const int affinity = sql_type_affinity(type);
            auto [it, fresh] = out.emplace(upper(name), affinity);
            if (!fresh && it->second != affinity) it->second = -1;
        }
    }
    return out;
}

// The column a placeholder among the VALUES of `INSERT INTO t [(columns)]`
// fills: the one at its position in its row.
std::optional<std::string> inserted_column(const QueryEngine& engine, const std::vector<SqlToken>& toks, size_t i,
                                           const TableSchema*& table) {
    size_t p = 0;
    // Only texts beginning INSERT or INSERT OR IGNORE, with optional INTO and a known table name,
    // qualify.
    if (toks.empty() || (toks[0].kind != Tok::Insert && toks[0].kind != Tok::InsertOrIgnore)) return std::nullopt;
    ++p;
    if (p < toks.size() && toks[p].kind == Tok::Into) ++p;
    if (!names_column(toks, p)) return std::nullopt;
    auto found = engine.schemas.find(upper(toks[p].text));
    if (found == engine.schemas.end()) return std::nullopt;
    table = &found->second;
    ++p;
    std::vector<std::string> columns;
    if (p < toks.size() && toks[p].kind == Tok::LeftParen) {
        // Reads name-comma pairs; after the last name, p must reach the closing parenthesis, or no
        // column is found.
        for (++p; names_column(toks, p); p += 2) {
            columns.push_back(upper(toks[p].text));
            if (p + 1 >= toks.size() || toks[p + 1].kind != Tok::Comma) {
                ++p;
                break;
            }
        }
        if (p >= toks.size() || toks[p].kind != Tok::RightParen) return std::nullopt;
        ++p;
    } else {
        // Without a column list, the table's declared columns are the targets, in schema order.
        for (const auto& column : table->columns) columns.push_back(upper(column.first));
    }
    if (p >= toks.size() || toks[p].kind != Tok::Values || i <= p) return std::nullopt;
    int depth = 0;
    size_t position = 0;
    // Commas count only at depth 1 of the current row: in VALUES (1, $1), ($2, 3), $1 is at
    // position 1 and $2 at 0.
    for (size_t j = p + 1; j < i; ++j) {
        if (toks[j].kind == Tok::LeftParen && ++depth == 1) position = 0;
        else if (toks[j].kind == Tok::RightParen) --depth;
        else if (toks[j].kind == Tok::Comma && depth == 1) ++position;
    }
    // A placeholder not directly inside one row's parentheses, or past the last column, fills no
    // known column.
    if (depth != 1 || position >= columns.size()) return std::nullopt;
    return columns[position];
}

int32_t oid_of_affinity(int affinity) {
    // Only affinities 0, 1 and 3 map to an OID; any other, including -1, gives 0 and leaves the
    // type unspecified.
    switch (affinity) {
        case 0: return kOidInt8;
        case 1: return kOidFloat8;
        case 3: return kOidBool;
        default: return 0;
    }
}

}  // namespace

std::string pgwire_substitute(std::string_view text, const std::vector<PgParameter>& values,
                              const std::vector<int16_t>& formats, const std::vector<int32_t>& types, bool all_null) {
    // With all_null, every $n from 1 upward becomes NULL however many values were bound. Otherwise
    // only $1 to $count change. Format code 1 picks binary decoding and anything else text; a
    // missing type counts as 0.
    if (all_null) return replace_placeholders(text, SIZE_MAX, [](size_t) { return std::string("NULL"); });
    return replace_placeholders(text, values.size(), [&](size_t k) {
        if (values[k].is_null) return std::string("NULL");
        const int32_t type = k < types.size() ? types[k] : 0;
        return pg_format_for(formats, k) == 1 ? binary_literal(values[k].bytes, type)
                                              : text_literal(values[k].bytes, type);
    });
}

std::vector<int32_t> pgwire_infer_types(QueryEngine& engine, std::string_view text, std::vector<int32_t> types,
                                        size_t count) {
    // Types are padded to count with zeros. The function returns early when none of the first
    // count is unspecified, or when tokenizing fails. Only unspecified entries are ever
    // overwritten.
    if (types.size() < count) types.resize(count, 0);
    auto unspecified = [](int32_t oid) { return oid == 0 || oid == kOidUnknown; };
    if (std::none_of(types.begin(), types.begin() + static_cast<ptrdiff_t>(count), unspecified)) return types;
    const std::string marked =
        replace_placeholders(text, count, [](size_t k) { return fmt::format(" {}{} ", kParameterMark, k); });
    auto tokens = sql_tokenize(marked);
    if (!tokens) return types;
    const std::vector<SqlToken>& toks = tokens.value();
    // The shared lock keeps the schemas stable while named_columns and inserted_column read them.
    std::shared_lock lock(engine.schemas_lock);
    const std::map<std::string, int> columns = named_columns(engine, toks);
    for (size_t i = 0; i < toks.size(); ++i) {
        const std::optional<size_t> k = marked_parameter(toks[i]);
        if (!k || *k >= count || !unspecified(types[*k])) continue;
        int affinity = -1;
        const TableSchema* table = nullptr;
        // A parameter directly after LIMIT or OFFSET is taken as an integer.
        if (i > 0 && (toks[i - 1].kind == Tok::Limit || toks[i - 1].kind == Tok::Offset)) {
            affinity = 0;
        } else if (auto column = compared_column(toks, i)) {
            if (auto it = columns.find(*column); it != columns.end()) affinity = it->second;
        } else if (auto inserted = inserted_column(engine, toks, i, table)) {
            if (const std::string* type = declared_type(*table, *inserted)) affinity = sql_type_affinity(*type);
        }
        if (const int32_t oid = oid_of_affinity(affinity)) types[*k] = oid;
    }
    return types;
}

}  // namespace tarvo::db
