// The package structure check: a package sent as Base64, or a sample written
// by this build's own writers, split into its entries and validated.
#include <array>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "office/document_operations.hpp"
#include "office/docx.hpp"
#include "office/ooxml_validate.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"

namespace tarvo::desktop {

namespace {

// The standard Base64 alphabet; a symbol's position in it is its 6-bit value.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time. Every byte maps to -1 except the 64 alphabet characters, which map to
// their index, so one lookup both checks and decodes a symbol. '=' stays -1 and is found
// separately.
constexpr std::array<int8_t, 256> base64_values() {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (size_t i = 0; i < kBase64Alphabet.size(); ++i) values[static_cast<uint8_t>(kBase64Alphabet[i])] = int8_t(i);
    return values;
}
constexpr auto kBase64Values = base64_values();

// Any kind other than "xlsx" or "pptx", including an unknown one, yields the one-paragraph DOCX
// sample.
std::string sample_package(std::string_view kind) {
    if (kind == "xlsx") return office::xlsx_write_package(office::xlsx_workbook_new("Buku Kerja Validasi.xlsx"));
    if (kind == "pptx") return office::pptx_write_package(office::pptx_presentation_new("Presentasi Validasi.pptx"));
    office::DocxDocument document = office::docx_document_new("Dokumen Validasi.docx");
    office::docx_add_paragraph(document, "Uji Kepatuhan ISO/IEC 29500 Murni VivazErarev.");
    return office::docx_write_package(document);
}

}  // namespace

// Strict decoding has four rules. Every symbol before the first '=' must be in the alphabet, and
// everything from that '=' on must be '='. The padding must complete the last group of four, and
// the unused bits of the last symbol must be zero. Empty input decodes to an empty string.
Result<std::string, std::string> base64_decode_strict(std::string_view text) {
    size_t symbols = text.find('=');
    if (symbols == std::string_view::npos) symbols = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (i < symbols ? kBase64Values[byte] < 0 : byte != '=')
            return Err(fmt::format("Simbol tidak valid {}, offset {}.", byte, i));
    }
    // A single leftover symbol carries 6 bits, too few for a byte, so a length of 1 mod 4 is never
    // valid.
    if (symbols % 4 == 1) return Err(fmt::format("Panjang masukan tidak valid: {} simbol.", symbols));
    // Padding is required: 2 leftover symbols need "==", 3 need "=", and a full group needs none.
    // So "QQ" alone fails here.
    if (text.size() - symbols != (4 - symbols % 4) % 4) return Err(std::string("Padding tidak valid."));
    std::string out;
    // Three bytes per full group, plus at most two from a final partial group.
    out.reserve(symbols / 4 * 3 + 2);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < symbols; ++i) {
        // Only the low 12 bits of the accumulator are ever read, so bits shifted out of the 32-bit
        // value do no harm.
        bits = (bits << 6) | static_cast<uint32_t>(kBase64Values[static_cast<uint8_t>(text[i])]);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // Leftover bits must be zero so that each byte string has exactly one encoding. "QQ==" decodes
    // to "A" with leftover 0000, while "QR==" leaves 0001 and is rejected.
    if ((bits & ((1U << held) - 1)) != 0)
        return Err(fmt::format("Simbol terakhir tidak valid {}, offset {}.", static_cast<uint8_t>(text[symbols - 1]),
                               symbols - 1));
    return out;
}

Result<OJson, std::string> office_cmd_openxml_validasi_arsip(const OJson& payload) {
    // The kind defaults to "docx" and is lower-cased. It picks the validator even for uploaded
    // bytes, and picks the sample when nothing is uploaded.
    const std::string kind = utf8_to_lower(payload_text(payload, "tipe").value_or("docx"));
    std::string package;
    if (const auto encoded = payload_text(payload, "bytes_base64")) {
        auto decoded = base64_decode_strict(*encoded);
        if (!decoded.is_ok()) return Err("Gagal mendecode base64: " + std::move(decoded).error());
        package = std::move(decoded).value();
    } else {
        package = sample_package(kind);
    }
    // Decode and ZIP failures end the command with an error. A package that opens but breaks the
    // rules still succeeds, with valid false and its issues listed.
    auto entries = office::zip_list_entries(package);
    if (!entries.is_ok()) return Err("Gagal membaca paket ZIP OpenXML: " + std::move(entries).error());
    const office::OpenXmlValidationReport report = kind == "xlsx"   ? office::openxml_validate_xlsx(entries.value())
                                                   : kind == "pptx" ? office::openxml_validate_pptx(entries.value())
                                                                    : office::openxml_validate_docx(entries.value());
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["valid"] = report.valid;
    reply["doc_type"] = report.doc_type;
    reply["total_entries"] = report.total_entries;
    reply["has_content_types"] = report.has_content_types;
    reply["has_rels"] = report.has_rels;
    reply["primary_part_found"] = report.primary_part_found;
    reply["primary_part_path"] = report.primary_part_path;
    reply["schema_namespaces"] = report.schema_namespaces;
    reply["compliance_standard"] = report.compliance_standard;
    reply["issues"] = report.issues;
    return reply;
}

}  // namespace tarvo::desktop
