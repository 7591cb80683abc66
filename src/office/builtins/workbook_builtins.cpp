// The workbook builtins.  A workbook that does not read becomes the fallback
// "Workbook"; only the savers fail, when the file cannot be written.
#include "office/builtins/workbook_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/formula.hpp"
#include "office/pdf_writer.hpp"
#include "office/sheet_json.hpp"
#include "office/workbook_pdf.hpp"
#include "office/xlsx.hpp"

namespace tarvo::office {

namespace {

XlsxWorkbook workbook_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<XlsxWorkbook>(cx, args, 0, xlsx_workbook_from_json_value,
                                         [] { return xlsx_workbook_new("Workbook"); });
}

}  // namespace

EvalResult builtin_office_buat_xlsx(CallContext&, std::span<const Value> args) {
    return record_value(xlsx_workbook_serialize(xlsx_workbook_new(text_argument(args, 0, "BukuKerja"))));
}

EvalResult builtin_office_xlsx_simpan(CallContext& cx, std::span<const Value> args) {
    return save_file(cx, text_argument(args, 1, "laporan.xlsx"), xlsx_write_package(workbook_argument(cx, args)),
                     "Gagal menyimpan XLSX: ");
}

// What a program sees of a formula's value: texts, numbers and truth values
// as they are; anything else, and a formula that does not evaluate, 0.
EvalResult builtin_office_xlsx_evaluasi_rumus(CallContext&, std::span<const Value> args) {
    Worksheet sheet = worksheet_new("Sheet1");
    worksheet_import_csv(sheet, text_argument(args, 0, ""));
    const auto result = xlsx_evaluate_formula(sheet, text_argument(args, 1, "=SUM(A1:A10)"));
    if (!result) return Value::number(0);
    const CellValue& value = result.value();
    switch (value.kind) {
    case CellValue::Kind::Text: return Value::text(value.text);
    case CellValue::Kind::Number: return Value::number(value.number);
    case CellValue::Kind::Bool: return Value::boolean(value.boolean);
    case CellValue::Kind::Formula:
    case CellValue::Kind::Empty: break;
    }
    return Value::number(0);
}

EvalResult builtin_office_xlsx_ke_pdf(CallContext& cx, std::span<const Value> args) {
    return save_file(cx, text_argument(args, 1, "laporan.pdf"),
                     pdf_write_bytes(xlsx_workbook_to_pdf(workbook_argument(cx, args))), "Gagal konversi XLSX ke PDF: ");
}

}  // namespace tarvo::office
