// The eBPF C text: one handler per top-level function and nothing else.
#include <gtest/gtest.h>

#include "compiler/ebpf_emitter.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace ebpf_emitter_test {

// The text is taken straight from the result, since every case here expects emission to succeed.
std::string emit(std::string_view source) {
    ParseResult<Program> program = parse_source(source);
    EXPECT_TRUE(program.is_ok());
    EbpfEmitter emitter;
    return ebpf_emit_c_program(emitter, program.value()).value();
}

TEST(EbpfEmitter, HandlersOfTopLevelFunctionsOnly) {
    const std::string none = emit("misal x = 1\nfungsi luar() { misal isi = fungsi() {} }\n");
    // A handler costs 240 bytes plus three copies of the function name, around a 342-byte prefix
    // and a 40-byte suffix: luar gives 342 + 240 + 12 + 40, the empty program gives 342 + 40 =
    // 382, and f gives 625. The nested function literal isi gets no handler.
    EXPECT_EQ(none.size(), 342u + 240u + 3 * 4 + 40u);
    EXPECT_EQ(emit("").size(), 382u);
    EXPECT_TRUE(emit("").ends_with("} packet_counter_map SEC(\".maps\");\n\nchar _license[] SEC(\"license\") = \"GPL\";\n"));
    EXPECT_EQ(none.find("isi"), std::string::npos);

    const std::string f = emit("fungsi f(a, b) { kembalikan a }");
    EXPECT_EQ(f.size(), 625u);
    EXPECT_NE(f.find("// Tarvo eBPF Handler: f\nSEC(\"kprobe/f\")\nint tarvo_kprobe_f(struct pt_regs *ctx) {\n"
                     "    __u32 key = 0;\n"),
              std::string::npos);
    // Indentation uses spaces and lines end in a bare newline.
    EXPECT_EQ(f.find('\t'), std::string::npos);
    EXPECT_EQ(f.find('\r'), std::string::npos);
}

// The same emitter run twice must give the same text, so no state carries over between runs; each
// of the two g declarations gets its own handler of 240 + 3 bytes.
TEST(EbpfEmitter, ReusedEmitterStartsAfresh) {
    ParseResult<Program> program = parse_source("fungsi g() {}\nfungsi g() {}\n");
    ASSERT_TRUE(program.is_ok());
    EbpfEmitter emitter;
    const std::string first = ebpf_emit_c_program(emitter, program.value()).value();
    EXPECT_EQ(ebpf_emit_c_program(emitter, program.value()).value(), first);
    EXPECT_EQ(first.size(), 342u + 2 * (240u + 3) + 40u);
}

}  // namespace ebpf_emitter_test
}  // namespace tarvo
