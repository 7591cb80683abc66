/*
 * Reads the cloud configuration's JSON text into TarvoWebConfig and its rule records, and writes a
 * config back out as JSON. StrictReader walks the text once with a single forward cursor. The
 * value readers and read_record build on its object and array walkers, and each takes the reader
 * by reference and leaves the cursor just past the value it consumed. The first fault ends the
 * read: TRY carries it up through every Result, with the line and column of the byte last read.
 * read_document also requires that only whitespace follows the one top-level value.
 */
#include "web/cloud/config.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "base/utf8.hpp"

namespace tarvo::cloud {

namespace {

using Fault = std::string;
// The error side of every Read is the finished fault text, position included.
template <class T>
using Read = Result<T, Fault>;

// Checked only in skip, so it bounds the nesting of skipped or unknown values; the typed readers
// nest only as deep as the schema does.
constexpr int kMaxDepth = 128;

// A pull reader over one document whose faults name what was found, what was
// expected and where, in the wording of the configuration's documented errors.
class StrictReader {
public:
    // Keeps a view of the text, so the text must outlive the reader.
    explicit StrictReader(std::string_view text) : s_(text) {}

    // Only the four JSON whitespace bytes are skipped; anything else, including a byte-order mark,
    // stops here.
    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Skips whitespace first, so peeking moves the cursor. The byte is returned as 0..255 and the
    // end as -1, so a byte such as 0xFF is never mistaken for the end.
    int peek() {
        skip_ws();
        return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1;
    }
    // Also consumes trailing whitespace, which finish relies on.
    bool at_end() { return peek() < 0; }
    void bump() { ++i_; }

    // The fault at the last byte read (column 0 before the first byte of a line).
    Fault fault(std::string_view message) const {
        size_t line = 1, line_start = 0;
        // The cursor can sit at the end of the text; the min keeps the scan inside it.
        const size_t at = std::min(i_, s_.size());
        for (size_t k = 0; k < at; ++k)
            if (s_[k] == '\n') ++line, line_start = k + 1;
        return fmt::format("{} at line {} column {}", message, line, at - line_start);
    }
    // The fault at the byte looked at next, which counts as read.
    Fault fault_here(std::string_view message) {
        if (i_ < s_.size()) ++i_;
        return fault(message);
    }
    Fault eof_or(std::string_view what, std::string_view otherwise) {
        // At the end of the text this names the construct left open, as in "EOF while parsing an
        // object"; otherwise it blames the next byte.
        return i_ >= s_.size() ? fault(std::string("EOF while parsing ") + std::string(what)) : fault_here(otherwise);
    }

    // Returns the decoded content, with escapes resolved, and leaves the cursor after the closing
    // quote.
    Read<std::string> string() {
        if (peek() != '"') return Err(fault_here("expected value"));
        ++i_;
        std::string out;
        while (true) {
            // An unterminated string is reported at the end of the text.
            if (i_ >= s_.size()) return Err(fault("EOF while parsing a string"));
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            // Raw bytes below 0x20 are refused. Bytes from 0x80 up are copied as they stand, with
            // no UTF-8 check here.
            if (static_cast<unsigned char>(c) < 0x20)
                return Err(fault_here("control character (\\u0000-\\u001F) found while parsing a string"));
            if (c != '\\') {
                out += c;
                ++i_;
                continue;
            }
            // A backslash as the last byte is an EOF fault, not an invalid escape.
            if (++i_ >= s_.size()) return Err(fault("EOF while parsing a string"));
            switch (s_[i_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = TRY(hex4());
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        // Any gap, even whitespace, between the two halves is refused at the
                        // current position.
                        if (s_.substr(i_, 2) != "\\u") return Err(fault("unexpected end of hex escape"));
                        i_ += 2;
                        const char32_t low = TRY(hex4());
                        if (low < 0xDC00 || low > 0xDFFF) return Err(fault("lone leading surrogate in hex escape"));
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        // A low surrogate with nothing before it is refused, under the same
                        // message.
                        return Err(fault("lone leading surrogate in hex escape"));
                    }
                    utf8_append(out, cp);
                    break;
                }
                // Steps back onto the escape letter so that fault_here blames it rather than the
                // byte after it.
                default: --i_; return Err(fault_here("invalid escape"));
            }
        }
    }

