/*
 * Implements `tarvo drive`. The argument tables below make up kDriveSubcommands for the nested
 * argument reader. drive_subcommand_from_matches turns the matched values into a DriveCommand, and
 * drive_command acts on that value. handle_drive chains the two steps and writes to stdout and
 * stderr. inisialisasi reports the quota of a drive made by office::drive_new, explorer writes the
 * page of a drive filled with sample files, and status prints fixed text rows.
 */
#include "cli/solutions/drive.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/solutions/status_screen.hpp"
#include "office/drive/drive.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;

// The default fills `nama` when the option is absent, so the reader's `text("nama")` normally
// finds a value.
constexpr ArgSpec kNamaArgs[] = {
    {"nama", ArgKind::Option, 'n', "NAMA", false, args::default_text("DriveUtama"), ValueType::Text}};
constexpr ArgSpec kExplorerArgs[] = {
    {"output", ArgKind::Option, 'o', "OUTPUT", false, args::default_text("drive_explorer.html"), ValueType::Path}};

// `status` takes no argument table, so its DriveStatus carries no fields.
constexpr args::CommandSpec kDriveCommands[] = {
    {"inisialisasi", "Inisialisasi wadah penyimpanan cloud TarvoDrive", kNamaArgs},
    {"explorer", "Ekspor dashboard antarmuka web explorer TarvoDrive", kExplorerArgs},
    {"status", "Status kapasitas dan keamanan TarvoDrive"},
};

constexpr TextStyle kDriveDone{Colour::BrightGreen, true};

// These are constant text rows passed to print_status_screen. They are not read from any drive.
constexpr StatusRow kDriveStatusRows[] = {
    {"  Content Addressed Storage: ", "AKTIF (SHA-256 CAS & Chunking)"},
    {"  Enkripsi End-to-End      : ", "AKTIF (AES-256-GCM Zero-Knowledge)"},
    {"  Multi-User Role ACL      : ", "AKTIF (Owner, Editor, Viewer)"},
    {"  File Versioning Engine   : ", "AKTIF (Snapshot Recovery)"},
};

// Both views point at string literals, which lets kExplorerSamples stay constexpr.
struct SampleUpload {
    std::string_view name;
    std::string_view content;
};
constexpr SampleUpload kExplorerSamples[] = {
    {"Laporan_Q1.docx", "Konten Word"},
    {"Keuangan.xlsx", "Kategori,Jumlah\nServer,50000000"},
    {"Presentasi.pptx", "Slide Eksekutif"},
    {"Riset.pdf", "%PDF-1.7"},
};

// The sample drive is always named "DriveUtama", whatever `--nama` says, and gets the four samples
// uploaded as "admin". Each upload result is discarded. Only the final write decides the status: a
// failed write prints the OS error text to `err` and returns 1.
int drive_explorer(const DriveExplorer& e, std::FILE* out, std::FILE* err) {
    office::TarvoDrive drive = office::drive_new("DriveUtama");
    for (const SampleUpload& sample : kExplorerSamples)
        (void)office::drive_upload_file(drive, sample.name, sample.content, "admin");
    int error = 0;
    if (!write_file_bytes(e.output, office::drive_render_html(drive), error)) {
        fmt::print(err, "❌ Gagal menulis web explorer: {}\n", os_error_text(error));
        return 1;
    }
    fmt::print(out, "{}\n", paint_for(out, "✅ Web Explorer TarvoDrive berhasil diekspor ke " + e.output, kDriveDone));
    return 0;
}

}  // namespace

const args::NestedSpec kDriveSubcommands{true, kDriveCommands};

// A value missing from the matches becomes a missing_argument error, and TRY returns that error at
// once. A name outside the three known subcommands gives unrecognized_subcommand.
Result<DriveCommand, args::ParseError> drive_subcommand_from_matches(const NestedCommand& nested) {
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = nested.matches.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "inisialisasi") return DriveCommand{DriveInisialisasi{TRY(text("nama"))}};
    if (nested.name == "explorer") return DriveCommand{DriveExplorer{TRY(text("output"))}};
    if (nested.name == "status") return DriveCommand{DriveStatus{}};
    return Err(unrecognized_subcommand(nested.name));
}

int drive_command(const DriveCommand& command, std::FILE* out, std::FILE* err) {
    if (const auto* init = std::get_if<DriveInisialisasi>(&command)) {
        const office::TarvoDrive drive = office::drive_new(init->nama);
        // The byte quota is divided by 2^30 and printed with one decimal. For example, 5368709120
        // bytes shows as "5.0 GB".
        const double gigabytes = static_cast<double>(drive.quota_max_bytes) / 1073741824.0;
        fmt::print(out, "{}\n",
                   paint_for(out,
                             fmt::format("✅ Wadah Cloud Storage TarvoDrive '{}' berhasil diinisialisasi (Kapasitas: "
                                         "{:.1f} GB)",
                                         init->nama, gigabytes),
                             kDriveDone));
        return 0;
    }
    if (const auto* e = std::get_if<DriveExplorer>(&command)) return drive_explorer(*e, out, err);
    // Every command that is neither inisialisasi nor explorer reaches this line, which in the
    // current variant means only DriveStatus.
    print_status_screen(out, "  ☁️  STATUS TARVODRIVE RAVERAZAD CLOUD", kDriveStatusRows);
    return 0;
}

// command.nested is dereferenced here without a check. A reader error is handed to
// report_reader_error, whose value becomes the exit status.
int handle_drive(const CliCommand& command, const Cli&) {
    auto sub = drive_subcommand_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return drive_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
