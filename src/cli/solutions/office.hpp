// `tarvo office` / `tarvo dokumen`: the fifteen nested commands of the office
// suite.  The document work is the office library's; these files read the
// inputs, write the outputs and print.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct OfficeConvert {
    std::string input;
    std::optional<std::string> output, title, author;
    bool toc = false;
};
struct OfficeBuatDocx {
    std::string nama, output;
    std::optional<std::string> watermark;
};
struct OfficeBuatXlsx {
    std::string nama, output;
};
// The report texts of `buat-pptx` and `buat-pdf`; absent ones take the
// command's own defaults.
struct OfficeReportTexts {
    std::optional<std::string> kategori, lead, p1, p2, p3;
};
struct OfficeBuatPptx {
    std::string nama, output;
    OfficeReportTexts texts;
};
struct OfficeTteDocx {
    std::string berkas, penandatangan, peran;
    std::optional<std::string> kunci;  // absent: the setting document_signing_key
    std::string output;
};
struct OfficeSensorPdp {
    std::string berkas, output;
};
struct OfficeHitungRumus {
    std::string rumus, data;
};
struct OfficeBuatPdf {
    std::string nama, output;
    OfficeReportTexts texts;
};
struct OfficeBuatTex {
    std::string nama, penulis, output;
};
struct OfficeMarkdown {
    std::string berkas, output;
};
struct OfficeMdPdf {
    std::string berkas;
    std::optional<std::string> output, watermark;
};
struct OfficeKompilasiDocs {
    std::string dir;
};
struct OfficeBacaPdf {
    std::string berkas;
    std::optional<std::string> output;
};
struct OfficeBatchCetak {
    std::string template_path, data, output, format;
    std::optional<std::string> qr_field;
};
struct OfficeStatus {};

using OfficeSubcommand = std::variant<OfficeConvert, OfficeBuatDocx, OfficeBuatXlsx, OfficeBuatPptx, OfficeTteDocx,
                                      OfficeSensorPdp, OfficeHitungRumus, OfficeBuatPdf, OfficeBuatTex, OfficeMarkdown,
                                      OfficeMdPdf, OfficeKompilasiDocs, OfficeBacaPdf, OfficeBatchCetak, OfficeStatus>;

extern const args::NestedSpec kOfficeSubcommands;

Result<OfficeSubcommand, args::ParseError> office_subcommand_from_matches(const NestedCommand& nested);
// The exit status: 1 when a named file could not be read or written (the
// failure line is then on `err`), else 0.
int office_command(const OfficeSubcommand& command, std::FILE* out, std::FILE* err);

int handle_office(const CliCommand& command, const Cli& cli);  // office, dokumen

}  // namespace tarvo
