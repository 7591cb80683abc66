// A PDF record that does not read becomes the fallback "Dokumen".
#include "office/builtins/pdf_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/pdf_json.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::office {

EvalResult builtin_office_pdf_buat(CallContext&, std::span<const Value> args) {
    return record_value(pdf_document_serialize(pdf_document_new(text_argument(args, 0, "Dokumen PDF"))));
}

EvalResult builtin_office_pdf_simpan(CallContext& cx, std::span<const Value> args) {
    const PdfDocument doc = record_argument<PdfDocument>(cx, args, 0, pdf_document_from_json_value,
                                                         [] { return pdf_document_new("Dokumen"); });
    return save_file(cx, text_argument(args, 1, "dokumen.pdf"), pdf_write_bytes(doc), "Gagal menyimpan PDF: ");
}

}  // namespace tarvo::office
