// The value operations of the register VM (arithmetic, decimal, bit and
// comparison opcodes; array, map, text and vector opcodes).  The run loop
// does the common Int cases itself and comes here for the rest.
#include "compiler/vm_ops.hpp"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "runtime/control_flow.hpp"
#include "runtime/operators.hpp"
#include "runtime/value.hpp"

namespace tarvo {

namespace {

// Containers nested deeper than this are not walked here: the operation
// fails and the interpreter, which walks deeper, decides.
constexpr int kMaxVmNesting = 1000;

// Builds an Int result whose double view is the same number converted, for results that are known
// to fit in int64.
VmValue int_result(int64_t i) { return vm_number_int(i, static_cast<double>(i)); }

// Formats an error message from a pattern with two `{}` slots, filled with the debug texts of both
// operands (for example `Int(1)` and `String("a")`).
std::string debug_pair(const char* format, const VmValue& l, const VmValue& r) {
    return fmt::format(fmt::runtime(format), vm_value_debug(l), vm_value_debug(r));
}

// A repetition count: below 1 means none.
size_t repetition(int64_t n) { return n < 1 ? 0 : static_cast<size_t>(n); }

// Produces `text` repeated n times. An n below 1, or an empty text, gives an empty string.
VmOpError repeat_text(VmValue& dst, const std::string& text, int64_t n) {
    const size_t count = repetition(n);
    if (count == 0 || text.empty()) {
        dst = VmValue::string(std::string());
        return std::nullopt;
    }
    // The limit is checked by division so that `text.size() * count` cannot overflow. For example,
    // with a 3-byte text, any count above a third of the byte limit fails.
    if (count > kMaxTextBytes / text.size()) return std::string(kTooLargeMessage);
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out += text;
    dst = VmValue::string(std::move(out));
    return std::nullopt;
}

// Produces the list `items` repeated n times, with elements in order. An n below 1, or an empty
// list, gives an empty array.
VmOpError repeat_array(VmValue& dst, const std::vector<VmValue>& items, int64_t n) {
    const size_t count = repetition(n);
    if (count == 0 || items.empty()) {
        dst = VmValue::array();
        return std::nullopt;
    }
    // This is the same overflow-free bound as for text, measured in elements rather than bytes.
    if (count > kMaxListElements / items.size()) return std::string(kTooLargeMessage);
    std::vector<VmValue> out;
    out.reserve(items.size() * count);
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), items.begin(), items.end());
    dst = VmValue::array(std::move(out));
    return std::nullopt;
}

// Joins the language display texts of both operands, so `"a" + 1` gives `a1` and `1 + "a"` gives
// `1a`. A display failure for either side is passed on unchanged.
VmOpError join_text(VmValue& dst, const VmValue& l, const VmValue& r) {
    std::string out;
    if (VmOpError e = vm_append_language_display(out, l)) return e;
    if (VmOpError e = vm_append_language_display(out, r)) return e;
    // The length is checked only after both parts are built, so a join that exceeds the limit
    // fails here and dst is left untouched.
    if (out.size() > kMaxTextBytes) return std::string(kTooLargeMessage);
    dst = VmValue::string(std::move(out));
    return std::nullopt;
}

