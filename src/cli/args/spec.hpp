// The data format of every command table: a command is one `CommandSpec` row, its
// arguments are `ArgSpec` rows, and a family of nested commands is a `NestedSpec`.
// The top-level table and the nested tables of the front ends are written in this
// format and turned into a parser definition by `build_command` (command.hpp), so
// that one engine parses, validates and renders help for all of them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvo::args {

// How a value is read from the command line.  Flag takes no value; every other
// type takes exactly one.  The signed and floating types serve the nested tables.
enum class ValueType : uint8_t {
    Path,  // any one non-empty value, taken as given
    Text,  // any one value that is valid UTF-8
    Flag,  // no value: presence sets it
    U16,
    U64,
    I64,
    I32,
    I8,
    F32,
    F64,
};

enum class ArgKind : uint8_t {
    Positional,  // numbered in declared order
    Option,      // `--long` (the id with '_' turned into '-'), optionally `-s`
};

// A default is written in the row as text, or as a number of the argument's own
// type whose decimal text the engine makes (`option_default_text`).
struct DefaultValue {
    enum class Kind : uint8_t { None, Text, Unsigned, Signed, Float };
    Kind kind = Kind::None;
    std::string_view text{};
    uint64_t unsigned_value = 0;
    int64_t signed_value = 0;
    double float_value = 0;
};

constexpr DefaultValue default_text(std::string_view text) {
    return {DefaultValue::Kind::Text, text, 0, 0, 0};
}
constexpr DefaultValue default_unsigned(uint64_t v) {
    return {DefaultValue::Kind::Unsigned, {}, v, 0, 0};
}
constexpr DefaultValue default_signed(int64_t v) {
    return {DefaultValue::Kind::Signed, {}, 0, v, 0};
}
constexpr DefaultValue default_float(double v) {
    return {DefaultValue::Kind::Float, {}, 0, 0, v};
}

struct ArgSpec {
    std::string_view id;
    ArgKind kind = ArgKind::Positional;
    char short_form = 0;  // 0: no short form
    std::string_view value_name;
    bool required = false;
    DefaultValue default_value{};
    ValueType type = ValueType::Text;
    std::string_view help{};  // empty in every subcommand table
};

struct NestedSpec;

struct CommandSpec {
    std::string_view name;
    std::string_view about;
    std::span<const ArgSpec> args{};
    const NestedSpec* nested = nullptr;
    // The command's own arguments are not declared in this build (its front end
    // has not landed): every word after its name is kept unparsed, so that the
    // dispatch can say the command is unavailable instead of rejecting its usage.
    bool raw_words = false;
};

// The nested commands of a command.  A required nested command comes with the
// two settings of the command tables: one must be given, and the command given
// alone prints its help as a usage error.
struct NestedSpec {
    bool required = true;
    std::span<const CommandSpec> commands{};
};

}  // namespace tarvo::args
