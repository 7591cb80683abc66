// The live protocol's records: the strict client-message reader, the server
// message writer and the state's JSON text.
#include <gtest/gtest.h>

#include "web/reactive/messages.hpp"

using namespace tarvo;

// The reader takes an object with named fields, or an array of up to seven positional fields in
// the order tipe, cid, event, model, value, params, token. Null counts as absent, unknown keys
// such as "foo" are ignored, and nested values are kept as JSON.
TEST(LiveClientMessageReader, AcceptsBothFormsAndTreatsNullAsAbsent) {
    auto full = live_read_client_message(
        R"({"tipe":"input","cid":"c1","event":null,"model":"m","value":[1,{"a":2}],"params":null,"token":"t","foo":{"x":[1]}})");
    ASSERT_TRUE(full.is_ok()) << full.error();
    const LiveClientMessage& m = full.value();
    EXPECT_EQ(m.tipe, "input");
    EXPECT_EQ(m.cid, "c1");
    EXPECT_FALSE(m.event.has_value());
    EXPECT_EQ(m.model, std::optional<std::string>("m"));
    EXPECT_EQ(json_compact(*m.value), R"([1,{"a":2}])");
    EXPECT_FALSE(m.params.has_value());
    EXPECT_EQ(m.token, std::optional<std::string>("t"));

    // Position 5 is params and position 6 is token; whitespace around the value, including \r\n\t,
    // is accepted.
    auto array = live_read_client_message(" [\"mount\", \"c2\", null, null, null, {\"x\":1}, \"tok\"] \r\n\t");
    ASSERT_TRUE(array.is_ok()) << array.error();
    EXPECT_EQ(array.value().tipe, "mount");
    EXPECT_EQ(array.value().cid, "c2");
    EXPECT_EQ(json_compact(*array.value().params), R"({"x":1})");
    EXPECT_EQ(array.value().token, std::optional<std::string>("tok"));

    // Two elements are enough: every field after cid is left absent.
    auto short_array = live_read_client_message(R"(["ping","c3"])");
    ASSERT_TRUE(short_array.is_ok());
    EXPECT_FALSE(short_array.value().value.has_value());
    EXPECT_FALSE(short_array.value().token.has_value());
}

// Each frame must fail with a message containing its fault fragment and never the parser library's
// "[json.exception" text. The cases cover bad syntax, trailing text, a missing or wrongly typed
// field, a repeated top-level key, arrays outside two to seven elements, a null tipe and bare
// scalars.
TEST(LiveClientMessageReader, RefusesEverythingElseNamingTheShape) {
    struct Case {
        const char* frame;
        const char* fault;  // a part of the description
    };
    const Case cases[] = {
        {"", "parse error"},
        {"{", "parse error"},
        {R"({"tipe":"ping","cid":"c"} {})", "expected end of input"},
        {R"({"tipe":"ping","cid":"c"}x)", "parse error"},
        {R"({"tipe":"ping"})", "`cid` tidak ada"},
        {R"({"cid":"c"})", "`tipe` tidak ada"},
        {R"({"tipe":"ping","cid":7})", "`cid`"},
        {R"({"tipe":"ping","cid":"c","cid":"c"})", "`cid` muncul dua kali"},
        {R"({"tipe":"mount","cid":"c","token":1})", "`token`"},
        {R"({"tipe":"input","cid":"c","model":["m"]})", "`model`"},
        {R"(["ping"])", "struct LiveClientMessage with 7 elements"},
        {R"([])", "struct LiveClientMessage with 7 elements"},
        {R"(["ping","c",null,null,null,null,null,null])", "struct LiveClientMessage"},
        {R"([null,"c"])", "`tipe`"},
        {"42", "struct LiveClientMessage"},
        {"\"ping\"", "struct LiveClientMessage"},
        {"true", "struct LiveClientMessage"},
        {"null", "struct LiveClientMessage"},
    };
    for (const Case& c : cases) {
        auto r = live_read_client_message(c.frame);
        ASSERT_TRUE(r.is_err()) << c.frame;
        EXPECT_NE(r.error().find(c.fault), std::string::npos) << c.frame << " -> " << r.error();
        EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << r.error();
    }
    // Nesting is bounded, so writing a state back out cannot exhaust the stack.
    const std::string deep = R"({"tipe":"input","cid":"c","value":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto too_deep = live_read_client_message(deep);
    ASSERT_TRUE(too_deep.is_err());
    EXPECT_EQ(too_deep.error(), "nilai bersarang lebih dari 512 tingkat");
    const std::string fits = R"({"tipe":"input","cid":"c","value":)" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_TRUE(live_read_client_message(fits).is_ok());
    // A repeated key inside a nested value is the value's own business.
    EXPECT_TRUE(live_read_client_message(R"({"tipe":"e","cid":"c","params":{"a":1,"a":2}})").is_ok());
}

// Fields come out in the order tipe, cid, version, diffs, html, state, error, and absent optionals
// are left out. UINT64_MAX is printed digit for digit, so version is written as an integer, not
// through a double.
TEST(LiveServerMessageWriter, WritesPresentFieldsInOrderAndExactVersions) {
    // The four empty optionals after version mean only tipe, cid and version are written.
    LiveServerMessage pong{"pong", "c", UINT64_MAX, {}, {}, {}, {}};
    EXPECT_EQ(live_write_server_message(pong), R"({"tipe":"pong","cid":"c","version":18446744073709551615})");

    LiveServerMessage patch;
    patch.tipe = "patch";
    patch.cid = "c\"1";
    patch.version = 2;
    patch.diffs = std::vector<LiveDiff>{{"#c", "replace_html", "<b>\n</b>"}};
    patch.html = "<b>\n</b>";
    patch.state = JsonValue{{"z", 1}, {"a", 1.0}};
    // The quote in the cid and the newline in the html are escaped; the state keeps insertion
    // order, z before a, and writes 1.0 with its fraction.
    EXPECT_EQ(live_write_server_message(patch),
              R"({"tipe":"patch","cid":"c\"1","version":2,"diffs":[{"selector":"#c","op":"replace_html","value":"<b>\n</b>"}],"html":"<b>\n</b>","state":{"z":1,"a":1.0}})");
    // live_error_message fills tipe "error", the cid, the version and the error text.
    EXPECT_EQ(live_write_server_message(live_error_message("c", 3, "gagal")),
              R"({"tipe":"error","cid":"c","version":3,"error":"gagal"})");
}

TEST(ReactiveStateJson, KeepsNumberKindsAndEscapesOnlyWhatJsonNeeds) {
    JsonValue state = JsonValue::object();
    state["i"] = 0;
    state["d"] = 0.0;
    state["f"] = 0.1;
    state["big"] = 1e21;
    state["s"] = std::string("é\"\\\b\f\n\r\t\x01\x1f/");
    state["n"] = nullptr;
    state["o"] = JsonValue{{"y", true}, {"x", JsonValue::array({1.5, "a"})}};
    EXPECT_EQ(reactive_state_json(state),
              "{\"i\":0,\"d\":0.0,\"f\":0.1,\"big\":1e+21,\"s\":\"é\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/\","
              "\"n\":null,\"o\":{\"y\":true,\"x\":[1.5,\"a\"]}}");
    // The same map always gives the same text; broken UTF-8 does not stop it.
    EXPECT_EQ(reactive_state_json(state), reactive_state_json(JsonValue(state)));
    // The invalid byte 0xFF comes out as U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(reactive_state_json(JsonValue{{"k", std::string("a\xff")}}), "{\"k\":\"a\xEF\xBF\xBD\"}");
}
