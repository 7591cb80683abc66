#include "compiler/native/x86_emitter.hpp"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>

#include "compiler/native/elf64_writer.hpp"
#include "runtime/numeric.hpp"

namespace tarvo {

namespace {

constexpr const char* kPrintRoutine = "__tarvo_print_i64";
constexpr uint64_t kPrintRoutineOffset = 5;
constexpr int32_t kMinimumFrame = 128;

using Emitted = Result<Unit, std::string>;

void emit(NativeEmitter& e, std::initializer_list<uint8_t> bytes) { e.code.insert(e.code.end(), bytes); }

// ---------------------------------------------------------------- rbp slots

// An rbp-relative memory operand: the one-byte displacement while it reaches,
// four bytes beyond -128 (frames grow past 16 slots).
void emit_rbp_operand(NativeEmitter& e, std::initializer_list<uint8_t> opcode, uint8_t reg, int32_t d) {
    emit(e, opcode);
    if (d >= -128 && d <= 127) {
        e.code.push_back(static_cast<uint8_t>(0x45 | (reg << 3)));
        e.code.push_back(static_cast<uint8_t>(d));
    } else {
        e.code.push_back(static_cast<uint8_t>(0x85 | (reg << 3)));
        append_u32(e.code, static_cast<uint32_t>(d));
    }
}

void emit_load_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x8B}, 0, d); }       // mov rax,[rbp+d]
void emit_store_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x89}, 0, d); }      // mov [rbp+d],rax
void emit_load_rcx_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x8B}, 1, d); }   // mov rcx,[rbp+d]
void emit_add_to_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x01}, 0, d); }     // add [rbp+d],rax
void emit_sub_from_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x29}, 0, d); }   // sub [rbp+d],rax
void emit_cmp_rax_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0x3B}, 0, d); }    // cmp rax,[rbp+d]
void emit_inc_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0xFF}, 0, d); }        // inc qword [rbp+d]
void emit_dec_slot(NativeEmitter& e, int32_t d) { emit_rbp_operand(e, {0x48, 0xFF}, 1, d); }        // dec qword [rbp+d]

// mov [rbp+d],<argument register>: rdi, rsi, rdx, rcx, r8, r9 (REX.R picks r8/r9).
void emit_store_argument(NativeEmitter& e, size_t position, int32_t d) {
    static constexpr uint8_t kRex[] = {0x48, 0x48, 0x48, 0x48, 0x4C, 0x4C};
    static constexpr uint8_t kReg[] = {7, 6, 2, 1, 0, 1};
    emit_rbp_operand(e, {kRex[position], 0x89}, kReg[position], d);
}

// pop <argument register>: 5F rdi, 5E rsi, 5A rdx, 59 rcx, 41 58 r8, 41 59 r9.
void emit_pop_argument(NativeEmitter& e, size_t position) {
    static constexpr uint8_t kPop[] = {0x5F, 0x5E, 0x5A, 0x59, 0x58, 0x59};
    if (position >= 4) e.code.push_back(0x41);
    e.code.push_back(kPop[position]);
}

// ---------------------------------------------------------------- values

void emit_mov_rax_imm64(NativeEmitter& e, uint64_t v) {  // movabs rax,v
    emit(e, {0x48, 0xB8});
    append_u64(e.code, v);
}
void emit_zero_rax(NativeEmitter& e) { emit(e, {0x31, 0xC0}); }              // xor eax,eax
void emit_push_rax(NativeEmitter& e) { emit(e, {0x50}); }                    // push rax
void emit_pop_rax(NativeEmitter& e) { emit(e, {0x58}); }                     // pop rax
void emit_mov_rcx_rax(NativeEmitter& e) { emit(e, {0x48, 0x89, 0xC1}); }     // mov rcx,rax
void emit_test_rax(NativeEmitter& e) { emit(e, {0x48, 0x85, 0xC0}); }        // test rax,rax
void emit_imul_rax_rcx(NativeEmitter& e) { emit(e, {0x48, 0x0F, 0xAF, 0xC1}); }  // imul rax,rcx
void emit_idiv_rcx(NativeEmitter& e) { emit(e, {0x48, 0x99, 0x48, 0xF7, 0xF9}); }  // cqo; idiv rcx
void emit_mov_rax_rdx(NativeEmitter& e) { emit(e, {0x48, 0x89, 0xD0}); }     // mov rax,rdx

