// Structural equality and deep copy of the syntax tree, both driven by the
// field tables of ast_fields.hpp.  Equality compares every shown and hidden
// field in declaration order (spans included, numbers as doubles); the copy
// duplicates every field, the interned symbols too, and gives function bodies
// fresh vectors so that nothing is shared with the source.
#include <type_traits>

#include "lang/ast.hpp"
#include "lang/ast_fields.hpp"

namespace tarvo {
namespace {

using namespace ast_fields;

// ---------------------------------------------------------------- equality

template <typename P>
bool payload_eq(const P& a, const Span* a_span, const P& b, const Span* b_span);
// Every overload is declared before any is defined, so that each one can call the others whatever
// order the definitions come in.
template <typename T>
bool value_eq(const T& a, const T& b);
template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
bool value_eq(const Node& a, const Node& b);
template <typename T>
bool value_eq(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b);
template <typename T>
bool value_eq(const std::vector<T>& a, const std::vector<T>& b);
template <typename A, typename B>
bool value_eq(const std::pair<A, B>& a, const std::pair<A, B>& b);
bool value_eq(const FunctionBody& a, const FunctionBody& b);

// Texts, booleans, unsigned numbers, operators and optional texts.  Doubles
// use `==`, which is IEEE comparison: NaN differs from itself, 0 equals -0.
template <typename T>
bool value_eq(const T& a, const T& b) {
    // A record with a field table carries no node span of its own, so it is compared row by row
    // with null spans.
    if constexpr (is_described<T>) {
        return payload_eq(a, nullptr, b, nullptr);
    } else {
        // Any other type is compared with its own `==`.
        return a == b;
    }
}

template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
bool value_eq(const Node& a, const Node& b) {
    // When the two nodes hold different alternatives they are unequal at once. Because the indices
    // match past this point, `get_if<P>` on `b` cannot return null, and the dereference below is
    // valid.
    if (a.data.index() != b.data.index()) return false;
    return std::visit(
        [&](const auto& pa) {
            using P = std::decay_t<decltype(pa)>;
            const P& pb = *std::get_if<P>(&b.data);
            // An `AssignTarget` has no span, so null is passed. `payload_eq` dereferences the span
            // pointers on a node-span row, so the payloads reached this way must have no such row.
            if constexpr (std::is_same_v<Node, AssignTarget>) {
                return payload_eq(pa, nullptr, pb, nullptr);
            } else {
                return payload_eq(pa, &a.span, pb, &b.span);
            }
        },
        a.data);
}

template <typename T>
bool value_eq(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
    // Two null pointers are equal. A null pointer and a set pointer are unequal. Two set pointers
    // compare their pointees.
    if (!a || !b) return !a && !b;
    return value_eq(*a, *b);
}

template <typename T>
bool value_eq(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes are checked first, so `b[i]` is always in range. The loop then stops at the first
    // element that differs.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!value_eq(a[i], b[i])) return false;
    }
    return true;
}

template <typename A, typename B>
bool value_eq(const std::pair<A, B>& a, const std::pair<A, B>& b) {
    // `&&` short-circuits, so the second members are compared only when the first members are
    // equal.
    return value_eq(a.first, b.first) && value_eq(a.second, b.second);
}

// Two closures of one function share its body, yet their comparison still walks
// it: a NaN literal inside makes even a body unequal to itself.
bool value_eq(const FunctionBody& a, const FunctionBody& b) {
    // Null bodies follow the same rule as null pointers. There is no shortcut when both point to
    // the same body.
    if (!a || !b) return !a && !b;
    return value_eq(*a, *b);
}

template <typename P>
bool payload_eq(const P& a, const Span* a_span, const P& b, const Span* b_span) {
    // `for_each_row` cannot be stopped early. After the first mismatch each remaining row returns
    // at once instead.
    bool equal = true;
    for_each_row<P>([&](const auto& row) {
        using Row = std::decay_t<decltype(row)>;
        if (!equal) return;
        // The node's span counts toward equality. Two expressions that differ only in where they
        // were parsed are unequal.
        if constexpr (is_node_span_row<Row>) {
            equal = *a_span == *b_span;
        } else if constexpr (!is_cache_row<Row>) {
            equal = value_eq(a.*row.member, b.*row.member);
        }
    });
    return equal;
}

// ---------------------------------------------------------------- copy
//
// Copies are made in place, into a destination already allocated by the level
// above, so that a recursion step holds two references and no temporaries.

template <typename P>
void payload_copy(P& copy, const P& source);
template <typename T>
void copy_into(T& copy, const T& source);
template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
void copy_into(Node& copy, const Node& source);
template <typename T>
void copy_into(std::unique_ptr<T>& copy, const std::unique_ptr<T>& source);
template <typename T>
void copy_into(std::vector<T>& copy, const std::vector<T>& source);
template <typename A, typename B>
void copy_into(std::pair<A, B>& copy, const std::pair<A, B>& source);
void copy_into(FunctionBody& copy, const FunctionBody& source);

template <typename T>
void copy_into(T& copy, const T& source) {
    // A record with a field table is copied row by row, so its owned children get copies of their
    // own. Other values are assigned directly.
    if constexpr (is_described<T>) {
        payload_copy(copy, source);
    } else {
        copy = source;
    }
}

template <typename Node>
    requires is_variant_node<Node> || std::is_same_v<Node, AssignTarget>
void copy_into(Node& copy, const Node& source) {
    // The span lives on the node, not in the payload, so it is copied here. `payload_copy` skips
    // the node-span row.
    copy.kind = source.kind;
    if constexpr (!std::is_same_v<Node, AssignTarget>) copy.span = source.span;
    std::visit(
        [&](const auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            // `emplace<P>()` replaces whatever the destination held with a value-initialized
            // payload of the source's alternative. It returns a reference, which is then filled in
            // place.
            payload_copy(copy.data.template emplace<P>(), payload);
        },
        source.data);
}

template <typename T>
void copy_into(std::unique_ptr<T>& copy, const std::unique_ptr<T>& source) {
    // A null source makes the destination null too. Otherwise a default-constructed `T` is
    // allocated and then filled, so `T` must be default-constructible.
    if (!source) {
        copy.reset();
        return;
    }
    copy = std::make_unique<T>();
    copy_into(*copy, *source);
}

template <typename T>
void copy_into(std::vector<T>& copy, const std::vector<T>& source) {
    // Any old elements are dropped first. The reserve means the loop does not reallocate while it
    // appends default elements and fills each through the reference that `emplace_back` returns.
    copy.clear();
    copy.reserve(source.size());
    for (const T& element : source) copy_into(copy.emplace_back(), element);
}

template <typename A, typename B>
void copy_into(std::pair<A, B>& copy, const std::pair<A, B>& source) {
    copy_into(copy.first, source.first);
    copy_into(copy.second, source.second);
}

void copy_into(FunctionBody& copy, const FunctionBody& source) {
    if (!source) {
        copy.reset();
        return;
    }
    // Each copied body is a new allocation. Two closures that share one body in the source
    // therefore get two separate bodies in the copy.
    copy = make_body({});
    copy_into(*copy, *source);
}

template <typename P>
void payload_copy(P& copy, const P& source) {
    for_each_row<P>([&](const auto& row) {
        using Row = std::decay_t<decltype(row)>;
        // Unlike equality, cache rows are copied here. Only the node-span row is skipped, because
        // `copy_into` for nodes copies the span itself.
        if constexpr (!is_node_span_row<Row>) copy_into(copy.*row.member, source.*row.member);
    });
}

template <typename T>
T value_clone(const T& source) {
    // The result is default-constructed and then filled in place through the same overloads used
    // for nested values.
    T copy;
    copy_into(copy, source);
    return copy;
}

}  // namespace

