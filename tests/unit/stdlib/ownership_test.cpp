/*
 * Looks up ownership, trait and panic builtins in the process runtime's registry and calls their
 * handlers directly, then checks their answers and registered arities. Each handler is called
 * through a CallContext built from Span{3, 4}, so any error a handler raises reports that
 * position. The trait and move handlers are checked as they answer on their own, without the
 * interpreter. The release, box and cell names are checked only for registration, apart from
 * jatuhkan's nihil result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/registrar.hpp"

using namespace tarvo;

namespace {

const BuiltinFunction& builtin(const char* name) {
    // Resolves the builtin by its interned name in the process runtime's builtin table.
    const Value* v = process_runtime().builtins().lookup(intern(name));
    EXPECT_NE(v, nullptr) << name;
    return v->as_builtin();
}

EvalResult call(const char* name, std::vector<Value> args) {
    // The span gives the position that handler errors carry; the panic cases expect baris 3 from
    // it.
    CallContext cx(Span{3, 4});
    return builtin(name).handler(cx, args);
}

}  // namespace

// The handlers answer as they do when a call reaches them without the
// interpreter (which carries out the trait tests and moves itself).
TEST(OwnershipBuiltins, HandlersReachedDirectly) {
    for (const char* name : {"memenuhi_sifat", "implements", "apakah_memenuhi"}) {
        // Reached directly, the three trait-check names answer false for a number tested against
        // "any".
        EvalResult r = call(name, {Value::number(1), Value::text("any")});
        ASSERT_TRUE(r.is_ok());
        EXPECT_FALSE(r.value().as_bool()) << name;
    }
    // The assert names answer with a two-element list of the value and false, shown as "[7,
    // salah]".
    for (const char* name : {"pastikan_sifat", "type_assert"})
        EXPECT_EQ(value_to_display_string(call(name, {Value::number(7), Value::text("any")}).value()), "[7, salah]");

    Value list = Value::list({Value::number(1)});
    // Given a name and a value, _pindah_rust returns that same value with a shared payload. Given
    // the name alone it returns nihil.
    Value moved = call("_pindah_rust", {Value::text("x"), list}).value();
    EXPECT_TRUE(moved.same_payload(list));
    EXPECT_TRUE(call("_pindah_rust", {Value::text("x")}).value().is_nihil());

    for (const char* name : {"panik", "panic"}) {
        // The first argument becomes the error message, with 2.5 shown as "2.5", and later
        // arguments are ignored. With no arguments the message is a fixed text.
        EvalResult r = call(name, {Value::number(2.5), Value::text("diabaikan")});
        ASSERT_FALSE(r.is_ok());
        EXPECT_EQ(r.error().pesan(), "2.5");
        EXPECT_EQ(r.error().baris(), 3u);
        EXPECT_EQ(call(name, {}).error().pesan(), "kepanikan runtime (panic)");
    }
}

TEST(OwnershipBuiltins, RegisteredWithTheirArities) {
    struct Row {
        const char* name;
        std::optional<uint32_t> arity;
    };
    // An arity of std::nullopt marks a builtin that takes any number of arguments. Every other row
    // must be registered with exactly this count.
    const Row rows[] = {
        {"panik", std::nullopt},  {"pulihkan", 0},         {"recover", 0},       {"memenuhi_sifat", 2},
        {"pastikan_sifat", 2},    {"_pinjam_rust", 3},     {"_pinjam_field_rust", 4}, {"_pindah_rust", 2},
        {"lepas_pinjam", 1},      {"drop_borrow", 1},      {"jatuhkan", 1},      {"drop", 1},
        {"_cek_guard_cocok", 2},  {"_klon_instans", 1},    {"_ulang_elemen", 2}, {"Kotak", 1},
        {"Box", 1},               {"kotak_baru", 1},       {"SelRef", 1},        {"RefCell", 1},
        {"sel_ref_baru", 1},      {"Rc", 1},               {"Arc", 1},           {"MutexRust", 1},
        {"vektor", std::nullopt}, {"vec", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(builtin(row.name).arity, row.arity) << row.name;
    // The release names give nihil; MutexRust is the concurrency module's mutex.
    EXPECT_TRUE(call("jatuhkan", {Value::number(1)}).value().is_nihil());
    // Equal handler pointers show that MutexRust is bound to the same function as KunciMutex.
    EXPECT_EQ(builtin("MutexRust").handler, builtin("KunciMutex").handler);
}
