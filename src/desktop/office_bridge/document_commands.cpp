// The word processor's commands: a new document, the counts of a text, its
// lines laid on a vector PDF page and paragraphs with equations as a DOCX
// package; all built in memory, measured and dropped.
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/document_append.hpp"
#include "office/document_operations.hpp"
#include "office/docx.hpp"
#include "office/office_text.hpp"
#include "office/pdf_model.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::desktop {

// The document is built only so its elements can be counted: one level-1 heading of the title and
// one fixed paragraph. Nothing is saved.
Result<OJson, std::string> office_cmd_dokumen_buat_baru(const OJson& payload) {
    const std::string title = payload_text(payload, "judul").value_or("Dokumen Baru.docx");
    office::DocxDocument document = office::docx_document_new(title);
    office::docx_add_heading(document, title, 1);
    office::docx_add_paragraph(document,
                               "Dokumen ini dibuat menggunakan VivazErarev Suite Desktop (Format Murni OpenXML).");
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = title;
    reply["status"] = "Siap Disunting";
    reply["total_elemen"] = static_cast<uint64_t>(document.elements.size());
    return reply;
}

// Paragraphs first, then the equations, whatever order the page had.
Result<OJson, std::string> office_cmd_dokumen_simpan_berkas(const OJson& payload) {
    // The file name doubles as the document's title.
    const std::string name = payload_text(payload, "nama_berkas").value_or("Dokumen.docx");
    office::DocxDocument document = office::docx_document_new(name);
    for (const std::string& text : payload_texts(payload, "paragraf")) office::docx_add_paragraph(document, text);
    for (const std::string& latex : payload_texts(payload, "rumus")) office::docx_add_equation(document, latex);
    // The package is built in memory; only its size and SHA-256 hex leave this command, and no
    // file is written.
    const std::string package = office::docx_write_package(document);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = name;
    reply["ukuran_bytes"] = static_cast<uint64_t>(package.size());
    reply["total_elemen"] = static_cast<uint64_t>(document.elements.size());
    reply["sha256"] = kripto::pure_sha256_hex(package);
    return reply;
}

// Nothing is opened; the command only counts the text it is sent.
Result<OJson, std::string> office_cmd_dokumen_buka_berkas(const OJson& payload) {
    const std::string text = payload_text(payload, "konten_teks").value_or("");
    OJson reply = OJson::object();
    reply["sukses"] = true;
    // This is a byte count, not a letter count: "é" in UTF-8 adds 2.
    reply["panjang_karakter"] = static_cast<uint64_t>(text.size());
    // The word count is the number of pieces split_white_space returns.
    reply["total_kata"] = static_cast<uint64_t>(office::split_white_space(text).size());
    reply["format_terdeteksi"] = "OpenXML / UTF-8 Text";
    return reply;
}

// Every line goes on the one page, lines past its foot included.
Result<OJson, std::string> office_cmd_dokumen_ekspor_pdf(const OJson& payload) {
    const std::string title = payload_text(payload, "judul").value_or("Dokumen.pdf");
    office::PdfDocument document = office::pdf_document_new(title);
    float y = 750.0F;
    for (const std::string& line : payload_texts(payload, "baris_teks")) {
        office::pdf_page_add_text_default_color(office::pdf_current_page(document).elements, line, 50.0F, y, 11.0F,
                                                false);
        y -= 18.0F;
    }
    const uint64_t length = office::pdf_write_bytes(document).size();
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = title;
    reply["ukuran_pdf_bytes"] = length;
    // Nothing here adds a page, so this is whatever pdf_document_new made.
    reply["halaman"] = static_cast<uint64_t>(document.pages.size());
    reply["status"] = "PDF Vektor Siap Cetak";
    return reply;
}

}  // namespace tarvo::desktop
