// Smart pointers and vectors as plain value builders: a box, a reference cell
// and a counted pointer are tagged maps holding the wrapped value (shared, not
// copied) under "nilai"; `vektor` builds a list.  Helpers serve generated
// code: `_ulang_elemen` is the repeat form of a list literal («[0; 3]»), and
// `_klon_instans` and `_sama_instans` serve the copy and equality methods that
// the clone and eq attributes derive.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/operators.hpp"
#include "stdlib/args.hpp"
#include "stdlib/concurrency/waitgroup_mutex.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

Value tagged(const char* type, const Value& value) {
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(type));
    m.insert_or_assign("nilai", value);
    return Value::map(std::move(m));
}

EvalResult kotak(CallContext& cx, std::span<const Value> args) { return tagged("Kotak", args[0]); }

EvalResult sel_ref(CallContext& cx, std::span<const Value> args) {
    Value cell = tagged("SelRef", args[0]);
    cell.as_map().insert_or_assign("_pembaca", Value::number(0));
    cell.as_map().insert_or_assign("_penulis", Value::boolean(false));
    return cell;
}

EvalResult rc(CallContext& cx, std::span<const Value> args) {
    Value pointer = tagged("Rc", args[0]);
    pointer.as_map().insert_or_assign("_strong_count", Value::number(1));
    return pointer;
}

EvalResult vektor(CallContext& cx, std::span<const Value> args) {
    return Value::list(std::vector<Value>(args.begin(), args.end()));
}

// The count is an `angka` or a `boolean`; NaN and negative counts give an
// empty list.  A list beyond kMaxListElements is refused rather than
// attempted.
EvalResult ulang_elemen(CallContext& cx, std::span<const Value> args) {
    const Value& count_arg = args[1];
    uint64_t count;
    if (count_arg.is_bool()) {
        count = count_arg.as_bool() ? 1 : 0;
    } else {
        count = to_address(TRY(expect_number_argument(count_arg, cx.span)));
    }
    if (count > kMaxListElements) return runtime_err(kTooLargeMessage, cx.span);
    return Value::list(std::vector<Value>(static_cast<size_t>(count), args[0]));
}

// A new instance of the same definition whose field map is new: assigning a
// field of the copy leaves the source alone, while lists and maps held in
// fields stay shared.
EvalResult klon_instans(CallContext& cx, std::span<const Value> args) {
    const Value& source = args[0];
    if (!source.is_struct_instance()) return source;
    const StructInstance& inst = source.as_struct_instance();
    Value copy = Value::struct_instance(inst.definition, inst.slots);
    if (inst.added) copy.as_struct_instance().added = std::make_unique<ValueMap>(*inst.added);
    return copy;
}

// The derived equality method compares like `==`, so a value that contains
// itself is reported rather than answered with salah.
EvalResult sama_instans(CallContext& cx, std::span<const Value> args) {
    return Value::boolean(TRY(values_equal_checked(args[0], args[1], cx.span)));
}

constexpr BuiltinRow kSmartPointerBuiltins[] = {
    {"_klon_instans", 1, klon_instans},
    {"_sama_instans", 2, sama_instans},
    {"_ulang_elemen", 2, ulang_elemen},
    {"Kotak", 1, kotak},
    {"Box", 1, kotak},
    {"kotak_baru", 1, kotak},
    {"SelRef", 1, sel_ref},
    {"RefCell", 1, sel_ref},
    {"sel_ref_baru", 1, sel_ref},
    {"Rc", 1, rc},
    {"Arc", 1, rc},
    {"MutexRust", 1, builtin_kunci_mutex},
    {"vektor", kAnyArity, vektor},
    {"vec", kAnyArity, vektor},
};

}  // namespace

constexpr ModuleDef kSmartPointerModule{.name = "smart_pointers", .builtins = kSmartPointerBuiltins};

}  // namespace tarvo
