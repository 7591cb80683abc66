// The WGSL text: a function per top-level declaration, its body by arity.
#include <gtest/gtest.h>

#include "compiler/wgsl_emitter.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace wgsl_emitter_test {

// Parses the source and returns the compute shader text that the emitter builds from the parsed
// program.
std::string emit(std::string_view source) {
    ParseResult<Program> program = parse_source(source);
    EXPECT_TRUE(program.is_ok());
    WgslEmitter emitter;
    return wgsl_emit_compute_shader(emitter, program.value()).value();
}

// A program with no functions yields only a fixed header and footer of 306 and 216 characters.
// Each case then expects its one function's text between those two parts, unchanged.
TEST(WgslEmitter, FunctionBodiesByArity) {
    const std::string empty = emit("misal x = 2");
    ASSERT_EQ(empty.size(), 306u + 216u);
    const std::string head = empty.substr(0, 306);
    const std::string tail = empty.substr(306);
    EXPECT_TRUE(head.ends_with("bufferOut: array<f32>;\n\n"));
    EXPECT_TRUE(tail.starts_with("@compute @workgroup_size(64)\n"));

    // A body depends only on the parameter count: none returns 1.0, one returns x * 2.0, and two
    // or more multiply the first two parameters. So tiga returns a * b even though its source
    // returns c, and every parameter and result is f32.
    struct Case {
        const char* source;
        const char* function;
    } cases[] = {
        {"fungsi nol() {}", "// Tarvo Function: nol\nfn tarvo_fn_nol() -> f32 {\n    return 1.0;\n}\n\n"},
        {"fungsi satu(x) {}", "// Tarvo Function: satu\nfn tarvo_fn_satu(x: f32) -> f32 {\n    return x * 2.0;\n}\n\n"},
        {"fungsi f(x, y) {}", "// Tarvo Function: f\nfn tarvo_fn_f(x: f32, y: f32) -> f32 {\n    return x * y;\n}\n\n"},
        {"fungsi tiga(a, b, c) { kembalikan c }",
         "// Tarvo Function: tiga\nfn tarvo_fn_tiga(a: f32, b: f32, c: f32) -> f32 {\n    return a * b;\n}\n\n"},
    };
    // head and tail come from the function-free program, so this also checks that a function adds
    // nothing outside its own block.
    for (const Case& c : cases) EXPECT_EQ(emit(c.source), head + c.function + tail) << c.source;
}

}  // namespace wgsl_emitter_test
}  // namespace tarvo
