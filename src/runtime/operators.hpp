// The binary and unary operators on evaluated operands, and the compound
// assignments («+=», «-=», «*=», «/=»).  The short-circuit operators `dan` and
// `atau` are evaluated in eval_expr.cpp, since they decide whether the right
// operand is evaluated at all.
#pragma once

#include <string_view>

#include "lang/ast.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Every binary operator except And and Or; errors are Runtime errors at `span`.
EvalResult binary_operation(BinaryOp op, const Value& left, const Value& right, Span span);
EvalResult unary_operation(UnaryOp op, const Value& operand, Span span);
// `+` with a text on the left, given as its characters: the evaluator joins a
// text literal this way without making a value of it first.
EvalResult join_to_text(std::string_view left, const Value& right, Span span);
// The same join done on a text being built: `out` gets what `+` would add
// after it, with the operator's errors at `span`.
Result<Unit, ControlFlow> append_joined(std::string& out, const Value& right, Span span);

// The new value of `current` combined with `operand` by a compound `op`
// (never Assign); `current` itself is never changed in place.
EvalResult apply_compound_assignment(const Value& current, const Value& operand, AssignOp op, Span span);

// `+` (and `+=`) done on the left operand itself, for the one caller that
// holds it as the only reference, so that no other value can see the change
// (the assignment of a variable to itself joined with something).  The
// result and the errors are those of the operator; on an error the operand
// is left as it was.
// A text `text` gets the display text of `right` (whatever its kind); the
// text may move to a larger block, and `text` then refers to it.
Result<Unit, ControlFlow> append_to_unshared_text(Value& text, const Value& right, Span span);
// A list `list` gets the elements of the list `right`, which is not `list`.
Result<Unit, ControlFlow> append_to_unshared_list(const Value& list, const Value& right, Span span);

// The largest list (in elements) that repetition and joining may build; the
// largest text, kMaxTextBytes, is in runtime/value.hpp.
inline constexpr size_t kMaxListElements = size_t{1} << 27;

}  // namespace tarvo
