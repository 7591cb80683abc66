// Detached calls: the fresh interpreter of a user function, and the
// direct handler call of a builtin that no arity check guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "runtime/builtin.hpp"
#include "runtime/engine.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"

using namespace tarvo;

namespace {

// Parses and runs a program on a fresh interpreter at construction. A parse or run failure is
// recorded as a test failure rather than aborting. The parsed Program is kept as a member next to
// the interpreter.
struct LoadedProgram {
    Interpreter interp = create_interpreter();
    tarvo::Program parsed;

    explicit LoadedProgram(std::string_view source) {
        ParseResult<tarvo::Program> p = parse_source(source);
        EXPECT_TRUE(p.is_ok()) << (p.is_ok() ? "" : p.error().pesan);
        // On a parse error nothing runs, so global reports every name as missing.
        if (!p.is_ok()) return;
        parsed = p.release_value();
        EvalResult r = run_program(interp, parsed.statements);
        EXPECT_TRUE(r.is_ok()) << (r.is_ok() ? "" : control_flow_display_fmt(r.error()));
    }
    // Returns a copy of the named global, or a default Value with a failure when the name is
    // absent.
    Value global(const char* name) {
        const Value* v = interp.globals->lookup(intern(name));
        EXPECT_NE(v, nullptr) << name;
        return v ? *v : Value();
    }
};

std::string shown(const EvalResult& r) {
    return r.is_ok() ? value_to_display_string(r.value()) : control_flow_display_fmt(r.error());
}

Value builtin(const char* name) { return *process_runtime().builtins().lookup(intern(name)); }

// Calls through the tree-walker engine's call_detached on the process runtime, without any caller
// interpreter.
EvalResult detached(const Value& callee, std::span<const Value> args, Span span) {
    return tree_walker_engine().call_detached(process_runtime(), callee, args, span);
}

}  // namespace

// A detached call still runs in the scopes the function captured, so two calls with 4 raise the
// global total to 4 and then to 8.
TEST(CallValueDetached, UserFunctionChangesTheScopesItCaptured) {
    LoadedProgram p("misal total = 0\n"
              "fungsi tambahkan(x) { total = total + x\n kembalikan total }\n");
    const Value args[] = {Value::number(4)};
    EXPECT_EQ(shown(detached(p.global("tambahkan"), args, Span{7, 3})), "4");
    EXPECT_EQ(shown(detached(p.global("tambahkan"), args, Span{7, 3})), "8");
    EXPECT_EQ(value_to_display_string(p.global("total")), "8");
}

// The callee starts with no panic and no pending defers of its own. pulihkan inside it finds
// nothing, and the caller's panic_message stays as set. The deferred call runs after the body, so
// log ends body-first, and defer_start and deferred are back where they were.
TEST(CallValueDetached, InterpreterStateStartsEmptyAndStaysWithTheCall) {
    LoadedProgram p("misal log = []\n"
              "fungsi pulih() { kembalikan pulihkan() }\n"
              "fungsi dengan_tunda() { tunda tambah(log, \"tunda\")\n tambah(log, \"badan\") }\n");
    // The caller's pending panic is not the callback's to recover.
    p.interp.panic_message = "panik pemanggil";
    EXPECT_EQ(shown(detached(p.global("pulih"), {}, Span{1, 1})), "nihil");
    EXPECT_EQ(p.interp.panic_message, "panik pemanggil");
    // Deferred calls run before the call returns, on the callback's own stack.
    const size_t frame_start = p.interp.defer_start;
    ASSERT_TRUE(detached(p.global("dengan_tunda"), {}, Span{1, 1}).is_ok());
    EXPECT_EQ(value_to_display_string(p.global("log")), "[\"badan\", \"tunda\"]");
    EXPECT_EQ(p.interp.defer_start, frame_start);
    EXPECT_TRUE(p.interp.deferred.empty());
}

// An error raised inside the body keeps its own row, 2. An error of the call itself, here two
// arguments for one parameter, takes the Span given, 40:2.
TEST(CallValueDetached, ErrorsOfTheBodyKeepTheirPositionAndCallErrorsTakeTheSpan) {
    LoadedProgram p("fungsi gagal(x) {\n  kembalikan x + nihil\n}\n");
    const Value one[] = {Value::number(1)};
    EvalResult r = detached(p.global("gagal"), one, Span{40, 2});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().baris(), 2u);
    const Value two[] = {Value::number(1), Value::number(2)};
    r = detached(p.global("gagal"), two, Span{40, 2});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().baris(), 40u);
    EXPECT_EQ(r.error().kolom(), 2u);
}

// The handler receives the arguments as passed. "héllo" is 6 bytes in UTF-8 but counts as 5, so
// panjang counts characters.
TEST(CallValueDetached, BuiltinHandlerRunsDirectly) {
    // More arguments than the arity reach the handler, which reads its own.
    const Value extra[] = {Value::text("héllo"), Value::number(9)};
    EXPECT_EQ(shown(detached(builtin("panjang"), extra, Span{1, 1})), "5");
    // Names that call_value serves itself get their plain handler.
    const Value list_and_fn[] = {Value::list({Value::number(1)}), builtin("ke_teks")};
    EXPECT_EQ(shown(detached(builtin("peta"), list_and_fn, Span{1, 1})), "[\"1\"]");
}

// A builtin still refuses fewer arguments than its arity, with the given Span. A callee that is
// not a function fails with a message that names its value_type_name.
TEST(CallValueDetached, RefusesTooFewArgumentsAndValuesThatCannotBeCalled) {
    const Value one[] = {Value::list()};
    EXPECT_EQ(shown(detached(builtin("tambah"), one, Span{3, 9})),
              "Galat Runtime [baris 3, kolom 9]: Fungsi bawaan 'tambah' memerlukan 2 argumen, tetapi hanya menerima 1");
    EXPECT_EQ(shown(detached(builtin("sisip"), {}, Span{3, 9})),
              "Galat Runtime [baris 3, kolom 9]: Fungsi bawaan 'sisip' memerlukan 3 argumen, tetapi hanya menerima 0");
    for (const Value& v : {Value::number(5), Value::text("f"), Value(), Value::map()}) {
        EvalResult r = detached(v, one, Span{3, 9});
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().pesan(), "Argumen kedua harus berupa fungsi yang dapat dipanggil, ditemukan '" +
                                         std::string(value_type_name(v)) + "'");
        EXPECT_EQ(r.error().baris(), 3u);
    }
}