// cmp rax,rcx; set<cc> al; movzx rax,al
void emit_compare(NativeEmitter& e, uint8_t setcc) { emit(e, {0x48, 0x39, 0xC8, 0x0F, setcc, 0xC0, 0x48, 0x0F, 0xB6, 0xC0}); }

// ---------------------------------------------------------------- jumps

// A jump or call with a 4-byte displacement still to be written; returns the
// displacement's offset.
size_t emit_rel32(NativeEmitter& e, std::initializer_list<uint8_t> opcode) {
    emit(e, opcode);
    const size_t at = e.code.size();
    append_u32(e.code, 0);
    return at;
}
size_t emit_je32(NativeEmitter& e) { return emit_rel32(e, {0x0F, 0x84}); }   // je rel32
size_t emit_jmp32(NativeEmitter& e) { return emit_rel32(e, {0xE9}); }        // jmp rel32
size_t emit_call32(NativeEmitter& e) { return emit_rel32(e, {0xE8}); }       // call rel32

void patch_rel32(NativeEmitter& e, size_t at, uint64_t target) {
    write_u32_at(e.code, at, static_cast<uint32_t>(target - (at + 4)));
}
void patch_rel32_here(NativeEmitter& e, size_t at) { patch_rel32(e, at, e.code.size()); }
void emit_jmp32_to(NativeEmitter& e, uint64_t target) { patch_rel32(e, emit_jmp32(e), target); }

// A short conditional or plain jump (opcode 7x or EB) whose target comes later.
size_t emit_jump8(NativeEmitter& e, uint8_t opcode) {
    emit(e, {opcode, 0x00});
    return e.code.size() - 1;
}
void patch_rel8_here(NativeEmitter& e, size_t at) {
    e.code[at] = static_cast<uint8_t>(static_cast<int8_t>(e.code.size() - (at + 1)));
}
constexpr uint8_t kJz = 0x74, kJa = 0x77, kJs = 0x78, kJns = 0x79, kJl = 0x7C, kJmp8 = 0xEB;

// ---------------------------------------------------------------- frames

// mov rbp,rsp; sub rsp,imm32 (128 until the body is known); returns the
// immediate's offset.
size_t emit_frame_setup(NativeEmitter& e) {
    emit(e, {0x48, 0x89, 0xE5, 0x48, 0x81, 0xEC});
    const size_t at = e.code.size();
    append_u32(e.code, kMinimumFrame);
    return at;
}

// Every name of the body has its slot now: the frame holds them all, kept a
// multiple of 16.
void finish_frame(NativeEmitter& e, size_t at) {
    const int64_t needed = (-static_cast<int64_t>(e.next_slot) + 15) / 16 * 16;
    write_u32_at(e.code, at, static_cast<uint32_t>(needed > kMinimumFrame ? needed : kMinimumFrame));
}

// ---------------------------------------------------------------- printing