// The public comparisons each instantiate `value_eq` for one tree type.
bool program_eq(const Program& a, const Program& b) { return value_eq(a, b); }
bool stmt_list_eq(const std::vector<Stmt>& a, const std::vector<Stmt>& b) { return value_eq(a, b); }
bool stmt_eq(const Stmt& a, const Stmt& b) { return value_eq(a, b); }
bool expr_eq(const Expr& a, const Expr& b) { return value_eq(a, b); }
bool pattern_eq(const Pattern& a, const Pattern& b) { return value_eq(a, b); }
bool assign_target_eq(const AssignTarget& a, const AssignTarget& b) { return value_eq(a, b); }
bool match_arm_eq(const MatchArm& a, const MatchArm& b) { return value_eq(a, b); }
bool struct_method_eq(const StructMethod& a, const StructMethod& b) { return value_eq(a, b); }
bool trait_method_signature_eq(const TraitMethodSignature& a, const TraitMethodSignature& b) {
    return value_eq(a, b);
}
bool enum_variant_decl_eq(const EnumVariantDecl& a, const EnumVariantDecl& b) {
    return value_eq(a, b);
}
bool external_function_decl_eq(const ExternalFunctionDecl& a, const ExternalFunctionDecl& b) {
    return value_eq(a, b);
}
bool attribute_eq(const Attribute& a, const Attribute& b) { return value_eq(a, b); }

// The public clones each go through `value_clone`, so every one is a deep copy built by
// `copy_into`.
Program clone_program(const Program& program) { return value_clone(program); }
std::vector<Stmt> clone_stmt_list(const std::vector<Stmt>& statements) {
    return value_clone(statements);
}
Stmt clone_stmt(const Stmt& stmt) { return value_clone(stmt); }
Expr clone_expr(const Expr& expr) { return value_clone(expr); }
Pattern clone_pattern(const Pattern& pattern) { return value_clone(pattern); }
AssignTarget clone_assign_target(const AssignTarget& target) { return value_clone(target); }
MatchArm clone_match_arm(const MatchArm& arm) { return value_clone(arm); }
StructMethod clone_struct_method(const StructMethod& method) { return value_clone(method); }
TraitMethodSignature clone_trait_method_signature(const TraitMethodSignature& signature) {
    return value_clone(signature);
}
EnumVariantDecl clone_enum_variant_decl(const EnumVariantDecl& decl) { return value_clone(decl); }
ExternalFunctionDecl clone_external_function_decl(const ExternalFunctionDecl& decl) {
    return value_clone(decl);
}
Attribute clone_attribute(const Attribute& attribute) { return value_clone(attribute); }

}  // namespace tarvo
