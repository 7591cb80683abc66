// The reader works in one pass over the text.  Strings without escapes are
// taken from the text in one piece; the members of an open container wait on
// two shared stacks and become a list or map of exactly their number when the
// container closes.  Nesting is bounded, and the reader keeps its own stack of
// open containers, so no input can exhaust the thread's stack.
//
// Where a text is not JSON, the error names the byte at which reading had to
// stop: the offending byte inside a token, or the last byte of a whole token
// that may not stand where it does.
#include "stdlib/json_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/fnv.hpp"
#include "base/utf8.hpp"
#include "stdlib/json_pure.hpp"
#include "stdlib/utf8_lead.hpp"

namespace tarvo {

namespace {

enum class Token : uint8_t {
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    NameSeparator,
    ValueSeparator,
    String,
    Number,
    True,
    False,
    Null,
    End,
    Error,
};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

class JsonReader {
public:
    enum class Outcome : uint8_t { Read, TooDeep, Syntax };

    explicit JsonReader(std::string_view text) : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

    Outcome read() {
        if (!skip_byte_order_mark()) return Outcome::Syntax;
        Token t = scan();
        for (;;) {
            // `t` starts a value.
            switch (t) {
                case Token::BeginArray:
                case Token::BeginObject: {
                    const bool object = t == Token::BeginObject;
                    if (frames_.size() + 1 >= kMaxJsonReadDepth) return Outcome::TooDeep;
                    frames_.push_back(Frame{object, items_.size(), keys_.size()});
                    t = scan();
                    if (t == (object ? Token::EndObject : Token::EndArray)) {
                        close();
                        break;
                    }
                    if (object) {
                        if (t != Token::String || !member_name()) return Outcome::Syntax;
                        t = scan();
                    }
                    continue;
                }
                case Token::String: put(text_value(string_)); break;
                case Token::Number:
                    if (!std::isfinite(number_)) return Outcome::Syntax;
                    put(Value::number(number_));
                    break;
                case Token::True: put(Value::boolean(true)); break;
                case Token::False: put(Value::boolean(false)); break;
                case Token::Null: put(Value()); break;
                default: return Outcome::Syntax;
            }
            // A value is complete: close every container that ends here, then
            // go on with the next value, if any.
            for (;;) {
                if (frames_.empty()) return scan() == Token::End ? Outcome::Read : Outcome::Syntax;
                t = scan();
                if (t == Token::ValueSeparator) {
                    t = scan();
                    if (frames_.back().object) {
                        if (t != Token::String || !member_name()) return Outcome::Syntax;
                        t = scan();
                    }
                    break;
                }
                if (t != (frames_.back().object ? Token::EndObject : Token::EndArray)) return Outcome::Syntax;
                close();
            }
        }
    }

    Value take_result() { return std::move(root_); }
    // The byte where a syntax error was found; text.size() when it was the end.
    size_t error_offset() const noexcept { return last_; }

private:
    struct Frame {
        bool object;
        size_t first_item;
        size_t first_key;
    };

    size_t offset(const char* q) const noexcept { return static_cast<size_t>(q - text_.data()); }

    // Stops having read the byte at `q` (`end_`: the end of the text).
    bool stop_at(const char* q) noexcept {
        last_ = offset(q);
        return false;
    }
    Token fail_at(const char* q) noexcept {
        stop_at(q);
        return Token::Error;
    }

    bool skip_byte_order_mark() {
        if (p_ == end_ || static_cast<unsigned char>(*p_) != 0xEF) return true;
        static constexpr unsigned char kRest[] = {0xBB, 0xBF};
        for (size_t i = 0; i < 2; ++i) {
            if (text_.size() <= i + 1 || static_cast<unsigned char>(text_[i + 1]) != kRest[i]) {
                last_ = std::min(i + 1, text_.size());
                return false;
            }
        }
        p_ += 3;
        return true;
    }

    // A name followed by ':' inside an object.
    bool member_name() {
        keys_.emplace_back(string_);
        return scan() == Token::NameSeparator;
    }

