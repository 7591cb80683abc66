// The fixed WebAssembly module, byte for byte.
#include <gtest/gtest.h>

#include "compiler/wasm_emitter.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace wasm_emitter_test {

// The emitter returns the same 67-byte module for an empty program and for one that defines and
// calls a function. The source therefore has no effect on the output.
TEST(WasmEmitter, FixedModuleWhateverTheProgram) {
    const std::vector<uint8_t> expected = {
        0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00,                                // magic, version 1
        0x01, 0x11, 0x03, 0x60, 0x00, 0x01, 0x7F, 0x60, 0x02, 0x7F, 0x7F, 0x01, 0x7F,  // types
        0x60, 0x02, 0x7F, 0x7F, 0x01, 0x7F,                                            //
        0x03, 0x03, 0x02, 0x00, 0x01,                                                  // functions
        0x07, 0x11, 0x02, 0x04, 'm',  'a',  'i',  'n',  0x00, 0x00,                    // exports
        0x06, 't',  'a',  'm',  'b',  'a',  'h',  0x00, 0x01,                          //
        0x0A, 0x0E, 0x02, 0x04, 0x00, 0x41, 0x2A, 0x0B,                                // code: main
        0x07, 0x00, 0x20, 0x00, 0x20, 0x01, 0x6A, 0x0B,                                //       tambah
    };
    // A single emitter serves both programs, so the second comparison also shows that the first
    // call leaves nothing that changes later output.
    WasmEmitter emitter;
    for (std::string_view source : {"", "fungsi f(a) { kembalikan a }\ncetak(f(2))"}) {
        ParseResult<Program> program = parse_source(source);
        ASSERT_TRUE(program.is_ok());
        // The source text is added to the failure message to show which program produced different
        // bytes.
        EXPECT_EQ(wasm_emit_module(emitter, program.value()).value(), expected) << source;
    }
    // This checks the table's own length, so a byte added to or dropped from the expected module
    // is caught.
    EXPECT_EQ(expected.size(), 67u);
}

}  // namespace wasm_emitter_test
}  // namespace tarvo
