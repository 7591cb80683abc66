// The compile-target catalogue's JSON answer.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/compile_targets.hpp"

namespace tarvo {
namespace compile_targets_test {

// The literal prefix pins member order and the compact, space-free separators; parsing then checks
// all ten rows.
TEST(CompileTargets, JsonAnswer) {
    const std::string text = compile_targets_json();
    EXPECT_TRUE(text.starts_with(
        "{\"sukses\":true,\"jumlah\":10,\"target\":[{\"id\":\"native\",\"nama\":\"Native Executable\","
        "\"deskripsi\":\"Kompilasi ke biner executable native OS target (Windows/Linux/macOS)\","
        "\"ekstensi_keluaran\":\"exe\",\"kategori\":\"Native/System\",\"tersedia\":true},"))
        << text;
    // Two calls must produce identical text.
    EXPECT_EQ(text, compile_targets_json());

    // ordered_json keeps members in text order, so the key-order comparison below checks the order
    // that was actually written.
    const auto answer = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(answer["target"].size(), 10u);
    const std::vector<std::string> members = {"id", "nama", "deskripsi", "ekstensi_keluaran", "kategori", "tersedia"};
    const std::vector<std::string> ids = {"native", "rust",    "llvm", "wasm",    "wgsl",
                                          "ebpf",   "android", "ios",  "desktop", "desktop-windows"};
    for (size_t i = 0; i < 10; ++i) {
        const auto& row = answer["target"][i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : row.items()) keys.push_back(key);
        EXPECT_EQ(keys, members) << i;
        EXPECT_EQ(row["id"], ids[i]);
        // tersedia must be a JSON boolean that is true, not merely a truthy value.
        EXPECT_TRUE(row["tersedia"].is_boolean() && row["tersedia"].get<bool>()) << i;
    }
    // These spot checks cover the wasm, ebpf and desktop-windows rows, whose extensions differ
    // from their ids.
    EXPECT_EQ(answer["target"][3]["ekstensi_keluaran"], "wasm");
    EXPECT_EQ(answer["target"][5]["ekstensi_keluaran"], "bpf.c");
    EXPECT_EQ(answer["target"][9]["ekstensi_keluaran"], "exe");
}

}  // namespace compile_targets_test
}  // namespace tarvo
