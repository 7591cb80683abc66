/*
 * Tests the compile endpoint, which takes a JSON body and a target name, emits the program for
 * that target into target/tarvo_compile under a base name taken from "nama", and replies with a
 * JSON summary. Two helpers map a target to its extension and strip folders from the name, so a
 * name cannot place output outside the compile folder. Failures come back as replies with "sukses"
 * false rather than as errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "../tools/tool_folder.hpp"
#include "compiler/rust_emitter.hpp"
#include "lang/parser.hpp"
#include "studio/compile.hpp"

namespace tarvo {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class StudioCompile : public testing_support::ToolFolder {};

TEST(StudioCompileNames, ExtensionsAndBaseNames) {
    const std::pair<const char*, const char*> extensions[] = {{"native", "exe"}, {"rust", "rs"}, {"llvm", "ll"},
                                                              {"wasm", "wasm"},  {"wgsl", "wgsl"}, {"ebpf", "bpf.c"},
                                                              {"Rust", "out"},   {"", "out"}};
    // Target matching is case sensitive, so "Rust" falls back to "out" just like an empty target.
    for (const auto& [target, extension] : extensions) EXPECT_EQ(studio_compile_extension(target), extension);
    const std::pair<const char*, const char*> names[] = {
        {"m", "m"}, {"x/../m", "m"}, {"a\\b\\c", "c"}, {"../../etc/passwd", "passwd"}, {"dir/", ""}, {"", ""}};
    // Only the text after the last '/' or '\\' is kept, so "../../etc/passwd" gives "passwd" and a
    // trailing separator gives an empty name.
    for (const auto& [name, base] : names) EXPECT_EQ(studio_compile_base_name(name), base) << name;
}

TEST_F(StudioCompile, WritesIntoTheCompileFolderAndSummarises) {
    // A body that is not JSON compiles an empty program; the expected size and content come from
    // the Rust emitter run on an empty Program, so the test tracks the emitter's output.
    const json rust = json::parse(studio_api_compile("bukan json", "rust"));
    RustEmitter emitter = rust_emitter_new();
    const std::string empty_program = rust_emit_program(emitter, Program{}).value();
    EXPECT_EQ(rust["sukses"], true);
    EXPECT_EQ(rust["path"], "target/tarvo_compile/output.rs");
    EXPECT_EQ(rust["ekstensi"], "rs");
    EXPECT_EQ(rust["ukuran_byte"], empty_program.size());
    EXPECT_EQ(rust["compile_dir"], "target/tarvo_compile");
    EXPECT_EQ(read("target/tarvo_compile/output.rs"), empty_program);

    // A "nama" that is not text falls back to "output", while an empty text is kept as is, giving
    // ".rs".
    EXPECT_EQ(json::parse(studio_api_compile(R"({"nama": 5})", "llvm"))["path"], "target/tarvo_compile/output.ll");
    EXPECT_EQ(json::parse(studio_api_compile(R"({"nama": ""})", "rust"))["path"], "target/tarvo_compile/.rs");
    EXPECT_EQ(json::parse(studio_api_compile(R"({"nama": "a/../../p"})", "ebpf"))["path"],
              "target/tarvo_compile/p.bpf.c");
    EXPECT_TRUE(fs::exists("target/tarvo_compile/p.bpf.c"));

    const json wasm = json::parse(studio_api_compile(R"({"nama":"x/../m"})", "wasm"));
    EXPECT_EQ(wasm["path"], "target/tarvo_compile/m.wasm");
    // The wasm target also writes an HTML page next to the module that fetches it, and the module
    // starts with the wasm magic bytes.
    EXPECT_EQ(wasm["ukuran_byte"], 22);
    EXPECT_NE(read("target/tarvo_compile/m.html").find("fetch(modulWasm)"), std::string::npos);
    EXPECT_EQ(read("target/tarvo_compile/m.wasm").substr(0, 4), std::string("\0asm", 4));

    write("target/tarvo_compile/output.wgsl", "lama");
    EXPECT_EQ(json::parse(studio_api_compile("{}", "wgsl"))["sukses"], true);
    // An existing output file is overwritten.
    EXPECT_NE(read("target/tarvo_compile/output.wgsl"), "lama");
}

TEST_F(StudioCompile, FailuresAreRepliesAndWriteNothing) {
    const json lexical = json::parse(studio_api_compile(R"({"source":"\"abc"})", "rust"));
    EXPECT_EQ(lexical["sukses"], false);
    EXPECT_EQ(lexical["target"], "rust");
    EXPECT_TRUE(lexical["galat"].get<std::string>().starts_with("Galat Sintaks [baris ")) << lexical;
    // A lexical error is reported before anything is written, so not even the target folder is
    // created.
    EXPECT_FALSE(fs::exists("target"));

    // An unknown target gives a fixed compact reply that names it.
    EXPECT_EQ(studio_api_compile("{}", "cobol"),
              R"({"sukses":false,"target":"cobol","galat":"Target tidak dikenal: cobol"})");

    // An output that cannot be written is a failure with the system's text.
    fs::create_directories("target/tarvo_compile/output.rs");
    EXPECT_EQ(studio_api_compile("{}", "rust"), R"({"sukses":false,"target":"rust","galat":"Is a directory"})");
}

}  // namespace
}  // namespace tarvo
