/*
 * Tests Environment scopes: definition, lookup and assignment along parent chains, constants, the
 * global scope that reads through to the runtime's builtin table, snapshots of visible values, and
 * how scopes are freed. Scopes are held through EnvRef handles from create_root, create_child and
 * create_global. get and assign report failures as ControlFlow errors at the Span they are given.
 * Freeing is checked by counting handles with use_count.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/environment.hpp"
#include "runtime/runtime.hpp"

using namespace tarvo;

namespace {

// Every get and assign below reports at this span, so errors read baris 3, kolom 7.
const Span kAt{3, 7};

// A non-error gives a fixed text, so a wrong kind fails the comparison instead of reading pesan
// from an exit.
std::string message_of(const ControlFlow& cf) { return cf.is_error() ? cf.pesan() : "bukan galat"; }

}  // namespace

TEST(Environment, InnerBindingShadowsOuterAndAssignmentFindsWhereANameLives) {
    EnvRef outer = Environment::create_root();
    outer->define(intern("x"), Value::number(1), false);
    outer->define(intern("y"), Value::number(2), false);
    EnvRef inner = Environment::create_child(outer);
    inner->define(intern("x"), Value::text("dalam"), false);

    EXPECT_EQ(inner->get(intern("x"), kAt).value().as_text(), "dalam");
    EXPECT_EQ(outer->get(intern("x"), kAt).value().as_number(), 1);

    // Assigning y from inner writes into outer, where y lives, and creates no local y in inner.
    ASSERT_TRUE(inner->assign(intern("y"), Value::number(20), kAt).is_ok());
    EXPECT_EQ(outer->get(intern("y"), kAt).value().as_number(), 20);
    EXPECT_FALSE(inner->has_local(intern("y")));
    EXPECT_TRUE(inner->has_local(intern("x")));

    // Names from the whole chain are merged, and the inner x wins over the outer one, giving two
    // keys.
    ValueMap visible = collect_visible_values(*inner);
    EXPECT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible.at("x").as_text(), "dalam");
    EXPECT_EQ(visible.at("y").as_number(), 20);

    // A fresh child's snapshot is empty, so it takes only the scope's own bindings, not its
    // parents'.
    EXPECT_TRUE(snapshot_scope_values(*Environment::create_child(inner)).empty());
}

TEST(Environment, ConstantsRefuseAssignmentButNotRedefinition) {
    EnvRef env = Environment::create_root();
    env->define(intern("k"), Value::number(1), true);
    Result<Unit, ControlFlow> r = env->assign(intern("k"), Value::number(2), kAt);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(message_of(r.error()), "Tidak dapat mengubah nilai konstanta 'k' (didefinisikan dengan 'tetap')");
    EXPECT_EQ(r.error().baris(), 3u);
    EXPECT_EQ(r.error().kolom(), 7u);
    EXPECT_EQ(env->get(intern("k"), kAt).value().as_number(), 1);

    // Redefining k with false replaces the constant with an ordinary binding, which then accepts
    // assignment.
    env->define(intern("k"), Value::number(3), false);
    EXPECT_TRUE(env->assign(intern("k"), Value::number(4), kAt).is_ok());
    EXPECT_EQ(env->get(intern("k"), kAt).value().as_number(), 4);
}

TEST(Environment, UnboundNamesNameThemselvesInTheirErrors) {
    // Reading and assigning give different messages, and a failed assign defines nothing.
    EnvRef env = Environment::create_child(Environment::create_root());
    Result<Value, ControlFlow> read = env->get(intern("hilang"), kAt);
    ASSERT_FALSE(read.is_ok());
    EXPECT_EQ(message_of(read.error()), "Variabel 'hilang' belum didefinisikan");
    Result<Unit, ControlFlow> write = env->assign(intern("hilang"), Value::number(1), kAt);
    ASSERT_FALSE(write.is_ok());
    EXPECT_EQ(message_of(write.error()), "Variabel 'hilang' belum didefinisikan sebelum ditugaskan nilai");
    EXPECT_FALSE(env->has_local(intern("hilang")));
}

TEST(Environment, GlobalScopeReadsThroughToTheBuiltinTable) {
    EnvRef globals = Environment::create_global(process_runtime());
    const Value* print = globals->lookup(intern("cetak"));
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->is_builtin());
    // Builtin names count as local to the global scope because it reads through to the table.
    EXPECT_TRUE(globals->has_local(intern("cetak")));

    // Builtins are constants; a definition of the same name shadows them in
    // this scope only.
    Result<Unit, ControlFlow> r = globals->assign(intern("cetak"), Value::number(1), kAt);
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(message_of(r.error()), "Tidak dapat mengubah nilai konstanta 'cetak' (didefinisikan dengan 'tetap')");
    // Defining cetak shadows the builtin in this global scope only; a new global scope still sees
    // the builtin.
    globals->define(intern("cetak"), Value::number(1), false);
    EXPECT_EQ(globals->lookup(intern("cetak"))->as_number(), 1);
    EXPECT_TRUE(Environment::create_global(process_runtime())->lookup(intern("cetak"))->is_builtin());

    // `std` is made for each global scope on first use, and is no constant.
    const Value* std_map = globals->lookup(intern("std"));
    ASSERT_NE(std_map, nullptr);
    EXPECT_TRUE(std_map->is_map());
    EXPECT_TRUE(globals->assign(intern("std"), Value::nihil(), kAt).is_ok());

    // A plain root scope has no builtins.
    EXPECT_EQ(Environment::create_root()->lookup(intern("cetak")), nullptr);
}

TEST(Environment, SnapshotOfTheGlobalScopeHoldsBuiltinsAndProgramNames) {
    EnvRef globals = Environment::create_global(process_runtime());
    globals->define(intern("milik_program"), Value::number(5), false);
    ValueMap all = snapshot_scope_values(*globals);
    EXPECT_TRUE(all.at("cetak").is_builtin());
    EXPECT_EQ(all.at("milik_program").as_number(), 5);
    // own_program_bindings leaves out the builtins that the snapshot includes.
    for (const auto& [sym, value] : globals->own_program_bindings()) EXPECT_FALSE(value.is_builtin());
}

TEST(Environment, ClosuresKeepTheirScopeAliveAndLongChainsDropWithoutRecursion) {
    EnvRef kept;
    {
        EnvRef root = Environment::create_root();
        root->define(intern("a"), Value::number(1), false);
        kept = Environment::create_child(root);
    }
    // The child's parent link keeps root's binding alive after the root handle has gone.
    EXPECT_EQ(kept->get(intern("a"), kAt).value().as_number(), 1);

    // A million nested scopes, dropped from the innermost: released in a loop.
    EnvRef chain = Environment::create_root();
    for (int i = 0; i < 1000000; ++i) chain = Environment::create_child(chain);
    chain.reset();
    // The test passes by dropping the million-scope chain without crashing.
    SUCCEED();
}

TEST(Environment, ReleaseDropsOneReferenceAsTheDestructorWould) {
    EnvRef root = Environment::create_root();
    EnvRef scope = Environment::create_child(Environment::create_child(root));
    scope->define(intern("x"), Value::text("dilepas"), false);
    EnvRef other = scope;

    // Another holder keeps the scope, its bindings and its parent.
    Environment::release(scope);
    EXPECT_FALSE(scope);
    // other is now the only handle. root's count of 2 is the test's handle plus the middle child's
    // parent link.
    EXPECT_EQ(other.use_count(), 1u);
    EXPECT_EQ(other->get(intern("x"), kAt).value().as_text(), "dilepas");
    EXPECT_EQ(root.use_count(), 2u);

    // The last reference frees the scope and the parent that only it held.
    Environment::release(other);
    EXPECT_FALSE(other);
    // Freeing the scope also freed the middle child, the only other holder of root.
    EXPECT_EQ(root.use_count(), 1u);

    // A released scope taken again from the pool starts empty.
    EnvRef again = Environment::create_child(root);
    // No binding from the freed scope carries over, and the parent is the one just given.
    EXPECT_EQ(again->own_value(intern("x")), nullptr);
    EXPECT_EQ(again->parent(), root);
}