// Cases are tried in this order: Int+Int, any number pair, text join, list concatenation. Anything
// else is an error carrying both operands' debug texts.
VmOpError add(VmValue& dst, const VmValue& l, const VmValue& r, bool compound) {
    if (l.is_int() && r.is_int()) {
        int64_t s;
        // When int64 addition overflows, the result becomes a Float of the double sum instead of
        // wrapping.
        if (__builtin_add_overflow(l.as_int(), r.as_int(), &s)) dst = VmValue::floating(l.as_double() + r.as_double());
        else dst = vm_number_int(s, l.as_double() + r.as_double());
        return std::nullopt;
    }
    if (l.is_number() && r.is_number()) {
        dst = VmValue::floating(l.as_double() + r.as_double());
        return std::nullopt;
    }
    // A text on the left always joins. A text only on the right joins only in a plain `+`, so `x
    // += "a"` with a non-text x fails and the interpreter decides.
    if (l.is_string() || (r.is_string() && !compound)) return join_text(dst, l, r);
    if (l.is_array() && r.is_array()) {
        const auto& x = l.as_array();
        const auto& y = r.as_array();
        // The combined length is checked before reserving, so an oversized concatenation allocates
        // nothing.
        if (x.size() + y.size() > kMaxListElements) return std::string(kTooLargeMessage);
        std::vector<VmValue> out;
        out.reserve(x.size() + y.size());
        out.insert(out.end(), x.begin(), x.end());
        out.insert(out.end(), y.begin(), y.end());
        dst = VmValue::array(std::move(out));
        return std::nullopt;
    }
    return debug_pair("Operasi Add tidak kompatibel: {} + {}", l, r);
}

// Number handling mirrors add: an Int product that overflows becomes a Float. Text or list
// repetition works with the count on either side, but only outside a compound assignment.
VmOpError multiply(VmValue& dst, const VmValue& l, const VmValue& r, bool compound) {
    if (l.is_int() && r.is_int()) {
        int64_t p;
        if (__builtin_mul_overflow(l.as_int(), r.as_int(), &p)) dst = VmValue::floating(l.as_double() * r.as_double());
        else dst = vm_number_int(p, l.as_double() * r.as_double());
        return std::nullopt;
    }
    if (l.is_number() && r.is_number()) {
        dst = VmValue::floating(l.as_double() * r.as_double());
        return std::nullopt;
    }
    // Repetition requires an Int count. A Float count such as `"ab" * 2.0` falls through to the
    // error.
    if (!compound) {
        if (l.is_string() && r.is_int()) return repeat_text(dst, l.as_string(), r.as_int());
        if (l.is_int() && r.is_string()) return repeat_text(dst, r.as_string(), l.as_int());
        if (l.is_array() && r.is_int()) return repeat_array(dst, l.as_array(), r.as_int());
        if (l.is_int() && r.is_array()) return repeat_array(dst, r.as_array(), l.as_int());
    }
    return std::string("Operasi Mul tidak kompatibel");
}

// Int/Int stays Int only when the division is exact (6/3 gives Int 2, 7/2 gives Float 3.5). Zero
// divisors fail for both Int and Float.
VmOpError divide(VmValue& dst, const VmValue& l, const VmValue& r) {
    if (!l.is_number() || !r.is_number()) return std::string("Operasi Div tidak kompatibel");
    if (l.is_int() && r.is_int()) {
        const int64_t a = l.as_int(), b = r.as_int();
        if (b == 0) return std::string("Pembagian dengan nol");
        // A divisor of -1 negates through double, which avoids int64 division of INT64_MIN by -1.
        // A result beyond ±2^53 comes back as Float.
        if (b == -1) dst = vm_number_from_double(-l.as_double());
        else if (a % b == 0) dst = int_result(a / b);
        else dst = VmValue::floating(l.as_double() / r.as_double());
        return std::nullopt;
    }
    // A zero divisor is rejected here as well when either side is a Float, so 1.0/0 fails instead
    // of giving an infinity.
    if (r.as_double() == 0) return std::string("Pembagian dengan nol");
    dst = VmValue::floating(l.as_double() / r.as_double());
    return std::nullopt;
}

// Int%Int uses C++ `%`, whose sign follows the left operand (-7 % 3 gives -1). Float operands use
// fmod.
VmOpError modulo(VmValue& dst, const VmValue& l, const VmValue& r) {
    if (!l.is_number() || !r.is_number()) return std::string("Operasi Modulo hanya mendukung bilangan");
    if (l.is_int() && r.is_int()) {
        const int64_t b = r.as_int();
        if (b == 0) return std::string("Modulo dengan nol");
        // A divisor of -1 always yields 0 and skips the `%`, so INT64_MIN % -1 is never evaluated.
        dst = VmValue::integer(b == -1 ? 0 : l.as_int() % b);
        return std::nullopt;
    }
    if (r.as_double() == 0) return std::string("Modulo dengan nol");
    dst = VmValue::floating(std::fmod(l.as_double(), r.as_double()));
    return std::nullopt;
}

