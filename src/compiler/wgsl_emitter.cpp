// The WGSL text: fixed head with the buffers, one function per top-level
// declaration, and the fixed compute entry point.
#include "compiler/wgsl_emitter.hpp"

#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "lang/ast.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kWgslHead =
    "// === WebGPU Shading Language (WGSL) Compute Shader ===\n"
    "// Generated automatically by Tarvo-Lang GPU Emitter\n"
    "\n"
    "@group(0) @binding(0) var<storage, read> bufferA: array<f32>;\n"
    "@group(0) @binding(1) var<storage, read> bufferB: array<f32>;\n"
    "@group(0) @binding(2) var<storage, read_write> bufferOut: array<f32>;\n"
    "\n";

constexpr std::string_view kWgslTail =
    "@compute @workgroup_size(64)\n"
    "fn main(@builtin(global_invocation_id) global_id: vec3<u32>) {\n"
    "    let idx: u32 = global_id.x;\n"
    "    let a: f32 = bufferA[idx];\n"
    "    let b: f32 = bufferB[idx];\n"
    "    bufferOut[idx] = a * b;\n"
    "}\n";

// The body by arity: 1.0, p1 * 2.0, or p1 * p2 (further parameters unused).
std::string wgsl_body(const std::vector<std::string>& params) {
    if (params.empty()) return "1.0";
    if (params.size() == 1) return fmt::format("{} * 2.0", params[0]);
    // Only the first two names are used; a declaration with parameters (a, b, c) gets the body "a
    // * b".
    return fmt::format("{} * {}", params[0], params[1]);
}

}  // namespace

Result<std::string, ControlFlow> wgsl_emit_compute_shader(WgslEmitter& emitter, const Program& program) {
    std::string& out = emitter.output;
    // The text is assigned, not appended, so an emitter used before does not keep its earlier
    // shader.
    out.assign(kWgslHead);
    for (const Stmt& stmt : program.statements) {
        // Only top-level statements are looked at, and any other kind adds nothing, so a program
        // with no functions yields just the head and the tail.
        if (stmt.kind != StmtKind::FunctionDecl) continue;
        const auto& decl = stmt.as<FunctionDeclStmt>();
        std::vector<std::string> params;
        params.reserve(decl.params.size());
        // Each name is taken verbatim and typed f32; the body is built from the bare names in
        // decl.params, not from these typed strings.
        for (const std::string& p : decl.params) params.push_back(fmt::format("{}: f32", p));
        // E.g. kali(a, b) gives a line "// Tarvo Function: kali" and then "fn tarvo_fn_kali(a:
        // f32, b: f32) -> f32 { return a * b; }".
        fmt::format_to(std::back_inserter(out), "// Tarvo Function: {}\nfn tarvo_fn_{}({}) -> f32 {{\n    return {};\n}}\n\n",
                       decl.name, decl.name, fmt::join(params, ", "), wgsl_body(decl.params));
    }
    // The entry point follows the functions and never calls them.
    out += kWgslTail;
    return out;
}

}  // namespace tarvo
