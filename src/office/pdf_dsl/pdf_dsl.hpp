// The PDF language of the office editor: a formal document's header and
// numbered pages with paragraphs, redaction boxes, stamps, post-quantum
// signature blocks and reviewer notes placed at page coordinates (PDF
// points from the bottom-left corner, y upwards).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tarvo::office {

struct PdfDslParagraph {
    std::string text;
};
struct PdfDslRedactionBox {
    std::string label;
    float x = 0, y = 0, w = 0, h = 0;
};
struct PdfDslStamp {
    std::string type;  // "APPROVED", "REJECTED", "VALID", "FINAL", "CONFIDENTIAL" or any text
    std::string label;
    float x = 0, y = 0;
};
struct PdfDslPqcSignature {
    std::string signer;
    std::string role;
    std::string algorithm;
    std::string timestamp;
    std::string signature_hex;
    float x = 0, y = 0;
};
struct PdfDslNote {
    std::string id;
    std::string author;
    std::string text;
    std::string date;
    float x = 0, y = 0;
};

using PdfDslElement = std::variant<PdfDslParagraph, PdfDslRedactionBox, PdfDslStamp, PdfDslPqcSignature, PdfDslNote>;

struct PdfDslPage {
    uint64_t number = 0;
    std::string title;
    std::string heading;
    // Each paragraph is here and, at its place among the others, in elements.
    std::vector<std::string> paragraphs{};
    std::vector<PdfDslElement> elements{};
    std::optional<std::string> watermark{};
};

struct PqcSignatureMeta {
    std::string signer_name;
    std::string signer_role;
    std::string algorithm;
    std::string timestamp;
    std::string signature_hex;
    std::string document_digest_sha256;
    bool is_valid = false;
};

struct PdfDslDocument {
    std::string title;
    std::string author;
    std::string organization;
    std::string page_size;
    std::vector<PdfDslPage> pages{};
    std::optional<std::string> watermark{};
    std::optional<PqcSignatureMeta> pqc_meta{};
    bool security_pdp = false;  // personal-data redaction applied
    bool pqc_signed = false;
};

// The default official document: one page numbered 1 with the title and the
// heading "LEMBAR DOKUMEN RESMI NEGARA REPUBLIK INDONESIA".
PdfDslDocument pdf_official_document_new(std::string title);

PdfDslPage pdf_dsl_page_new(uint64_t number, std::string title, std::string heading);
void pdf_dsl_page_add_paragraph(PdfDslPage& page, std::string text);
void pdf_dsl_page_add_redaction_box(PdfDslPage& page, float x, float y, float w, float h, std::string label);
void pdf_dsl_page_add_stamp(PdfDslPage& page, std::string type, float x, float y, std::string label);
void pdf_dsl_page_add_pqc_signature(PdfDslPage& page, std::string signer, std::string role, std::string algorithm,
                                    std::string timestamp, std::string signature_hex, float x, float y);
void pdf_dsl_page_add_note(PdfDslPage& page, std::string id, std::string author, std::string text, float x, float y,
                           std::string date);

// Fails only when the text does not mention "dokumen_pdf".
Result<PdfDslDocument, std::string> pdf_dsl_parse(std::string_view text);

}  // namespace tarvo::office
