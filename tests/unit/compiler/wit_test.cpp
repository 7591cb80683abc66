// WIT types: their text, canonical-ABI layout, the default world, and the
// simulated edge request's header check and JSON body.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/wit.hpp"

namespace tarvo {
namespace wit_test {

// Shorthand for a scalar WIT type of the given kind.
WitType s(WitKind kind) { return wit_scalar(kind); }

// Turns name and type pairs into fields, moving each type out of the list.
std::vector<WitField> fields(std::vector<std::pair<std::string, WitType>> list) {
    std::vector<WitField> out;
    for (auto& [name, type] : list) out.push_back({name, std::move(type)});
    return out;
}

// The type of the first parameter of the default package's first function, which is the HTTP
// request record.
WitType request_record() { return wit_default_http_package().functions.at(0).params.at(0).type; }

// One layout expectation: the label printed on failure, the type, its size and alignment in bytes,
// and its WIT text.
struct LayoutCase {
    const char* name;
    WitType type;
    uint64_t size;
    uint64_t alignment;
    const char* text;
};

// option<u64> is a tag padded to 8 plus an 8-byte payload, 16 bytes, and option<u8> is 1 plus 1. A
// string or list is a 4-byte pointer and a 4-byte length, 8 bytes aligned to 4, so the request
// record with two strings and two lists is 4 × 8 = 32. Empty records and tuples have size 0 and
// alignment 1.
TEST(WitTypes, SizesAlignmentsAndTexts) {
    const LayoutCase cases[] = {
        {"tuple<u32,u8>", wit_tuple({s(WitKind::U32), s(WitKind::U8)}), 5, 4, "tuple<u32, u8>"},
        {"record u32,u8", wit_record(fields({{"a", s(WitKind::U32)}, {"b", s(WitKind::U8)}})), 8, 4,
         "record { a: u32, b: u8 }"},
        {"option<u64>", wit_option(s(WitKind::U64)), 16, 8, "option<u64>"},
        {"option<u8>", wit_option(s(WitKind::U8)), 2, 1, "option<u8>"},
        {"result<u64,string>", wit_result(s(WitKind::U64), s(WitKind::String)), 12, 8, "result<u64, string>"},
        {"result", wit_result(std::nullopt, std::nullopt), 4, 4, "result"},
        {"result<u8>", wit_result(s(WitKind::U8), std::nullopt), 5, 4, "result<u8>"},
        {"result<_,u16>", wit_result(std::nullopt, s(WitKind::U16)), 6, 4, "result<_, u16>"},
        {"empty record", wit_record({}), 0, 1, "record {  }"},
        {"empty tuple", wit_tuple({}), 0, 1, "tuple<>"},
        {"list", wit_list(s(WitKind::F64)), 8, 4, "list<f64>"},
        {"string", s(WitKind::String), 8, 4, "string"},
        {"char", s(WitKind::Char), 4, 4, "char"},
        {"s16", s(WitKind::S16), 2, 2, "s16"},
        {"default request record", request_record(), 32, 4,
         "record { method: string, uri: string, headers: list<tuple<string, string>>, body: list<u8> }"},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(wit_type_size(c.type), c.size) << c.name;
        EXPECT_EQ(wit_type_alignment(c.type), c.alignment) << c.name;
        EXPECT_EQ(wit_type_to_text(c.type), c.text) << c.name;
    }
}

// The world text declares the package, one interface whose handle function takes the request
// record and returns a result of a response record or a string, and the edge-component world that
// exports that interface.
TEST(WitTypes, DefaultWorldText) {
    const std::string world = wit_render_world(wit_default_http_package());
    EXPECT_EQ(world,
              "package wasi:http@0.2.0;\n"
              "\n"
              "interface incoming-handler {\n"
              "    handle: func(request: record { method: string, uri: string, headers: list<tuple<string, string>>, "
              "body: list<u8> }) -> result<record { status: u16, headers: list<tuple<string, string>>, body: list<u8> "
              "}, string>;\n"
              "}\n"
              "\n"
              "world edge-component {\n"
              "    export incoming-handler;\n"
              "}\n");
    // Pins the total length, so any change to spacing or line breaks is caught even where the text
    // above is edited to match.
    EXPECT_EQ(world.size(), 329u);
}

// A function with no result renders without an arrow, and one with no parameters renders with
// empty parentheses. The name, interface and version given to wit_package_new reach both the
// package line and the export.
TEST(WitTypes, FunctionWithoutResultHasNoArrow) {
    WitPackage package = wit_package_new("contoh:paket", "alat", "1.0.0");
    package.functions.push_back(WitFunction{"catat", fields({{"pesan", s(WitKind::String)}}), std::nullopt});
    package.functions.push_back(WitFunction{"detak", {}, s(WitKind::U32)});
    EXPECT_EQ(wit_render_world(package),
              "package contoh:paket@1.0.0;\n\ninterface alat {\n    catat: func(pesan: string);\n"
              "    detak: func() -> u32;\n}\n\nworld edge-component {\n    export alat;\n}\n");
}

// Only the eight component bytes get status 200. Seven bytes fail the size check. The core module,
// which matches in its first four bytes but not the next four, and a header differing only in its
// fourth byte both fail the format check.
TEST(WasiComponent, HeaderChecks) {
    const std::vector<uint8_t> component = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00};
    const std::vector<uint8_t> core_module = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> wrong_magic = {0x00, 0x61, 0x73, 0x6E, 0x0D, 0x00, 0x01, 0x00};
    const std::vector<uint8_t> seven(component.begin(), component.begin() + 7);
    struct Case {
        const std::vector<uint8_t>* bytes;
        const char* error;
    } cases[] = {
        {&component, nullptr},
        {&seven, "Ukuran biner Wasm Component tidak valid"},
        {&core_module, "Bukan berkas WebAssembly Component Model yang valid"},
        {&wrong_magic, "Bukan berkas WebAssembly Component Model yang valid"},
    };
    for (const Case& c : cases) {
        // Every case sends the same GET for the root path with no headers and no body, so only the
        // bytes decide the outcome.
        auto response = wasi_component_handle_request(*c.bytes, WasiHttpRequest{"GET", "/", {}, {}});
        if (!c.error) {
            ASSERT_TRUE(response.is_ok());
            EXPECT_EQ(response.value().status, 200);
        } else {
            ASSERT_FALSE(response.is_ok());
            EXPECT_EQ(response.error(), c.error);
        }
    }
}

TEST(WasiComponent, AnswersWithEscapedJson) {
    // A ninth byte after the header is still accepted.
    const std::vector<uint8_t> component = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00, 0xFF};
    auto response =
        wasi_component_handle_request(component, WasiHttpRequest{"GE\"T", "/api/v1/kedaulatan/status", {}, {}});
    ASSERT_TRUE(response.is_ok());
    // The quote inside the method is escaped in the body, so parsing the body returns the method
    // exactly as sent.
    EXPECT_EQ(response.value().body,
              "{\"status\":\"success\",\"runtime\":\"Tarvo WASI Preview 2\",\"method\":\"GE\\\"T\","
              "\"uri\":\"/api/v1/kedaulatan/status\",\"message\":\"Permintaan berhasil diproses oleh serverless "
              "edge worker berdaulat\"}");
    EXPECT_EQ(nlohmann::json::parse(response.value().body)["method"], "GE\"T");
    // Besides the body, the response carries a JSON content type and a fixed X-Powered-By header.
    EXPECT_EQ(response.value().headers.at("Content-Type"), "application/json");
    EXPECT_EQ(response.value().headers.at("X-Powered-By"), "Tarvo-Lang WASI Component Model");
}

}  // namespace wit_test
}  // namespace tarvo
