// The document builtins.  None fails: an argument of the wrong kind takes its
// default and a document that does not read the fallback "Dokumen".
#include "office/builtins/document_builtins.hpp"

#include <cstdlib>

#include "office/builtins/record_values.hpp"
#include "office/docx.hpp"
#include "office/document_json.hpp"
#include "office/document_operations.hpp"
#include "office/document_pdf.hpp"
#include "office/markdown.hpp"
#include "office/markdown_to_document.hpp"
#include "office/pdf_writer.hpp"
#include "office/personal_data.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

namespace {

// Parses argument 0 as a document record. A missing or unreadable one becomes a new document
// titled "Dokumen".
DocxDocument document_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<DocxDocument>(cx, args, 0, docx_document_from_json_value,
                                         [] { return docx_document_new("Dokumen"); });
}

// True only when the argument exists, is a boolean and is true. A number or text in that place
// counts as false.
bool flag_argument(std::span<const Value> args, size_t index) {
    return index < args.size() && args[index].is_bool() && args[index].as_bool();
}

// The key of signatures made without one; a setting so that an installation
// replaces the shipped value without rebuilding.
std::string default_signing_secret() {
    // std::getenv returns null when the variable is unset. A variable that is set but empty yields
    // an empty key, not the built-in one.
    const char* set = std::getenv("TARVO_OFFICE_KUNCI_TTD");
    return set ? std::string(set) : std::string("qolm_brivant");
}

}  // namespace

EvalResult builtin_office_buat_docx(CallContext&, std::span<const Value> args) {
    return record_value(docx_document_serialize(docx_document_new(text_argument(args, 0, "Dokumen Baru"))));
}

EvalResult builtin_office_docx_tambah_paragraf(CallContext& cx, std::span<const Value> args) {
    DocxDocument doc = document_argument(cx, args);
    // Argument 4 sets the size when it is a number, converted through records::to_single.
    // Otherwise the size is 11. Arguments 2 and 3 are flags read by flag_argument.
    const float size = args.size() > 4 && args[4].is_number() ? records::to_single(args[4].as_number()) : 11.0f;
    docx_add_styled_paragraph(doc, text_argument(args, 1, ""), flag_argument(args, 2), flag_argument(args, 3), size,
                              std::nullopt);
    return record_value(docx_document_serialize(doc));
}

EvalResult builtin_office_docx_ekstrak_teks(CallContext& cx, std::span<const Value> args) {
    return Value::text(docx_to_plain_text(document_argument(cx, args)));
}

EvalResult builtin_office_docx_terapkan_template(CallContext& cx, std::span<const Value> args) {
    DocxDocument doc = document_argument(cx, args);
    TemplateMap values;
    // Values come only from argument 1 when it reads as a JSON object. Anything else leaves the
    // map empty, so the template is applied with no values.
    if (auto data = argument_json(cx, args, 1); data && data->is_object()) {
        for (const auto& [key, value] : data->items())
            values.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    docx_apply_template(doc, values);
    return record_value(docx_document_serialize(doc));
}

EvalResult builtin_office_docx_tanda_tangan(CallContext& cx, std::span<const Value> args) {
    DocxDocument doc = document_argument(cx, args);
    // A text argument 3 is the signing key; otherwise the key from default_signing_secret is used.
    // Arguments 1 and 2 default to "Penandatangan" and "Pejabat Berwenang".
    const std::string secret = args.size() > 3 && args[3].is_text() ? std::string(args[3].as_text()) : default_signing_secret();
    const DigitalSignature signature = docx_sign_document(doc, text_argument(args, 1, "Penandatangan"),
                                                          text_argument(args, 2, "Pejabat Berwenang"), secret);
    // Returns the signature record, not the signed document.
    return record_value(digital_signature_serialize(signature));
}

EvalResult builtin_office_docx_simpan(CallContext& cx, std::span<const Value> args) {
    // Argument 1 is the path (default "dokumen.docx"). A failed write reports the given prefix
    // through save_file.
    return save_file(cx, text_argument(args, 1, "dokumen.docx"), docx_write_package(document_argument(cx, args)),
                     "Gagal menyimpan DOCX: ");
}

EvalResult builtin_office_docx_ke_pdf(CallContext& cx, std::span<const Value> args) {
    return save_file(cx, text_argument(args, 1, "dokumen.pdf"),
                     pdf_write_bytes(docx_document_to_pdf(document_argument(cx, args))), "Gagal konversi DOCX ke PDF: ");
}

EvalResult builtin_office_markdown_ke_docx(CallContext& cx, std::span<const Value> args) {
    // Argument 0 is Markdown text, parsed into blocks and then converted into a document before
    // packaging.
    const DocxDocument doc = markdown_to_docx_document(markdown_parse_blocks(text_argument(args, 0, "")));
    return save_file(cx, text_argument(args, 1, "output.docx"), docx_write_package(doc),
                     "Gagal konversi Markdown ke DOCX: ");
}

EvalResult builtin_office_markdown_ke_pdf(CallContext& cx, std::span<const Value> args) {
    const MarkdownDocument markdown = markdown_parse_blocks(text_argument(args, 0, ""));
    // A true argument 2 takes the Markdown-to-PDF path with a table of contents. Otherwise the
    // Markdown is converted to a document and rendered like any other document.
    const PdfDocument pdf = flag_argument(args, 2) ? markdown_to_pdf_with_toc(markdown)
                                                   : docx_document_to_pdf(markdown_to_docx_document(markdown));
    return save_file(cx, text_argument(args, 1, "output.pdf"), pdf_write_bytes(pdf), "Gagal konversi Markdown ke PDF: ");
}

EvalResult builtin_office_markdown_ke_html(CallContext&, std::span<const Value> args) {
    // Returns the HTML page as text and writes no file.
    return Value::text(markdown_render_html_page(markdown_parse_blocks(text_argument(args, 0, ""))));
}

EvalResult builtin_office_sensor_pdp(CallContext&, std::span<const Value> args) {
    // Returns the masked copy of argument 0. Missing or non-text input gives the mask of an empty
    // string.
    return Value::text(mask_personal_data(text_argument(args, 0, "")));
}

}  // namespace tarvo::office
