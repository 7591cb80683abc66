// Runtimes: built from module definitions, refusing a name bound twice, each
// with its own interpreters, built-in modules, `std` map and state; the
// interpreters made for callbacks and threads stay in the runtime of the call
// that made them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../loaded_program.hpp"
#include "runtime/builtin.hpp"
#include "runtime/engine.hpp"
#include "runtime/imports.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/concurrency/threads.hpp"

using namespace tarvo;
using tarvo::testing_support::LoadedProgram;

namespace {

EvalResult one(CallContext& cx, std::span<const Value>) { return Value::number(1); }
EvalResult call_back(CallContext& cx, std::span<const Value> args) { return cx.call_detached(args[0], {}); }

// A module with a built-in module "uji" and a namespace of `std`; the process
// runtime knows neither.
constexpr BuiltinRow kTestRows[] = {{"satu_uji", 0, one}, {"panggil_uji", 1, call_back}};
constexpr ConstantRow kTestConstants[] = {{"ANGKA_UJI", 7}};
constexpr std::string_view kTestImportNames[] = {"uji"};
constexpr std::string_view kTestImportMembers[] = {"satu_uji", "ANGKA_UJI"};
constexpr AliasRow kTestImportAliases[] = {{"angka", "ANGKA_UJI", {}}, {"cadangan", "tidak_ada", "satu_uji"}};
constexpr ImportModule kTestImports[] = {{kTestImportNames, kTestImportMembers, {}, kTestImportAliases}};
constexpr std::string_view kLateKeys[] = {"akhir"};
constexpr std::string_view kEarlyKeys[] = {"awal", "early"};
constexpr std::string_view kTestNamespaceNames[] = {"satu_uji", "tidak_ada"};
constexpr AliasRow kTestNamespaceAliases[] = {{"one", "satu_uji", {}}};
constexpr StdNamespace kTestNamespaces[] = {
    {2, kLateKeys, kTestNamespaceNames, {}},
    {1, kEarlyKeys, kTestNamespaceNames, kTestNamespaceAliases},
};
constexpr ModuleDef kTestModule{
    .name = "uji",
    .builtins = kTestRows,
    .constants = kTestConstants,
    .imports = kTestImports,
    .std_namespaces = kTestNamespaces,
};
constexpr const ModuleDef* kTestModules[] = {&kTestModule};

std::string shown(const EvalResult& r) {
    return r.is_ok() ? value_to_display_string(r.value()) : control_flow_display_fmt(r.error());
}

std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.as_map()) keys.push_back(k);
    return keys;
}

bool names_missing_module(const EvalResult& r) {
    return r.is_err() && r.error().pesan() == "Berkas modul 'std::uji' tidak ditemukan";
}

}  // namespace

TEST(Runtime, NameBoundTwiceStopsStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static constexpr BuiltinRow kTwice[] = {{"ganda_uji", 0, one}, {"lain_uji", 0, one}, {"ganda_uji", 1, one}};
    static constexpr ModuleDef kTwiceModule{.name = "berulang", .builtins = kTwice};
    static constexpr const ModuleDef* kOneModule[] = {&kTwiceModule};
    EXPECT_DEATH(Runtime rt(kOneModule),
                 "nama bawaan 'ganda_uji' didaftarkan dua kali: oleh modul 'berulang' dan oleh modul 'berulang'");

    // A constant of a later module clashes with a builtin of an earlier one.
    static constexpr ConstantRow kClash[] = {{"satu_uji", 2}};
    static constexpr ModuleDef kClashModule{.name = "penimpa", .constants = kClash};
    static constexpr const ModuleDef* kTwoModules[] = {&kTestModule, &kClashModule};
    EXPECT_DEATH(Runtime rt(kTwoModules),
                 "nama bawaan 'satu_uji' didaftarkan dua kali: oleh modul 'uji' dan oleh modul 'penimpa'");
}

TEST(Runtime, InterpretersSeeOnlyTheirRuntimesBuiltins) {
    Runtime rt(kTestModules);
    LoadedProgram p(rt, "misal a = satu_uji()\nmisal b = ANGKA_UJI\n");
    EXPECT_EQ(p.interp.runtime, &rt);
    ASSERT_TRUE(p.last.is_ok()) << shown(p.last);
    EXPECT_EQ(value_to_display_string(p.global("a")), "1");
    EXPECT_EQ(value_to_display_string(p.global("b")), "7");
    EXPECT_EQ(p.interp.globals->lookup(intern("cetak")), nullptr);

    Interpreter standard = create_interpreter();
    EXPECT_EQ(standard.runtime, &process_runtime());
    EXPECT_EQ(standard.globals->lookup(intern("satu_uji")), nullptr);
    EXPECT_NE(standard.globals->lookup(intern("cetak")), nullptr);
}

