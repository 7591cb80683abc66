// The .tvnb form of a notebook.  Writing goes through nlohmann's writer (two
// spaces, "[]" for an empty list, 10.0 for ten, null for NaN).  Reading has a
// reader of its own, so that every failure names the line and column where
// reading stopped: the text becomes a tree of values that remember where they
// ended, and the records are then taken from the tree field by field.
#include "tools/notebook.hpp"

#include <cerrno>
#include <cstdlib>
#include <span>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace tarvo {

namespace {

using ordered_json = nlohmann::ordered_json;

// --- writing -------------------------------------------------------------------

template <typename T, typename F>
ordered_json optional_json(const std::optional<T>& value, F&& convert) {
    // An absent optional is written as JSON null, so every field appears in the output whether it
    // is set or not.
    return value ? convert(*value) : ordered_json(nullptr);
}

ordered_json chart_json(const ChartDataConfig& chart) {
    // Each point becomes a two-element array [x, y], the shape that read_point reads back.
    ordered_json points = ordered_json::array();
    for (const auto& [x, y] : chart.data_points) points.push_back(ordered_json::array({x, y}));
    // Keys are kept in insertion order, the same order as the names the reader looks up.
    ordered_json out = ordered_json::object();
    out["chart_type"] = chart.chart_type;
    out["x_label"] = chart.x_label;
    out["y_label"] = chart.y_label;
    out["series_labels"] = chart.series_labels;
    out["data_points"] = std::move(points);
    return out;
}

ordered_json cell_json(const NotebookCell& cell) {
    ordered_json out = ordered_json::object();
    out["cell_id"] = cell.cell_id;
    // Enumerations are written as their name strings, which read_variant maps back to enum values.
    out["cell_type"] = notebook_cell_type_name(cell.cell_type);
    out["source"] = cell.source;
    out["execution_count"] = optional_json(cell.execution_count, [](uint32_t n) { return ordered_json(n); });
    out["status"] = notebook_cell_status_name(cell.status);
    out["output_text"] = optional_json(cell.output_text, [](const std::string& s) { return ordered_json(s); });
    out["output_html"] = optional_json(cell.output_html, [](const std::string& s) { return ordered_json(s); });
    out["output_table"] = optional_json(cell.output_table, [](const auto& rows) { return ordered_json(rows); });
    out["output_chart"] = optional_json(cell.output_chart, chart_json);
    out["execution_duration_ms"] = cell.execution_duration_ms;
    return out;
}

// --- reading: the tree -----------------------------------------------------------

struct Position {
    // Line counts from 1. Column counts the bytes read on the current line, so it names the byte
    // just read, not the next one.
    uint64_t line = 1;
    uint64_t column = 0;
};

struct JsonValue {
    // items holds an array's elements or an object's values. For an object, items[i] belongs to
    // keys[i].
    enum class Kind : uint8_t { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a string's value, a number's source text
    std::vector<JsonValue> items;
    // Duplicate keys are all kept here; Fields decides what a duplicate means.
    std::vector<std::pair<std::string, Position>> keys;  // an object's keys, with where each ended
    // This is the position just after the value's last character, where type errors about the
    // value are reported.
    Position end;
};

// A reading error, with the position it is reported at.
struct Failure {
    std::string message;
    Position at;
};

template <typename T>
using Read = Result<T, Failure>;

// The nesting the reader follows before it refuses a text.
constexpr int kMaxDepth = 128;

// A recursive-descent reader over the text. i_ and pos_ move together, and only through step, so
// every failure position matches the offset reached.
class TreeReader {
public:
    explicit TreeReader(std::string_view text) : text_(text) {}