// The four decimal opcodes share one path: the name is chosen for messages, and the operation for
// the result. Both operands must already be Desimal; no number is converted.
VmOpError decimal_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r) {
    const char* name = op == OpCode::AddDec ? "AddDec" : op == OpCode::SubDec ? "SubDec" : op == OpCode::MulDec ? "MulDec" : "DivDec";
    if (!l.is_decimal() || !r.is_decimal())
        return fmt::format("Operasi {} memerlukan operand bertipe Desimal", name);
    Result<Desimal, std::string> result = op == OpCode::AddDec   ? decimal_add(l.as_decimal(), r.as_decimal())
                                          : op == OpCode::SubDec ? decimal_sub(l.as_decimal(), r.as_decimal())
                                          : op == OpCode::MulDec ? decimal_mul(l.as_decimal(), r.as_decimal())
                                                                 : decimal_div(l.as_decimal(), r.as_decimal());
    // An error from the decimal arithmetic (for example a division by zero there) becomes this
    // operation's error text.
    if (!result.is_ok()) return result.release_error();
    dst = VmValue::decimal(result.value());
    return std::nullopt;
}

// BitAnd and BitOr also accept two Bools as logical and/or. BitXor and the shifts accept only two
// Ints.
VmOpError bit_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r) {
    const bool ints = l.is_int() && r.is_int();
    const bool bools = l.is_bool() && r.is_bool();
    switch (op) {
        case OpCode::BitAnd:
            if (ints) dst = int_result(l.as_int() & r.as_int());
            else if (bools) dst = VmValue::boolean(l.as_bool() && r.as_bool());
            else return std::string("Operasi BitAnd memerlukan tipe Int atau Bool");
            return std::nullopt;
        case OpCode::BitOr:
            if (ints) dst = int_result(l.as_int() | r.as_int());
            else if (bools) dst = VmValue::boolean(l.as_bool() || r.as_bool());
            else return std::string("Operasi BitOr memerlukan tipe Int atau Bool");
            return std::nullopt;
        case OpCode::BitXor:
            if (!ints) return std::string("Operasi BitXor memerlukan tipe Int");
            dst = int_result(l.as_int() ^ r.as_int());
            return std::nullopt;
        case OpCode::Shl:
            if (!ints) return std::string("Operasi Shl memerlukan tipe Int");
            // Shifting is done on uint64 so that bits shifted into or past the sign bit are
            // defined. The count is taken modulo 64, so a shift by 65 acts as a shift by 1.
            dst = int_result(static_cast<int64_t>(static_cast<uint64_t>(l.as_int()) << (r.as_int() & 63)));
            return std::nullopt;
        default:
            if (!ints) return std::string("Operasi Shr memerlukan tipe Int");
            // The count is masked the same way (a shift by 64 acts as 0), and the signed operand
            // shifts arithmetically, so -8 >> 1 gives -4.
            dst = int_result(l.as_int() >> (r.as_int() & 63));
            return std::nullopt;
    }
}