    Token scan() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
        if (p_ == end_) {
            last_ = text_.size();
            return Token::End;
        }
        last_ = offset(p_);
        switch (*p_++) {
            case '[': return Token::BeginArray;
            case ']': return Token::EndArray;
            case '{': return Token::BeginObject;
            case '}': return Token::EndObject;
            case ':': return Token::NameSeparator;
            case ',': return Token::ValueSeparator;
            case '"': return scan_string();
            case 't': return scan_literal("rue", Token::True);
            case 'f': return scan_literal("alse", Token::False);
            case 'n': return scan_literal("ull", Token::Null);
            case '\0': return Token::End;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': return scan_number(p_ - 1);
            default: return Token::Error;
        }
    }

    Token scan_literal(std::string_view rest, Token token) {
        for (char c : rest) {
            if (p_ == end_ || *p_ != c) return fail_at(p_);
            ++p_;
        }
        last_ = offset(p_ - 1);
        return token;
    }

    Token scan_number(const char* start) {
        char first = *start;
        if (first == '-') {
            if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
            first = *p_++;
        }
        if (first != '0')
            while (p_ != end_ && is_digit(*p_)) ++p_;
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return fail_at(p_);
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        last_ = offset(p_ - 1);
        const bool negative = *start == '-';
        const auto digits = static_cast<size_t>(p_ - start) - (negative ? 1 : 0);
        if (integral && digits <= 19) {
            // Exact in 64 bits, so one rounding to the nearest double, as the
            // text itself would round.  A negative zero integer reads as 0.
            uint64_t magnitude = 0;
            for (const char* q = p_ - digits; q != p_; ++q) magnitude = magnitude * 10 + static_cast<uint64_t>(*q - '0');
            number_ = negative && magnitude != 0 ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
        } else {
            number_ = *decimal_text_to_double(std::string_view(start, static_cast<size_t>(p_ - start)));
        }
        return Token::Number;
    }

    Token scan_string() {
        const char* run = p_;  // the bytes not yet copied into scratch_
        bool escaped = false;
        for (;;) {
            while (p_ != end_ && !kJsonStringStops[static_cast<unsigned char>(*p_)]) ++p_;
            if (p_ == end_) return fail_at(p_);
            const auto b = static_cast<unsigned char>(*p_);
            if (b == '"') {
                if (escaped) {
                    scratch_.append(run, p_);
                    string_ = scratch_;
                } else {
                    string_ = std::string_view(run, static_cast<size_t>(p_ - run));
                }
                last_ = offset(p_++);
                return Token::String;
            }
            if (b == '\\') {
                if (!escaped) scratch_.clear();
                escaped = true;
                scratch_.append(run, p_);
                ++p_;
                if (!scan_escape()) return Token::Error;
                run = p_;
            } else if (b < 0x20) {
                return fail_at(p_);
            } else if (!scan_utf8_sequence()) {
                return Token::Error;
            }
        }
    }

