// Operators on runtime values: arithmetic on numbers, joining and repetition of
// texts and lists, comparison, equality and negation, each with the exact error
// for every other combination of kinds.
#include "runtime/operators.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "runtime/numeric.hpp"

namespace tarvo {

namespace {

// Display text of `v` appended to `out`, refused past the text limit.
Result<Unit, ControlFlow> append_display(std::string& out, const Value& v, Span span) {
    // A number holds nothing to walk (the usual case: a text joined to a count).
    if (v.is_number()) {
        // Numbers take the direct path; every other kind goes through append_display_checked, and
        // its failure is passed on unchanged by TRY.
        append_number_display(out, v.as_number());
    } else {
        TRY(append_display_checked(out, v, span));
    }
    // The limit is checked only after the whole display text is in `out`, since its length is not
    // known beforehand.
    if (out.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    return Unit{};
}

// Called only when at least one side is a text, so when the left is not a text the right is one,
// and the left's display text goes first.
EvalResult join_texts(const Value& left, const Value& right, Span span) {
    if (left.is_text()) return join_to_text(left.as_text(), right, span);
    std::string out;
    TRY(append_display(out, left, span));
    // The display text alone passed append_display's check, but the sum with the right text may
    // not, so it is checked again before appending.
    if (out.size() + right.as_text().size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    out.append(right.as_text());
    return Value::text(std::move(out));
}

// Both operands must be lists. The limit covers the sum of the lengths, 2^27 elements: 2^26 + 2^26
// passes, and one more element is refused.
EvalResult join_lists(const Value& left, const Value& right, Span span) {
    const std::vector<Value>& l = left.as_list();
    const std::vector<Value>& r = right.as_list();
    if (l.size() + r.size() > kMaxListElements) return runtime_err(kTooLargeMessage, span);
    std::vector<Value> out;
    // Reserving the final size means the two inserts cause no reallocation.
    out.reserve(l.size() + r.size());
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
    return Value::list(std::move(out));
}

// The count of a repetition: truncated, saturated, and below 1 meaning none.
size_t repetition_count(double n) {
    // For example, 2.9 gives 2 and -3 gives 0. A count too large for int64 saturates and is then
    // refused by the caller's size check.
    int64_t count = double_to_int64_saturating(n);
    return count < 1 ? 0 : static_cast<size_t>(count);
}

EvalResult repeat_text(std::string_view text, double n, Span span) {
    size_t count = repetition_count(n);
    // An empty text or a count below 1 gives an empty text without reaching the limit check, so ""
    // repeated 1e300 times is "" rather than an error.
    if (count == 0 || text.empty()) return Value::text(std::string());
    // Dividing instead of computing count * text.size() keeps the test from overflowing size_t for
    // saturated counts. With a 3-byte text, the largest count allowed is kMaxTextBytes / 3,
    // rounded down.
    if (count > kMaxTextBytes / text.size()) return runtime_err(kTooLargeMessage, span);
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out.append(text);
    return Value::text(std::move(out));
}

EvalResult repeat_list(const std::vector<Value>& items, double n, Span span) {
    size_t count = repetition_count(n);
    if (count == 0 || items.empty()) return Value::list();
    // With 3 elements, the largest count allowed is 2^27 / 3 = 44739242, and 44739243 is refused.
    // Dividing keeps the product from overflowing.
    if (count > kMaxListElements / items.size()) return runtime_err(kTooLargeMessage, span);
    // Copied first: the elements may include the list itself.
    std::vector<Value> source = items;
    std::vector<Value> out;
    out.reserve(source.size() * count);
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), source.begin(), source.end());
    return Value::list(std::move(out));
}

// Text order: the first differing byte decides (as unsigned), a prefix first.
int compare_texts(std::string_view a, std::string_view b) {
    int c = a.compare(b);  // char_traits<char>::compare uses memcmp: unsigned bytes
    // The result is normalised to -1, 0 or 1. For example, "Z" comes before "a" (byte 0x5A < 0x61)
    // and "ab" comes before "abc".
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Only two numbers or two texts compare; any mix, even a number with a text, is an error that
// names the operator. An op other than the first three is treated as >=.
EvalResult comparison(BinaryOp op, const Value& left, const Value& right, Span span) {
    if (left.is_number() && right.is_number()) {
        // With a NaN operand, each of the four comparisons is false under IEEE rules.
        double l = left.as_number(), r = right.as_number();
        switch (op) {
            case BinaryOp::Less: return Value::boolean(l < r);
            case BinaryOp::LessEqual: return Value::boolean(l <= r);
            case BinaryOp::Greater: return Value::boolean(l > r);
            default: return Value::boolean(l >= r);
        }
    }
    if (left.is_text() && right.is_text()) {
        int c = compare_texts(left.as_text(), right.as_text());
        switch (op) {
            case BinaryOp::Less: return Value::boolean(c < 0);
            case BinaryOp::LessEqual: return Value::boolean(c <= 0);
            case BinaryOp::Greater: return Value::boolean(c > 0);
            default: return Value::boolean(c >= 0);
        }
    }
    // The symbol is picked by the same mapping as the switches above, so GreaterEqual and anything
    // else show as ">=".
    const char* symbol = op == BinaryOp::Less        ? "<"
                         : op == BinaryOp::LessEqual ? "<="
                         : op == BinaryOp::Greater   ? ">"
                                                     : ">=";
    return runtime_err(fmt::format("Perbandingan '{}' hanya berlaku untuk angka atau teks", symbol), span);
}

}  // namespace

// Mirrors join_to_text: a text is copied as is with the limit checked first, and any other kind is
// appended as its display text.
Result<Unit, ControlFlow> append_joined(std::string& out, const Value& right, Span span) {
    if (!right.is_text()) return append_display(out, right, span);
    std::string_view r = right.as_text();
    if (out.size() + r.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    out.append(r);
    return Unit{};
}

EvalResult join_to_text(std::string_view left, const Value& right, Span span) {
    if (right.is_text()) {
        std::string_view r = right.as_text();
        if (left.size() + r.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
        char* bytes;
        // text_to_fill gives a text value of the final size and a pointer to its bytes, which the
        // two copies below fill.
        Value joined = Value::text_to_fill(left.size() + r.size(), &bytes);
        // memcpy needs valid pointers even for zero bytes, and an empty view may hold a null data
        // pointer; that is why each copy is guarded.
        if (!left.empty()) std::memcpy(bytes, left.data(), left.size());
        if (!r.empty()) std::memcpy(bytes + left.size(), r.data(), r.size());
        return joined;
    }
    // For a non-text right, the left is copied into a string and the display text appended; the
    // limit check happens in append_display.
    std::string out(left);
    TRY(append_display(out, right, span));
    return Value::text(out);
}

namespace {

// Keeps the character count of a text (runtime/text_length.hpp) right after
// bytes were appended at `old_size`.  The count grows by the characters of the
// appended bytes unless the old text ends in a cut-off sequence, which those
// bytes may complete; then it is counted again when next asked.
void count_appended_characters(TextObject& obj, size_t old_size) {
    // No count is kept, so there is nothing to update; the count is made again when next asked.
    if (obj.length == TextObject::kLengthUnknown) return;
    const std::string_view s = obj.view();
    // A UTF-8 lead byte can sit at most three bytes before the old end and still start a sequence
    // cut off by it, so only those bytes are looked at.
    for (size_t i = old_size > 3 ? old_size - 3 : 0; i < old_size; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // `extra` is the number of continuation bytes the lead byte announces: 1, 2 or 3 for the
        // lead bytes of two-, three- and four-byte UTF-8 sequences, and 0 otherwise.
        const size_t extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        // Example: "ab", then a lead byte 0xE2 and one continuation byte, gives old_size 4. At i =
        // 2, extra is 2 and 2 + 2 >= 4, so the sequence runs past the old end and the count is
        // dropped.
        if (extra != 0 && i + extra >= old_size) {
            obj.length = TextObject::kLengthUnknown;
            return;
        }
    }
    // Otherwise the old text ends on a whole character, and only the appended bytes need counting.
    obj.length += static_cast<uint32_t>(utf8_length(s.substr(old_size)));
}

}  // namespace

// Both steps that can fail, the display text and the limit check, run before any byte is written,
// so an error leaves the operand as it was.
Result<Unit, ControlFlow> append_to_unshared_text(Value& text, const Value& right, Span span) {
    const size_t old_size = text.as_text().size();
    std::string shown;
    std::string_view r;
    if (right.is_text()) {
        r = right.as_text();
    } else {
        // A non-text right is rendered into the local `shown`, which `r` then views; `shown` must
        // live until the copy below.
        TRY(append_display(shown, right, span));
        r = shown;
    }
    if (old_size + r.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    // reserve_unshared_text returns where the new bytes go. The payload is read only after this
    // call, because the text may have moved.
    char* end = reserve_unshared_text(text, r.size());
    auto& obj = *static_cast<TextObject*>(text.payload());
    if (!r.empty()) std::memcpy(end, r.data(), r.size());
    // The size is set before count_appended_characters, whose view must include the appended
    // bytes.
    obj.size = static_cast<uint32_t>(old_size + r.size());
    count_appended_characters(obj, old_size);
    return Unit{};
}

Result<Unit, ControlFlow> append_to_unshared_list(const Value& list, const Value& right, Span span) {
    // as_list gives mutable elements through the const reference, so the list is grown in place.
    std::vector<Value>& l = list.as_list();
    const std::vector<Value>& r = right.as_list();
    // The check comes before the insert, so an oversized join leaves the list untouched.
    if (l.size() + r.size() > kMaxListElements) return runtime_err(kTooLargeMessage, span);
    l.insert(l.end(), r.begin(), r.end());
    return Unit{};
}

EvalResult binary_operation(BinaryOp op, const Value& left, const Value& right, Span span) {
    switch (op) {
        case BinaryOp::Add:
            // Two numbers are tried first; otherwise a text on either side makes a join, so 1 +
            // "a" and "a" + 1 both give a text.
            if (left.is_number() && right.is_number()) return Value::number(left.as_number() + right.as_number());
            if (left.is_text() || right.is_text()) return join_texts(left, right, span);
            if (left.is_list() && right.is_list()) return join_lists(left, right, span);
            return runtime_err(fmt::format("Operasi '+' tidak valid antara '{}' dan '{}'", value_type_name(left),
                                           value_type_name(right)),
                               span);
        case BinaryOp::Subtract:
            if (left.is_number() && right.is_number()) return Value::number(left.as_number() - right.as_number());
            return runtime_err("Operasi '-' memerlukan dua angka", span);
        case BinaryOp::Multiply:
            if (left.is_number() && right.is_number()) return Value::number(left.as_number() * right.as_number());
            // Repetition accepts the count on either side and truncates it, so "ab" * 2.5 gives
            // "abab".
            if (left.is_text() && right.is_number()) return repeat_text(left.as_text(), right.as_number(), span);
            if (left.is_number() && right.is_text()) return repeat_text(right.as_text(), left.as_number(), span);
            if (left.is_list() && right.is_number()) return repeat_list(left.as_list(), right.as_number(), span);
            if (left.is_number() && right.is_list()) return repeat_list(right.as_list(), left.as_number(), span);
            return runtime_err("Operasi '*' memerlukan angka (atau teks/daftar dengan angka)", span);
        case BinaryOp::Divide:
            if (left.is_number() && right.is_number()) {
                // A zero divisor is refused before dividing; -0.0 also compares equal to 0 and is
                // refused too.
                if (right.as_number() == 0) return runtime_err("Pembagian dengan nol", span);
                return Value::number(left.as_number() / right.as_number());
            }
            return runtime_err("Operasi '/' memerlukan dua angka", span);
        case BinaryOp::Modulo:
            if (left.is_number() && right.is_number()) {
                if (right.as_number() == 0) return runtime_err("Sisa bagi (modulo) dengan nol", span);
                // The same zero check as division runs first, so number_modulo gets only a divisor
                // that is not equal to zero.
                return Value::number(number_modulo(left.as_number(), right.as_number()));
            }
            return runtime_err("Operasi '%' memerlukan dua angka", span);
        case BinaryOp::Power:
            // Results of std::pow such as infinity or NaN come back as numbers, with no error.
            if (left.is_number() && right.is_number()) return Value::number(std::pow(left.as_number(), right.as_number()));
            return runtime_err("Operasi '^' memerlukan dua angka", span);
        case BinaryOp::Equal:
        case BinaryOp::NotEqual: {
            bool equal;
            // Two numbers compare with ==, so NaN is unequal to itself. Every other pair goes
            // through values_equal_checked, and its error is passed on.
            if (left.is_number() && right.is_number()) {
                equal = left.as_number() == right.as_number();
            } else {
                equal = TRY(values_equal_checked(left, right, span));
            }
            return Value::boolean(op == BinaryOp::Equal ? equal : !equal);
        }
        case BinaryOp::Less:
        case BinaryOp::LessEqual:
        case BinaryOp::Greater:
        case BinaryOp::GreaterEqual:
            return comparison(op, left, right, span);
        case BinaryOp::And:
        case BinaryOp::Or:
            break;  // short-circuit: evaluated by the caller
    }
    // Reached only for And and Or, which the caller evaluates itself; the left operand is returned
    // unchanged.
    return left;
}

EvalResult unary_operation(UnaryOp op, const Value& operand, Span span) {
    // Not works on any kind through its truthiness. Any other op is taken as the minus, which
    // accepts only numbers.
    if (op == UnaryOp::Not) return Value::boolean(!value_is_truthy(operand));
    if (operand.is_number()) return Value::number(-operand.as_number());
    return runtime_err(fmt::format("Operator '-' tidak dapat digunakan pada tipe '{}'", value_type_name(operand)),
                       span);
}

// Unlike binary `+`, `+=` with a number on the left and a text operand is an error. Only a text on
// the left takes the operand's display text: "n=" += 5 joins, but 5 += "n" fails.
EvalResult apply_compound_assignment(const Value& current, const Value& operand, AssignOp op, Span span) {
    switch (op) {
        case AssignOp::PlusAssign:
            if (current.is_number() && operand.is_number())
                return Value::number(current.as_number() + operand.as_number());
            if (current.is_text()) {
                std::string out(current.as_text());
                TRY(append_display(out, operand, span));
                return Value::text(std::move(out));
            }
            // A list grows only by another list; a list with any other operand falls through to
            // the error.
            if (current.is_list() && operand.is_list()) return join_lists(current, operand, span);
            return runtime_err("Operasi '+=' memerlukan angka, teks, atau daftar", span);
        case AssignOp::MinusAssign:
            if (current.is_number() && operand.is_number())
                return Value::number(current.as_number() - operand.as_number());
            return runtime_err("Operasi '-=' memerlukan angka", span);
        case AssignOp::StarAssign:
            if (current.is_number() && operand.is_number())
                return Value::number(current.as_number() * operand.as_number());
            return runtime_err("Operasi '*=' memerlukan angka", span);
        case AssignOp::SlashAssign:
            if (current.is_number() && operand.is_number()) {
                // The same zero check as `/`, so -0.0 is refused here too.
                if (operand.as_number() == 0) return runtime_err("Pembagian dengan nol pada '/='", span);
                return Value::number(current.as_number() / operand.as_number());
            }
            return runtime_err("Operasi '/=' memerlukan angka", span);
        case AssignOp::Assign:
            break;
    }
    // For Assign, the operand itself becomes the new value.
    return operand;
}

}  // namespace tarvo