// Prints rax in decimal and a line feed on standard output (68 bytes).
void emit_print_routine(NativeEmitter& e) {
    emit(e, {0x55});                                      // push rbp
    emit(e, {0x48, 0x89, 0xE5});                          // mov rbp,rsp
    emit(e, {0x48, 0x83, 0xEC, 0x20});                    // sub rsp,32
    emit(e, {0xC6, 0x45, 0xFF, 0x0A});                    // mov byte [rbp-1],10
    emit(e, {0x48, 0x8D, 0x75, 0xFF});                    // lea rsi,[rbp-1]
    emit(e, {0x48, 0xC7, 0xC1, 0x01, 0x00, 0x00, 0x00});  // mov rcx,1 (characters so far)
    emit(e, {0x49, 0xC7, 0xC0, 0x0A, 0x00, 0x00, 0x00});  // mov r8,10
    emit(e, {0x31, 0xD2});                                // loop: xor edx,edx
    emit(e, {0x49, 0xF7, 0xF0});                          // div r8
    emit(e, {0x80, 0xC2, 0x30});                          // add dl,'0'
    emit(e, {0x48, 0xFF, 0xCE});                          // dec rsi
    emit(e, {0x88, 0x16});                                // mov [rsi],dl
    emit(e, {0x48, 0xFF, 0xC1});                          // inc rcx
    emit(e, {0x48, 0x85, 0xC0});                          // test rax,rax
    emit(e, {0x75, 0xEB});                                // jnz loop
    emit(e, {0x48, 0x89, 0xCA});                          // mov rdx,rcx
    emit(e, {0xB8, 0x01, 0x00, 0x00, 0x00});              // mov eax,1 (write)
    emit(e, {0xBF, 0x01, 0x00, 0x00, 0x00});              // mov edi,1 (standard output)
    emit(e, {0x0F, 0x05});                                // syscall
    emit(e, {0xC9, 0xC3});                                // leave; ret
}

// The print routine divides without sign; a negative rax first writes '-'
// from the stack and is negated (the most negative value stays itself and
// prints right as an unsigned number).
void emit_print_sign(NativeEmitter& e) {
    emit_test_rax(e);
    const size_t positive = emit_jump8(e, kJns);
    emit(e, {0x50});                          // push rax
    emit(e, {0x6A, 0x2D});                    // push '-'
    emit(e, {0xB8, 0x01, 0x00, 0x00, 0x00});  // mov eax,1 (write)
    emit(e, {0xBF, 0x01, 0x00, 0x00, 0x00});  // mov edi,1
    emit(e, {0x48, 0x89, 0xE6});              // mov rsi,rsp
    emit(e, {0xBA, 0x01, 0x00, 0x00, 0x00});  // mov edx,1
    x86_emit_syscall(e);
    emit(e, {0x58, 0x58});                    // pop rax (the '-'); pop rax
    emit(e, {0x48, 0xF7, 0xD8});              // neg rax
    patch_rel8_here(e, positive);
}

void emit_call_fixup(NativeEmitter& e, const std::string& name) {
    const size_t at = emit_call32(e);
    e.fixups.push_back({at, name});
}

// write(1, data + k, length): the text is appended to the data page.
void emit_print_text(NativeEmitter& e, const std::string& text, bool line_feed) {
    const uint64_t k = e.data.size();
    e.data.insert(e.data.end(), text.begin(), text.end());
    if (line_feed) e.data.push_back('\n');
    const uint32_t length = static_cast<uint32_t>(e.data.size() - k);
    emit(e, {0xB8, 0x01, 0x00, 0x00, 0x00});  // mov eax,1 (write)
    emit(e, {0xBF, 0x01, 0x00, 0x00, 0x00});  // mov edi,1
    emit(e, {0x48, 0xBE});                    // movabs rsi,address
    e.data_refs.push_back(e.code.size());
    append_u64(e.code, kNativeDataAddress + k);
    e.code.push_back(0xBA);  // mov edx,length
    append_u32(e.code, length);
    x86_emit_syscall(e);
}

// ---------------------------------------------------------------- operators