    // The whole text must be one value with optional whitespace around it. Anything after that
    // value is refused as trailing characters.
    Read<JsonValue> document() {
        JsonValue value = TRY(parse_value(0));
        skip_space();
        if (i_ < text_.size()) return fail_here("trailing characters");
        return value;
    }

private:
    Failure failure(std::string message) const { return Failure{std::move(message), pos_}; }
    // A failure at the next character, which counts as read.
    ErrValue<Failure> fail_here(std::string message) {
        if (i_ < text_.size()) step();
        return ErrValue<Failure>{failure(std::move(message))};
    }
    // At the end of the text nothing is left to step over, so the position stays where reading
    // stopped.
    ErrValue<Failure> fail_eof(std::string message) const { return ErrValue<Failure>{failure(std::move(message))}; }

    void step() {
        // A newline starts the next line at column 0. Every other byte, including each byte of a
        // multi-byte character, adds one column.
        if (text_[i_] == '\n') {
            ++pos_.line;
            pos_.column = 0;
        } else {
            ++pos_.column;
        }
        ++i_;
    }
    void skip_space() {
        // Only space, tab, newline and carriage return count as whitespace, the four that JSON
        // allows.
        while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
            step();
    }

    Read<JsonValue> parse_value(int depth) {
        skip_space();
        if (i_ >= text_.size()) return fail_eof("EOF while parsing a value");
        JsonValue value;
        const char c = text_[i_];
        if (c == '{' || c == '[') {
            // depth counts the enclosing containers, and the outermost container is checked at 0.
            // So 128 nested levels are accepted and the 129th is refused.
            if (depth >= kMaxDepth) return fail_here("recursion limit exceeded");
            if (c == '{') TRY(parse_object(value, depth + 1));
            else TRY(parse_array(value, depth + 1));
        } else if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = TRY(parse_string());
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = JsonValue::Kind::Number;
            value.text = TRY(parse_number());
        } else {
            // A literal word is chosen by its first letter and then matched letter by letter.
            // "nul" at the end of the text fails as EOF, and "nulx" fails as expected ident. The
            // character after the word is not checked here; the caller judges what follows.
            for (const auto& [word, kind, truth] : {std::tuple{"null", JsonValue::Kind::Null, false},
                                                    std::tuple{"true", JsonValue::Kind::Boolean, true},
                                                    std::tuple{"false", JsonValue::Kind::Boolean, false}}) {
                if (c != word[0]) continue;
                for (const char* w = word; *w; ++w) {
                    if (i_ >= text_.size()) return fail_eof("EOF while parsing a value");
                    if (text_[i_] != *w) return fail_here("expected ident");
                    step();
                }
                value.kind = kind;
                value.boolean = truth;
                value.end = pos_;
                return value;
            }
            // Any other first character, such as a letter that starts no literal word, is not a
            // value.
            return fail_here("expected value");
        }
        // Containers, strings and numbers all record their end here, after their last character.
        value.end = pos_;
        return value;
    }

    Read<Unit> parse_array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        // This consumes the opening bracket. The caller has already raised the depth, so elements
        // are parsed at that same depth.
        step();
        skip_space();
        if (i_ < text_.size() && text_[i_] == ']') {
            step();
            return Unit{};
        }
        while (true) {
            value.items.push_back(TRY(parse_value(depth)));
            skip_space();
            if (i_ >= text_.size()) return fail_eof("EOF while parsing a list");
            if (text_[i_] == ']') {
                step();
                return Unit{};
            }
            if (text_[i_] != ',') return fail_here("expected `,` or `]`");
            step();
            skip_space();
            // A closer right after a comma is refused, so [1,] fails while the empty [] above is
            // accepted.
            if (i_ < text_.size() && text_[i_] == ']') return fail_here("trailing comma");
        }
    }

