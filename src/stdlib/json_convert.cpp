// Values to JSON documents and back, and the text reader and writer built on
// them.  The reader builds values straight from the parser's events, so a
// document is never held twice; it bounds nesting itself, and the parser
// underneath keeps its own stack.  The writer's converter walks the value
// recursively, bounded by depth and by the thread's remaining stack.
#include "stdlib/json_convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/stack_guard.hpp"
#include "base/utf8.hpp"
#include "runtime/operators.hpp"

namespace tarvo {

using nlohmann::json;

namespace {

// --- documents to values -------------------------------------------------------------

template <typename J>
Value scalar_to_value(const J& j) {
    switch (j.type()) {
        case J::value_t::boolean: return Value::boolean(j.template get<bool>());
        case J::value_t::number_unsigned: return Value::number(static_cast<double>(j.template get<uint64_t>()));
        case J::value_t::number_integer: return Value::number(static_cast<double>(j.template get<int64_t>()));
        case J::value_t::number_float: return Value::number(j.template get<double>());
        case J::value_t::string: return Value::text(j.template get_ref<const std::string&>());
        case J::value_t::binary: {
            // Byte strings (from binary formats) read as lists of bytes.
            std::vector<Value> bytes;
            for (uint8_t b : j.get_binary()) bytes.push_back(Value::number(b));
            return Value::list(std::move(bytes));
        }
        default: return Value();
    }
}

// Maps are filled in byte order of the keys whatever the document's member
// order, so a document gives the same value in either JSON flavour.  The plain
// flavour keeps its members sorted already and is walked by iterator; only a
// member-ordered object gathers its members and sorts them.
template <typename J>
Value document_to_value(const J& doc) {
    if (!doc.is_structured()) return scalar_to_value(doc);
    constexpr bool kSortMembers = std::is_same_v<J, nlohmann::ordered_json>;
    struct Member {
        const std::string* key;
        const J* node;
    };
    struct Frame {
        const J* node;
        typename J::const_iterator next;
        std::vector<Member> sorted;  // member-ordered objects only
        size_t sorted_next;
        Value container;
    };
    std::vector<Frame> stack;
    auto open = [&stack](const J& j) {
        Value container = j.is_array() ? Value::list() : Value::map();
        std::vector<Member> sorted;
        if (j.is_array()) {
            container.as_list().reserve(j.size());
        } else {
            container.as_map().reserve(j.size());
            if constexpr (kSortMembers) {
                sorted.reserve(j.size());
                for (auto it = j.cbegin(); it != j.cend(); ++it) sorted.push_back(Member{&it.key(), &*it});
                std::sort(sorted.begin(), sorted.end(),
                          [](const Member& a, const Member& b) { return *a.key < *b.key; });
            }
        }
        stack.push_back(Frame{&j, j.cbegin(), std::move(sorted), 0, container});
        return container;
    };
    Value root = open(doc);
    while (!stack.empty()) {
        Frame& top = stack.back();
        Member member{nullptr, nullptr};
        if (kSortMembers && top.node->is_object()) {
            if (top.sorted_next == top.sorted.size()) {
                stack.pop_back();
                continue;
            }
            member = top.sorted[top.sorted_next++];
        } else {
            if (top.next == top.node->cend()) {
                stack.pop_back();
                continue;
            }
            member = Member{top.node->is_object() ? &top.next.key() : nullptr, &*top.next};
            ++top.next;
        }
        // Everything needed from the frame is taken before `open` may grow the stack.
        Value container = top.container;
        Value converted = member.node->is_structured() ? open(*member.node) : scalar_to_value(*member.node);
        if (container.is_list()) container.as_list().push_back(std::move(converted));
        else map_insert(container, *member.key, std::move(converted));
    }
    return root;
}

}  // namespace

Value json_to_value(const json& doc) { return document_to_value(doc); }
Value json_to_value(const nlohmann::ordered_json& doc) { return document_to_value(doc); }

// --- values to documents -------------------------------------------------------------

namespace {

template <typename J = json>
J number_to_json(double x) {
    if (!std::isfinite(x)) return nullptr;
    if (x != std::trunc(x)) return x;
    if (x >= 0.0 && x < 18446744073709551616.0) return static_cast<uint64_t>(x);  // -0.0 gives 0
    if (x < 0.0 && x >= -9223372036854775808.0) return static_cast<int64_t>(x);
    return x;
}

// What one node of a document costs in memory, its share of its container's
// storage included.
constexpr size_t kNodeBytes = 2 * sizeof(json);

// The converter walks a value twice: first it only measures, so that a
// document too large to hold (a list or text held many times over, or a list
// doubled level by level) is refused before any of it is built; then it
// builds.  Both walks refuse values that contain themselves or nest too deep.
template <typename J>
class BasicToJson {
public:
    enum class Mode { Measure, Build };
    BasicToJson(Span span, Mode mode) : span_(span), build_(mode == Mode::Build) {}

