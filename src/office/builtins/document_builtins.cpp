// The document builtins.  None fails: an argument of the wrong kind takes its
// default and a document that does not read the fallback "Dokumen".
#include "office/builtins/document_builtins.hpp"

#include <cstdlib>

#include "office/builtins/record_values.hpp"
#include "office/document_json.hpp"
#include "office/document_operations.hpp"
#include "office/personal_data.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

namespace {

DocxDocument document_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<DocxDocument>(cx, args, 0, docx_document_from_json_value,
                                         [] { return docx_document_new("Dokumen"); });
}

bool flag_argument(std::span<const Value> args, size_t index) {
    return index < args.size() && args[index].is_bool() && args[index].as_bool();
}

// The key of signatures made without one; a setting so that an installation
// replaces the shipped value without rebuilding.
std::string default_signing_secret() {
    const char* set = std::getenv("TARVO_OFFICE_KUNCI_TTD");
    return set ? std::string(set) : std::string("qolm_brivant");
}

}  // namespace

EvalResult builtin_office_buat_docx(CallContext&, std::span<const Value> args) {
    return record_value(docx_document_serialize(docx_document_new(text_argument(args, 0, "Dokumen Baru"))));
}

EvalResult builtin_office_docx_tambah_paragraf(CallContext& cx, std::span<const Value> args) {
    DocxDocument doc = document_argument(cx, args);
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
    if (auto data = argument_json(cx, args, 1); data && data->is_object()) {
        for (const auto& [key, value] : data->items())
            values.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    docx_apply_template(doc, values);
    return record_value(docx_document_serialize(doc));
}

EvalResult builtin_office_docx_tanda_tangan(CallContext& cx, std::span<const Value> args) {
    DocxDocument doc = document_argument(cx, args);
    const std::string secret = args.size() > 3 && args[3].is_text() ? args[3].as_text() : default_signing_secret();
    const DigitalSignature signature = docx_sign_document(doc, text_argument(args, 1, "Penandatangan"),
                                                          text_argument(args, 2, "Pejabat Berwenang"), secret);
    return record_value(digital_signature_serialize(signature));
}

EvalResult builtin_office_sensor_pdp(CallContext&, std::span<const Value> args) {
    return Value::text(mask_personal_data(text_argument(args, 0, "")));
}

}  // namespace tarvo::office