    // A number's literal text, checked against the JSON grammar.
    Read<std::string_view> number_text() {
        // Only validates the literal; it is not converted. The returned view points into the text
        // and ends where the cursor stops.
        skip_ws();
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        auto digits = [&] {
            const size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > from;
        };
        // A leading 0 ends the integer part. "012" returns "0" and leaves "12" for the caller,
        // which then refuses it, for example as "expected `,` or `}`".
        if (i_ < s_.size() && s_[i_] == '0') {
            ++i_;
        } else if (!digits()) {
            // A lone '-', or a '-' followed by a non-digit, is refused here.
            return Err(fault_here("invalid number"));
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            // "1." and "1e" are refused: digits must follow the point and the exponent mark.
            if (!digits()) return Err(fault_here("invalid number"));
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return Err(fault_here("invalid number"));
        }
        return s_.substr(start, i_ - start);
    }

    // Reads any value and says what it was, for a type fault.
    Read<std::string> describe(int depth = 0) {
        // Consumes the value as it names it, so a type fault is placed just after the offending
        // value. For 42 where a string is expected, the fault reads "invalid type: integer `42`,
        // expected a string".
        const int c = peek();
        if (c == '"') return fmt::format("string \"{}\"", TRY(string()));
        if (c == '{' || c == '[') {
            // Containers are fully validated by skip but named only by their kind.
            TRY(skip(depth));
            return std::string(c == '{' ? "map" : "sequence");
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::string_view lit = TRY(number_text());
            // Any point or exponent marks the literal as floating point, so 1e3 is never reported
            // as an integer.
            const bool integer = lit.find_first_of(".eE") == std::string_view::npos;
            return fmt::format("{} `{}`", integer ? "integer" : "floating point", lit);
        }
        // The words are matched as prefixes; for "nullx", the "x" is left for the caller to
        // refuse.
        for (std::string_view word : {"true", "false", "null"}) {
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                return word == "null" ? std::string("null") : fmt::format("boolean `{}`", word);
            }
        }
        // Anything else is an EOF fault at the end of the text, or "expected value" at the
        // unexpected byte.
        return Err(c < 0 ? fault("EOF while parsing a value") : fault_here("expected value"));
    }
    Fault type_fault(std::string_view found, std::string_view expected) const {
        return fault(fmt::format("invalid type: {}, expected {}", found, expected));
    }
    template <class T>
    Read<T> wrong_type(std::string_view expected) {
        const std::string found = TRY(describe());
        return Err(type_fault(found, expected));
    }

    // Validates and discards one value of any kind. Depth grows by one with each nested container,
    // and it is refused past kMaxDepth.
    Read<Unit> skip(int depth = 0) {
        if (depth > kMaxDepth) return Err(fault("recursion limit exceeded"));
        const int c = peek();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            // Handles {} and [] before the loop, so the loop always expects a member first.
            if (peek() == close) {
                ++i_;
                return Unit{};
            }
            while (true) {
                if (c == '{') {
                    // Keys must be strings, and a skipped key's text is discarded.
                    if (peek() != '"') return Err(eof_or("an object", "key must be a string"));
                    TRY(string());
                    if (peek() != ':') return Err(eof_or("an object", "expected `:`"));
                    ++i_;
                }
                TRY(skip(depth + 1));
                const int next = peek();
                if (next == close) {
                    ++i_;
                    return Unit{};
                }
                if (next != ',')
                    return Err(eof_or(c == '{' ? "an object" : "a list",
                                      c == '{' ? "expected `,` or `}`" : "expected `,` or `]`"));
                ++i_;
                // Refuses [1,] and {"a":1,}, blaming the closing bracket.
                if (peek() == close) return Err(fault_here("trailing comma"));
            }
        }
        // Scalars are validated by being described, and the description is dropped.
        TRY(describe(depth));
        return Unit{};
    }

    // Object members: `member(key)` reads the value of each key in turn.
    template <class F>
    Read<Unit> object(F&& member) {
        // Precondition: the cursor is on the '{', as each caller checks by peeking. Keys reach
        // `member` in document order, repeats included; the caller decides what a repeat means.
        ++i_;  // the opening brace
        if (peek() == '}') {
            ++i_;
            return Unit{};
        }
        while (true) {
            if (peek() != '"') return Err(eof_or("an object", "key must be a string"));
            const std::string key = TRY(string());
            if (peek() != ':') return Err(eof_or("an object", "expected `:`"));
            ++i_;
            // `member` must consume exactly one value, or the check for ',' or '}' that follows
            // fails.
            TRY(member(key));
            const int next = peek();
            if (next == '}') {
                ++i_;
                return Unit{};
            }
            if (next != ',') return Err(eof_or("an object", "expected `,` or `}`"));
            ++i_;
            if (peek() == '}') return Err(fault_here("trailing comma"));
        }
    }

    // Array elements: `element(index)` reads each one; it may refuse to.
    template <class F>
    Read<Unit> array(F&& element) {
        // Precondition: the cursor is on the '['. Indices start at 0 and count every element.
        ++i_;  // the opening bracket
        size_t index = 0;
        if (peek() == ']') {
            ++i_;
            return Unit{};
        }
        while (true) {
            // An error from `element` ends the walk; read_record uses this to refuse surplus
            // elements.
            TRY(element(index++));
            const int next = peek();
            if (next == ']') {
                ++i_;
                return Unit{};
            }
            if (next != ',') return Err(eof_or("a list", "expected `,` or `]`"));
            ++i_;
            if (peek() == ']') return Err(fault_here("trailing comma"));
        }
    }

    // Left after the document: only whitespace.
    Read<Unit> finish() {
        // Called only after the top-level value, so "{} x" fails with "trailing characters".
        if (!at_end()) return Err(fault_here("trailing characters"));
        return Unit{};
    }

