// What the files of the office command share: one function per nested
// command, and the console conventions they all follow.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/solutions/office.hpp"

namespace tarvo::office_cli {

// Creation (office_create.cpp).
int buat_docx(const OfficeBuatDocx& c, std::FILE* out, std::FILE* err);
int buat_xlsx(const OfficeBuatXlsx& c, std::FILE* out, std::FILE* err);
int buat_pptx(const OfficeBuatPptx& c, std::FILE* out, std::FILE* err);
int buat_pdf(const OfficeBuatPdf& c, std::FILE* out, std::FILE* err);
int buat_tex(const OfficeBuatTex& c, std::FILE* out, std::FILE* err);
// Markdown and PDF (office_markdown.cpp).
int markdown(const OfficeMarkdown& c, std::FILE* out, std::FILE* err);
int md_pdf(const OfficeMdPdf& c, std::FILE* out, std::FILE* err);
int kompilasi_docs(const OfficeKompilasiDocs& c, std::FILE* out);
int baca_pdf(const OfficeBacaPdf& c, std::FILE* out, std::FILE* err);
// Signing, masking and formulas (office_protect.cpp).
int tte_docx(const OfficeTteDocx& c, std::FILE* out, std::FILE* err);
int sensor_pdp(const OfficeSensorPdp& c, std::FILE* out, std::FILE* err);
int hitung_rumus(const OfficeHitungRumus& c, std::FILE* out, std::FILE* err);
// Conversion (office_convert.cpp), mail merge (office_batch.cpp), status
// (office_status.cpp).
int convert(const OfficeConvert& c, std::FILE* out, std::FILE* err);
int batch_cetak(const OfficeBatchCetak& c, std::FILE* out, std::FILE* err);
void capability_status(std::FILE* out);

// The success line: bright green and bold.
void print_success(std::FILE* out, std::string_view line);
// The failure line, plain on `err`; the exit status 1.
int print_failure(std::FILE* err, std::string_view line);
// Bytes / 1024 with one decimal.
std::string kb_text(size_t bytes);
// The extension lower-cased (full Unicode); empty without one or when it is
// not valid UTF-8.
std::string path_extension(const std::string& path);
// The path with its extension replaced (or appended).
std::string with_extension(const std::string& path, std::string_view extension);
// Writes the whole file; the system's error text on failure.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& error);
// Writes the whole file, then prints the success line (status 0); on failure
// prints the failure prefix and the system's error text (status 1).
int save_and_report(std::FILE* out, std::FILE* err, const std::string& path, std::string_view bytes,
                    std::string_view failure_prefix, std::string_view success_line);
// A frame line of `width` characters: the corners around width - 2 "═".
std::string frame_rule(std::string_view left, std::string_view right, size_t width);
// The text padded with spaces to `width` characters, then `close`.
std::string pad_to(std::string_view text, size_t width, std::string_view close);

}  // namespace tarvo::office_cli
