// The slide deck builtins.  A deck that does not read becomes the fallback
// "Presentasi"; only the savers fail, when the file cannot be written.
#include "office/builtins/deck_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/deck_pdf.hpp"
#include "office/pdf_writer.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/pptx/slide_viewer.hpp"

namespace tarvo::office {

namespace {

PptxPresentation deck_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<PptxPresentation>(cx, args, 0, pptx_presentation_from_json_value,
                                             [] { return pptx_presentation_new("Presentasi"); });
}

}  // namespace

EvalResult builtin_office_buat_pptx(CallContext&, std::span<const Value> args) {
    PptxPresentation deck = pptx_presentation_new(text_argument(args, 0, "Presentasi Baru"));
    deck.slides.push_back(pptx_slide_title(deck.title, "Dibuat dengan Tarvo Office"));
    return record_value(pptx_presentation_write(deck));
}

EvalResult builtin_office_pptx_simpan(CallContext& cx, std::span<const Value> args) {
    return save_file(cx, text_argument(args, 1, "presentasi.pptx"), pptx_write_package(deck_argument(cx, args)),
                     "Gagal menyimpan PPTX: ");
}

EvalResult builtin_office_pptx_render_slideshow(CallContext& cx, std::span<const Value> args) {
    return Value::text(deck_render_html_viewer(deck_argument(cx, args)));
}

// A title alone makes a deck without slides.
EvalResult builtin_office_pptx_ke_pdf(CallContext& cx, std::span<const Value> args) {
    const PptxPresentation deck =
        !args.empty() && args[0].is_text() ? pptx_presentation_new(args[0].as_text()) : deck_argument(cx, args);
    return save_file(cx, text_argument(args, 1, "presentation.pdf"), pdf_write_bytes(pptx_to_pdf(deck)),
                     "Gagal konversi PPTX ke PDF: ");
}

}  // namespace tarvo::office
