// Values to JSON documents and back, and the text writer.  The writer's
// converter walks the value recursively, bounded by depth and by the thread's
// remaining stack.
#include "stdlib/json_convert.hpp"

#include <algorithm>
#include <charconv>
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

enum class NumberForm : uint8_t { Unsigned, Signed, Null, Float };

NumberForm number_form(double x) noexcept {
    if (!std::isfinite(x)) return NumberForm::Null;
    if (x != std::trunc(x)) return NumberForm::Float;
    if (x >= 0.0 && x < 18446744073709551616.0) return NumberForm::Unsigned;  // -0.0 gives 0
    if (x < 0.0 && x >= -9223372036854775808.0) return NumberForm::Signed;
    return NumberForm::Float;
}

template <typename J>
J number_to_json(double x) {
    switch (number_form(x)) {
        case NumberForm::Unsigned: return static_cast<uint64_t>(x);
        case NumberForm::Signed: return static_cast<int64_t>(x);
        case NumberForm::Null: return nullptr;
        case NumberForm::Float: break;
    }
    return x;
}

// What one node of a document costs in memory, its share of its container's
// storage included.
constexpr size_t kNodeBytes = 2 * sizeof(json);

// The lists, maps and instances a walk over a value is inside: meeting one
// again means the value contains itself.  Walks refuse such values and values
// nested too deep.
class ContainerPath {
public:
    explicit ContainerPath(Span span) : span_(span) {}

    size_t deepest() const noexcept { return deepest_; }

protected:
    Result<Unit, ControlFlow> enter(const Value& container) {
        const RcObject* cell = container.payload();
        if (std::find(path_.begin(), path_.end(), cell) != path_.end())
            return runtime_err("Tidak dapat mengubah nilai yang memuat dirinya sendiri menjadi JSON", span_);
        if (path_.size() >= kMaxValueNesting || stack_nearly_exhausted())
            return runtime_err("Nilai bersarang terlalu dalam untuk diubah menjadi JSON", span_);
        path_.push_back(cell);
        deepest_ = std::max(deepest_, path_.size());
        return Unit{};
    }
    void leave() noexcept { path_.pop_back(); }

    Span span_;

private:
    std::vector<const RcObject*> path_;
    size_t deepest_ = 0;
};

// A conversion walks a value twice.  This first walk only measures, so that
// a document too large to hold (a list or text held many times over, or a
// list doubled level by level) is refused before any of it is built or
// written.
class JsonMeasure : public ContainerPath {
public:
    using ContainerPath::ContainerPath;

    Result<Unit, ControlFlow> walk(const Value& v) {
        TRY(charge(kNodeBytes + (v.is_text() ? v.as_text().size() : 0)));
        if (!v.is_list() && !v.is_map() && !v.is_struct_instance()) return Unit{};
        TRY(enter(v));
        Result<Unit, ControlFlow> out = v.is_list()  ? walk_items(v.as_list())
                                        : v.is_map() ? walk_fields(v.as_map())
                                                     : walk_fields(v.as_struct_instance().to_map());
        leave();
        return out;
    }

private:
    Result<Unit, ControlFlow> walk_items(const std::vector<Value>& items) {
        for (const Value& item : items) TRY(walk(item));
        return Unit{};
    }

    Result<Unit, ControlFlow> walk_fields(const ValueMap& entries) {
        for (const auto& [key, value] : entries) {
            TRY(charge(key.size()));
            TRY(walk(value));
        }
        return Unit{};
    }

    // A document's nodes and text bytes are bounded like any text the
    // language builds.
    Result<Unit, ControlFlow> charge(size_t bytes) {
        if (bytes > kMaxTextBytes - used_) return runtime_err(kTooLargeMessage, span_);
        used_ += bytes;
        return Unit{};
    }

    size_t used_ = 0;
};

// The second walk of value_to_json: it builds the document.
template <typename J>
class BasicToJson : public ContainerPath {
public:
    using ContainerPath::ContainerPath;

    Result<J, ControlFlow> convert(const Value& v) {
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
        TRY(enter(v));
        Result<J, ControlFlow> out = v.is_list()  ? convert_list(v.as_list())
                                     : v.is_map() ? convert_fields(v.as_map())
                                                  : convert_fields(v.as_struct_instance().to_map());
        leave();
        return out;
    }

private:
    Result<J, ControlFlow> convert_list(const std::vector<Value>& items) {
        J out = J::array();
        out.template get_ref<typename J::array_t&>().reserve(items.size());
        for (const Value& item : items) out.push_back(TRY(convert(item)));
        return out;
    }

    Result<J, ControlFlow> convert_fields(const ValueMap& entries) {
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
};

template <typename J>
Result<J, ControlFlow> value_to_document(const Value& v, Span span) {
    TRY(JsonMeasure(span).walk(v));
    return BasicToJson<J>(span).convert(v);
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
// measured first (JsonMeasure), so it neither contains itself nor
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

    std::string take() {
        // The text lives as long as the program keeps it: without its growth room.
        out_.shrink_to_fit();
        return std::move(out_);
    }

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
        char digits[64];
        char* end = digits;
        switch (number_form(x)) {
            case NumberForm::Unsigned: end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(x)).ptr; break;
            case NumberForm::Signed: end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(x)).ptr; break;
            case NumberForm::Null: out_ += "null"; return;
            case NumberForm::Float: end = nlohmann::detail::to_chars(digits, digits + sizeof digits, x); break;
        }
        out_.append(digits, end);
    }

    // Checks that the text is UTF-8 on the same pass: a text that is not
    // fails the whole write, so what was written of it does not matter.
    Result<Unit, ControlFlow> write_text(std::string_view s) {
        out_ += '"';
        size_t plain = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (!kJsonStringStops[c]) continue;
            if (c >= 0x80) {
                const Utf8Char decoded = utf8_decode(s, i);
                if (decoded.code_point == kReplacementCharacter && decoded.length == 1)
                    return runtime_err("Gagal membuat JSON: teks memuat byte yang bukan UTF-8 sah", span_);
                i += decoded.length - 1;
                continue;
            }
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
    JsonMeasure measure(span);
    TRY(measure.walk(v));
    // The writer recurses once per level too; a level of it takes well under
    // this much stack.
    constexpr size_t kWriterBytesPerLevel = 512;
    if (stack_nearly_exhausted(kStackReserveBytes + measure.deepest() * kWriterBytesPerLevel))
        return runtime_err("Nilai bersarang terlalu dalam untuk diubah menjadi JSON", span);
    JsonWriter writer(span, pretty);
    TRY(writer.write(v, 0));
    return writer.take();
}

}  // namespace tarvo