// Equality as the language has it: numbers by value at any depth (Int 1
// equals Float 1.0, also inside lists), containers element by element, maps
// by key.  Fails past kMaxVmNesting (a value that holds itself ends there).
std::optional<bool> language_equals(const VmValue& a, const VmValue& b, int depth) {
    // Mixed Int/Float pairs compare as doubles, so Int 1 equals Float 1.0. A NaN equals nothing,
    // including itself.
    if (a.is_number() && b.is_number()) {
        if (a.is_int() && b.is_int()) return a.as_int() == b.as_int();
        return a.as_double() == b.as_double();
    }
    // Kinds differ from here on, except for numbers, which were handled above: a Bool never equals
    // an Int.
    if (a.tag() != b.tag()) return false;
    // Scalars use structural equality, so a Decimal matches only when both its raw value and its
    // scale are the same.
    if (!a.is_array() && !a.is_map()) return vm_value_equals(a, b);
    if (depth >= kMaxVmNesting) return std::nullopt;
    if (a.is_array()) {
        const auto& x = a.as_array();
        const auto& y = b.as_array();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            std::optional<bool> eq = language_equals(x[i], y[i], depth + 1);
            // Both a false answer and a depth failure (an empty optional) end the walk and are
            // returned as they are.
            if (!eq || !*eq) return eq;
        }
        return true;
    }
    const auto& x = a.as_map();
    const auto& y = b.as_map();
    if (x.size() != y.size()) return false;
    for (const auto& [key, value] : x) {
        auto it = y.find(key);
        if (it == y.end()) return false;
        std::optional<bool> eq = language_equals(value, it->second, depth + 1);
        if (!eq || !*eq) return eq;
    }
    return true;
}

// -1, 0, 1, or nothing for kinds that have no order.
std::optional<int> order(const VmValue& l, const VmValue& r, bool& unordered_nan) {
    // Order is defined only for number pairs, Decimal pairs and text pairs. Any other pair, such
    // as text against number, has no order.
    if (l.is_int() && r.is_int()) return l.as_int() < r.as_int() ? -1 : l.as_int() > r.as_int() ? 1 : 0;
    if (l.is_number() && r.is_number()) {
        const double x = l.as_double(), y = r.as_double();
        // A NaN reports 0 and sets the flag. The caller then answers false for every comparison
        // instead of using the 0.
        if (std::isnan(x) || std::isnan(y)) {
            unordered_nan = true;
            return 0;
        }
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (l.is_decimal() && r.is_decimal()) {
        const Desimal& x = l.as_decimal();
        const Desimal& y = r.as_decimal();
        // The raw values decide the order first. The scale only breaks a tie between equal raw
        // values.
        if (x.nilai_mentah != y.nilai_mentah) return x.nilai_mentah < y.nilai_mentah ? -1 : 1;
        return x.skala < y.skala ? -1 : x.skala > y.skala ? 1 : 0;
    }
    if (l.is_string() && r.is_string()) {
        // Texts compare by std::string::compare, so the order is by bytes: `"B" < "a"`.
        int c = l.as_string().compare(r.as_string());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return std::nullopt;
}

// Computes Lt, Lte, Gt or Gte from the three-way order. Pairs without an order fail with the
// opcode name and both kind names.
VmOpError comparison(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r) {
    bool nan = false;
    std::optional<int> c = order(l, r, nan);
    if (!c) {
        return fmt::format("Operasi {} tidak dapat membandingkan {} dan {}", opcode_name(static_cast<uint8_t>(op)),
                           vm_tag_name(l.tag()), vm_tag_name(r.tag()));
    }
    bool result = false;
    // With a NaN involved the result stays false, so `NaN < 1`, `NaN >= 1` and `NaN >= NaN` are
    // all false.
    if (!nan) {
        switch (op) {
            case OpCode::Lt: result = *c < 0; break;
            case OpCode::Lte: result = *c <= 0; break;
            case OpCode::Gt: result = *c > 0; break;
            // Every opcode other than the three above, including Gte, is answered as `>=`.
            default: result = *c >= 0; break;
        }
    }
    dst = VmValue::boolean(result);
    return std::nullopt;
}

// An index of the language: negative counts from the end.
std::optional<size_t> position(int64_t given, size_t length) {
    // For length 4: 1 gives 1, -1 gives 3, -5 becomes -1 and is rejected, and 4 is rejected. For
    // length 0, every index is rejected.
    int64_t i = given;
    if (i < 0) i += static_cast<int64_t>(length);
    if (i < 0 || static_cast<uint64_t>(i) >= length) return std::nullopt;
    return static_cast<size_t>(i);
}

// A map that holds this key is a C union instance to the interpreter, which
// reads and writes it differently; the machine leaves such maps to it.
VmOpError check_map_key(const std::string& key) {
    if (key == kCUnionTagKey) return fmt::format("Kunci '{}' tidak didukung VM", key);
    return std::nullopt;
}

// Returns true for an empty list.
bool numeric_elements(const std::vector<VmValue>& items) {
    for (const VmValue& v : items)
        if (!v.is_number()) return false;
    return true;
}

// VecScale takes a list and a numeric scalar. VecDot and VecAdd take two numeric lists of equal
// length. All operand and element checks happen before any output is built.
VmOpError vector_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r) {
    if (op == OpCode::VecScale) {
        if (!r.is_number()) return std::string("VecScale: Skalar harus numerik");
        if (!l.is_array()) return std::string("VecScale: Operand harus bertipe Array");
        if (!numeric_elements(l.as_array())) return std::string("VecScale: Elemen vektor harus numerik");
        std::vector<VmValue> out;
        out.reserve(l.as_array().size());
        // Scaling always yields Floats, even for Int elements and scalar: [1, 2] scaled by 2 gives
        // [2.0, 4.0].
        for (const VmValue& v : l.as_array()) out.push_back(VmValue::floating(v.as_double() * r.as_double()));
        dst = VmValue::array(std::move(out));
        return std::nullopt;
    }
    const char* name = op == OpCode::VecDot ? "VecDot" : "VecAdd";
    if (!l.is_array() || !r.is_array()) return fmt::format("{}: Operand harus bertipe Array", name);
    const auto& x = l.as_array();
    const auto& y = r.as_array();
    if (x.size() != y.size()) return fmt::format("{}: Dimensi vektor tidak sama", name);
    for (size_t i = 0; i < x.size(); ++i)
        if (!x[i].is_number() || !y[i].is_number()) return fmt::format("{}: Elemen vektor harus numerik", name);
    // The dot product accumulates in double, so two empty lists give 0.0.
    if (op == OpCode::VecDot) {
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); ++i) sum += x[i].as_double() * y[i].as_double();
        dst = VmValue::floating(sum);
        return std::nullopt;
    }
    std::vector<VmValue> out;
    out.reserve(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // The error from add is ignored because both elements were checked as numbers, so add
        // cannot fail. Int+Int stays Int, and an overflow becomes Float.
        VmValue sum;
        (void)add(sum, x[i], y[i], false);
        out.push_back(std::move(sum));
    }
    dst = VmValue::array(std::move(out));
    return std::nullopt;
}

