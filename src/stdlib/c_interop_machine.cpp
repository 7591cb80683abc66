// Below the interpreter: `asm` evaluates a short text of x86-style assembly
// over a model of two registers (nothing runs on the processor), and
// `kompilasi_elf_murni` compiles a Tarvo source text into a static x86-64
// executable with the native back end.
//
// The register model: a signed 64-bit accumulator (`eax` / `rax`) and a
// read-only second register (`ebx` / `rbx`); arithmetic wraps.  Only `mov`,
// `add`, `sub`, `shl` and `xor` into the accumulator do anything; every other
// instruction is skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "compiler/native/x86_emitter.hpp"
#include "lang/parser.hpp"
#include "stdlib/args.hpp"
#include "stdlib/bits.hpp"
#include "stdlib/registrar.hpp"
#include "sys/c_types.hpp"

namespace tarvo {

namespace {

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<uint64_t> parse_digits(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return std::nullopt;
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

// An optional sign, then digits of `base`, within the signed 64-bit range.
std::optional<int64_t> parse_i64(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::optional<uint64_t> magnitude = parse_digits(text, base);
    if (!magnitude) return std::nullopt;
    if (negative) {
        if (*magnitude > uint64_t{INT64_MAX} + 1) return std::nullopt;
        return static_cast<int64_t>(0 - *magnitude);
    }
    if (*magnitude > uint64_t{INT64_MAX}) return std::nullopt;
    return static_cast<int64_t>(*magnitude);
}

bool is_accumulator(std::string_view operand) { return operand == "eax" || operand == "rax"; }
bool is_second_register(std::string_view operand) { return operand == "ebx" || operand == "rbx"; }

// One instruction (already trimmed and lower-cased) applied to the accumulator.
void execute_instruction(const std::string& instruction, uint64_t& acc, uint64_t second) {
    if (instruction.size() < 4) return;
    std::string_view mnemonic = std::string_view(instruction).substr(0, 4);
    if (mnemonic != "mov " && mnemonic != "add " && mnemonic != "sub " && mnemonic != "shl " && mnemonic != "xor ")
        return;
    std::vector<std::string_view> operands;
    std::string_view rest = std::string_view(instruction).substr(4);
    while (true) {
        size_t comma = rest.find(',');
        operands.push_back(trim_c_text(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (operands.size() != 2 || !is_accumulator(operands[0])) return;
    std::string_view source = operands[1];
    if (mnemonic == "mov ") {
        if (is_second_register(source)) {
            acc = second;
        } else if (source.starts_with("0x")) {
            // Hexadecimal digits only: no sign after the prefix.
            std::string_view digits = source.substr(2);
            if (digits.starts_with('+') || digits.starts_with('-')) return;
            if (auto v = parse_i64(digits, 16)) acc = static_cast<uint64_t>(*v);
        } else if (auto v = parse_i64(source, 10)) {
            acc = static_cast<uint64_t>(*v);
        }
    } else if (mnemonic == "add " || mnemonic == "sub ") {
        std::optional<uint64_t> operand;
        if (is_second_register(source)) {
            operand = second;
        } else if (auto v = parse_i64(source, 10)) {
            operand = static_cast<uint64_t>(*v);
        }
        if (operand) acc = mnemonic == "add " ? acc + *operand : acc - *operand;
    } else if (mnemonic == "shl ") {
        if (source.starts_with('+')) source.remove_prefix(1);
        std::optional<uint64_t> count = parse_digits(source, 10);
        if (count && *count <= UINT32_MAX) acc <<= (*count % 64);
    } else if (operands[0] == source) {
        acc = 0;
    }
}

EvalResult asm_builtin(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("asm! membutuhkan string instruksi assembly", cx.span);
    std::string_view text = TRY(expect_text_argument(args[0], cx.span));
    uint64_t acc = args.size() > 1 ? static_cast<uint64_t>(TRY(integer_argument(args[1], cx.span))) : 0;
    uint64_t second = args.size() > 2 ? static_cast<uint64_t>(TRY(integer_argument(args[2], cx.span))) : 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ';' && text[i] != '\n') continue;
        std::string_view piece = trim_c_text(text.substr(start, i - start));
        start = i + 1;
        if (piece.empty() || piece == "ret" || piece == "nop") continue;
        execute_instruction(lower_ascii(piece), acc, second);
    }
    return Value::number(static_cast<double>(static_cast<int64_t>(acc)));
}

EvalResult compile_native_elf(CallContext& cx, std::span<const Value> args) {
    if (args.empty()) return runtime_err("kompilasi_elf_murni membutuhkan kode sumber Tarvo", cx.span);
    std::string_view source = TRY(expect_text_argument(args[0], cx.span));
    ParseResult<Program> program = parse_source(source);
    if (program.is_err()) return Err(ControlFlow::from_syntax_error(program.release_error()));
    Result<std::vector<uint8_t>, std::string> image = native_emit_program(program.value());
    if (image.is_err()) return runtime_err(image.error(), cx.span);
    const std::vector<uint8_t>& bytes = image.value();
    if (args.size() > 1) {
        const std::string path(TRY(expect_text_argument(args[1], cx.span)));
        // The image is a program: executable for whoever may read it, and
        // never written through a link planted at the path.  A file already
        // there would keep its permissions when truncated, so it is replaced
        // by a new one, as a linker does.
        struct stat st;
        if (path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
        const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (int err = 0; !write_file_bytes(path, contents, err, /*follow_link=*/false, 0755))
            return runtime_err(fmt::format("Gagal menulis biner ELF '{}': {}", path, os_error_text(err)), cx.span);
    }
    return Value::number(static_cast<double>(bytes.size()));
}

constexpr BuiltinRow kMachineCodeBuiltins[] = {
    {"asm", kAnyArity, asm_builtin},
    {"rakitan", kAnyArity, asm_builtin},
    {"kompilasi_elf_murni", kAnyArity, compile_native_elf},
};

}  // namespace

constexpr ModuleDef kMachineCodeModule{.name = "machine_code", .builtins = kMachineCodeBuiltins};

}  // namespace tarvo
