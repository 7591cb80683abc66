// The office suite module, its builtins in the order the language registers
// them (the collaboration, drive and workspace builtins close the table).
#include "office/builtins/collab_drive_builtins.hpp"
#include "office/builtins/deck_builtins.hpp"
#include "office/builtins/document_builtins.hpp"
#include "office/builtins/latex_builtins.hpp"
#include "office/builtins/pdf_builtins.hpp"
#include "office/builtins/qr_builtins.hpp"
#include "office/builtins/workbook_builtins.hpp"
#include "runtime/module_def.hpp"

namespace tarvo {

namespace {

// Each row pairs the name a program calls, the declared number of arguments and the function that
// runs. Every function shown reads its arguments by index with a default, and the last index it
// reads matches the declared count. For example, "office_pdf_tambah_teks" reads indices 0 to 4 and
// declares 5, and "office_buat_qrcode_pdf" reads 0 and 1 and declares 2. The rows from
// "tarvodrive_buat" onward come from the collaboration and drive header.
constexpr BuiltinRow kOfficeBuiltins[] = {
    {"office_buat_docx", 1, office::builtin_office_buat_docx},
    {"office_docx_tambah_paragraf", 5, office::builtin_office_docx_tambah_paragraf},
    {"office_docx_ekstrak_teks", 1, office::builtin_office_docx_ekstrak_teks},
    {"office_docx_simpan", 2, office::builtin_office_docx_simpan},
    {"office_docx_terapkan_template", 2, office::builtin_office_docx_terapkan_template},
    {"office_docx_tanda_tangan", 4, office::builtin_office_docx_tanda_tangan},
    {"office_buat_xlsx", 1, office::builtin_office_buat_xlsx},
    {"office_xlsx_simpan", 2, office::builtin_office_xlsx_simpan},
    {"office_xlsx_evaluasi_rumus", 2, office::builtin_office_xlsx_evaluasi_rumus},
    {"office_buat_pptx", 1, office::builtin_office_buat_pptx},
    {"office_pptx_simpan", 2, office::builtin_office_pptx_simpan},
    {"office_pptx_render_slideshow", 1, office::builtin_office_pptx_render_slideshow},
    {"office_docx_ke_pdf", 2, office::builtin_office_docx_ke_pdf},
    {"office_xlsx_ke_pdf", 2, office::builtin_office_xlsx_ke_pdf},
    {"office_markdown_ke_docx", 2, office::builtin_office_markdown_ke_docx},
    {"office_markdown_ke_pdf", 3, office::builtin_office_markdown_ke_pdf},
    {"office_pptx_ke_pdf", 2, office::builtin_office_pptx_ke_pdf},
    {"office_buat_qrcode_svg", 1, office::builtin_office_buat_qrcode_svg},
    {"office_buat_qrcode_pdf", 2, office::builtin_office_buat_qrcode_pdf},
    {"office_pdf_ekstrak_teks", 1, office::builtin_office_pdf_ekstrak_teks},
    {"office_sensor_pdp", 1, office::builtin_office_sensor_pdp},
    {"office_pdf_buat", 1, office::builtin_office_pdf_buat},
    {"office_pdf_simpan", 2, office::builtin_office_pdf_simpan},
    {"office_pdf_tambah_teks", 5, office::builtin_office_pdf_tambah_teks},
    {"office_latex_buat", 2, office::builtin_office_latex_buat},
    {"office_latex_tambah_persamaan", 2, office::builtin_office_latex_tambah_persamaan},
    {"office_markdown_ke_html", 1, office::builtin_office_markdown_ke_html},
    {"tarvodrive_buat", 1, office::builtin_tarvodrive_buat},
    {"tarvodrive_unggah", 3, office::builtin_tarvodrive_unggah},
    {"tarvoworkspace_buat", 2, office::builtin_tarvoworkspace_buat},
    {"tarvoworkspace_render_dashboard", 1, office::builtin_tarvoworkspace_render_dashboard},
    {"crdt_teks_buat", 1, office::builtin_crdt_teks_buat},
    {"crdt_teks_sisip", 3, office::builtin_crdt_teks_sisip},
    {"crdt_teks_hapus", 3, office::builtin_crdt_teks_hapus},
    {"crdt_teks_baca", 1, office::builtin_crdt_teks_baca},
    {"crdt_sesi_buat", 3, office::builtin_crdt_sesi_buat},
    {"crdt_sesi_render_html", 1, office::builtin_crdt_sesi_render_html},
};

}  // namespace

// A const object at namespace scope has internal linkage by default. This prior extern declaration
// gives kOfficeModule external linkage, so other translation units can refer to the definition
// below.
extern const ModuleDef kOfficeModule;
// The module is named "office", and its builtins field refers to the table above.
constexpr ModuleDef kOfficeModule{
    .name = "office",
    .builtins = kOfficeBuiltins,
};

}  // namespace tarvo