// Converts a VM value into the interpreter's Value. Both Int and Float become one number, while
// Decimal and Bytes become their display text. `seen` maps each VM container already met to its
// converted Value.
std::optional<Value> to_runtime(const VmValue& v, std::unordered_map<const VmObject*, Value>& seen, int depth) {
    switch (v.tag()) {
        case VmTag::Nil: return Value();
        case VmTag::Bool: return Value::boolean(v.as_bool());
        case VmTag::Int:
        case VmTag::Float: return Value::number(v.as_double());
        case VmTag::String: return Value::text(v.as_string());
        case VmTag::Decimal:
        case VmTag::Bytes: return Value::text(vm_value_display(v));
        case VmTag::Array:
        case VmTag::Map: break;
    }
    // A container reached again, through sharing or by holding itself, returns the Value recorded
    // for it instead of being walked once more.
    if (auto known = seen.find(v.object()); known != seen.end()) return known->second;
    if (depth >= kMaxVmNesting) return std::nullopt;
    if (v.is_array()) {
        Value list = Value::list();
        // The container is recorded before its children are converted, so a child that refers back
        // to it finds the entry instead of recursing without end.
        seen.emplace(v.object(), list);
        std::vector<Value> items;
        items.reserve(v.as_array().size());
        for (const VmValue& item : v.as_array()) {
            std::optional<Value> converted = to_runtime(item, seen, depth + 1);
            if (!converted) return std::nullopt;
            items.push_back(std::move(*converted));
        }
        // The children are filled in only after all of them converted. A depth failure in any
        // child fails the whole conversion.
        list.as_list() = std::move(items);
        return list;
    }
    Value map = Value::map();
    seen.emplace(v.object(), map);
    ValueMap entries;
    for (const auto& [key, value] : v.as_map()) {
        std::optional<Value> converted = to_runtime(value, seen, depth + 1);
        if (!converted) return std::nullopt;
        entries.insert_or_assign(key, std::move(*converted));
    }
    map.as_map() = std::move(entries);
    return map;
}

}  // namespace