    Read<Unit> parse_object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        step();
        skip_space();
        if (i_ < text_.size() && text_[i_] == '}') {
            step();
            return Unit{};
        }
        while (true) {
            skip_space();
            if (i_ >= text_.size()) return fail_eof("EOF while parsing an object");
            if (text_[i_] != '"') return fail_here("key must be a string");
            std::string key = TRY(parse_string());
            // Each key remembers the position just after its closing quote. That position is used
            // for duplicate-field and unknown-variant reports.
            value.keys.emplace_back(std::move(key), pos_);
            skip_space();
            if (i_ >= text_.size()) return fail_eof("EOF while parsing an object");
            if (text_[i_] != ':') return fail_here("expected `:`");
            step();
            // Values are pushed in the same order as keys, which keeps items[i] paired with
            // keys[i].
            value.items.push_back(TRY(parse_value(depth)));
            skip_space();
            if (i_ >= text_.size()) return fail_eof("EOF while parsing an object");
            if (text_[i_] == '}') {
                step();
                return Unit{};
            }
            if (text_[i_] != ',') return fail_here("expected `,` or `}`");
            step();
            skip_space();
            if (i_ < text_.size() && text_[i_] == '}') return fail_here("trailing comma");
        }
    }

    // Reads exactly four hex digits of either case, most significant first: 00e9 gives 0xE9.
    Read<uint32_t> hex4() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i_ >= text_.size()) return fail_eof("EOF while parsing a string");
            const char h = text_[i_];
            uint32_t d;
            if (h >= '0' && h <= '9') d = static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') d = static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') d = static_cast<uint32_t>(h - 'A' + 10);
            else return fail_here("invalid escape");
            step();
            v = v * 16 + d;
        }
        return v;
    }

    Read<std::string> parse_string() {
        step();  // the opening quote
        std::string out;
        while (true) {
            if (i_ >= text_.size()) return fail_eof("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(text_[i_]);
            if (c == '"') {
                step();
                return out;
            }
            // Raw bytes below 0x20 must be escaped, so a literal tab or newline inside a string is
            // refused.
            if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                const Utf8Char ch = utf8_decode(text_, i_);
                // A one-byte replacement result is taken as a byte that is not valid UTF-8 and is
                // refused. An actual U+FFFD in the text decodes as three bytes and passes.
                if (ch.code_point == kReplacementCharacter && ch.length == 1) return fail_here("invalid unicode code point");
                // The character's bytes are copied as they stand and stepped one by one, which
                // keeps the column a byte count.
                out.append(text_.substr(i_, ch.length));
                for (size_t k = 0; k < ch.length; ++k) step();
                continue;
            }
            step();
            if (i_ >= text_.size()) return fail_eof("EOF while parsing a string");
            const char e = text_[i_];
            // The two strings are parallel: the escape letter at index k stands for the character
            // at index k, so n at index 5 gives a newline.
            static constexpr std::string_view kSimple = "\"\\/bfnrt";
            static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
            if (size_t k = kSimple.find(e); k != std::string_view::npos) {
                out += kMeaning[k];
                step();
                continue;
            }
            if (e != 'u') return fail_here("invalid escape");
            step();
            uint32_t cp = TRY(hex4());
            // A low surrogate cannot come first.
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_eof("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i_ + 1 >= text_.size() || text_[i_] != '\\' || text_[i_ + 1] != 'u')
                    return fail_eof("unexpected end of hex escape");
                step();
                step();
                const uint32_t low = TRY(hex4());
                if (low < 0xDC00 || low > 0xDFFF) return fail_eof("lone leading surrogate in hex escape");
                // Combines the pair into one code point. D83D with DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            // The code point is stored as UTF-8 in the decoded text.
            utf8_append(out, static_cast<char32_t>(cp));
        }
    }

    Read<std::string> parse_number() {
        // Checks the JSON number grammar and returns the source text unchanged. Conversion is left
        // to the readers, so large integers keep every digit until then.
        const size_t start = i_;
        auto digits = [this] {
            size_t n = 0;
            while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') {
                step();
                ++n;
            }
            return n;
        };
        // This is only called when the current character is a minus sign or a digit, so text_[i_]
        // is in range here.
        if (text_[i_] == '-') step();
        if (i_ >= text_.size()) return fail_eof("EOF while parsing a value");
        if (text_[i_] == '0') {
            step();
            // A leading zero cannot be followed by another digit: 0 and 0.5 pass, while 01 fails.
            if (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') return fail_here("invalid number");
        } else if (digits() == 0) {
            return fail_here("invalid number");
        }
        if (i_ < text_.size() && text_[i_] == '.') {
            step();
            // A dot, and likewise an exponent marker below, needs at least one digit after it. So
            // 1. and 1e fail, while 1e+5 passes.
            if (digits() == 0) return i_ < text_.size() ? fail_here("invalid number") : fail_eof("EOF while parsing a value");
        }
        if (i_ < text_.size() && (text_[i_] == 'e' || text_[i_] == 'E')) {
            step();
            if (i_ < text_.size() && (text_[i_] == '+' || text_[i_] == '-')) step();
            if (digits() == 0) return i_ < text_.size() ? fail_here("invalid number") : fail_eof("EOF while parsing a value");
        }
        return std::string(text_.substr(start, i_ - start));
    }

    std::string_view text_;
    size_t i_ = 0;
    Position pos_;
};