// rax <- rax ^ rcx, wrapping; a negative exponent gives the power truncated
// toward zero (0 for |base| > 1, ±1 for base ±1, the largest integer for 0,
// as the infinity it is would convert).
void emit_integer_power(NativeEmitter& e) {
    emit(e, {0x48, 0x89, 0xC2});              // mov rdx,rax (base)
    emit(e, {0xB8, 0x01, 0x00, 0x00, 0x00});  // mov eax,1 (result)
    emit(e, {0x48, 0x85, 0xC9});              // test rcx,rcx
    const size_t negative = emit_jump8(e, kJs);
    const size_t loop = e.code.size();
    emit(e, {0x48, 0x85, 0xC9});              // loop: test rcx,rcx
    const size_t done_positive = emit_jump8(e, kJz);
    emit(e, {0xF6, 0xC1, 0x01});              // test cl,1
    const size_t even = emit_jump8(e, kJz);
    emit(e, {0x48, 0x0F, 0xAF, 0xC2});        // imul rax,rdx
    patch_rel8_here(e, even);
    emit(e, {0x48, 0x0F, 0xAF, 0xD2});        // imul rdx,rdx
    emit(e, {0x48, 0xD1, 0xE9});              // shr rcx,1
    emit(e, {kJmp8, static_cast<uint8_t>(static_cast<int8_t>(loop - (e.code.size() + 2)))});  // jmp loop
    patch_rel8_here(e, negative);
    emit(e, {0x4C, 0x8D, 0x42, 0x01});        // lea r8,[rdx+1]
    emit(e, {0x49, 0x83, 0xF8, 0x02});        // cmp r8,2 (base outside -1..1 when above, unsigned)
    const size_t fraction = emit_jump8(e, kJa);
    emit(e, {0x48, 0x85, 0xD2});              // test rdx,rdx
    const size_t zero_base = emit_jump8(e, kJz);
    emit(e, {0xF6, 0xC1, 0x01});              // test cl,1 (odd exponent keeps the sign of ±1)
    const size_t done_even = emit_jump8(e, kJz);
    emit_mov_rax_rdx(e);
    const size_t done_odd = emit_jump8(e, kJmp8);
    patch_rel8_here(e, zero_base);
    emit_mov_rax_imm64(e, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    const size_t done_infinite = emit_jump8(e, kJmp8);
    patch_rel8_here(e, fraction);
    emit_zero_rax(e);
    for (size_t at : {done_positive, done_even, done_odd, done_infinite}) patch_rel8_here(e, at);
}

// Left operand in rax, right in rcx, result in rax.
void emit_binary_operator(NativeEmitter& e, BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: emit(e, {0x48, 0x01, 0xC8}); return;       // add rax,rcx
        case BinaryOp::Subtract: emit(e, {0x48, 0x29, 0xC8}); return;  // sub rax,rcx
        case BinaryOp::Multiply: emit_imul_rax_rcx(e); return;
        case BinaryOp::Divide: emit_idiv_rcx(e); return;
        case BinaryOp::Modulo: emit_idiv_rcx(e); emit_mov_rax_rdx(e); return;
        case BinaryOp::Power: emit_integer_power(e); return;
        case BinaryOp::Equal: emit_compare(e, 0x94); return;         // sete
        case BinaryOp::NotEqual: emit_compare(e, 0x95); return;      // setne
        case BinaryOp::Less: emit_compare(e, 0x9C); return;          // setl
        case BinaryOp::LessEqual: emit_compare(e, 0x9E); return;     // setle
        case BinaryOp::Greater: emit_compare(e, 0x9F); return;       // setg
        case BinaryOp::GreaterEqual: emit_compare(e, 0x9D); return;  // setge
        case BinaryOp::And: emit(e, {0x48, 0x21, 0xC8}); return;     // and rax,rcx
        case BinaryOp::Or: emit(e, {0x48, 0x09, 0xC8}); return;      // or rax,rcx
    }
}

// Evaluates two operands into rax (left) and rcx (right).
Emitted emit_operands(NativeEmitter& e, const Expr& left, const Expr& right) {
    TRY(x86_emit_expr(e, left));
    emit_push_rax(e);
    TRY(x86_emit_expr(e, right));
    emit_mov_rcx_rax(e);
    emit_pop_rax(e);
    return Unit{};
}

// ---------------------------------------------------------------- calls

Emitted emit_print_call(NativeEmitter& e, const std::string& name, const std::vector<Expr>& arguments) {
    const bool line_feed = name != "tulis";
    for (const Expr& argument : arguments) {
        if (argument.kind == ExprKind::String) {
            emit_print_text(e, argument.as<StringExpr>().value, line_feed);
            continue;
        }
        TRY(x86_emit_expr(e, argument));
        emit_print_sign(e);
        emit_call_fixup(e, kPrintRoutine);
    }
    return Unit{};
}