    Result<J, ControlFlow> convert(const Value& v) {
        if (!build_) TRY(charge(kNodeBytes + (v.is_text() ? v.as_text().size() : 0)));
        if (!build_ && !v.is_list() && !v.is_map() && !v.is_struct_instance()) return J();
        switch (v.kind()) {
            case ValueKind::Nihil: return J(nullptr);
            case ValueKind::Boolean: return J(v.as_bool());
            case ValueKind::Angka: return number_to_json<J>(v.as_number());
            case ValueKind::Teks: return J(v.as_text());
            case ValueKind::Fungsi:
            case ValueKind::FungsiBawaan:
            case ValueKind::DefinisiStruktur:
            case ValueKind::VarianEnum:
            case ValueKind::Rentang:
            case ValueKind::ObjekHost: return J(TRY(value_to_display_checked(v, span_)));
            case ValueKind::Daftar:
            case ValueKind::Kamus:
            case ValueKind::ObjekStruktur: break;
        }
        const RcObject* cell = v.payload();
        if (std::find(path_.begin(), path_.end(), cell) != path_.end())
            return runtime_err("Tidak dapat mengubah nilai yang memuat dirinya sendiri menjadi JSON", span_);
        if (path_.size() >= kMaxValueNesting || stack_nearly_exhausted())
            return runtime_err("Nilai bersarang terlalu dalam untuk diubah menjadi JSON", span_);
        path_.push_back(cell);
        deepest_ = std::max(deepest_, path_.size());
        Result<J, ControlFlow> out = v.is_list()  ? convert_list(v.as_list())
                                     : v.is_map() ? convert_fields(v.as_map())
                                                  : convert_fields(v.as_struct_instance().to_map());
        path_.pop_back();
        return out;
    }

    size_t deepest() const noexcept { return deepest_; }

private:
    Result<J, ControlFlow> convert_list(const std::vector<Value>& items) {
        if (!build_) {
            for (const Value& item : items) TRY(convert(item));
            return J();
        }
        J out = J::array();
        out.template get_ref<typename J::array_t&>().reserve(items.size());
        for (const Value& item : items) out.push_back(TRY(convert(item)));
        return out;
    }

    Result<J, ControlFlow> convert_fields(const ValueMap& entries) {
        if (!build_) {
            for (const auto& [key, value] : entries) {
                TRY(charge(key.size()));
                TRY(convert(value));
            }
            return J();
        }
        J out = J::object();
        if constexpr (std::is_same_v<J, nlohmann::ordered_json>) {
            // Members in byte order of their keys, as the other flavour keeps
            // them; a map's keys are distinct, so they are appended unsearched.
            std::vector<const ValueMap::value_type*> order;
            order.reserve(entries.size());
            for (const auto& entry : entries) order.push_back(&entry);
            std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            auto& members = out.template get_ref<typename J::object_t&>();
            members.reserve(entries.size());
            for (const auto* entry : order) members.emplace_back(entry->first, TRY(convert(entry->second)));
        } else {
            for (const auto& [key, value] : entries) out[key] = TRY(convert(value));
        }
        return out;
    }

    // A document's nodes and text bytes are bounded like any text the
    // language builds.
    Result<Unit, ControlFlow> charge(size_t bytes) {
        if (bytes > kMaxTextBytes - used_) return runtime_err(kTooLargeMessage, span_);
        used_ += bytes;
        return Unit{};
    }