// --- reading: records from the tree -------------------------------------------------

bool is_integer_text(const std::string& text) { return text.find_first_of(".eE") == std::string::npos; }

// How the reader names a value of the wrong type.
std::string describe(const JsonValue& v) {
    // Names the found value in the reader's error text: integer `7`, floating point `1.5`, a
    // quoted string, sequence or map.
    switch (v.kind) {
        case JsonValue::Kind::Null: return "null";
        case JsonValue::Kind::Boolean: return fmt::format("boolean `{}`", v.boolean);
        case JsonValue::Kind::Number:
            if (is_integer_text(v.text)) return fmt::format("integer `{}`", v.text);
            // Fractional text is shown through its parsed double, so 1.50 appears as 1.5.
            return fmt::format("floating point `{}`", std::strtod(v.text.c_str(), nullptr));
        // The JSON writer quotes and escapes the string.
        case JsonValue::Kind::String: return fmt::format("string {}", ordered_json(v.text).dump());
        case JsonValue::Kind::Array: return "sequence";
        case JsonValue::Kind::Object: return "map";
    }
    return "value";
}

ErrValue<Failure> invalid_type(const JsonValue& v, std::string_view expected) {
    // Type errors point at the end of the offending value.
    return ErrValue<Failure>{Failure{fmt::format("invalid type: {}, expected {}", describe(v), expected), v.end}};
}

Read<std::string> read_text(const JsonValue& v) {
    if (v.kind != JsonValue::Kind::String) return invalid_type(v, "a string");
    return v.text;
}

Read<uint64_t> read_unsigned(const JsonValue& v, uint64_t max, std::string_view name) {
    // Only integer text qualifies here. 1.0 and 1e3 are refused as floating point even though they
    // are whole.
    if (v.kind != JsonValue::Kind::Number || !is_integer_text(v.text)) return invalid_type(v, name);
    // errno is cleared so that an ERANGE seen below can only come from this conversion.
    errno = 0;
    // Any leading minus, even -0, is refused without converting.
    const bool negative = v.text[0] == '-';
    const unsigned long long n = negative ? 0 : std::strtoull(v.text.c_str(), nullptr, 10);
    // Values beyond max fail as an invalid value: 4294967296 read as u32 is refused, though it
    // fits in u64.
    if (negative || errno == ERANGE || n > max)
        return ErrValue<Failure>{Failure{fmt::format("invalid value: integer `{}`, expected {}", v.text, name), v.end}};
    return static_cast<uint64_t>(n);
}

Read<double> read_coordinate(const JsonValue& v) {
    if (v.kind != JsonValue::Kind::Number) return invalid_type(v, "f64");
    // Integer and fractional texts alike are accepted as coordinates.
    return std::strtod(v.text.c_str(), nullptr);
}

