/*
 * Turns a parsed `tarvo desktop` nested command into a DesktopSubcommand and runs it.
 * desktop_subcommand_from_matches finds the command's position in kDesktopCommands and casts it to
 * DesktopTag. It then fills the variant alternative that the tag's group shares, so aliases keep
 * their own tag but reuse one payload. desktop_command picks a screen function by the variant's
 * alternative. Each screen calls one desktop service, prints the result through a Screen bound to
 * the given streams, and returns 0, or 1 through Screen::fail when the service reports an error.
 */
#include "cli/client/desktop.hpp"

#include <array>

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/unicode_case.hpp"
#include "cli/command_screen.hpp"
#include "desktop/runtime/server.hpp"
#include "desktop/services.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// This is the shared first positional of run, build, audit and package. It defaults to the current
// directory, so `target` is present in the matches even when it is omitted.
constexpr ArgSpec kTarget{"target", ArgKind::Positional, 0, "BERKAS_ATAU_DIR", false, args::default_text("."),
                          ValueType::Path};
// output has no default and reaches DesktopCreate as an empty optional when absent. nama is
// required, and template falls back to "standard".
constexpr ArgSpec kCreateArgs[] = {
    {"nama", ArgKind::Positional, 0, "NAMA_PROYEK", true, {}, ValueType::Text},
    {"output", ArgKind::Option, 'o', "DIREKTORI", false, {}, ValueType::Path},
    {"template", ArgKind::Option, 't', "TEMPLATE", false, args::default_text("standard"), ValueType::Text}};
// Port is declared as U16 with a default of 0. dev is a flag that the reader treats as false when
// it is absent.
constexpr ArgSpec kRunArgs[] = {
    kTarget,
    {"port", ArgKind::Option, 'p', "PORT", false, args::default_unsigned(0), ValueType::U16},
    {"dev", ArgKind::Option, 0, "DEV", false, {}, ValueType::Flag}};
constexpr ArgSpec kBuildArgs[] = {
    kTarget,
    {"platform", ArgKind::Option, 'p', "PLATFORM", false, args::default_text("windows"), ValueType::Text},
    {"output", ArgKind::Option, 'o', "DIREKTORI_OUTPUT", false, {}, ValueType::Path}};
constexpr ArgSpec kAuditArgs[] = {kTarget};
constexpr ArgSpec kPackageArgs[] = {
    kTarget,
    {"format", ArgKind::Option, 'f', "FORMAT", false, args::default_text("semua"), ValueType::Text},
    {"output", ArgKind::Option, 'o', "DIREKTORI_OUTPUT", false, {}, ValueType::Path}};

// In tag order.
constexpr args::CommandSpec kDesktopCommands[] = {
    {"inisialisasi", "Inisialisasi proyek aplikasi desktop baru", kCreateArgs},
    {"new", "Alias inisialisasi: new", kCreateArgs},
    {"buat", "Alias inisialisasi: buat", kCreateArgs},
    {"jalankan", "Menjalankan aplikasi desktop langsung dengan Native Window/Webview & Live IPC Bridge", kRunArgs},
    {"run", "Alias jalankan: run", kRunArgs},
    {"bangun", "Mengompilasi dan mengemas aplikasi desktop ke paket distribusi standalone", kBuildArgs},
    {"build", "Alias bangun: build", kBuildArgs},
    {"periksa", "Audit & validasi kesiapan manifest desktop, aset ikon, dan IPC handler", kAuditArgs},
    {"paket", "Mengemas aplikasi ke installer distribusi produksi (MSIX, DMG, AppImage, Deb, Semua)", kPackageArgs},
    {"package", "Alias paket: package", kPackageArgs},
};

constexpr TextStyle kSuccessTitle{Colour::BrightGreen, true};
constexpr TextStyle kHeader{Colour::BrightCyan, true};
constexpr TextStyle kHighlight{Colour::BrightCyan};
constexpr TextStyle kAccent{Colour::BrightYellow};
constexpr TextStyle kAlarm{Colour::BrightRed, true};

