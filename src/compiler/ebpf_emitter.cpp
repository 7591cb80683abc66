// The eBPF C text: a fixed head with the counter map, one kprobe handler per
// top-level function declaration, and the licence line.
#include "compiler/ebpf_emitter.hpp"

#include <iterator>

#include <fmt/format.h>

#include "lang/ast.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kEbpfHead =
    "// === Linux Kernel eBPF (Extended Berkeley Packet Filter) Program ===\n"
    "// Generated automatically by Tarvo-Lang eBPF Emitter\n"
    "\n"
    "#include <linux/bpf.h>\n"
    "#include <bpf/bpf_helpers.h>\n"
    "\n"
    "struct {\n"
    "    __uint(type, BPF_MAP_TYPE_HASH);\n"
    "    __uint(max_entries, 1024);\n"
    "    __type(key, __u32);\n"
    "    __type(value, __u64);\n"
    "} packet_counter_map SEC(\".maps\");\n"
    "\n";

// Every handler shares key 0: the map holds one counter for all of them.
constexpr std::string_view kEbpfHandler =
    "// Tarvo eBPF Handler: {0}\n"
    "SEC(\"kprobe/{0}\")\n"
    "int tarvo_kprobe_{0}(struct pt_regs *ctx) {{\n"
    "    __u32 key = 0;\n"
    "    __u64 *val = bpf_map_lookup_elem(&packet_counter_map, &key);\n"
    "    if (val) {{\n"
    "        __sync_fetch_and_add(val, 1);\n"
    "    }}\n"
    "    return 0;\n"
    "}}\n"
    "\n";

constexpr std::string_view kEbpfTail = "char _license[] SEC(\"license\") = \"GPL\";\n";

}  // namespace

Result<std::string, ControlFlow> ebpf_emit_c_program(EbpfEmitter& emitter, const Program& program) {
    std::string& out = emitter.output;
    out.assign(kEbpfHead);
    for (const Stmt& stmt : program.statements) {
        if (stmt.kind != StmtKind::FunctionDecl) continue;
        fmt::format_to(std::back_inserter(out), fmt::runtime(kEbpfHandler), stmt.as<FunctionDeclStmt>().name);
    }
    out += kEbpfTail;
    return out;
}

}  // namespace tarvo