private:
    // Reads exactly four hex digits of either case, giving 0..0xFFFF, and leaves the cursor after
    // them.
    Read<char32_t> hex4() {
        char32_t cp = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
            if (i_ >= s_.size()) return Err(fault("EOF while parsing a string"));
            const char c = s_[i_];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return Err(fault_here("invalid escape"));
            cp = cp * 16 + static_cast<char32_t>(d);
        }
        return cp;
    }

    // The whole document; every position in a fault refers to it.
    std::string_view s_;
    // The offset of the next unread byte. It only moves forward, except for the single step back
    // on an invalid escape.
    size_t i_ = 0;
};

// ---- value readers ----------------------------------------------------------

Read<std::string> read_text(StrictReader& r) {
    // A non-string is consumed and reported, for example "invalid type: boolean `true`, expected a
    // string".
    if (r.peek() != '"') return r.wrong_type<std::string>("a string");
    return r.string();
}

Read<std::optional<std::string>> read_optional_text(StrictReader& r) {
    // Only a leading 'n' is tried as null. A malformed word such as "nul" fails inside describe
    // with "expected value".
    if (r.peek() == 'n') {
        TRY(r.describe());  // the null itself, or a malformed literal
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{TRY(read_text(r))};
}

template <class T>
Read<T> read_unsigned(StrictReader& r, std::string_view type_name) {
    const int c = r.peek();
    // A value that cannot start a number is consumed and reported as a type fault against
    // `type_name`.
    if (c != '-' && !(c >= '0' && c <= '9')) return r.wrong_type<T>(type_name);
    const std::string_view lit = TRY(r.number_text());
    // Any fraction or exponent is refused, even when the value is whole: 1e2 gives "invalid type:
    // floating point `1e2`, expected u16".
    if (lit.find_first_of(".eE") != std::string_view::npos)
        return Err(r.type_fault(fmt::format("floating point `{}`", lit), type_name));
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), value);
    // Negative literals, values beyond 64 bits and values above T's maximum are all "invalid
    // value" faults. For example, 70000 read as u16 exceeds 65535 and is refused.
    if (lit[0] == '-' || ec != std::errc{} || end != lit.data() + lit.size() || value > std::numeric_limits<T>::max())
        return Err(r.fault(fmt::format("invalid value: integer `{}`, expected {}", lit, type_name)));
    return static_cast<T>(value);
}

template <class V, class F>
Read<std::vector<V>> read_list(StrictReader& r, F&& element) {
    if (r.peek() != '[') return r.wrong_type<std::vector<V>>("a sequence");
    std::vector<V> out;
    TRY(r.array([&](size_t) -> Read<Unit> {
        // The first element that fails ends the list, and nothing partial is returned.
        out.push_back(TRY(element(r)));
        return Unit{};
    }));
    return out;
}

// A map keeps the last value of a repeated key.
template <class V, class F>
Read<std::map<std::string, V>> read_map(StrictReader& r, F&& value) {
    if (r.peek() != '{') return r.wrong_type<std::map<std::string, V>>("a map");
    std::map<std::string, V> out;
    TRY(r.object([&](const std::string& key) -> Read<Unit> {
        // Every value, a repeated key's included, is still read and validated before it overwrites
        // the earlier one.
        out[key] = TRY(value(r));
        return Unit{};
    }));
    return out;
}