// The bytes of a two-operand bit builtin, or none for another name.
std::vector<uint8_t> bit_operator_bytes(const std::string& name) {
    if (name == "_bit_dan") return {0x48, 0x21, 0xC8};    // and rax,rcx
    if (name == "_bit_atau") return {0x48, 0x09, 0xC8};   // or rax,rcx
    if (name == "_bit_xor") return {0x48, 0x31, 0xC8};    // xor rax,rcx
    if (name == "_bit_kiri") return {0x48, 0xD3, 0xE0};   // shl rax,cl
    if (name == "_bit_kanan") return {0x48, 0xD3, 0xF8};  // sar rax,cl
    return {};
}

Emitted emit_call(NativeEmitter& e, const CallExpr& call) {
    if (call.callee->kind != ExprKind::Identifier) return Unit{};
    const std::string& name = call.callee->as<IdentifierExpr>().name;
    const std::vector<Expr>& arguments = call.arguments;
    if (name == "cetak" || name == "print" || name == "tulis") return emit_print_call(e, name, arguments);
    if (arguments.size() == 2) {
        std::vector<uint8_t> bytes = bit_operator_bytes(name);
        if (!bytes.empty()) {
            TRY(emit_operands(e, arguments[0], arguments[1]));
            e.code.insert(e.code.end(), bytes.begin(), bytes.end());
            return Unit{};
        }
    }
    if (name == "_bit_bukan" && arguments.size() == 1) {
        TRY(x86_emit_expr(e, arguments[0]));
        emit(e, {0x48, 0xF7, 0xD0});  // not rax
        return Unit{};
    }
    const size_t passed = arguments.size() < 6 ? arguments.size() : 6;
    for (size_t i = 0; i < passed; ++i) {
        TRY(x86_emit_expr(e, arguments[i]));
        emit_push_rax(e);
    }
    for (size_t i = passed; i-- > 0;) emit_pop_argument(e, i);
    emit_call_fixup(e, name);
    return Unit{};
}

// ---------------------------------------------------------------- statements

Emitted emit_statements(NativeEmitter& e, const std::vector<Stmt>& statements, bool top_level) {
    for (const Stmt& s : statements) TRY(x86_emit_stmt(e, s, top_level));
    return Unit{};
}

// An elif chain compiles as an `If` in the else position of the one before.
Emitted emit_if(NativeEmitter& e, const IfStmt& s, size_t elif_index, bool top_level) {
    const bool first = elif_index == 0;
    const Expr& condition = first ? *s.condition : s.elif_branches[elif_index - 1].first;
    const Stmt& then_branch = first ? *s.then_branch : s.elif_branches[elif_index - 1].second;
    const bool more_elifs = elif_index < s.elif_branches.size();
    TRY(x86_emit_expr(e, condition));
    emit_test_rax(e);
    const size_t skip_then = emit_je32(e);
    TRY(x86_emit_stmt(e, then_branch, top_level));
    if (!more_elifs && !s.else_branch) {
        patch_rel32_here(e, skip_then);
        return Unit{};
    }
    const size_t skip_else = emit_jmp32(e);
    patch_rel32_here(e, skip_then);
    if (more_elifs) TRY(emit_if(e, s, elif_index + 1, top_level));
    else TRY(x86_emit_stmt(e, *s.else_branch, top_level));
    patch_rel32_here(e, skip_else);
    return Unit{};
}