template <typename T, typename F>
Read<std::vector<T>> read_list(const JsonValue& v, F&& element) {
    if (v.kind != JsonValue::Kind::Array) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.items.size());
    // The first element that fails ends the read with its own failure.
    for (const JsonValue& item : v.items) out.push_back(TRY(element(item)));
    return out;
}

template <typename T, typename F>
Read<std::optional<T>> read_optional(const JsonValue* v, F&& inner) {
    // A missing field (a null pointer) and an explicit null both give an empty optional.
    if (!v || v->kind == JsonValue::Kind::Null) return std::optional<T>();
    return std::optional<T>(TRY(inner(*v)));
}

// An enumeration value: its name as a string, or an object whose one key is
// the name and whose value is null.
template <typename E, size_t N>
Read<E> read_variant(const JsonValue& v, std::string_view type_name, const std::string_view (&names)[N]) {
    const std::string* name = nullptr;
    Position at = v.end;
    // Accepts either "Code" or {"Code": null}. An object with more or fewer than one key is a type
    // error.
    if (v.kind == JsonValue::Kind::String) {
        name = &v.text;
    } else if (v.kind == JsonValue::Kind::Object && v.keys.size() == 1) {
        name = &v.keys[0].first;
        // For the object form, an unknown name is reported at the end of its key rather than at
        // the end of the whole object.
        at = v.keys[0].second;
    } else {
        return invalid_type(v, fmt::format("enum {}", type_name));
    }
    for (size_t k = 0; k < N; ++k) {
        if (*name != names[k]) continue;
        if (v.kind == JsonValue::Kind::Object && v.items[0].kind != JsonValue::Kind::Null)
            return invalid_type(v.items[0], "unit variant");
        // The name's index becomes the enum value, so the names array must list the variants in
        // declaration order.
        return static_cast<E>(k);
    }
    std::string expected;
    // Lists every name in the error text, for example `Code`, `Markdown`, `Sql`, `Chart`.
    for (size_t k = 0; k < N; ++k) expected += fmt::format("{}`{}`", k ? ", " : "", names[k]);
    return ErrValue<Failure>{Failure{fmt::format("unknown variant `{}`, expected one of {}", *name, expected), at}};
}

// Indexed by enum value in both directions: by read_variant when reading, and by the name
// functions when writing.
constexpr std::string_view kCellTypeNames[] = {"Code", "Markdown", "Sql", "Chart"};
constexpr std::string_view kStatusNames[] = {"Idle", "Running", "Success", "Error"};

// The fields of one record, found by name in an object or by place in an array.
class Fields {
public:
    // An array must hold exactly one element per name, taken by position. An object is searched by
    // key, and keys not in names are ignored.
    static Read<Fields> of(const JsonValue& v, std::string_view record, std::span<const std::string_view> names) {
        Fields f(v, names);
        if (v.kind == JsonValue::Kind::Array) {
            if (v.items.size() != names.size()) {
                // Too few elements names the record and its size; too many says fewer elements.
                // Three elements for ChartDataConfig give: invalid length 3, expected struct
                // ChartDataConfig with 5 elements.
                const std::string expected = v.items.size() < names.size()
                                                 ? fmt::format("struct {} with {} elements", record, names.size())
                                                 : std::string("fewer elements in array");
                return ErrValue<Failure>{
                    Failure{fmt::format("invalid length {}, expected {}", v.items.size(), expected), v.end}};
            }
            for (size_t k = 0; k < names.size(); ++k) f.found_[k] = &v.items[k];
            return f;
        }
        if (v.kind != JsonValue::Kind::Object) return invalid_type(v, fmt::format("struct {}", record));
        for (size_t i = 0; i < v.keys.size(); ++i) {
            for (size_t k = 0; k < names.size(); ++k) {
                if (v.keys[i].first != names[k]) continue;
                // A second key with a known name is refused, reported at the end of that second
                // key.
                if (f.found_[k])
                    return ErrValue<Failure>{Failure{fmt::format("duplicate field `{}`", names[k]), v.keys[i].second}};
                f.found_[k] = &v.items[i];
            }
        }
        return f;
    }
    // A required field.
    Read<const JsonValue*> get(size_t k) const {
        // A missing field is reported at the end of the enclosing object.
        if (!found_[k]) return ErrValue<Failure>{Failure{fmt::format("missing field `{}`", names_[k]), value_.end}};
        return found_[k];
    }
    // An optional field: missing or null is absent.
    const JsonValue* maybe(size_t k) const { return found_[k]; }

private:
    // Holds a reference to the value and a view of the names, so both must outlive the Fields. The
    // callers here pass static name arrays and values from the tree.
    Fields(const JsonValue& v, std::span<const std::string_view> names)
        : value_(v), names_(names), found_(names.size(), nullptr) {}
    const JsonValue& value_;
    std::span<const std::string_view> names_;
    std::vector<const JsonValue*> found_;
};

