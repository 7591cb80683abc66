// Versions and requirements: what parses to which numbers, and the exact reason
// given for each kind of malformed text.
#include "tpkg/version.hpp"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

struct VersionCase {
    const char* text;
    SemVersion expected;  // when `error` is empty
    const char* error;
};

const char* kEmpty = "cannot parse integer from empty string";
const char* kDigit = "invalid digit found in string";

}  // namespace

TEST(SemVer, ParsesOrNamesTheFailingComponent) {
    const std::string major = "Major version invalid: ", minor = "Minor version invalid: ",
                      patch = "Patch version invalid: ";
    const std::vector<std::pair<VersionCase, std::string>> cases = {
        {{"1", {std::nullopt, 1, 0, 0}, ""}, ""},
        {{"1.2", {std::nullopt, 1, 2, 0}, ""}, ""},
        {{" \u00a0v1.2.3\t", {std::nullopt, 1, 2, 3}, ""}, ""},
        {{"vv=1.2", {std::nullopt, 1, 2, 0}, ""}, ""},
        {{"+1.+2.+3", {std::nullopt, 1, 2, 3}, ""}, ""},
        {{"007.0.1", {std::nullopt, 7, 0, 1}, ""}, ""},
        {{"1.2.3-beta.1", {std::string("beta.1"), 1, 2, 3}, ""}, ""},
        {{"1.2.3-", {std::string(""), 1, 2, 3}, ""}, ""},
        {{"1.2-rc-2", {std::string("rc-2"), 1, 2, 0}, ""}, ""},
        {{"18446744073709551615.0.0", {std::nullopt, UINT64_MAX, 0, 0}, ""}, ""},
        {{"V1.2.3", {}, ""}, major + kDigit},
        {{"=v1.2", {}, ""}, major + kDigit},
        {{"1.2.3.4", {}, ""}, "Format SemVer tidak valid: '1.2.3.4'"},
        {{"v1.2.3.4-rc", {}, ""}, "Format SemVer tidak valid: '1.2.3.4-rc'"},
        {{"-1.2.3", {}, ""}, major + kEmpty},
        {{"", {}, ""}, major + kEmpty},
        {{"1..3", {}, ""}, minor + kEmpty},
        {{"1.2.3+build5", {}, ""}, patch + kDigit},
        {{"1.+", {}, ""}, minor + kDigit},
        {{"18446744073709551616.0.0", {}, ""}, major + "number too large to fit in target type"},
    };
    for (const auto& [c, error] : cases) {
        auto parsed = semver_parse(c.text);
        if (error.empty()) {
            ASSERT_TRUE(parsed.is_ok()) << c.text << ": " << parsed.error();
            EXPECT_EQ(parsed.value(), c.expected) << c.text;
        } else {
            ASSERT_TRUE(parsed.is_err()) << c.text;
            EXPECT_EQ(parsed.error(), error) << c.text;
        }
    }
}

TEST(VersionReq, ReadsComparatorsInOrder) {
    using Op = ComparatorOp;
    struct Case {
        const char* text;
        const char* shown;
        std::vector<Comparator> comparators;
    };
    const std::vector<Case> cases = {
        {"", "*", {{Op::Any, {}}}},
        {"   ", "*", {{Op::Any, {}}}},
        {"*", "*", {{Op::Any, {}}}},
        {" >=1.0, <2.0 ", ">=1.0, <2.0", {{Op::GreaterEq, {std::nullopt, 1, 0, 0}}, {Op::Less, {std::nullopt, 2, 0, 0}}}},
        {"1.4", "1.4", {{Op::Caret, {std::nullopt, 1, 4, 0}}}},
        {">=1.0, *", ">=1.0, *", {{Op::GreaterEq, {std::nullopt, 1, 0, 0}}, {Op::Any, {}}}},
        {"> 1.0", "> 1.0", {{Op::Greater, {std::nullopt, 1, 0, 0}}}},
        {"==1.0", "==1.0", {{Op::Exact, {std::nullopt, 1, 0, 0}}}},
        {"<=3,~2.1,^0.4", "<=3,~2.1,^0.4",
         {{Op::LessEq, {std::nullopt, 3, 0, 0}}, {Op::Tilde, {std::nullopt, 2, 1, 0}}, {Op::Caret, {std::nullopt, 0, 4, 0}}}},
        {",,", ",,", {}},
    };
    for (const auto& c : cases) {
        auto req = version_req_parse(c.text);
        ASSERT_TRUE(req.is_ok()) << c.text << ": " << req.error();
        EXPECT_EQ(req.value().text, c.shown);
        EXPECT_EQ(req.value().comparators, c.comparators) << c.text;
    }
}

TEST(VersionReq, FirstRejectedPartGivesTheError) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {">", std::string("Major version invalid: ") + kEmpty},
        {"*.*", std::string("Major version invalid: ") + kDigit},
        {"1.x", std::string("Minor version invalid: ") + kDigit},
        {"~>1.2", std::string("Major version invalid: ") + kDigit},
        {"1.0 || 2.0", std::string("Minor version invalid: ") + kDigit},
        {"1.0, 1.2.3.4, x", "Format SemVer tidak valid: '1.2.3.4'"},
    };
    for (const auto& [text, error] : cases) {
        auto req = version_req_parse(text);
        ASSERT_TRUE(req.is_err()) << text;
        EXPECT_EQ(req.error(), error) << text;
    }
}
