// Rendering of the language error report, reading source files as UTF-8 text,
// and writing the dumps made from them.
#include "cli/error_report.hpp"

#include <array>
#include <cerrno>
#include <cstdio>

#include <fmt/core.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"

namespace tarvo {

namespace {

constexpr TextStyle kBrightRed{Colour::BrightRed};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The hint chosen from the message alone; the first matching rule wins, and a
// message about something expected gets no other kind of hint.
std::string_view hint_for(std::string_view message) {
    if (contains(message, "Harapkan") || contains(message, "Expected")) {
        if (contains(message, "';'")) return "\n 💡 Saran: Tambahkan tanda titik koma ';' di akhir pernyataan.\n";
        if (contains(message, "')'")) return "\n 💡 Saran: Tutup kurung buka dengan pasangannya ')'.\n";
        if (contains(message, "'}'")) return "\n 💡 Saran: Pastikan blok kode ditutup dengan tanda '}'.\n";
        return {};
    }
    if (contains(message, "belum didefinisikan") || contains(message, "Undefined")) {
        return "\n 💡 Saran: Deklarasikan variabel terlebih dahulu dengan 'misal nama = nilai;' sebelum "
               "digunakan.\n";
    }
    return {};
}


bool read_or_report(const std::string& path, std::string& out, bool with_mark) {
    std::string error;
    if (read_utf8_file(path, out, error)) return true;
    std::string line;
    if (with_mark) line = paint_for(stderr, "❌", kBrightRed) + " ";
    line += fmt::format("Gagal membuka berkas '{}': {}\n", path, error);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
}

}  // namespace

std::string render_error_report(std::string_view kind_label, std::string_view message, uint64_t line,
                                uint64_t column, std::string_view source, std::string_view file) {
    std::string out = fmt::format("❌ [{}] pada baris {}, kolom {}", kind_label, line, column);
    if (!file.empty()) out += fmt::format(" di berkas '{}'", file);
    out += fmt::format(":\n   {}\n", message);

    // Lines end at "\n" (a "\r" before it dropped); a last line without a line
    // break counts, an empty remainder after the final break does not.  Only the
    // lines up to the one after the error line are looked at.
    if (line >= 1) {
        const uint64_t first = line > 1 ? line - 1 : 1;
        const uint64_t last = line < UINT64_MAX ? line + 1 : line;
        std::array<std::string_view, 3> context;
        size_t found = 0;
        bool has_error_line = false;
        uint64_t n = 1;
        for (size_t pos = 0; pos < source.size() && n <= last; ++n) {
            size_t end = source.find('\n', pos);
            if (end == std::string_view::npos) end = source.size();
            std::string_view text = source.substr(pos, end - pos);
            if (!text.empty() && end < source.size() && text.back() == '\r') text.remove_suffix(1);
            if (n >= first) {
                context[found++] = text;
                if (n == line) has_error_line = true;
            }
            pos = end + 1;
        }
        if (has_error_line) {
            for (size_t i = 0; i < found; ++i) {
                const uint64_t number = first + i;
                if (number == line) {
                    out += fmt::format("\n → {:4} | {}\n", number, context[i]);
                    out += fmt::format("        | {}^\n", std::string(column > 1 ? column - 1 : 0, ' '));
                } else {
                    out += fmt::format("   {:4} | {}\n", number, context[i]);
                }
            }
        }
    }
    out += hint_for(message);
    return out;
}

std::string render_syntax_error(const SyntaxError& error, std::string_view source) {
    return render_error_report("Galat Sintaks", error.pesan, error.baris, error.kolom, source);
}

void print_error_report(std::string_view report) {
    std::string text = paint_for(stderr, report, kBrightRed);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}


bool read_source_file(const std::string& path, std::string& out) { return read_or_report(path, out, true); }

bool read_source_file_plain(const std::string& path, std::string& out) {
    return read_or_report(path, out, false);
}

bool write_dump_or_report(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    const int err = errno != 0 ? errno : EIO;
    fmt::print(stderr, "Gagal menulis keluaran: {}\n", os_error_text(err));
    return false;
}

}  // namespace tarvo