TEST(Runtime, ImportsAndStdComeFromTheRuntimesModules) {
    Runtime rt(kTestModules);
    LoadedProgram p(rt, "impor uji sebagai u\n");
    ASSERT_TRUE(p.last.is_ok()) << shown(p.last);
    Value u = p.global("u");
    EXPECT_EQ(keys_of(u), (std::vector<std::string>{"satu_uji", "ANGKA_UJI", "angka", "cadangan"}));
    EXPECT_EQ(value_to_display_string(u.as_map().at("angka")), "7");
    EXPECT_EQ(value_to_display_string(u.as_map().at("cadangan")), "<fungsi bawaan satu_uji>");
    EXPECT_TRUE(names_missing_module(LoadedProgram(process_runtime(), "impor uji\n").last));

    // Namespaces by place; unbound names left out; keys of one namespace share its map.
    Value s = p.global("std");
    EXPECT_EQ(keys_of(s), (std::vector<std::string>{"awal", "early", "akhir"}));
    EXPECT_EQ(keys_of(s.as_map().at("awal")), (std::vector<std::string>{"satu_uji", "one"}));
    EXPECT_TRUE(s.as_map().at("awal").same_payload(s.as_map().at("early")));
    EXPECT_FALSE(s.as_map().at("awal").same_payload(s.as_map().at("akhir")));
    EXPECT_NE(rt.find_import_module("uji"), nullptr);
    EXPECT_EQ(process_runtime().find_import_module("uji"), nullptr);
}

TEST(Runtime, StateIsPerRuntimeAndMadeOnce) {
    struct Counter {
        int calls = 0;
    };
    struct Other {
        std::string text = "awal";
    };
    Runtime a(kTestModules);
    Runtime b(kTestModules);
    ++a.state<Counter>().calls;
    ++a.state<Counter>().calls;
    EXPECT_EQ(a.state<Counter>().calls, 2);
    EXPECT_EQ(b.state<Counter>().calls, 0);
    EXPECT_EQ(&a.state<Counter>(), &a.state<Counter>());
    EXPECT_EQ(a.state<Other>().text, "awal");
    EXPECT_NE(static_cast<void*>(&a.state<Other>()), static_cast<void*>(&a.state<Counter>()));
}

TEST(Runtime, CallbacksAndThreadsStayInTheRuntimeOfTheirCall) {
    Runtime rt(kTestModules);
    LoadedProgram p(rt, "fungsi baca_uji() {\n  impor uji sebagai u\n  kembalikan u[\"angka\"]\n}\n"
                        "misal lewat_bawaan = panggil_uji(baca_uji)\n");
    ASSERT_TRUE(p.last.is_ok()) << shown(p.last);
    // A builtin that the program calls runs its callback in the program's runtime.
    EXPECT_EQ(value_to_display_string(p.global("lewat_bawaan")), "7");

    // The fresh interpreter of a detached call belongs to the runtime given.
    EXPECT_EQ(shown(tree_walker_engine().call_detached(rt, p.global("baca_uji"), {}, Span{1, 1})), "7");
    EXPECT_TRUE(names_missing_module(
        tree_walker_engine().call_detached(process_runtime(), p.global("baca_uji"), {}, Span{1, 1})));
    // A context's runtime: the detached call's, else the process runtime.
    EXPECT_EQ(&CallContext(Span{1, 1}, nullptr, rt).runtime(), &rt);
    EXPECT_EQ(&CallContext(Span{1, 1}).runtime(), &process_runtime());

    // A thread started by a call in `rt` runs on an interpreter of `rt`.
    CallContext cx(Span{1, 1}, nullptr, rt);
    const Value fn[] = {p.global("baca_uji")};
    EvalResult handle = builtin_buat_utas(cx, fn);
    ASSERT_TRUE(handle.is_ok()) << shown(handle);
    const Value joined[] = {handle.value()};
    EXPECT_EQ(shown(builtin_gabung_utas(cx, joined)), "7");
}