// Flushes standard output before writing to err, so lines already printed come before the error
// when both streams share a terminal. It returns 1 so callers can return it directly as the exit
// status.
struct Screen : CommandScreen {
    int fail(std::string_view what, std::string_view error) const {
        std::fflush(out);
        fmt::print(err, "❌ {}: {}\n", what, error);
        return 1;
    }
};

// The hints use the directory the service returned, not the name given, so the paths and the
// suggested run command follow the service's result.
int create(const Screen& s, const DesktopCreate& c) {
    auto made = desktop::desktop_cli_new(c.nama, c.output, c.template_name);
    if (!made.is_ok()) return s.fail("Gagal membuat proyek desktop", made.error());
    const std::string& d = made.value();
    s.line(s.paint("🖥️  Proyek Desktop Tarvo Berhasil Dibuat!", kSuccessTitle));
    s.line("📂 Direktori Proyek : " + s.paint(d, kHighlight));
    s.line(fmt::format("💡 Mulai kembangkan antarmuka di: {}/ui/index.html", d));
    s.line(fmt::format("⚡ Backend logika di           : {}/src/main.trv", d));
    s.line(fmt::format("🚀 Jalankan aplikasi desktop   : {} desktop jalankan {}", s.paint("tarvo", kAccent), d));
    return 0;
}

// The header is printed before the build starts, so it appears even when the build fails. The
// platform is upper-cased for display only; desktop_cli_build gets it as typed.
int build(const Screen& s, const DesktopBuild& b) {
    s.line(s.paint(fmt::format("🖥️  Mengompilasi Aplikasi Desktop untuk Target: {}...", utf8_to_upper(b.platform)),
                   kHeader));
    auto built = desktop::desktop_cli_build(b.target, b.output, b.platform);
    if (!built.is_ok()) return s.fail("Gagal mengompilasi aplikasi desktop", built.error());
    s.line(s.paint("🎉 Kompilasi & Pemaketan Aplikasi Desktop Sukses!", kSuccessTitle));
    s.line("📦 Direktori Distribusi: " + s.paint(built.value(), kAccent));
    s.line("🚀 Paket siap didistribusikan atau dijalankan secara mandiri.");
    return 0;
}

// A valid report gives 0 and lists suggestions only when there are any. An invalid report prints
// the problem count and each problem and gives 1, as does a failed audit call.
int audit(const Screen& s, const DesktopAudit& a) {
    auto report = desktop::desktop_cli_audit(a.target);
    if (!report.is_ok()) return s.fail("Gagal memeriksa proyek desktop", report.error());
    const desktop::DesktopAuditReport& r = report.value();
    if (r.valid) {
        s.line(s.paint(fmt::format("✅ Proyek Desktop '{}' Valid & Siap Dibangun!", r.name), kSuccessTitle));
        s.line("   Versi: " + r.version);
        if (!r.suggestions.empty()) {
            s.line("");
            s.line("💡 Saran Peningkatan:");
            for (const std::string& suggestion : r.suggestions) s.line("   - " + s.paint(suggestion, kAccent));
        }
        return 0;
    }
    s.line(s.paint(fmt::format("⚠️  Ditemukan {} Masalah pada Proyek Desktop:", r.problems.size()), kAlarm));
    for (const std::string& problem : r.problems) s.line("   ❌ " + problem);
    return 1;
}

// Lists every package the service returns, made or not, and gives 0 whenever the call itself
// succeeds.
int package(const Screen& s, const DesktopPackage& p) {
    auto packages = desktop::desktop_package_build(p.target, p.output, p.format);
    if (!packages.is_ok()) return s.fail("Gagal mengemas aplikasi desktop", packages.error());
    s.line(s.paint("📦 Sukses Membangun Paket Distribusi Produksi!", kSuccessTitle));
    for (const desktop::DistributionPackage& d : packages.value()) {
        s.line("   • Format : " + s.paint(d.format, kHighlight));
        s.line("     Berkas : " + s.paint(d.berkas, kAccent));
        // Size is shown in units of 1048576 bytes, so 3145728 bytes prints as 3.00 MB. Only the
        // first 16 characters of the hash are printed.
        if (d.dibuat)
            s.line(fmt::format("     Ukuran : {:.2f} MB (SHA256: {}...)",
                               static_cast<double>(d.ukuran_byte) / 1048576.0, d.sha256.substr(0, 16)));
        else
            s.line("     Status : tidak dapat dibuat di platform ini");
    }
    return 0;
}

}  // namespace

