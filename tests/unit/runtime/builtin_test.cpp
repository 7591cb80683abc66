#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/builtin.hpp"
#include "runtime/engine.hpp"
#include "runtime/interpreter.hpp"
#include "stdlib/registrar.hpp"

using namespace tarvo;

namespace {

EvalResult first(CallContext& cx, std::span<const Value>) { return Value::number(1); }
EvalResult second(CallContext& cx, std::span<const Value>) { return Value::number(2); }

}  // namespace

TEST(BuiltinTable, LaterRegistrationReplacesInPlace) {
    BuiltinTable t;
    register_builtin_fixed(t, "uji_ganda", 2, first);
    register_builtin_variadic(t, "uji_lain", first);
    register_builtin_fixed(t, "uji_ganda", 1, second);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(symbol_name(t.entries()[0].symbol), "uji_ganda");  // keeps its first position

    const Value* v = t.lookup(intern("uji_ganda"));
    ASSERT_NE(v, nullptr);
    const BuiltinFunction& f = v->as_builtin();
    EXPECT_EQ(f.arity, 1u);
    CallContext cx(Span{1, 1}, &f);
    EXPECT_EQ(f.handler(cx, std::span<const Value>()).value().as_number(), 2);
    EXPECT_EQ(value_to_display_string(*v), "<fungsi bawaan uji_ganda>");
    EXPECT_TRUE(t.find(intern("uji_ganda"))->is_const);

    EXPECT_FALSE(t.lookup(intern("uji_lain"))->as_builtin().arity.has_value());
    EXPECT_EQ(t.lookup(intern("uji_tidak_ada")), nullptr);
    EXPECT_EQ(t.lookup(kNoSymbol), nullptr);
}

TEST(BuiltinTable, RowsKeepTheirArities) {
    static constexpr BuiltinRow rows[] = {{"uji_nol", 0, first}, {"uji_bebas", kAnyArity, first}};
    BuiltinTable t;
    register_builtins(t, rows);
    EXPECT_EQ(t.lookup("uji_nol")->as_builtin().arity, 0u);
    EXPECT_FALSE(t.lookup("uji_bebas")->as_builtin().arity.has_value());
}

TEST(BuiltinTable, HoldsOnlyValuesWithoutAReferenceCount) {
    BuiltinTable t;
    t.define("PI_UJI", Value::number(3.14), true);
    EXPECT_EQ(t.lookup("PI_UJI")->as_number(), 3.14);
    EXPECT_DEATH(t.define("daftar_uji", Value::list(), true), "tabel bawaan");
}

TEST(BuiltinFunction, RuntimeRecordsAreInterned) {
    Value a = make_builtin_value("__c_ffi::puts", 1, first);
    Value b = make_builtin_value("__c_ffi::puts", 1, first);
    EXPECT_EQ(&a.as_builtin(), &b.as_builtin());
    EXPECT_NE(&make_builtin_value("__c_ffi::puts", std::nullopt, first).as_builtin(), &a.as_builtin());
    EXPECT_NE(&make_builtin_value("__c_ffi::puts", 1, first, true).as_builtin(), &a.as_builtin());
    EXPECT_FALSE(values_equal(a, b));  // builtins are never equal, not even to themselves
    EXPECT_EQ(builtin_table().lookup("cetak")->as_builtin().symbol, intern("cetak"));
}

namespace {

// The number of arguments, and whether a calling interpreter was given.
EvalResult counted(CallContext& cx, std::span<const Value> args) {
    return Value::list({Value::number(static_cast<double>(args.size())), Value::boolean(cx.caller() != nullptr)});
}

// The same after refusing another count than the arity, as an ordinary call
// of a program would.
EvalResult checked(CallContext& cx, std::span<const Value> args) {
    TRY(cx.check_arity(args.size()));
    return counted(cx, args);
}

}  // namespace

TEST(BuiltinFunction, ArityIsCheckedByTheCallOrByTheHandler) {
    Interpreter interp = create_interpreter();
    const Value plain = make_builtin_value("uji_hitung", 2, counted);
    const Value own = make_builtin_value("uji_hitung_bebas", 2, counted, true);
    const Value own_checked = make_builtin_value("uji_hitung_sendiri", 2, checked, true);
    const Value two[2] = {Value::number(1), Value::number(2)};
    const Value three[3] = {Value::number(1), Value::number(2), Value::number(3)};
    const Value one[1] = {Value::number(1)};
    auto call = [&](const Value& b, std::span<const Value> args) { return call_value(interp, b, args, Span{1, 1}); };
    auto detached = [](const Value& b, std::span<const Value> args) {
        return tree_walker_engine().call_detached(b, args, Span{1, 1});
    };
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
        std::string shown = c.result.is_ok() ? value_to_display_string(c.result.value()) : c.result.error().pesan();
        EXPECT_EQ(shown, c.expected) << c.what;
    }
}

TEST(CoreRegistrar, ProcessTableIsBuiltOnceAndShared) {
    const BuiltinTable* seen[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&seen, i] { seen[i] = &builtin_table(); });
    for (auto& th : threads) th.join();
    for (const BuiltinTable* p : seen) EXPECT_EQ(p, &builtin_table());

    const BuiltinTable& t = builtin_table();
    EXPECT_EQ(symbol_name(t.entries()[0].symbol), "cetak");  // io registers first
    struct Case {
        const char* name;
        std::optional<uint32_t> arity;
    } cases[] = {{"pulihkan", 0}, {"recover", 0}, {"jatuhkan", 1}, {"_cek_guard_cocok", 2},
                 {"_pinjam_rust", 3}, {"_pinjam_field_rust", 4}, {"_eksekusi_pilih_saluran", std::nullopt}};
    for (const Case& c : cases) {
        const Value* v = builtin_lookup(intern(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->as_builtin().arity, c.arity) << c.name;
        CallContext cx(Span{1, 1}, &v->as_builtin());
        EXPECT_TRUE(v->as_builtin().handler(cx, std::span<const Value>()).value().is_nihil());
    }
}

TEST(CoreRegistrar, StdNamespacesShareMapsPerInterpreter) {
    Value s = build_std_namespace();
    ASSERT_TRUE(s.is_map());
    const ValueMap& m = s.as_map();
    std::vector<std::string> keys;
    for (const auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"matematika", "math", "teks", "string", "koleksi", "collections",
                                              "json", "ai", "tensor", "gpu", "python"}));
    EXPECT_TRUE(m.at("math").same_payload(m.at("matematika")));
    EXPECT_TRUE(m.at("teks").same_payload(m.at("string")));
    EXPECT_TRUE(m.at("ai").same_payload(m.at("gpu")));
    EXPECT_FALSE(m.at("json").same_payload(m.at("python")));
    m.at("math").as_map().insert_or_assign("baru", Value::number(1));
    EXPECT_TRUE(m.at("matematika").as_map().contains("baru"));

    Value other = build_std_namespace();  // each interpreter gets its own maps
    EXPECT_FALSE(other.as_map().at("math").same_payload(m.at("math")));
    EXPECT_FALSE(other.as_map().at("math").as_map().contains("baru"));
    EXPECT_FALSE(other.as_map().at("math").as_map().contains("round"));  // its target is never bound
}