// The range includes its end and counts down when the start is greater; the
// end is evaluated once.  The test after the body never steps past the end,
// so an end at the integer limits cannot overflow.
Emitted emit_range_loop(NativeEmitter& e, const ForInStmt& s, const RangeExpr& range, bool top_level) {
    const int32_t v = x86_slot_for(e, s.var_name);
    TRY(x86_emit_expr(e, *range.start));
    emit_store_slot(e, v);
    const int32_t end = x86_slot_for(e, "__end_" + s.var_name);
    TRY(x86_emit_expr(e, *range.end));
    emit_store_slot(e, end);
    const size_t loop = e.code.size();
    TRY(x86_emit_stmt(e, *s.body, top_level));
    emit_load_slot(e, v);
    emit_cmp_rax_slot(e, end);
    const size_t finished = emit_je32(e);
    const size_t count_up = emit_jump8(e, kJl);
    emit_dec_slot(e, v);
    emit_jmp32_to(e, loop);
    patch_rel8_here(e, count_up);
    emit_inc_slot(e, v);
    emit_jmp32_to(e, loop);
    patch_rel32_here(e, finished);
    return Unit{};
}

Emitted emit_assignment(NativeEmitter& e, const AssignmentStmt& s) {
    if (s.target.kind != AssignTargetKind::Variable) return Unit{};
    const int32_t d = x86_slot_for(e, s.target.as<VariableTarget>().name);
    TRY(x86_emit_expr(e, *s.value));
    switch (s.op) {
        case AssignOp::Assign: emit_store_slot(e, d); break;
        case AssignOp::PlusAssign: emit_add_to_slot(e, d); break;
        case AssignOp::MinusAssign: emit_sub_from_slot(e, d); break;
        case AssignOp::StarAssign:
            emit_load_rcx_slot(e, d);
            emit_imul_rax_rcx(e);
            emit_store_slot(e, d);
            break;
        case AssignOp::SlashAssign:
            emit_mov_rcx_rax(e);
            emit_load_slot(e, d);
            emit_idiv_rcx(e);
            emit_store_slot(e, d);
            break;
    }
    return Unit{};
}

Emitted emit_function(NativeEmitter& e, const FunctionDeclStmt& f) {
    e.labels[f.name] = e.code.size();
    auto saved_variables = std::move(e.variables);
    const int32_t saved_slot = e.next_slot;
    e.variables.clear();
    e.next_slot = 0;
    emit(e, {0x55});  // push rbp
    const size_t frame = emit_frame_setup(e);
    for (size_t i = 0; i < f.params.size() && i < 6; ++i) emit_store_argument(e, i, x86_slot_for(e, f.params[i]));
    if (f.body) TRY(emit_statements(e, *f.body, false));
    emit(e, {0x31, 0xC0, 0xC9, 0xC3});  // xor eax,eax; leave; ret
    finish_frame(e, frame);
    e.variables = std::move(saved_variables);
    e.next_slot = saved_slot;
    return Unit{};
}

}  // namespace

int32_t x86_slot_for(NativeEmitter& e, const std::string& name) {
    auto it = e.variables.find(name);
    if (it != e.variables.end()) return it->second;
    e.next_slot -= 8;
    e.variables.emplace(name, e.next_slot);
    return e.next_slot;
}

Emitted x86_emit_expr(NativeEmitter& e, const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Number:
            emit_mov_rax_imm64(e, static_cast<uint64_t>(double_to_int64_saturating(expr.as<NumberExpr>().value)));
            return Unit{};
        case ExprKind::Boolean: emit_mov_rax_imm64(e, expr.as<BooleanExpr>().value ? 1 : 0); return Unit{};
        case ExprKind::Identifier: emit_load_slot(e, x86_slot_for(e, expr.as<IdentifierExpr>().name)); return Unit{};
        case ExprKind::Grouping: return x86_emit_expr(e, *expr.as<GroupingExpr>().inner);
        case ExprKind::Unary: {
            const UnaryExpr& u = expr.as<UnaryExpr>();
            TRY(x86_emit_expr(e, *u.right));
            if (u.op == UnaryOp::Negate) emit(e, {0x48, 0xF7, 0xD8});  // neg rax
            else emit(e, {0x48, 0x85, 0xC0, 0x0F, 0x94, 0xC0, 0x48, 0x0F, 0xB6, 0xC0});  // test; sete al; movzx rax,al
            return Unit{};
        }
        case ExprKind::Binary: {
            const BinaryExpr& b = expr.as<BinaryExpr>();
            TRY(emit_operands(e, *b.left, *b.right));
            emit_binary_operator(e, b.op);
            return Unit{};
        }
        case ExprKind::Call: return emit_call(e, expr.as<CallExpr>());
        default: return Unit{};
    }
}