const args::NestedSpec kDesktopSubcommands{true, kDesktopCommands};

Result<DesktopSubcommand, args::ParseError> desktop_subcommand_from_matches(const NestedCommand& nested) {
    const args::Matches& m = nested.matches;
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = m.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    // This is a linear search by name, and the matching index becomes the DesktopTag.
    // kDesktopCommands and the enum must therefore keep the same order and length: "build" sits at
    // index 6 and becomes DesktopTag::Build.
    size_t index = 0;
    while (index < std::size(kDesktopCommands) && kDesktopCommands[index].name != nested.name) ++index;
    if (index == std::size(kDesktopCommands)) return Err(unrecognized_subcommand(nested.name));
    const auto tag = static_cast<DesktopTag>(index);
    switch (tag) {
        case DesktopTag::Inisialisasi:
        case DesktopTag::New:
        case DesktopTag::Buat:
            // All three creation names build a DesktopCreate. A missing nama or template becomes a
            // missing_argument error through TRY.
            return DesktopSubcommand{tag, DesktopCreate{TRY(text("nama")), m.get_string("output"), TRY(text("template"))}};
        case DesktopTag::Jalankan:
        case DesktopTag::Run: {
            // The parsed value is narrowed to uint16_t, the type the port option was declared
            // with; absence becomes missing_argument.
            auto port = m.get_unsigned("port");
            if (!port) return Err(missing_argument("port"));
            return DesktopSubcommand{
                tag, DesktopRun{TRY(text("target")), static_cast<uint16_t>(*port), m.get_flag("dev").value_or(false)}};
        }
        case DesktopTag::Bangun:
        case DesktopTag::Build:
            return DesktopSubcommand{tag, DesktopBuild{TRY(text("target")), TRY(text("platform")), m.get_string("output")}};
        case DesktopTag::Periksa: return DesktopSubcommand{tag, DesktopAudit{TRY(text("target"))}};
        case DesktopTag::Paket:
        case DesktopTag::Package:
            return DesktopSubcommand{tag, DesktopPackage{TRY(text("target")), TRY(text("format")), m.get_string("output")}};
    }
    // Reached only if tag lies outside the listed enumerators, which the index search above does
    // not produce.
    return Err(unrecognized_subcommand(nested.name));
}

// Colour follows out. The four screen alternatives are tried in turn, and anything else is
// DesktopRun, which std::get reads directly; desktop_cli_run receives out to print on.
int desktop_command(const DesktopSubcommand& sub, std::FILE* out, std::FILE* err) {
    const Screen s{{out, err, colour_enabled(out)}};
    if (const auto* c = std::get_if<DesktopCreate>(&sub.fields)) return create(s, *c);
    if (const auto* b = std::get_if<DesktopBuild>(&sub.fields)) return build(s, *b);
    if (const auto* a = std::get_if<DesktopAudit>(&sub.fields)) return audit(s, *a);
    if (const auto* p = std::get_if<DesktopPackage>(&sub.fields)) return package(s, *p);
    const auto& r = std::get<DesktopRun>(sub.fields);
    auto ran = desktop::desktop_cli_run(r.target, r.port, r.dev, out);
    if (!ran.is_ok()) return s.fail("Gagal menjalankan aplikasi desktop", ran.error());
    return 0;
}

// Reader errors go to report_reader_error, whose status is returned. Otherwise the command runs on
// the process's standard streams.
int handle_desktop(const CliCommand& command, const Cli&) {
    auto sub = desktop_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return desktop_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
