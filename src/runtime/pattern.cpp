// Pattern matching for `cocokkan` arms and `jika misal` / `selama misal`:
// whether a value matches one pattern, and the names it binds.
#include <optional>

#include "runtime/interpreter.hpp"

namespace tarvo {

// An empty optional means no match; an optional holding an empty list means a match that binds
// nothing.
Result<std::optional<PatternBindings>, ControlFlow> match_pattern(Interpreter& interp, const Pattern& pattern,
                                                                  const Value& value) {
    switch (pattern.kind) {
        case PatternKind::Wildcard:
            return std::optional<PatternBindings>(PatternBindings{});
        case PatternKind::Literal: {
            // The literal's expression is evaluated each time the pattern is tried, and equality
            // errors are reported at the pattern's span.
            Value literal = TRY(evaluate_expression(interp, *std::get_if<LiteralPattern>(&pattern.data)->value));
            bool equal = TRY(values_equal_checked(literal, value, pattern.span));
            if (!equal) return std::optional<PatternBindings>();
            return std::optional<PatternBindings>(PatternBindings{});
        }
        case PatternKind::Identifier: {
            const auto& p = *std::get_if<IdentifierPattern>(&pattern.data);
            // A name bound to a unit enum variant matches that same variant
            // without binding anything.
            if (value.is_enum_variant() && value.as_enum_variant().values.empty()) {
                // If the name is unbound or holds anything else, matching falls through and the
                // name binds the value like any identifier.
                const Value* named = interp.environment->lookup(p.symbol);
                if (named && named->is_enum_variant() && named->as_enum_variant().values.empty() &&
                    named->as_enum_variant().variant_symbol == value.as_enum_variant().variant_symbol)
                    return std::optional<PatternBindings>(PatternBindings{});
            }
            PatternBindings bindings;
            bindings.emplace_back(p.symbol, value);
            return std::optional<PatternBindings>(std::move(bindings));
        }
        case PatternKind::EnumVariant: {
            const auto& p = *std::get_if<EnumVariantPattern>(&pattern.data);
            if (!value.is_enum_variant()) return std::optional<PatternBindings>();
            const EnumVariantValue& v = value.as_enum_variant();
            // The enum name is compared only when the pattern writes one; the variant name and the
            // number of values must always agree.
            if ((p.enum_name && *p.enum_name != v.enum_name()) || p.variant_name != v.variant_name() ||
                p.bindings.size() != v.values.size())
                return std::optional<PatternBindings>();
            PatternBindings bindings;
            bindings.reserve(p.binding_symbols.size());
            // Values bind by position: the i-th binding symbol gets the i-th value.
            for (size_t i = 0; i < p.binding_symbols.size(); ++i) bindings.emplace_back(p.binding_symbols[i], v.values[i]);
            return std::optional<PatternBindings>(std::move(bindings));
        }
    }
    // Reached only for a kind not handled above, which matches nothing.
    return std::optional<PatternBindings>();
}

}  // namespace tarvo