// Every map value must be a string; numbers and nulls are refused.
Read<StringMap> read_string_map(StrictReader& r) { return read_map<std::string>(r, read_text); }
Read<std::vector<std::string>> read_text_list(StrictReader& r) { return read_list<std::string>(r, read_text); }

// ---- records ----------------------------------------------------------------

template <class T>
struct FieldDef {
    // Compared byte for byte with the decoded key, so matching is case-sensitive.
    std::string_view key;
    // Reads one value and stores it in the matching member of the record.
    Read<Unit> (*read)(StrictReader&, T&);
    bool required;    // an object without the key is refused
    bool positional;  // an array that ends before the key gives its default
};

// Accepts a record either as an object keyed by field name or as an array of values in field
// order. In object form, unknown keys are skipped, a repeated known key is refused, and a missing
// required key is refused; absent optional keys keep T{}'s defaults. In array form, element k
// fills field k, and `required` is ignored. For RedirectRule, ["/a","/b"] leaves status at its
// default, while ["/a"] fails with "invalid length 1, expected struct RedirectRule with 3
// elements".
template <class T, size_t N>
Read<T> read_record(StrictReader& r, std::string_view name, const FieldDef<T> (&fields)[N]) {
    const std::string expected = fmt::format("struct {}", name);
    T out{};
    const int c = r.peek();
    if (c == '{') {
        bool seen[N] = {};
        TRY(r.object([&](const std::string& key) -> Read<Unit> {
            for (size_t k = 0; k < N; ++k) {
                if (fields[k].key != key) continue;
                // The fault falls after the key and colon, before the repeated value.
                if (seen[k]) return Err(r.fault(fmt::format("duplicate field `{}`", key)));
                seen[k] = true;
                return fields[k].read(r, out);
            }
            // An unknown key's value is still validated in full, depth limit included.
            return r.skip();
        }));
        for (size_t k = 0; k < N; ++k)
            if (!seen[k] && fields[k].required) return Err(r.fault(fmt::format("missing field `{}`", fields[k].key)));
        return out;
    }
    if (c == '[') {
        size_t filled = 0;
        TRY(r.array([&](size_t index) -> Read<Unit> {
            // An element past the last field is refused at its first byte, before it is read.
            if (index >= N) return Err(r.fault_here("trailing characters"));
            filled = index + 1;
            return fields[index].read(r, out);
        }));
        // Every field the array did not reach must be positional.
        for (size_t k = filled; k < N; ++k)
            if (!fields[k].positional)
                return Err(r.fault(fmt::format("invalid length {}, expected struct {} with {} elements", k, name, N)));
        return out;
    }
    // Neither an object nor an array: the value is consumed and reported as "expected struct
    // Name".
    return r.wrong_type<T>(expected);
}

// The lambda captures nothing, so it converts to FieldDef's function pointer, and TRY returns from
// it early on a fault.
#define CLOUD_FIELD(T, member, reader) \
    [](StrictReader& r, T& o) -> Read<Unit> { o.member = TRY(reader(r)); return Unit{}; }

Read<uint16_t> read_u16(StrictReader& r) { return read_unsigned<uint16_t>(r, "u16"); }
Read<uint32_t> read_u32(StrictReader& r) { return read_unsigned<uint32_t>(r, "u32"); }
// Null gives no status, as read_optional_text does for text.
Read<std::optional<uint16_t>> read_optional_u16(StrictReader& r) {
    if (r.peek() == 'n') {
        TRY(r.describe());
        return std::optional<uint16_t>{};
    }
    return std::optional<uint16_t>{TRY(read_u16(r))};
}

// dest and status are not positional, so the array form needs at least three elements, while
// headers and methods may be left off.
Read<RouteRule> read_route(StrictReader& r) {
    static constexpr FieldDef<RouteRule> fields[] = {
        {"src", CLOUD_FIELD(RouteRule, src, read_text), true, false},
        {"dest", CLOUD_FIELD(RouteRule, dest, read_optional_text), false, false},
        {"status", CLOUD_FIELD(RouteRule, status, read_optional_u16), false, false},
        {"headers", CLOUD_FIELD(RouteRule, headers, read_string_map), false, true},
        {"methods", CLOUD_FIELD(RouteRule, methods, read_text_list), false, true},
    };
    return read_record(r, "RouteRule", fields);
}

