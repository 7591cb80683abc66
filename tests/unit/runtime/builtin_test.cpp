/*
 * Tests the builtin table a Runtime builds from module definitions, builtin function records with
 * their arity checks, and the process-wide runtime with its std namespace. Modules are read in
 * order: each module's rows first, then its constants, into a table looked up by name or symbol.
 * Builtin values with the same name, arity, handler and final flag share one record. Calls go
 * through call_value with an interpreter, or through the tree-walking engine's call_detached
 * without one, and a handler sees the difference through CallContext::caller().
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/builtin.hpp"
#include "runtime/engine.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"

using namespace tarvo;

namespace {

// Handlers returning 1 and 2, so a test can tell which one an entry points at.
EvalResult first(CallContext& cx, std::span<const Value>) { return Value::number(1); }
EvalResult second(CallContext& cx, std::span<const Value>) { return Value::number(2); }

}  // namespace

TEST(BuiltinTable, ModulesBindRowsThenConstantsInOrder) {
    // kAnyArity makes a row with no fixed arity; the built record's arity is then empty, as
    // checked below.
    static constexpr BuiltinRow kRows[] = {{"uji_nol", 0, first}, {"uji_bebas", kAnyArity, second}};
    static constexpr ConstantRow kConstants[] = {{"UJI_PI", 3.14}};
    static constexpr BuiltinRow kLater[] = {{"uji_dua", 2, first}};
    static constexpr ModuleDef kFirst{.name = "pertama", .builtins = kRows, .constants = kConstants};
    static constexpr ModuleDef kSecond{.name = "kedua", .builtins = kLater};
    // Entries follow this order: kFirst's two rows, then its constant, then kSecond's row.
    static constexpr const ModuleDef* kModules[] = {&kFirst, &kSecond};
    Runtime rt(kModules);
    const BuiltinTable& t = rt.builtins();

    std::vector<std::string> names;
    for (const BuiltinEntry& e : t.entries()) names.push_back(symbol_name(e.symbol));
    EXPECT_EQ(names, (std::vector<std::string>{"uji_nol", "uji_bebas", "UJI_PI", "uji_dua"}));
    // Every entry, function or constant alike, is marked is_const.
    for (const BuiltinEntry& e : t.entries()) EXPECT_TRUE(e.is_const) << symbol_name(e.symbol);

    const BuiltinFunction& f = t.lookup("uji_nol")->as_builtin();
    EXPECT_EQ(f.arity, 0u);
    EXPECT_EQ(f.symbol, intern("uji_nol"));
    EXPECT_EQ(value_to_display_string(*t.lookup("uji_nol")), "<fungsi bawaan uji_nol>");
    EXPECT_FALSE(t.lookup("uji_bebas")->as_builtin().arity.has_value());
    // A handler can be called directly with a CallContext built from a Span and its record, here
    // with no arguments.
    CallContext cx(Span{1, 1}, &t.lookup("uji_bebas")->as_builtin());
    EXPECT_EQ(t.lookup("uji_bebas")->as_builtin().handler(cx, {}).value().as_number(), 2);
    EXPECT_EQ(t.lookup("UJI_PI")->as_number(), 3.14);
    EXPECT_EQ(t.lookup("uji_dua")->as_builtin().arity, 2u);
    // Both an unknown symbol and kNoSymbol give nullptr rather than failing.
    EXPECT_EQ(t.lookup(intern("uji_tidak_ada")), nullptr);
    EXPECT_EQ(t.lookup(kNoSymbol), nullptr);

    // A second runtime of the same rows shares their records.
    Runtime again(kModules);
    // A second Runtime built from the same static rows hands out the very same BuiltinFunction
    // object, compared by address.
    EXPECT_EQ(&again.builtins().lookup("uji_nol")->as_builtin(), &f);
}

// A number can be added. Adding a list kills the process with a message containing "tabel bawaan".
TEST(BuiltinTable, HoldsOnlyValuesWithoutAReferenceCount) {
    BuiltinTable t;
    t.add(intern("PI_UJI"), Value::number(3.14), true);
    EXPECT_EQ(t.lookup("PI_UJI")->as_number(), 3.14);
    EXPECT_DEATH(t.add(intern("daftar_uji"), Value::list(), true), "tabel bawaan");
}

TEST(BuiltinFunction, RuntimeRecordsAreInterned) {
    // Same name, arity and handler give one record. No arity, or the extra true flag, gives a
    // different record.
    Value a = make_builtin_value("__c_ffi::puts", 1, first);
    Value b = make_builtin_value("__c_ffi::puts", 1, first);
    EXPECT_EQ(&a.as_builtin(), &b.as_builtin());
    EXPECT_NE(&make_builtin_value("__c_ffi::puts", std::nullopt, first).as_builtin(), &a.as_builtin());
    EXPECT_NE(&make_builtin_value("__c_ffi::puts", 1, first, true).as_builtin(), &a.as_builtin());
    EXPECT_FALSE(values_equal(a, b));  // builtins are never equal, not even to themselves
    // Builtins of the shared process runtime carry the symbol interned from their name.
    EXPECT_EQ(process_runtime().builtins().lookup("cetak")->as_builtin().symbol, intern("cetak"));
}

namespace {

// The number of arguments, and whether a calling interpreter was given.
EvalResult counted(CallContext& cx, std::span<const Value> args) {
    // Returns a list of the argument count and whether caller() is set, which displays as benar or
    // salah.
    return Value::list({Value::number(static_cast<double>(args.size())), Value::boolean(cx.caller() != nullptr)});
}

// The same after refusing another count than the arity, as an ordinary call
// of a program would.
EvalResult checked(CallContext& cx, std::span<const Value> args) {
    // TRY returns check_arity's error at once, before counting.
    TRY(cx.check_arity(args.size()));
    return counted(cx, args);
}

}  // namespace

TEST(BuiltinFunction, ArityIsCheckedByTheCallOrByTheHandler) {
    Interpreter interp = create_interpreter();
    const Value plain = make_builtin_value("uji_hitung", 2, counted);
    // The trailing true leaves the arity check to the handler: the call passes all three arguments
    // through.
    const Value own = make_builtin_value("uji_hitung_bebas", 2, counted, true);
    const Value own_checked = make_builtin_value("uji_hitung_sendiri", 2, checked, true);
    const Value two[2] = {Value::number(1), Value::number(2)};
    const Value three[3] = {Value::number(1), Value::number(2), Value::number(3)};
    const Value one[1] = {Value::number(1)};
    // Through an interpreter, so caller() is set and the list's second element shows benar.
    auto call = [&](const Value& b, std::span<const Value> args) { return call_value(interp, b, args, Span{1, 1}); };
    // With no interpreter, caller() is null and the second element shows salah. Here check_arity
    // accepts 3 arguments against arity 2 and refuses only fewer, with a different message.
    auto detached = [](const Value& b, std::span<const Value> args) {
        return tree_walker_engine().call_detached(process_runtime(), b, args, Span{1, 1});
    };
    // Every call runs while the array is built, before any comparison.
    struct Case {
        const char* what;
        EvalResult result;
        const char* expected;  // display text, or the error message
    } cases[] = {
        {"ordinary call", call(plain, three), "Fungsi bawaan 'uji_hitung' mengharapkan 2 argumen, tetapi menerima 3"},
        {"ordinary call, right count", call(plain, two), "[2, benar]"},
        {"unchecked by the call", call(own, three), "[3, benar]"},
        {"handler's own check", call(own_checked, three),
         "Fungsi bawaan 'uji_hitung_sendiri' mengharapkan 2 argumen, tetapi menerima 3"},
        {"handler's own check, right count", call(own_checked, two), "[2, benar]"},
        {"detached, more", detached(own_checked, three), "[3, salah]"},
        {"detached, fewer", detached(own_checked, one),
         "Fungsi bawaan 'uji_hitung_sendiri' memerlukan 2 argumen, tetapi hanya menerima 1"},
    };
    for (const Case& c : cases) {
        // A success is compared by its display text, for example "[2, benar]", and a failure by
        // its pesan.
        std::string shown = c.result.is_ok() ? value_to_display_string(c.result.value()) : c.result.error().pesan();
        EXPECT_EQ(shown, c.expected) << c.what;
    }
}

// Four threads ask for process_runtime at once. All must get the address a later call returns.
TEST(CoreRegistrar, ProcessRuntimeIsBuiltOnceAndShared) {
    const Runtime* seen[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&seen, i] { seen[i] = &process_runtime(); });
    for (auto& th : threads) th.join();
    for (const Runtime* p : seen) EXPECT_EQ(p, &process_runtime());

    const BuiltinTable& t = process_runtime().builtins();
    EXPECT_EQ(symbol_name(t.entries()[0].symbol), "cetak");  // io registers first
    struct Case {
        const char* name;
        std::optional<uint32_t> arity;
    } cases[] = {{"pulihkan", 0}, {"recover", 0}, {"jatuhkan", 1}, {"_cek_guard_cocok", 2},
                 {"_pinjam_rust", 3}, {"_pinjam_field_rust", 4}, {"_eksekusi_pilih_saluran", std::nullopt}};
    // Each internal builtin is present with the listed arity, none for _eksekusi_pilih_saluran.
    // Its handler, called with no arguments, returns nihil.
    for (const Case& c : cases) {
        const Value* v = t.lookup(intern(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->as_builtin().arity, c.arity) << c.name;
        CallContext cx(Span{1, 1}, &v->as_builtin());
        EXPECT_TRUE(v->as_builtin().handler(cx, std::span<const Value>()).value().is_nihil());
    }
}

TEST(CoreRegistrar, StdNamespacesShareMapsPerInterpreter) {
    Value s = process_runtime().make_std_namespace();
    ASSERT_TRUE(s.is_map());
    const ValueMap& m = s.as_map();
    std::vector<std::string> keys;
    // Keys come back in this fixed order, aliases next to their originals.
    for (const auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"matematika", "math", "teks", "string", "koleksi", "collections",
                                              "json", "ai", "tensor", "gpu", "python"}));
    // Alias keys share one map payload (math and matematika, teks and string, ai and gpu), while
    // json and python are separate.
    EXPECT_TRUE(m.at("math").same_payload(m.at("matematika")));
    EXPECT_TRUE(m.at("teks").same_payload(m.at("string")));
    EXPECT_TRUE(m.at("ai").same_payload(m.at("gpu")));
    EXPECT_FALSE(m.at("json").same_payload(m.at("python")));
    // Writing through math shows up under matematika because both hold the same payload.
    m.at("math").as_map().insert_or_assign("baru", Value::number(1));
    EXPECT_TRUE(m.at("matematika").as_map().contains("baru"));

    Value other = process_runtime().make_std_namespace();  // each interpreter gets its own maps
    // A second namespace builds new maps, so it has neither this payload nor the key added above.
    EXPECT_FALSE(other.as_map().at("math").same_payload(m.at("math")));
    EXPECT_FALSE(other.as_map().at("math").as_map().contains("baru"));
    EXPECT_FALSE(other.as_map().at("math").as_map().contains("round"));  // its target is never bound
}