// Dispatches a binary opcode. `compound` only changes Add and Mul: it turns off text joining from
// the right and all repetition.
VmOpError vm_binary_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r, uint32_t imm) {
    const bool compound = (imm & kImmCompound) != 0;
    switch (op) {
        case OpCode::Add: return add(dst, l, r, compound);
        case OpCode::Sub:
            // Sub follows add's number rules: an Int difference that overflows becomes a Float,
            // and non-numbers fail with both debug texts.
            if (l.is_int() && r.is_int()) {
                int64_t d;
                if (__builtin_sub_overflow(l.as_int(), r.as_int(), &d)) dst = VmValue::floating(l.as_double() - r.as_double());
                else dst = vm_number_int(d, l.as_double() - r.as_double());
                return std::nullopt;
            }
            if (l.is_number() && r.is_number()) {
                dst = VmValue::floating(l.as_double() - r.as_double());
                return std::nullopt;
            }
            return debug_pair("Operasi Sub tidak kompatibel: {} - {}", l, r);
        case OpCode::Mul: return multiply(dst, l, r, compound);
        case OpCode::Div: return divide(dst, l, r);
        case OpCode::Mod: return modulo(dst, l, r);
        case OpCode::AddDec:
        case OpCode::SubDec:
        case OpCode::MulDec:
        case OpCode::DivDec: return decimal_op(op, dst, l, r);
        case OpCode::BitAnd:
        case OpCode::BitOr:
        case OpCode::BitXor:
        case OpCode::Shl:
        case OpCode::Shr: return bit_op(op, dst, l, r);
        case OpCode::Eq: {
            std::optional<bool> eq = language_equals(l, r, 0);
            if (!eq) return std::string("Nilai bersarang terlalu dalam untuk dibandingkan VM");
            dst = VmValue::boolean(*eq);
            return std::nullopt;
        }
        // Every other opcode goes to comparison.
        default: return comparison(op, dst, l, r);
    }
}

// Dispatches the read opcodes. Anything that is not ArrayGet, MapGet or ArrayLen is treated as a
// vector opcode.
VmOpError vm_read_op(OpCode op, VmValue& dst, const VmValue& l, const VmValue& r) {
    switch (op) {
        case OpCode::ArrayGet:
            if (l.is_array() && r.is_int()) {
                const auto& items = l.as_array();
                std::optional<size_t> at = position(r.as_int(), items.size());
                if (!at) return fmt::format("Index out of bounds: {} (len: {})", r.as_int(), items.size());
                // The element is copied into a temporary before dst is written, since dst may be
                // the same register as l.
                dst = VmValue(items[*at]);
                return std::nullopt;
            }
            if (l.is_string() && r.is_int()) {
                // Text indices count UTF-8 characters, not bytes, and the result is a
                // one-character text.
                std::optional<size_t> at = position(r.as_int(), vm_string_length(l));
                if (!at) return fmt::format("String index out of bounds: {}", r.as_int());
                dst = VmValue::string(vm_string_char_at(l, *at));
                return std::nullopt;
            }
            if (l.is_map() && r.is_string()) {
                auto it = l.as_map().find(r.as_string());
                // A missing key reads as Nil, not as an error, both here and in MapGet.
                dst = it == l.as_map().end() ? VmValue() : VmValue(it->second);
                return std::nullopt;
            }
            return std::string("ArrayGet memerlukan register Array/String/Map dan index yang valid");
        case OpCode::MapGet: {
            if (!l.is_map() || !r.is_string()) return std::string("MapGet memerlukan Map dan String key");
            auto it = l.as_map().find(r.as_string());
            dst = it == l.as_map().end() ? VmValue() : VmValue(it->second);
            return std::nullopt;
        }
        case OpCode::ArrayLen:
            // Text length counts characters, so a two-byte character adds 1. Maps count their
            // entries.
            if (l.is_string()) dst = VmValue::integer(static_cast<int64_t>(vm_string_length(l)));
            else if (l.is_array()) dst = VmValue::integer(static_cast<int64_t>(l.as_array().size()));
            else if (l.is_map()) dst = VmValue::integer(static_cast<int64_t>(l.as_map().size()));
            else return std::string("ArrayLen target bukan Array/String/Map");
            return std::nullopt;
        default: return vector_op(op, dst, l, r);
    }
}

