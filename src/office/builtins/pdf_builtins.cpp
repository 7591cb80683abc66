// A PDF record that does not read becomes the fallback "Dokumen".
#include "office/builtins/pdf_builtins.hpp"

#include "base/file_io.hpp"
#include "office/builtins/record_values.hpp"
#include "office/pdf_extract.hpp"
#include "office/pdf_json.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::office {

namespace {

// Argument 0 is read as a PDF record. A value with no JSON form, or one that does not read as a
// PDF document, becomes a new document titled "Dokumen", so a bad record never raises an error
// here.
PdfDocument pdf_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<PdfDocument>(cx, args, 0, pdf_document_from_json_value,
                                        [] { return pdf_document_new("Dokumen"); });
}

// Only an `angka` is taken and converted with records::to_single. Text such as "50" falls back
// like a missing argument.
float single_argument(std::span<const Value> args, size_t index, float fallback) {
    return index < args.size() && args[index].is_number() ? records::to_single(args[index].as_number()) : fallback;
}

}  // namespace

EvalResult builtin_office_pdf_buat(CallContext&, std::span<const Value> args) {
    return record_value(pdf_document_serialize(pdf_document_new(text_argument(args, 0, "Dokumen PDF"))));
}

EvalResult builtin_office_pdf_simpan(CallContext& cx, std::span<const Value> args) {
    return save_file(cx, text_argument(args, 1, "dokumen.pdf"), pdf_write_bytes(pdf_argument(cx, args)),
                     "Gagal menyimpan PDF: ");
}

EvalResult builtin_office_pdf_tambah_teks(CallContext& cx, std::span<const Value> args) {
    PdfDocument doc = pdf_argument(cx, args);
    // The text goes on the current page at x 50, y 750, size 12 by default, with all three flags
    // off and the default colour. Arguments 2 to 4 override x, y and size.
    pdf_page_add_styled_text(pdf_current_page(doc).elements, text_argument(args, 1, ""), single_argument(args, 2, 50),
                             single_argument(args, 3, 750), single_argument(args, 4, 12), false, false, false,
                             kPdfDefaultTextColor);
    // The edited document is returned as a new record, so the program must keep the result.
    return record_value(pdf_document_serialize(doc));
}

// The argument names a file when one is there; otherwise it is the file's
// content itself.  Text holding a NUL byte is always content: the system
// would look up only the part before it.
EvalResult builtin_office_pdf_ekstrak_teks(CallContext& cx, std::span<const Value> args) {
    const std::string source = text_argument(args, 0, "");
    if (source.find('\0') == std::string::npos && path_exists(source)) {
        std::string bytes;
        int err = 0;
        if (!read_file_bytes(source, bytes, err, kMaxTextFileBytes))
            return runtime_err("Gagal ekstrak teks dari PDF: Gagal membaca berkas PDF: " + os_error_text(err), cx.span);
        auto text = pdf_extract_text(bytes);
        if (text.is_err()) return runtime_err("Gagal ekstrak teks dari PDF: " + text.error(), cx.span);
        return Value::text(std::move(text).value());
    }
    // A text that names no existing file is parsed as PDF bytes itself. A misspelt path therefore
    // surfaces as a parse error with the "data PDF" prefix, not as a file error.
    auto text = pdf_extract_text(source);
    if (text.is_err()) return runtime_err("Gagal ekstrak teks dari data PDF: " + text.error(), cx.span);
    return Value::text(std::move(text).value());
}

}  // namespace tarvo::office
