// The system's own small JSON reader and writer, independent of the JSON
// library behind `dari_json` and `ke_json`, for the builtins and command
// lines that need its exact grammar and messages: trailing commas in arrays
// and objects are accepted, positions in messages count characters, and
// failures are Indonesian message texts rather than runtime errors.
//
// The reader is bounded: nesting deeper than kMaxPureJsonDepth levels is
// refused, so neither reading nor writing nor dropping a value it made can
// exhaust the stack.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

// A JSON value of the plain reader: null, boolean, number (a 64-bit float),
// text, array, or object (unique keys, no order).  A value owns its children.
class PureJsonValue {
public:
    enum class Kind : uint8_t { Null, Bool, Number, Text, Array, Object };
    using Array = std::vector<PureJsonValue>;
    using Object = std::unordered_map<std::string, PureJsonValue>;

    PureJsonValue() = default;
    static PureJsonValue boolean(bool b);
    static PureJsonValue number(double x);
    static PureJsonValue text(std::string s);
    static PureJsonValue array(Array items);
    static PureJsonValue object(Object members);

    PureJsonValue(const PureJsonValue& o);
    PureJsonValue(PureJsonValue&&) noexcept = default;
    PureJsonValue& operator=(const PureJsonValue& o);
    PureJsonValue& operator=(PureJsonValue&&) noexcept = default;
    ~PureJsonValue();

    Kind kind() const noexcept { return kind_; }
    bool as_bool() const noexcept { return bool_; }
    double as_number() const noexcept { return number_; }
    const std::string& as_text() const noexcept { return text_; }
    const Array& as_array() const noexcept { return array_; }
    Array& as_array() noexcept { return array_; }
    // Only for Object values.
    const Object& as_object() const noexcept { return *object_; }
    Object& as_object() noexcept { return *object_; }

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0.0;
    std::string text_;
    Array array_;
    // Boxed: a map may not be declared with an element type still incomplete.
    std::unique_ptr<Object> object_;
};

inline constexpr size_t kMaxPureJsonDepth = 512;

// One whole document: white space, a value, white space, the end.  The error
// is a message text such as "Karakter tidak valid '+' pada indeks 0".
Result<PureJsonValue, std::string> parse_pure_json(std::string_view text);

// Reads one value of `chars` (the document's code points) starting at `pos`,
// skipping white space first, and leaves `pos` just after it.
Result<PureJsonValue, std::string> parse_pure_json_value(const std::vector<char32_t>& chars, size_t end,
                                                         size_t& pos);
// Reads one string starting at the opening quote at `pos`.
Result<std::string, std::string> parse_pure_json_string(const std::vector<char32_t>& chars, size_t end,
                                                        size_t& pos);

// Appends the JSON text of `value` to `out`: compact, or with `indent` spaces
// per level and `depth` the level of `value` itself (0 at the top).  Object
// keys are written in byte order.  Numbers that are not finite are written
// NaN, inf and -inf (not valid JSON).
void print_pure_json(const PureJsonValue& value, std::string& out, bool pretty, size_t indent, size_t depth);

// Unicode White_Space, the set the plain reader skips and the INI reader trims.
bool is_pure_white_space(char32_t c) noexcept;
// `s` without the White_Space characters at both ends.
std::string_view trim_pure_white_space(std::string_view s);

// The nearest 64-bit float to a decimal text that std::from_chars accepts
// (no leading '+'), overflowing to an infinity and underflowing to zero;
// nothing when the text is not such a number from its first byte to its last.
std::optional<double> decimal_text_to_double(std::string_view s);

}  // namespace tarvo