// Writes through target's heap object, so every value sharing that array or map sees the change.
// On failure, nothing is written.
VmOpError vm_store_op(OpCode op, const VmValue& target, const VmValue& key, const VmValue& value) {
    switch (op) {
        case OpCode::ArrayPush:
            if (!target.is_array()) return std::string("ArrayPush target bukan Array");
            // Pushing has no size check here.
            target.as_array().push_back(value);
            return std::nullopt;
        case OpCode::ArraySet:
            if (target.is_array() && key.is_int()) {
                auto& items = target.as_array();
                std::optional<size_t> at = position(key.as_int(), items.size());
                if (!at) return fmt::format("Index out of bounds saat ArraySet: {}", key.as_int());
                items[*at] = value;
                return std::nullopt;
            }
            if (target.is_map() && key.is_string()) {
                if (VmOpError e = check_map_key(key.as_string())) return e;
                // ArraySet on a map behaves like MapSet: a new key is inserted, and an existing
                // key is overwritten.
                target.as_map().insert_or_assign(key.as_string(), value);
                return std::nullopt;
            }
            return std::string("ArraySet target bukan Array/Map");
        default:
            // The key is checked before the target, so a non-text key fails with the key message
            // even when the target is not a map.
            if (!key.is_string()) return std::string("MapSet key harus String");
            if (!target.is_map()) return std::string("MapSet target bukan Map");
            if (VmOpError e = check_map_key(key.as_string())) return e;
            target.as_map().insert_or_assign(key.as_string(), value);
            return std::nullopt;
    }
}

// Scalars are written directly. Containers go through the interpreter's checked display, so their
// text and failures match what the interpreter itself gives.
VmOpError vm_append_language_display(std::string& out, const VmValue& v) {
    switch (v.tag()) {
        // Nil shows as `nihil` here, while vm_value_display writes `nil`.
        case VmTag::Nil: out += "nihil"; return std::nullopt;
        case VmTag::Bool: out += v.as_bool() ? "benar" : "salah"; return std::nullopt;
        case VmTag::Int: out += std::to_string(v.as_int()); return std::nullopt;
        case VmTag::Float: append_number_display(out, v.as_float()); return std::nullopt;
        case VmTag::String: out += v.as_string(); return std::nullopt;
        case VmTag::Decimal:
        case VmTag::Bytes: out += vm_value_display(v); return std::nullopt;
        case VmTag::Array:
        case VmTag::Map: break;
    }
    // A container is first converted to an interpreter Value with cycle tracking, and only then
    // displayed.
    std::unordered_map<const VmObject*, Value> seen;
    std::optional<Value> converted = to_runtime(v, seen, 0);
    VmOpError failure;
    // A conversion failure and a display failure both end up in `failure`, and the copies are
    // still cleared afterwards.
    if (!converted) {
        failure = "Nilai bersarang terlalu dalam untuk ditampilkan VM";
    } else if (Result<Unit, ControlFlow> shown = append_display_checked(out, *converted, Span{}); !shown.is_ok()) {
        failure = shown.error().pesan();
    }
    // The copies may hold themselves (a list pushed into itself): emptied,
    // they can go.
    for (auto& [object, copy] : seen) {
        if (copy.is_list()) copy.as_list().clear();
        else copy.as_map().clear();
    }
    return failure;
}

}  // namespace tarvo
