// The artefact commands: dumps and generated files made from one source file.
// They share the run road's front part (read, lex, report) and differ in what
// they do with the result.
#include <cstdio>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/utf8.hpp"
#include "cli/driver.hpp"
#include "cli/error_report.hpp"
#include "lang/lexer.hpp"

namespace tarvo {

namespace {

constexpr TextStyle kHeaderStyle{Colour::BrightCyan, /*bold=*/true};

// Padded to a width in characters, as the dump's columns count them.
void append_padded(fmt::memory_buffer& out, std::string_view text, size_t width) {
    out.append(text);
    for (size_t n = utf8_length(text); n < width; ++n) out.push_back(' ');
}

bool flush_dump(fmt::memory_buffer& buf) {
    const bool written = write_dump_or_report(std::string_view(buf.data(), buf.size()));
    buf.clear();
    return written;
}

}  // namespace

// tokens BERKAS: every token of the file, the end-of-file token included.  Only a
// lexical error stops it; the file need not parse.
int command_tokens(const std::string& path) {
    std::string source;
    if (!read_source_file_plain(path, source)) return 1;
    auto tokens = Lexer(source).tokenize();
    if (tokens.is_err()) {
        print_error_report(render_syntax_error(tokens.error(), source));
        return 1;
    }

    fmt::memory_buffer out;
    out.append(paint_for(stdout, "=== DAFTAR TOKEN ===", kHeaderStyle));
    out.push_back('\n');
    size_t index = 0;
    for (const Token& token : tokens.value()) {
        fmt::format_to(std::back_inserter(out), "[{:3}] Baris {:2}, Kolom {:2} | ", index++, token.line,
                       token.column);
        append_padded(out, token_kind_display(token), 25);
        fmt::format_to(std::back_inserter(out), " | lexeme: '{}'\n", token.lexeme);
        if (out.size() > 65536 && !flush_dump(out)) return 1;
    }
    return flush_dump(out) ? 0 : 1;
}

}  // namespace tarvo
