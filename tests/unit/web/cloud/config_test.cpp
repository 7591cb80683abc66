// The project file's reader: the defaults, every documented fault form with
// its position, the positional form, and the pretty form read back.
#include <gtest/gtest.h>

#include "web/cloud/config.hpp"

using namespace tarvo::cloud;

namespace {

// Returns the error text. If parsing unexpectedly succeeds, it marks the test failed and returns
// an empty string.
std::string fault(std::string_view text) {
    auto r = cloud_config_from_json(text);
    EXPECT_FALSE(r.is_ok()) << text;
    return r.is_ok() ? std::string() : r.error();
}

}  // namespace

TEST(CloudConfig, EmptyObjectIsTheDefaultAndPrettyFormReadsBack) {
    // Whitespace around the object is accepted, and an empty object gives exactly the defaults.
    auto r = cloud_config_from_json(" {}\n");
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value(), cloud_config_default());
    EXPECT_EQ(r.value().regions, (std::vector<std::string>{"jkt1", "sgp1", "syd1", "fra1", "iad1"}));
    // The pretty form uses two-space indents, null for unset options and empty brackets for empty
    // lists and maps. Reading it back gives the defaults again.
    const std::string pretty = cloud_config_to_json_pretty(cloud_config_default());
    EXPECT_TRUE(pretty.starts_with("{\n  \"name\": \"tarvoweb-app\",\n  \"version\": \"1.0.0\",")) << pretty;
    EXPECT_NE(pretty.find("\n  \"build_command\": null,\n  \"output_dir\": null,\n  \"routes\": [],"), std::string::npos);
    EXPECT_TRUE(pretty.ends_with("\n  \"env\": {},\n  \"functions\": {}\n}")) << pretty;
    auto back = cloud_config_from_json(pretty);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), cloud_config_default());
}

TEST(CloudConfig, KeysAndMaps) {
    // "Name" differs in case and is ignored as an unknown key, as is "foreign" with its nested
    // contents. A duplicate key inside env keeps the last value, although a duplicate top-level
    // field is an error.
    auto r = cloud_config_from_json(
        R"({"Name": "x", "foreign": {"a": [1, {"b": null}]}, "env": {"A": "1", "A": "2"}, "build_command": null,
            "redirects": [{"source": "/a", "destination": "/b"}],
            "functions": {"/api/halo": [256]}, "routes": [{"src": "/r", "status": null}]})");
    ASSERT_TRUE(r.is_ok()) << r.error();
    const TarvoWebConfig& c = r.value();
    EXPECT_EQ(c.name, "tarvoweb-app");
    EXPECT_EQ(c.env, (StringMap{{"A", "2"}}));
    // A redirect without a status gets 307.
    EXPECT_EQ(c.redirects.at(0).status, 307);
    // A function may be given as an array: [256] sets memory_mb, and the other fields keep their
    // defaults.
    EXPECT_EQ(c.functions.at("/api/halo"), (FunctionConfig{256, 10, "tarvo-edge"}));
    // A null route status means no status, whereas a null redirect status is a fault.
    EXPECT_FALSE(c.routes.at(0).status);
    EXPECT_TRUE(c.routes.at(0).headers.empty());
    auto zero = cloud_function_config_from_json(R"({"memory_mb": 0})");
    ASSERT_TRUE(zero.is_ok());
    EXPECT_EQ(zero.value().memory_mb, 0u);
}

// Columns are left off where they vary, so each expected text is a prefix.
TEST(CloudConfig, FaultsNameWhatAndWhere) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {R"(["a"])", "invalid length 5, expected struct TarvoWebConfig with 15 elements at line 1 column 5"},
        {R"({"name": "a", "name": "a"})", "duplicate field `name` at line 1 column "},
        {R"({"routes": [{"dest": "/x"}]})", "missing field `src` at line 1 column "},
        {R"({"headers": [{"source": "/x"}]})", "missing field `headers` at line 1 column "},
        {R"({"redirects": [{"source": "/a", "destination": "/b", "status": 70000}]})",
         "invalid value: integer `70000`, expected u16 at line 1 column "},
        {R"({"redirects": [{"source": "/a", "destination": "/b", "status": null}]})",
         "invalid type: null, expected u16 at line 1 column "},
        {R"({"functions": {"/f": {"memory_mb": -1}}})", "invalid value: integer `-1`, expected u32"},
        {R"({"functions": {"/f": {"memory_mb": 1.5}}})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"functions": {"/f": {"memory_mb": 4294967296}}})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"functions": {"/f": ["a"]}})", "invalid type: string \"a\", expected u32"},
        {R"({"routes": null})", "invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"name": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\n  \"name\": \"a\",\n}", "trailing comma at line 3 column 1"},
        {"\"x\"", "invalid type: string \"x\", expected struct TarvoWebConfig at line 1 column 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // fault is called a second time only to show the full message when the prefix does not
        // match.
        EXPECT_TRUE(fault(c.text).starts_with(c.expected)) << fault(c.text);
    }
}
