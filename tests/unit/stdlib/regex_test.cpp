#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_call.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

TEST(RegexBuiltins, RegisteredWithThePatternFirst) {
    EXPECT_EQ(builtin_named("regex_cocok").arity, 2u);
    EXPECT_EQ(builtin_named("regex_temukan").arity, 2u);
    EXPECT_EQ(builtin_named("regex_ganti").arity, 3u);
    EXPECT_EQ(builtin_named("regex_tangkap").arity, 2u);
}

TEST(RegexBuiltins, EmptyMatchesAdvanceByWholeCharactersAndOverBadBytes) {
    struct Case {
        const char* pattern;
        std::string text;
        const char* matches;      // regex_tangkap, shown
        const char* replaced;     // regex_ganti with "<$0>"
    };
    const Case cases[] = {
        {"", "ąb", R"(["", "", ""])", "<>ą<>b<>"},
        {"", "\xFF\xFE", R"(["", "", ""])", "<>\xFF<>\xFE<>"},
        {"a*", "baaa", R"(["", "aaa"])", "<>b<aaa>"},
        {"a*?", "aa", R"(["", "", ""])", "<>a<>a<>"},
        {"(?m)^", "x\ny", R"(["", ""])", "<>x\n<>y"},
        {"b|", "abc", R"(["", "b", ""])", "<>a<b>c<>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(call("regex_tangkap", {txt(c.pattern), txt(c.text)})), c.matches) << c.pattern;
        EXPECT_EQ(call("regex_ganti", {txt(c.pattern), txt("<$0>"), txt(c.text)}).value().as_text(), c.replaced)
            << c.pattern;
    }
}

TEST(RegexBuiltins, ReplacementReferences) {
    struct Case {
        const char* pattern;
        const char* replacement;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"(\\d+)-(\\d+)", "$2-$1", "10-20", "20-10"},
        {"(\\d)", "$1a", "5", ""},              // the group named "1a"
        {"(\\d)", "${1}a", "5", "5a"},
        {"(\\d)", "$01", "5", "5"},
        {"(\\d)", "$99999999999999999999", "5", ""},
        {"(?P<x>\\d)", "$x/${x}/$y", "5", "5/5/"},
        {"(a)|(b)", "[$1|$2]", "b", "[|b]"},     // a group that took no part is empty
        {"a", "$", "a", "$"},
        {"a", "$$1", "a", "$1"},
        {"a", "${", "a", "${"},
        {"a", "${}", "a", ""},
        {"a", "$é", "a", "$é"},
        {"(ą)", "[$1]", "xąy", "x[ą]y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("regex_ganti", {txt(c.pattern), txt(c.replacement), txt(c.text)}).value().as_text(), c.expected)
            << c.pattern << " " << c.replacement;
}

TEST(RegexBuiltins, PatternsBeyondTheEngineLimitsAreRefused) {
    EvalResult r = call("regex_cocok", {txt("((a{1000}){1000}){1000}"), txt("a")}, Span{2, 8});
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().pesan().starts_with("Pola regex tidak valid: ")) << r.error().pesan();
    EXPECT_EQ(r.error().baris(), 2u);
    EXPECT_EQ(r.error().kolom(), 8u);
}

// Compiled patterns are kept per thread; whatever was matched before, each
// call must answer for the pattern it is given: alternating patterns, one
// that comes back after the cache has been emptied, patterns too long to be
// kept, and patterns that differ from the previous one only at the end.
TEST(RegexBuiltins, EachCallMatchesItsOwnPatternWhateverCameBefore) {
    const std::string long_a = "^(" + std::string(5000, 'x') + "|a)";
    const std::string long_b = "^(" + std::string(5000, 'x') + "|b)";
    std::vector<std::pair<std::string, bool>> steps = {
        {"^a", true}, {"^b", false}, {"^a", true}, {"^ab", true}, {"^ac", false},
        {long_a, true}, {long_b, false}, {long_a, true}, {"^a", true},
    };
    for (int i = 0; i < 70; ++i) steps.emplace_back("^b" + std::to_string(i), false);
    steps.emplace_back("^a", true);
    steps.emplace_back("^ab$", true);
    steps.emplace_back("^ab$", true);
    steps.emplace_back("^a$", false);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(call("regex_cocok", {txt(steps[i].first), txt("ab")}).value().as_bool(), steps[i].second)
            << "step " << i;
    // An invalid pattern after a valid one is refused, and the valid one still works.
    EXPECT_TRUE(call("regex_cocok", {txt("(a"), txt("ab")}).is_err());
    EXPECT_TRUE(call("regex_cocok", {txt("^ab$"), txt("ab")}).value().as_bool());
}