using Point = std::pair<double, double>;

// A list of strings, used for tags, series labels and each row of a table.
Read<std::vector<std::string>> read_texts(const JsonValue& v) { return read_list<std::string>(v, read_text); }

Read<Point> read_point(const JsonValue& v) {
    // A point must be an array of exactly two numbers, in the [x, y] form the writer uses.
    if (v.kind != JsonValue::Kind::Array) return invalid_type(v, "a tuple of size 2");
    if (v.items.size() != 2) {
        const std::string expected = v.items.size() < 2 ? "a tuple of size 2" : "fewer elements in array";
        return ErrValue<Failure>{Failure{fmt::format("invalid length {}, expected {}", v.items.size(), expected), v.end}};
    }
    const double x = TRY(read_coordinate(v.items[0]));
    const double y = TRY(read_coordinate(v.items[1]));
    return std::make_pair(x, y);
}

Read<ChartDataConfig> read_chart(const JsonValue& v) {
    // The names follow the writer's key order, so positional arrays are read in that same order.
    // Index k passed to get refers to kNames[k].
    static constexpr std::string_view kNames[] = {"chart_type", "x_label", "y_label", "series_labels", "data_points"};
    const Fields f = TRY(Fields::of(v, "ChartDataConfig", kNames));
    ChartDataConfig chart;
    chart.chart_type = TRY(read_text(*TRY(f.get(0))));
    chart.x_label = TRY(read_text(*TRY(f.get(1))));
    chart.y_label = TRY(read_text(*TRY(f.get(2))));
    chart.series_labels = TRY(read_texts(*TRY(f.get(3))));
    chart.data_points = TRY(read_list<Point>(*TRY(f.get(4)), read_point));
    return chart;
}

Read<NotebookCell> read_cell(const JsonValue& v) {
    static constexpr std::string_view kNames[] = {"cell_id",     "cell_type",    "source",       "execution_count",
                                                  "status",      "output_text",  "output_html",  "output_table",
                                                  "output_chart", "execution_duration_ms"};
    const Fields f = TRY(Fields::of(v, "NotebookCell", kNames));
    NotebookCell cell;
    cell.cell_id = TRY(read_text(*TRY(f.get(0))));
    cell.cell_type = TRY(read_variant<NotebookCellType>(*TRY(f.get(1)), "NotebookCellType", kCellTypeNames));
    cell.source = TRY(read_text(*TRY(f.get(2))));
    // execution_count is optional. When present and not null, it must be a whole number in u32
    // range, and that bound makes the narrowing below exact.
    if (const JsonValue* count = f.maybe(3); count && count->kind != JsonValue::Kind::Null)
        cell.execution_count = static_cast<uint32_t>(TRY(read_unsigned(*count, UINT32_MAX, "u32")));
    // status is required, unlike the output fields that follow it.
    cell.status = TRY(read_variant<NotebookCellStatus>(*TRY(f.get(4)), "NotebookCellStatus", kStatusNames));
    cell.output_text = TRY(read_optional<std::string>(f.maybe(5), read_text));
    cell.output_html = TRY(read_optional<std::string>(f.maybe(6), read_text));
    cell.output_table = TRY(read_optional<std::vector<std::vector<std::string>>>(
        f.maybe(7), [](const JsonValue& rows) { return read_list<std::vector<std::string>>(rows, read_texts); }));
    cell.output_chart = TRY(read_optional<ChartDataConfig>(f.maybe(8), read_chart));
    // The duration is required and read as a u64.
    cell.execution_duration_ms = TRY(read_unsigned(*TRY(f.get(9)), UINT64_MAX, "u64"));
    return cell;
}