    Span span_;
    bool build_;
    // The lists, maps and instances the walk is inside: meeting one again
    // means the value contains itself.
    std::vector<const RcObject*> path_;
    size_t deepest_ = 0;
    size_t used_ = 0;
};

using ToJson = BasicToJson<json>;

template <typename J>
Result<J, ControlFlow> value_to_document(const Value& v, Span span) {
    TRY(BasicToJson<J>(span, BasicToJson<J>::Mode::Measure).convert(v));
    return BasicToJson<J>(span, BasicToJson<J>::Mode::Build).convert(v);
}

}  // namespace

Result<json, ControlFlow> value_to_json(const Value& v, Span span) { return value_to_document<json>(v, span); }
Result<nlohmann::ordered_json, ControlFlow> value_to_ordered_json(const Value& v, Span span) {
    return value_to_document<nlohmann::ordered_json>(v, span);
}

namespace {

// Writes a value as JSON text straight into one buffer, byte for byte as the
// document of value_to_json would dump: object members in byte order of
// their keys, floats in their shortest form that reads back.  The value was
// measured first (ToJson::Mode::Measure), so it neither contains itself nor
// nests too deep.
class JsonWriter {
public:
    JsonWriter(Span span, bool pretty) : span_(span), pretty_(pretty) {}

    Result<Unit, ControlFlow> write(const Value& v, size_t level) {
        switch (v.kind()) {
            case ValueKind::Nihil: out_ += "null"; return Unit{};
            case ValueKind::Boolean: out_ += v.as_bool() ? "true" : "false"; return Unit{};
            case ValueKind::Angka: write_number(v.as_number()); return Unit{};
            case ValueKind::Teks: return write_text(v.as_text());
            case ValueKind::Fungsi:
            case ValueKind::FungsiBawaan:
            case ValueKind::DefinisiStruktur:
            case ValueKind::VarianEnum:
            case ValueKind::Rentang:
            case ValueKind::ObjekHost: return write_text(TRY(value_to_display_checked(v, span_)));
            case ValueKind::Daftar: return write_list(v.as_list(), level);
            case ValueKind::Kamus: return write_fields(v.as_map(), level);
            case ValueKind::ObjekStruktur: return write_fields(v.as_struct_instance().to_map(), level);
        }
        return Unit{};
    }

    std::string take() { return std::move(out_); }

private:
    Result<Unit, ControlFlow> write_list(const std::vector<Value>& items, size_t level) {
        if (items.empty()) {
            out_ += "[]";
            return Unit{};
        }
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out_ += ',';
            new_line(level + 1);
            TRY(write(items[i], level + 1));
        }
        new_line(level);
        out_ += ']';
        return Unit{};
    }

    Result<Unit, ControlFlow> write_fields(const ValueMap& entries, size_t level) {
        if (entries.empty()) {
            out_ += "{}";
            return Unit{};
        }
        // The members in key order, kept on one shared stack: the nested
        // writes push theirs above and take them off again.
        const size_t first = order_.size();
        for (const auto& entry : entries) order_.push_back(&entry);
        std::sort(order_.begin() + static_cast<ptrdiff_t>(first), order_.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        out_ += '{';
        for (size_t i = first; i < first + entries.size(); ++i) {
            if (i > first) out_ += ',';
            new_line(level + 1);
            TRY(write_text(order_[i]->first));
            out_ += pretty_ ? ": " : ":";
            TRY(write(order_[i]->second, level + 1));
        }
        order_.resize(first);
        new_line(level);
        out_ += '}';
        return Unit{};
    }

    void new_line(size_t level) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(2 * level, ' ');
    }