    // The escape after a backslash, appended to scratch_.
    bool scan_escape() {
        if (p_ == end_) return stop_at(p_);
        char decoded;
        switch (*p_++) {
            case '"': decoded = '"'; break;
            case '\\': decoded = '\\'; break;
            case '/': decoded = '/'; break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': {
                int32_t code_point = hex4();
                if (code_point < 0) return false;
                if (code_point >= 0xD800 && code_point <= 0xDBFF) {
                    // A high surrogate must be followed by an escaped low one.
                    for (char c : {'\\', 'u'}) {
                        if (p_ == end_ || *p_ != c) return stop_at(p_);
                        ++p_;
                    }
                    const int32_t low = hex4();
                    if (low < 0) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return stop_at(p_ - 1);
                    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
                } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                    return stop_at(p_ - 1);
                }
                utf8_append(scratch_, static_cast<char32_t>(code_point));
                return true;
            }
            default: return stop_at(p_ - 1);
        }
        scratch_ += decoded;
        return true;
    }

    // Four hex digits after "\\u"; -1 (the error recorded) when one is not.
    int32_t hex4() {
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t digit = p_ == end_ ? -1 : hex_digit(*p_);
            if (digit < 0) {
                stop_at(p_);
                return -1;
            }
            ++p_;
            value = value * 16 + digit;
        }
        return value;
    }

    static int32_t hex_digit(char c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    // One well-formed multi-byte UTF-8 character at p_, stepped over: no
    // overlong form, surrogate or code point beyond U+10FFFF.
    bool scan_utf8_sequence() {
        const Utf8Lead lead = utf8_lead(static_cast<unsigned char>(*p_));
        if (lead.continuations == 0) return stop_at(p_);
        unsigned char low = lead.second_low, high = lead.second_high;
        ++p_;
        for (size_t i = 0; i < lead.continuations; ++i) {
            if (p_ == end_) return stop_at(p_);
            const auto b = static_cast<unsigned char>(*p_);
            if (b < low || b > high) return stop_at(p_);
            ++p_;
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    // Short texts recur in most documents (a field's few values, say): a
    // text equal to one of the recent ones is shared rather than made again.
    Value text_value(std::string_view s) {
        if (s.size() > kSharedTextBytes) return Value::text(s);
        Value& slot = recent_texts_[fnv1a(s) % recent_texts_.size()];
        if (!slot.is_text() || slot.as_text() != s) slot = Value::text(s);
        return slot;
    }

    void put(Value v) {
        if (frames_.empty()) root_ = std::move(v);
        else items_.push_back(std::move(v));
    }

    void close() {
        const Frame frame = frames_.back();
        frames_.pop_back();
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(frame.first_item);
        Value container;
        if (frame.object) {
            ValueMap members;
            members.reserve(items_.size() - frame.first_item);
            auto key = keys_.begin() + static_cast<std::ptrdiff_t>(frame.first_key);
            for (auto item = first; item != items_.end(); ++item, ++key)
                members.insert_or_assign(std::move(*key), std::move(*item));
            keys_.resize(frame.first_key);
            container = Value::map(std::move(members));
        } else {
            container = Value::list(std::vector<Value>(std::make_move_iterator(first), std::make_move_iterator(items_.end())));
        }
        items_.erase(first, items_.end());
        put(std::move(container));
    }

    static constexpr size_t kSharedTextBytes = 24;

    std::string_view text_;
    const char* p_;
    const char* end_;
    size_t last_ = 0;
    std::string_view string_;  // the last String token: in text_ or in scratch_
    std::string scratch_;
    double number_ = 0.0;
    std::vector<Frame> frames_;
    std::vector<Value> items_;
    std::vector<std::string> keys_;
    std::array<Value, 64> recent_texts_;
    Value root_;
};

}  // namespace

std::string json_syntax_error_message(std::string_view text, size_t offset) {
    // Line and column of the byte, counting characters.
    size_t line = 1, column = 1;
    const size_t stop = std::min(offset, text.size());
    for (size_t i = 0; i < stop; i += utf8_decode(text, i).length) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    if (offset >= text.size())
        return fmt::format("JSON tidak valid: teks berakhir sebelum dokumen selesai (baris {}, kolom {})", line,
                           column);
    return fmt::format("JSON tidak valid: kesalahan sintaks pada baris {}, kolom {}", line, column);
}

Result<Value, ControlFlow> read_json_text(std::string_view text, Span span) {
    JsonReader reader(text);
    switch (reader.read()) {
        case JsonReader::Outcome::Read: return reader.take_result();
        case JsonReader::Outcome::TooDeep:
            return runtime_err(
                fmt::format("JSON tidak valid: bersarang {} tingkat atau lebih dalam", kMaxJsonReadDepth), span);
        case JsonReader::Outcome::Syntax: break;
    }
    return runtime_err(json_syntax_error_message(text, reader.error_offset()), span);
}

}  // namespace tarvo
