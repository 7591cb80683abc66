// A LaTeX record that does not read becomes the fallback "Doc" by "Author".
#include "office/builtins/latex_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/latex_preview.hpp"

namespace tarvo::office {

// No context is needed. When arguments 0 and 1 are not text, the title and author become "Makalah
// Riset" and "Peneliti Tarvo", and the new document comes back at once as a record value.
EvalResult builtin_office_latex_buat(CallContext&, std::span<const Value> args) {
    return record_value(latex_document_serialize(
        latex_document_new(text_argument(args, 0, "Makalah Riset"), text_argument(args, 1, "Peneliti Tarvo"))));
}

EvalResult builtin_office_latex_tambah_persamaan(CallContext& cx, std::span<const Value> args) {
    // The equation is appended to a local copy read from the argument's JSON form. The result is a
    // new record, so the program must keep the returned value to see the equation.
    LatexDocument doc = record_argument<LatexDocument>(cx, args, 0, latex_document_from_json_value,
                                                       [] { return latex_document_new("Doc", "Author"); });
    // Without text in argument 1, "E = mc^2" is appended.
    latex_add_equation(doc, text_argument(args, 1, "E = mc^2"));
    return record_value(latex_document_serialize(doc));
}

}  // namespace tarvo::office
