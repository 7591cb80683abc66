/*
 * Wraps a C++ Counter struct as a host object of type "Penghitung", then checks how that object
 * behaves inside the runtime. kCounter pairs a method table with a finaliser. counter() allocates
 * a Counter and hands it to a Value, and the finaliser bumps a caller-owned int before deleting
 * the struct. The tests count finaliser runs as copies are dropped from variables, lists, maps and
 * long chains. They also check display, equality and kind names, and run scripts through run_with,
 * where each method receives the object as args[0].
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lang/parser.hpp"
#include "runtime/environment.hpp"
#include "runtime/host_object.hpp"
#include "runtime/interpreter.hpp"

using namespace tarvo;

namespace {

// A counter that knows how often its finaliser ran, and may hold another
// value (to chain objects).
struct Counter {
    double n = 0;
    // Points at a counter owned by the test, which must outlive every copy of the object because
    // the finaliser writes through it.
    int* finalised;
    // Destroyed along with the Counter in the finaliser, so dropping one object can release the
    // next one it holds.
    Value next;
};

// Assumes v is a host object made by counter(); the data pointer is cast back without looking at
// its type.
Counter& counter_of(const Value& v) { return *static_cast<Counter*>(v.as_host_object().data); }

// args[0] is the receiver and args[1] the one argument the "tambah" row allows; the total is kept
// in the struct, so tambah(2) then tambah(3) from 0 gives 2, then 5.
EvalResult add(CallContext&, std::span<const Value> args) {
    Counter& c = counter_of(args[0]);
    c.n += args[1].as_number();
    return Value::number(c.n);
}

// The "nilai" row has arity 0, so args holds only the receiver.
EvalResult value_of(CallContext&, std::span<const Value> args) { return Value::number(counter_of(args[0]).n); }

// Everything it was given, the receiver first.
EvalResult echo(CallContext&, std::span<const Value> args) {
    // With kAnyArity the list includes the receiver, so c.gema(1, "dua") yields three elements,
    // the object first.
    return Value::list(std::vector<Value>(args.begin(), args.end()));
}

// Each row gives the script-visible name, the argument count not counting the receiver, and the
// native function; calling c.nilai(1) fails with "expects 0, got 1".
constexpr BuiltinRow kCounterMethods[] = {
    {"tambah", 1, add},
    {"nilai", 0, value_of},
    {"gema", kAnyArity, echo},
};

// The type name is what display, repr and value_type_name show; the noexcept finaliser runs once
// per object, when its last holder lets go.
const HostType kCounter{"Penghitung", kCounterMethods, [](void* data) noexcept {
                            auto* c = static_cast<Counter*>(data);
                            ++*c->finalised;
                            delete c;
                        }};

Value counter(int& finalised, Value next = Value()) {
    // Each object starts at n = 0 and owns its Counter from here on; the caller must not delete
    // it.
    return Value::host_object(kCounter, new Counter{0, &finalised, std::move(next)});
}

// Runs `source` with `c` bound to `object`; the result, or the error's display text.
std::string run_with(const Value& object, std::string_view source) {
    // A fresh interpreter per call binds `c` as a global, and is destroyed on return, so any copy
    // it kept would have to show in the finaliser count; a parse failure is recorded and gives "".
    ParseResult<Program> parsed = parse_source(source);
    EXPECT_TRUE(parsed.is_ok());
    if (!parsed.is_ok()) return "";
    Program program = parsed.release_value();
    Interpreter interp = create_interpreter();
    interp.globals->define(intern("c"), object, false);
    EvalResult r = run_program(interp, program.statements);
    return r.is_ok() ? value_to_display_string(r.value()) : control_flow_display_fmt(r.error());
}

}  // namespace

// `a` is held by a, b, three slots of list, the map entry and, through map and list, by nested;
// clearing a, b and the list variable leaves nested holding it, and only leaving the block drops
// the last holder.
TEST(HostObject, FinaliserRunsOnceWhenTheLastCopyGoes) {
    int finalised = 0;
    {
        Value a = counter(finalised);
        Value b = a;
        {
            Value list = Value::list({a, a, b});
            ValueMap m;
            m.insert_or_assign("k", a);
            Value map = Value::map(std::move(m));
            Value nested = Value::list({map, list});
            a = Value();
            b = Value();
            EXPECT_EQ(finalised, 0);
            list = Value();
            EXPECT_EQ(finalised, 0) << "the nested list still holds the map and the list";
        }
        EXPECT_EQ(finalised, 1);
    }
    EXPECT_EQ(finalised, 1);

    // Held only by a list that is dropped.
    finalised = 0;
    Value list = Value::list({counter(finalised), counter(finalised)});
    // The same object now sits in two slots of the list, yet dropping the list runs each of the
    // two finalisers once, giving 2, not 3.
    list.as_list().push_back(list.as_list()[0]);
    list = Value::nihil();
    EXPECT_EQ(finalised, 2);

    // Held only by a map whose entry is replaced.
    finalised = 0;
    ValueMap m;
    m.insert_or_assign("k", counter(finalised));
    Value map = Value::map(std::move(m));
    // Overwriting the entry releases the map's only reference at once, before the map itself goes.
    map.as_map().insert_or_assign("k", Value::number(1));
    EXPECT_EQ(finalised, 1);
}

TEST(HostObject, FinalisersThatReleaseValuesDoNotNest) {
    // Each object holds the next; dropping the head finalises the whole chain
    // without one stack frame per link.
    int finalised = 0;
    constexpr int kLinks = 200000;
    Value head;
    // Moving head into the new list makes that link its only holder; a copy would leave the loop
    // variable holding it and no finaliser would cascade.
    for (int i = 0; i < kLinks; ++i) head = counter(finalised, Value::list({std::move(head)}));
    head = Value();
    EXPECT_EQ(finalised, kLinks);
}

// Equality goes by object identity: a and a2 share one payload and compare equal, while b, whose n
// is also 0, does not; lists compare their elements the same way.
TEST(HostObject, DisplayEqualityAndKind) {
    int finalised = 0;
    Value a = counter(finalised);
    Value b = counter(finalised);
    EXPECT_EQ(value_to_display_string(a), "<Penghitung>");
    EXPECT_EQ(value_to_repr_string(Value::list({a})), "[<Penghitung>]");
    EXPECT_EQ(value_type_name(a), "Penghitung");
    EXPECT_EQ(value_kind_name(ValueKind::ObjekHost), "objek_host");
    EXPECT_EQ(value_debug_string(a), "ObjekHost(<Penghitung>)");
    EXPECT_TRUE(value_is_truthy(a));
    Value a2 = a;
    EXPECT_TRUE(values_equal(a, a2));
    EXPECT_TRUE(a.same_payload(a2));
    EXPECT_FALSE(values_equal(a, b)) << "two objects of one type are two objects";
    EXPECT_TRUE(values_equal(Value::list({a}), Value::list({a2})));
}

// The cases run in order on one object, so the first leaves n at 5, which is checked after the
// loop.
TEST(HostObject, MethodsGetTheReceiverFirst) {
    int finalised = 0;
    Value c = counter(finalised);
    struct Case {
        const char* source;
        const char* result;
    } cases[] = {
        {"c.tambah(2)\nc.tambah(3)\nc.nilai()", "5"},
        {"misal r = c.gema(1, \"dua\")\nmisal hasil = [r[0] == c, r[1], r[2], panjang(r)]\nhasil", "[benar, 1, \"dua\", 3]"},
        {"c.nilai(1)", "Galat Runtime [baris 1, kolom 8]: Metode 'nilai' pada Penghitung mengharapkan 0 "
                       "argumen, tetapi menerima 1"},
        {"c.hilang()", "Galat Runtime [baris 1, kolom 9]: Tipe 'Penghitung' tidak mendukung pengaksesan dengan "
                       "indeks [] atau ."},
        {"[tipe(c), ke_teks(c), c == c, ke_boolean(c)]", "[\"Penghitung\", \"<Penghitung>\", benar, benar]"},
        {"ke_json([c])", "[\"<Penghitung>\"]"},
        // Another thread gets the display text, as for the other kinds without a copy of their own.
        {"misal s = buat_saluran(1)\nsaluran_kirim(s, c)\nmisal t = saluran_terima(s)\nmisal hasil = [tipe(t), t]\nhasil",
         "[\"teks\", \"<Penghitung>\"]"},
    };
    // Each case gets its own interpreter from run_with, so only `c` carries state between them.
    for (const Case& k : cases) EXPECT_EQ(run_with(c, k.source), k.result) << k.source;
    EXPECT_EQ(counter_of(c).n, 5);
    c = Value();
    // Dropping the test's own copy must be enough to finalise, showing no interpreter, channel or
    // thread kept one.
    EXPECT_EQ(finalised, 1) << "the interpreters of the runs kept no copy";
}