Read<RedirectRule> read_redirect(StrictReader& r) {
    static constexpr FieldDef<RedirectRule> fields[] = {
        {"source", CLOUD_FIELD(RedirectRule, source, read_text), true, false},
        {"destination", CLOUD_FIELD(RedirectRule, destination, read_text), true, false},
        {"status", CLOUD_FIELD(RedirectRule, status, read_u16), false, true},
    };
    return read_record(r, "RedirectRule", fields);
}

Read<RewriteRule> read_rewrite(StrictReader& r) {
    static constexpr FieldDef<RewriteRule> fields[] = {
        {"source", CLOUD_FIELD(RewriteRule, source, read_text), true, false},
        {"destination", CLOUD_FIELD(RewriteRule, destination, read_text), true, false},
    };
    return read_record(r, "RewriteRule", fields);
}

Read<HeaderRule> read_header_rule(StrictReader& r) {
    static constexpr FieldDef<HeaderRule> fields[] = {
        {"source", CLOUD_FIELD(HeaderRule, source, read_text), true, false},
        {"headers", CLOUD_FIELD(HeaderRule, headers, read_string_map), true, false},
    };
    return read_record(r, "HeaderRule", fields);
}

Read<CronRule> read_cron(StrictReader& r) {
    static constexpr FieldDef<CronRule> fields[] = {
        {"path", CLOUD_FIELD(CronRule, path, read_text), true, false},
        {"schedule", CLOUD_FIELD(CronRule, schedule, read_text), true, false},
    };
    return read_record(r, "CronRule", fields);
}

// Every field is optional and positional, so both {} and [] give the defaults.
Read<FunctionConfig> read_function(StrictReader& r) {
    static constexpr FieldDef<FunctionConfig> fields[] = {
        {"memory_mb", CLOUD_FIELD(FunctionConfig, memory_mb, read_u32), false, true},
        {"max_duration_sec", CLOUD_FIELD(FunctionConfig, max_duration_sec, read_u32), false, true},
        {"runtime", CLOUD_FIELD(FunctionConfig, runtime, read_text), false, true},
    };
    return read_record(r, "FunctionConfig", fields);
}

Read<std::vector<RouteRule>> read_routes(StrictReader& r) { return read_list<RouteRule>(r, read_route); }
Read<std::vector<RedirectRule>> read_redirects(StrictReader& r) { return read_list<RedirectRule>(r, read_redirect); }
Read<std::vector<RewriteRule>> read_rewrites(StrictReader& r) { return read_list<RewriteRule>(r, read_rewrite); }
Read<std::vector<HeaderRule>> read_header_rules(StrictReader& r) { return read_list<HeaderRule>(r, read_header_rule); }
Read<std::vector<CronRule>> read_crons(StrictReader& r) { return read_list<CronRule>(r, read_cron); }
Read<std::map<std::string, FunctionConfig>> read_functions(StrictReader& r) {
    return read_map<FunctionConfig>(r, read_function);
}

// Every field is optional, so {} gives the default config. Because build_command and output_dir
// are not positional, an array needs at least seven elements, and even [] is refused.
Read<TarvoWebConfig> read_config(StrictReader& r) {
    static constexpr FieldDef<TarvoWebConfig> fields[] = {
        {"name", CLOUD_FIELD(TarvoWebConfig, name, read_text), false, true},
        {"version", CLOUD_FIELD(TarvoWebConfig, version, read_text), false, true},
        {"framework", CLOUD_FIELD(TarvoWebConfig, framework, read_text), false, true},
        {"public_dir", CLOUD_FIELD(TarvoWebConfig, public_dir, read_text), false, true},
        {"api_dir", CLOUD_FIELD(TarvoWebConfig, api_dir, read_text), false, true},
        {"build_command", CLOUD_FIELD(TarvoWebConfig, build_command, read_optional_text), false, false},
        {"output_dir", CLOUD_FIELD(TarvoWebConfig, output_dir, read_optional_text), false, false},
        {"routes", CLOUD_FIELD(TarvoWebConfig, routes, read_routes), false, true},
        {"redirects", CLOUD_FIELD(TarvoWebConfig, redirects, read_redirects), false, true},
        {"rewrites", CLOUD_FIELD(TarvoWebConfig, rewrites, read_rewrites), false, true},
        {"headers", CLOUD_FIELD(TarvoWebConfig, headers, read_header_rules), false, true},
        {"crons", CLOUD_FIELD(TarvoWebConfig, crons, read_crons), false, true},
        {"regions", CLOUD_FIELD(TarvoWebConfig, regions, read_text_list), false, true},
        {"env", CLOUD_FIELD(TarvoWebConfig, env, read_string_map), false, true},
        {"functions", CLOUD_FIELD(TarvoWebConfig, functions, read_functions), false, true},
    };
    return read_record(r, "TarvoWebConfig", fields);
}

