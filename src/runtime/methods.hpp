// The built-in methods of texts, lists and maps, one family per file
// (text_methods.cpp, list_methods.cpp, map_methods.cpp), and what the families
// share.  `call_method` (methods.cpp) picks the family by the receiver's kind;
// a host object's methods are the rows of its type (runtime/host_object.hpp).
//
// Every family answers nullopt for a name it does not know, so that the caller
// goes on to read the member and call it.  The arguments a family sees are the
// positional ones only: keyword arguments were set aside before.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;

std::optional<EvalResult> call_text_method(const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span);
// Takes the interpreter for the callbacks of map, filter, reduce, any and all.
std::optional<EvalResult> call_list_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span);
std::optional<EvalResult> call_map_method(const Value& receiver, std::string_view name,
                                          std::span<const Value> args, Span span);

// Method names are a few bytes long and the names of one family differ in
// their length or at their ends: hashed by those, a call finds its method
// without hashing every byte of the name.
struct MethodNameHash {
    size_t operator()(std::string_view name) const noexcept {
        if (name.empty()) return 0;
        const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
        return (name.size() * 0x9E3779B97F4A7C15ull) ^ (byte(0) << 8) ^ (byte(name.size() / 2) << 16) ^ byte(name.size() - 1);
    }
};
template <typename Method>
using MethodNames = std::unordered_map<std::string_view, Method, MethodNameHash>;

// The argument at `i`, or null when the call passed fewer.
inline const Value* method_arg(std::span<const Value> args, size_t i) noexcept {
    return i < args.size() ? &args[i] : nullptr;
}

// The argument text of args[i]: a text unchanged, any other value its display
// text, the empty text when the argument is absent.
Result<std::string, ControlFlow> method_arg_text(std::span<const Value> args, size_t i, Span span);

}  // namespace tarvo
