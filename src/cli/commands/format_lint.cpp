// The formatter and linter commands.  Every failure line goes to stderr; the
// findings of both linters are merged into one list ordered by position.
#include "cli/commands/format_lint.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/commands/project_deps.hpp"
#include "lang/lexer.hpp"
#include "lang/parser.hpp"
#include "runtime/control_flow.hpp"
#include "tools/security_lint.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

// It is painted for stderr, since every failure line of these commands is written there.
std::string cross() { return paint_for(stderr, "❌", TextStyle{Colour::BrightRed}); }

// Fills source and returns true, or prints the read failure with its error text and returns false.
bool read_source(const std::string& path, std::string& source) {
    std::string error;
    if (read_utf8_file(path, source, error)) return true;
    fmt::print(stderr, "{} Gagal membaca berkas '{}': {}\n", cross(), path, error);
    return false;
}

LintLevel level_of(LintSeverity severity) {
    // Folds four security severities into three levels, with Critical and High both becoming
    // Galat.
    switch (severity) {
        case LintSeverity::Critical:
        case LintSeverity::High: return LintLevel::Galat;
        case LintSeverity::Medium: return LintLevel::Peringatan;
        case LintSeverity::Low: return LintLevel::Info;
    }
    return LintLevel::Info;
}

Colour level_colour(LintLevel level) {
    switch (level) {
        case LintLevel::Peringatan: return Colour::BrightYellow;
        case LintLevel::Galat: return Colour::BrightRed;
        case LintLevel::Info: return Colour::BrightBlue;
    }
    return Colour::BrightBlue;
}

void print_warnings(const std::vector<LintWarning>& warnings) {
    // An empty list gives one success line. Otherwise it prints a count, then one line per warning
    // as [level] [line:column] (code) message, a hint line only when a suggestion exists, and a
    // blank line.
    if (warnings.empty()) {
        fmt::print("{}\n", paint_for(stdout, "✨ Kode bersih sempurna! Seluruh standar kode Tarvo-Lang terpenuhi (0 peringatan).",
                                     TextStyle{Colour::BrightGreen, true}));
        return;
    }
    fmt::print("{}\n", paint_for(stdout, fmt::format("⚠️  Ditemukan {} isu gaya kode & potensi galat:", warnings.size()),
                                 TextStyle{Colour::BrightYellow, true}));
    for (const LintWarning& w : warnings) {
        fmt::print("  [{}] [{}:{}] ({}) {}\n", paint_for(stdout, lint_level_name(w.level), TextStyle{level_colour(w.level)}),
                   w.line, w.column, paint_for(stdout, w.code, TextStyle{Colour::BrightMagenta}), w.message);
        if (w.suggestion) {
            fmt::print("    ↳ {}\n", paint_for(stdout, "Saran: " + *w.suggestion, TextStyle{Colour::BrightBlack}));
        }
    }
    fmt::print("\n");
}

}  // namespace

std::optional<FormatStyle> format_style_or_keep(const std::optional<std::string>& style) {
    // Yields nothing both when no style was given and when parse_format_style does not know the
    // name.
    return style ? parse_format_style(*style) : std::nullopt;
}

bool run_format_command(const std::string& path, bool tulis, bool periksa, std::optional<FormatStyle> style) {
    std::string source;
    if (!read_source(path, source)) return false;
    const std::string formatted = format_source(source, style);
    // The check is tested first, so it wins over tulis and never writes. Both texts are trimmed of
    // Unicode space before comparing, so a source that differs only in leading or trailing blanks
    // counts as formatted.
    if (periksa) {
        if (trim_unicode_space(source) != trim_unicode_space(formatted)) {
            fmt::print(stderr,
                       "{} Berkas '{}' belum terformat sesuai standar Tarvo (Jalankan 'tarvo format -t {}' untuk "
                       "memformat).\n",
                       cross(), path, path);
            return false;
        }
        fmt::print("{} Berkas '{}' sudah terformat rapi sesuai standar Tarvo.\n",
                   paint_for(stdout, "✅", TextStyle{Colour::BrightGreen}), path);
        return true;
    }
    if (tulis) {
        // The text goes to a temporary file beside the source, renamed over it,
        // so that a failed write never leaves the source cut short.
        auto written = replace_file_atomically(path, formatted);
        if (written.is_err()) {
            fmt::print(stderr, "{} Gagal menyimpan pemformatan ke berkas: {}\n", cross(), written.error());
            return false;
        }
        fmt::print("{} Berkas '{}' berhasil diformat dan disimpan ulang.\n",
                   paint_for(stdout, "✅", TextStyle{Colour::BrightGreen}), path);
        return true;
    }
    // With neither flag, the formatted text goes to stdout and the file is left as it was.
    fmt::print("{}\n{}\n",
               paint_for(stdout, "=== HASIL PEMFORMATAN STANDAR TARVO ===", TextStyle{Colour::BrightGreen, true}),
               formatted);
    return true;
}

std::vector<LintWarning> run_lint_command(const std::string& path) {
    std::string source;
    if (!read_source(path, source)) return {};
    fmt::print("🔍 {} Memeriksa potensi galat & best-practices pada '{}'...\n",
               paint_for(stdout, "Tarvo Linter:", TextStyle{Colour::BrightCyan, true}),
               paint_for(stdout, path, TextStyle{Colour::BrightYellow}));
    auto tokens = Lexer(source).tokenize();
    if (tokens.is_err()) {
        // stdout is flushed before each error, so the banner above appears ahead of the error when
        // both streams share a terminal.
        std::fflush(stdout);
        fmt::print(stderr, "{} Galat Pemindai Token: {}\n", cross(),
                   control_flow_display_fmt(ControlFlow::from_syntax_error(tokens.error())));
        return {};
    }
    auto program = Parser(tokens.release_value()).parse_program();
    if (program.is_err()) {
        std::fflush(stdout);
        fmt::print(stderr, "{} Galat Parser: {}\n", cross(),
                   control_flow_display_fmt(ControlFlow::from_syntax_error(program.error())));
        return {};
    }
    // Style warnings come from the parsed program and security findings from the raw source, so
    // both use the one read above.
    StyleLinter linter;
    std::vector<LintWarning> warnings = lint_program(linter, program.value());
    for (SecurityLintFinding& f : lint_source_security(source)) {
        const LintLevel level = level_of(f.severity);
        // A finding has no column, so each is placed at column 1; its rule id becomes the code and
        // its remediation the suggestion, both moved out of the finding.
        warnings.push_back(
            LintWarning{std::move(f.rule_id), std::move(f.message), std::move(f.remediation), f.line, 1, level});
    }
    // Sorting after the merge interleaves the two kinds by position instead of listing the style
    // warnings first.
    sort_lint_warnings(warnings);
    print_warnings(warnings);
    return warnings;
}

}  // namespace tarvo