#undef CLOUD_FIELD

// The reader is fresh for each call, so positions always count from the start of `text`.
template <class T>
Read<T> read_document(std::string_view text, Read<T> (*reader)(StrictReader&)) {
    StrictReader r(text);
    T out = TRY(reader(r));
    TRY(r.finish());
    return out;
}

// ---- writing ----------------------------------------------------------------

Json string_map_json(const StringMap& map) {
    // Keys and values are copied as they stand.
    Json out = Json::object();
    for (const auto& [k, v] : map) out[k] = v;
    return out;
}

// An absent value is written as null, which the optional readers take back as absent.
Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// The whole text must be one config, optionally surrounded by whitespace.
Result<TarvoWebConfig, std::string> cloud_config_from_json(std::string_view text) {
    return read_document<TarvoWebConfig>(text, read_config);
}

Result<FunctionConfig, std::string> cloud_function_config_from_json(std::string_view text) {
    return read_document<FunctionConfig>(text, read_function);
}

Result<RouteRule, std::string> cloud_route_rule_from_json(std::string_view text) {
    return read_document<RouteRule>(text, read_route);
}

// The same value read_record starts from, so it equals reading "{}".
TarvoWebConfig cloud_config_default() { return TarvoWebConfig{}; }

// Writes every field, empty lists and nulls included, in object form, under the same keys the
// readers look for.
Json cloud_config_json(const TarvoWebConfig& c) {
    Json routes = Json::array();
    for (const RouteRule& r : c.routes)
        routes.push_back(Json{{"src", r.src},
                              {"dest", optional_json(r.dest)},
                              {"status", r.status ? Json(*r.status) : Json(nullptr)},
                              {"headers", string_map_json(r.headers)},
                              {"methods", r.methods}});
    Json redirects = Json::array();
    for (const RedirectRule& r : c.redirects)
        redirects.push_back(Json{{"source", r.source}, {"destination", r.destination}, {"status", r.status}});
    Json rewrites = Json::array();
    for (const RewriteRule& r : c.rewrites) rewrites.push_back(Json{{"source", r.source}, {"destination", r.destination}});
    Json headers = Json::array();
    for (const HeaderRule& r : c.headers)
        headers.push_back(Json{{"source", r.source}, {"headers", string_map_json(r.headers)}});
    Json crons = Json::array();
    for (const CronRule& r : c.crons) crons.push_back(Json{{"path", r.path}, {"schedule", r.schedule}});
    Json functions = Json::object();
    for (const auto& [route, f] : c.functions)
        functions[route] = Json{{"memory_mb", f.memory_mb}, {"max_duration_sec", f.max_duration_sec}, {"runtime", f.runtime}};
    Json out = Json::object();
    out["name"] = c.name;
    out["version"] = c.version;
    out["framework"] = c.framework;
    out["public_dir"] = c.public_dir;
    out["api_dir"] = c.api_dir;
    out["build_command"] = optional_json(c.build_command);
    out["output_dir"] = optional_json(c.output_dir);
    out["routes"] = std::move(routes);
    out["redirects"] = std::move(redirects);
    out["rewrites"] = std::move(rewrites);
    out["headers"] = std::move(headers);
    out["crons"] = std::move(crons);
    out["regions"] = c.regions;
    out["env"] = string_map_json(c.env);
    out["functions"] = std::move(functions);
    return out;
}

std::string cloud_json_dump(const Json& value, int indent) {
    // The replace handler puts U+FFFD in place of invalid UTF-8 bytes rather than failing, and
    // non-ASCII text is written unescaped.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Indented by two spaces per level.
std::string cloud_config_to_json_pretty(const TarvoWebConfig& config) {
    return cloud_json_dump(cloud_config_json(config), 2);
}

std::string cloud_config_to_json_compact(const TarvoWebConfig& config) {
    return cloud_json_dump(cloud_config_json(config));
}

}  // namespace tarvo::cloud
