// Keeping generated files inside the working folder.
#include "base/generated_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/file_io.hpp"

namespace tarvo {

namespace fs = std::filesystem;

std::optional<std::string> path_outside_folder(const fs::path& base, std::string_view relative) {
    if (relative.empty()) return "nama tidak boleh kosong";
    fs::path p(relative);
    if (p.has_root_directory() || p.is_absolute()) return "path absolut tidak diizinkan";
    for (const auto& part : p)
        if (part == "..") return "komponen '..' tidak diizinkan";
    std::error_code ec;
    fs::path root = fs::weakly_canonical(base, ec);
    if (ec) return "direktori kerja tidak dapat dibaca: " + ec.message();
    fs::path full = fs::weakly_canonical(base / p, ec);
    if (ec) return "path tidak dapat diperiksa: " + ec.message();
    auto mismatch = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (mismatch.first != root.end()) return "path mengarah ke luar direktori kerja";
    return std::nullopt;
}

std::optional<std::string> project_name_problem(const fs::path& base, std::string_view name) {
    if (auto problem = path_outside_folder(base, name))
        return fmt::format("Nama proyek '{}' tidak valid: {} (proyek hanya dapat dibuat di dalam direktori kerja).",
                           name, *problem);
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F)
            return fmt::format(
                "Nama proyek '{}' tidak valid: tanda kutip ganda, garis miring terbalik dan karakter kendali tidak "
                "diizinkan.",
                name);
    }
    return std::nullopt;
}

Result<Unit, std::string> write_text_file(const fs::path& path, std::string_view text) {
    // A link planted where a generated file goes (a cloned repository can carry
    // one) would carry the write to wherever it points; the file is written only
    // as a file of its own.
    int err = 0;
    if (write_file_bytes(path.string(), text, err, /*follow_link=*/false)) return Unit{};
    if (err == ELOOP)
        return Err(fmt::format("'{}' adalah tautan simbolik; berkas tidak ditulis melaluinya", path.string()));
    return Err(os_error_text(err));
}

}  // namespace tarvo
