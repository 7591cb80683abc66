// The list of lowered intrinsics against the builtins that carry them out.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "lang/intrinsics.hpp"
#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"

using namespace tarvo;

// Each intrinsic text must be new to the set, so a duplicate makes insert return false; only
// entries whose role is Call need a registered builtin.
TEST(LoweredIntrinsics, EveryLoweredCallIsARegisteredBuiltinAndNoTextIsListedTwice) {
    std::set<std::string_view> seen;
#define CHECK_INTRINSIC(id, text, role)                                                     \
    EXPECT_TRUE(seen.insert(text).second) << text;                                         \
    if (std::string_view(#role) == "Call") {                                                \
        const Value* builtin = process_runtime().builtins().lookup(intern(text));            \
        EXPECT_TRUE(builtin && builtin->is_builtin()) << text << " is no registered builtin"; \
    }
    // The list macro expands CHECK_INTRINSIC once per entry, and #role turns the role token into
    // text for comparison.
    TARVO_LOWERED_INTRINSICS(CHECK_INTRINSIC)
#undef CHECK_INTRINSIC
}