Read<NotebookMetadata> read_metadata(const JsonValue& v) {
    static constexpr std::string_view kNames[] = {"title", "author", "kernel_name", "created_at_ms", "tags"};
    const Fields f = TRY(Fields::of(v, "NotebookMetadata", kNames));
    NotebookMetadata metadata;
    metadata.title = TRY(read_text(*TRY(f.get(0))));
    metadata.author = TRY(read_text(*TRY(f.get(1))));
    metadata.kernel_name = TRY(read_text(*TRY(f.get(2))));
    // created_at_ms must be a non-negative integer no larger than the u64 limit.
    metadata.created_at_ms = TRY(read_unsigned(*TRY(f.get(3)), UINT64_MAX, "u64"));
    metadata.tags = TRY(read_texts(*TRY(f.get(4))));
    return metadata;
}

Read<TarvoNotebook> read_notebook(const JsonValue& v) {
    static constexpr std::string_view kNames[] = {"metadata", "cells"};
    const Fields f = TRY(Fields::of(v, "TarvoNotebook", kNames));
    TarvoNotebook notebook;
    notebook.metadata = TRY(read_metadata(*TRY(f.get(0))));
    // A failure in any cell stops the whole load.
    notebook.cells = TRY(read_list<NotebookCell>(*TRY(f.get(1)), read_cell));
    return notebook;
}

}  // namespace

// Looks up the name by the enum's numeric value, 0 to 3 in declaration order.
std::string_view notebook_cell_type_name(NotebookCellType type) { return kCellTypeNames[static_cast<size_t>(type)]; }

std::string_view notebook_cell_status_name(NotebookCellStatus status) {
    return kStatusNames[static_cast<size_t>(status)];
}

// Metadata comes first, then cells, matching the order in read_notebook's names list.
Result<std::string, std::string> notebook_to_json(const TarvoNotebook& notebook) {
    ordered_json metadata = ordered_json::object();
    metadata["title"] = notebook.metadata.title;
    metadata["author"] = notebook.metadata.author;
    metadata["kernel_name"] = notebook.metadata.kernel_name;
    metadata["created_at_ms"] = notebook.metadata.created_at_ms;
    metadata["tags"] = notebook.metadata.tags;
    ordered_json cells = ordered_json::array();
    for (const NotebookCell& cell : notebook.cells) cells.push_back(cell_json(cell));
    ordered_json document = ordered_json::object();
    document["metadata"] = std::move(metadata);
    document["cells"] = std::move(cells);
    // dump throws on a string that is not valid UTF-8; that exception is turned into an error text
    // instead.
    try {
        return document.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return Err(fmt::format("Gagal serialisasi .tvnb: {}", e.what()));
    }
}

Result<TarvoNotebook, std::string> notebook_load(std::string_view text) {
    TreeReader reader(text);
    // The lambda lets TRY return early from either stage, while one formatting step below handles
    // failures from both.
    Read<TarvoNotebook> notebook = [&]() -> Read<TarvoNotebook> {
        const JsonValue tree = TRY(reader.document());
        return read_notebook(tree);
    }();
    if (notebook.is_ok()) return notebook.release_value();
    const Failure& f = notebook.error();
    return Err(fmt::format("Gagal memuat dokumen .tvnb: {} at line {} column {}", f.message, f.at.line, f.at.column));
}

}  // namespace tarvo