    void write_number(double x) {
        const json n = number_to_json(x);
        if (n.is_number_unsigned()) {
            fmt::format_to(std::back_inserter(out_), "{}", n.get<uint64_t>());
        } else if (n.is_number_integer()) {
            fmt::format_to(std::back_inserter(out_), "{}", n.get<int64_t>());
        } else if (n.is_null()) {
            out_ += "null";
        } else {
            char digits[64];
            out_.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, x));
        }
    }

    Result<Unit, ControlFlow> write_text(std::string_view s) {
        if (!utf8_is_valid(s))
            return runtime_err("Gagal membuat JSON: teks memuat byte yang bukan UTF-8 sah", span_);
        out_ += '"';
        size_t plain = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.substr(plain, i - plain));
            plain = i + 1;
            switch (c) {
                case '\b': out_ += "\\b"; break;
                case '\t': out_ += "\\t"; break;
                case '\n': out_ += "\\n"; break;
                case '\f': out_ += "\\f"; break;
                case '\r': out_ += "\\r"; break;
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                default: fmt::format_to(std::back_inserter(out_), "\\u{:04x}", c);
            }
        }
        out_.append(s.substr(plain));
        out_ += '"';
        return Unit{};
    }

    Span span_;
    bool pretty_;
    std::string out_;
    std::vector<const ValueMap::value_type*> order_;
};

}  // namespace

Result<std::string, ControlFlow> write_json_text(const Value& v, bool pretty, Span span) {
    ToJson measure(span, ToJson::Mode::Measure);
    TRY(measure.convert(v));
    // The writer recurses once per level too; a level of it takes well under
    // this much stack.
    constexpr size_t kWriterBytesPerLevel = 512;
    if (stack_nearly_exhausted(kStackReserveBytes + measure.deepest() * kWriterBytesPerLevel))
        return runtime_err("Nilai bersarang terlalu dalam untuk diubah menjadi JSON", span);
    JsonWriter writer(span, pretty);
    TRY(writer.write(v, 0));
    return writer.take();
}

// --- reading text ---------------------------------------------------------------------

namespace {

// Builds values from the parser's events.  Containers are linked into their
// parent when they open, so the finished value is the first one opened.
class ValueBuilder {
public:
    bool null() { return put(Value()); }
    bool boolean(bool b) { return put(Value::boolean(b)); }
    bool number_integer(json::number_integer_t n) { return put(Value::number(static_cast<double>(n))); }
    bool number_unsigned(json::number_unsigned_t n) { return put(Value::number(static_cast<double>(n))); }
    bool number_float(json::number_float_t x, const json::string_t&) { return put(Value::number(x)); }
    bool string(json::string_t& s) { return put(Value::text(std::move(s))); }
    bool binary(json::binary_t&) { return put(Value()); }  // never sent for JSON text
    bool start_object(std::size_t) { return open(Value::map()); }
    bool key(json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::list()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const json::exception&) {
        error_position_ = position;
        return false;
    }

    bool too_deep() const noexcept { return too_deep_; }
    std::size_t error_position() const noexcept { return error_position_; }
    Value take_result() { return std::move(root_); }

private:
    bool put(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
        } else if (open_.back().is_list()) {
            open_.back().as_list().push_back(std::move(v));
        } else {
            map_insert(open_.back(), std::move(key_), std::move(v));
            key_.clear();
        }
        return true;
    }
    bool open(Value container) {
        if (open_.size() + 1 >= kMaxJsonReadDepth) {
            too_deep_ = true;
            return false;
        }
        put(container);
        open_.push_back(std::move(container));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Value root_;
    std::vector<Value> open_;
    std::string key_;
    bool too_deep_ = false;
    std::size_t error_position_ = 0;
};

// Line and column (both from 1, the column in characters) of the byte at
// `offset`.
std::pair<size_t, size_t> line_and_column(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); i += utf8_decode(text, i).length) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

}  // namespace

Result<Value, ControlFlow> read_json_text(std::string_view text, Span span) {
    ValueBuilder builder;
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    if (ok) return builder.take_result();
    if (builder.too_deep()) {
        return runtime_err(
            fmt::format("JSON tidak valid: bersarang {} tingkat atau lebih dalam", kMaxJsonReadDepth), span);
    }
    // The parser reports how many bytes it had read: the error is at the last one.
    const size_t position = builder.error_position();
    if (position > text.size()) {
        const auto [line, column] = line_and_column(text, text.size());
        return runtime_err(
            fmt::format("JSON tidak valid: teks berakhir sebelum dokumen selesai (baris {}, kolom {})", line, column),
            span);
    }
    const auto [line, column] = line_and_column(text, position == 0 ? 0 : position - 1);
    return runtime_err(fmt::format("JSON tidak valid: kesalahan sintaks pada baris {}, kolom {}", line, column), span);
}

}  // namespace tarvo
