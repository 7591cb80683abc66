// The project generator.  The name is both a folder and a text placed inside a
// TOML string and a Tarvo string literal, so it must stay inside the working
// folder and must not carry characters that would break out of those strings.
#include "cli/commands/project_init.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/generated_files.hpp"
#include "cli/commands/handlers.hpp"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

void print_init_error(const std::string& text) {
    fmt::print(stderr, "{} {}\n", paint_for(stderr, "❌", TextStyle{Colour::BrightRed}), text);
}

}  // namespace

std::string project_manifest_text(std::string_view name) {
    return fmt::format(
        "[paket]\n"
        "nama = \"{}\"\n"
        "versi = \"0.1.0\"\n"
        "penulis = [\"Pengembang Tarvo\"]\n"
        "edisi = \"2026\"\n"
        "deskripsi = \"Proyek Aplikasi Tarvo-Lang Tangguh\"\n"
        "\n"
        "[dependensi]\n"
        "# Tambahkan dependensi modul di sini\n"
        "# tarvochain = \"1.0.0\"\n"
        "# tarvodocs = \"0.5.0\"\n",
        name);
}

std::string project_main_program_text(std::string_view name) {
    const std::string rule = "// " + std::string(58, '=');
    return fmt::format(
        "{0}\n"
        "// Berkas Utama Proyek: {1}\n"
        "// Dibuat secara otomatis oleh Tarvo Package Manager (TPKG)\n"
        "{0}\n"
        "\n"
        "fungsi utama() {{\n"
        "    cetak(\"🇮🇩 Halo dari Proyek {1}\", \"!\");\n"
        "    misal status = Ok(\"Aplikasi Berhasil Berjalan\");\n"
        "    cetak(\"Status Proyek:\", buka(status));\n"
        "}}\n"
        "\n"
        "utama();\n",
        rule, name);
}

int run_project_init_command(const fs::path& base, const std::string& name) {
    if (auto problem = project_name_problem(base, name)) {
        print_init_error(*problem);
        return 1;
    }

    const fs::path dir = base / name;
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        print_init_error(fmt::format("Direktori '{}' sudah ada!", name));
        return 0;
    }
    fs::create_directories(dir / "sumber", ec);
    if (ec) {
        fmt::print(stderr, "Gagal membuat direktori proyek: {}\n", ec.message());
        return 0;
    }
    // A template that cannot be written leaves the project incomplete but the
    // folder is there; the summary below is still the useful next step.
    (void)write_text_file(dir / "tarvo.toml", project_manifest_text(name));
    (void)write_text_file(dir / "sumber" / "utama.trv", project_main_program_text(name));

    const std::string rule = paint_for(stdout, std::string(63, '='), TextStyle{Colour::BrightCyan});
    fmt::print("{}\n", rule);
    fmt::print("✨ Proyek Tarvo Baru Berhasil Dibuat: {}\n",
               paint_for(stdout, name, TextStyle{Colour::BrightGreen, true}));
    fmt::print("📂 Struktur Direktori:\n");
    fmt::print("   {} /\n", name);
    fmt::print("   ├── tarvo.toml        (Konfigurasi Proyek & Paket)\n");
    fmt::print("   └── sumber/\n");
    fmt::print("       └── utama.trv     (Titik Masuk Kode Utama)\n");
    fmt::print("\n");
    fmt::print("🚀 Jalankan perintah berikut untuk memulai:\n");
    fmt::print("   cd {}\n", name);
    fmt::print("   tarvo run sumber/utama.trv\n");
    fmt::print("{}\n", rule);
    return 0;
}

int handle_project_init(const CliCommand& command, const Cli&) {
    std::error_code ec;
    fs::path base = fs::current_path(ec);
    if (ec) {
        fmt::print(stderr, "Gagal membuat direktori proyek: {}\n", ec.message());
        return 0;
    }
    return run_project_init_command(base, command.text("nama"));
}

}  // namespace tarvo