Emitted x86_emit_stmt(NativeEmitter& e, const Stmt& stmt, bool top_level) {
    switch (stmt.kind) {
        case StmtKind::Expression: return x86_emit_expr(e, *stmt.as<ExpressionStmt>().expr);
        case StmtKind::VarDecl: {
            const VarDeclStmt& s = stmt.as<VarDeclStmt>();
            const int32_t d = x86_slot_for(e, s.name);
            if (s.initializer) TRY(x86_emit_expr(e, *s.initializer));
            else emit_zero_rax(e);
            emit_store_slot(e, d);
            return Unit{};
        }
        case StmtKind::Assignment: return emit_assignment(e, stmt.as<AssignmentStmt>());
        case StmtKind::Block: return emit_statements(e, stmt.as<BlockStmt>().statements, top_level);
        case StmtKind::If: return emit_if(e, stmt.as<IfStmt>(), 0, top_level);
        case StmtKind::While: {
            const WhileStmt& s = stmt.as<WhileStmt>();
            const size_t loop = e.code.size();
            TRY(x86_emit_expr(e, *s.condition));
            emit_test_rax(e);
            const size_t finished = emit_je32(e);
            TRY(x86_emit_stmt(e, *s.body, top_level));
            emit_jmp32_to(e, loop);
            patch_rel32_here(e, finished);
            return Unit{};
        }
        case StmtKind::ForIn: {
            const ForInStmt& s = stmt.as<ForInStmt>();
            if (s.iterable->kind != ExprKind::Range) return Unit{};
            return emit_range_loop(e, s, s.iterable->as<RangeExpr>(), top_level);
        }
        case StmtKind::Return: {
            const ReturnStmt& s = stmt.as<ReturnStmt>();
            if (s.value) TRY(x86_emit_expr(e, *s.value));
            else emit_zero_rax(e);
            if (top_level) emit(e, {0x48, 0x89, 0xC7, 0xB8, 0x3C, 0x00, 0x00, 0x00, 0x0F, 0x05});  // mov rdi,rax; mov eax,60; syscall
            else emit(e, {0xC9, 0xC3});  // leave; ret
            return Unit{};
        }
        default: return Unit{};
    }
}

Result<std::vector<uint8_t>, std::string> x86_emit_program(NativeEmitter& e, const Program& program) {
    const size_t to_top_level = emit_jmp32(e);
    e.labels[kPrintRoutine] = kPrintRoutineOffset;
    emit_print_routine(e);
    for (const Stmt& s : program.statements)
        if (s.kind == StmtKind::FunctionDecl) TRY(emit_function(e, s.as<FunctionDeclStmt>()));
    patch_rel32_here(e, to_top_level);
    const size_t frame = emit_frame_setup(e);
    for (const Stmt& s : program.statements)
        if (s.kind != StmtKind::FunctionDecl) TRY(x86_emit_stmt(e, s, true));
    finish_frame(e, frame);
    emit(e, {0xB8, 0x3C, 0x00, 0x00, 0x00, 0x31, 0xFF, 0x0F, 0x05});  // mov eax,60; xor edi,edi; syscall
    for (const CallFixup& f : e.fixups) {
        auto label = e.labels.find(f.name);
        // A zero displacement would fall through to the next instruction.
        if (label == e.labels.end())
            return Err(fmt::format("Fungsi '{}' tidak ditemukan untuk kompilasi native ELF", f.name));
        patch_rel32(e, f.offset, label->second);
    }
    return elf64_write_executable(e);
}

Result<std::vector<uint8_t>, std::string> native_emit_program(const Program& program) {
    NativeEmitter e;
    e.arch = TargetArch::X86_64;
    return x86_emit_program(e, program);
}

}  // namespace tarvo
