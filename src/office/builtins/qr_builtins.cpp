// Data beyond the largest symbol fails with the encoder's message.
#include "office/builtins/qr_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/pdf_writer.hpp"
#include "office/qr_render.hpp"
#include "office/qrcode.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_qrcode_svg(CallContext& cx, std::span<const Value> args) {
    // The text's bytes are encoded as given. An empty or missing argument still goes to the
    // encoder.
    auto symbol = qr_encode_bytes(text_argument(args, 0, ""));
    if (symbol.is_err()) return runtime_err("Gagal membuat QR Code SVG: " + symbol.error(), cx.span);
    return Value::text(qr_render_svg(symbol.value(), 4, 2));
}

EvalResult builtin_office_buat_qrcode_pdf(CallContext& cx, std::span<const Value> args) {
    auto symbol = qr_encode_bytes(text_argument(args, 0, ""));
    // The encode result is checked before any PDF is built or file written, so a text that does
    // not fit any symbol leaves no file behind.
    if (symbol.is_err()) return runtime_err("Gagal encode QR Code: " + symbol.error(), cx.span);
    PdfDocument doc = pdf_document_new("QR Code Matrix");
    // The heading is placed first, at y 750, and the symbol is drawn starting at y 700 below it.
    pdf_page_add_styled_text(pdf_current_page(doc).elements, "QR Code Verifikasi Resmi", 50, 750, 14, true, false,
                             false, {0.1f, 0.2f, 0.4f});
    qr_draw_on_pdf(symbol.value(), doc, 50, 700, 200);
    // On success the result is `benar`, from save_file. The default path is "qrcode.pdf".
    return save_file(cx, text_argument(args, 1, "qrcode.pdf"), pdf_write_bytes(doc), "Gagal menyimpan PDF QR Code: ");
}

}  // namespace tarvo::office
