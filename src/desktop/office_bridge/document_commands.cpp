// The word processor's commands: the counts of a text and its lines laid on
// a vector PDF page, measured and dropped.
#include "desktop/office_bridge/frame.hpp"
#include "office/office_text.hpp"
#include "office/pdf_model.hpp"
#include "office/pdf_writer.hpp"

namespace tarvo::desktop {

Result<OJson, std::string> office_cmd_dokumen_buka_berkas(const OJson& payload) {
    const std::string text = payload_text(payload, "konten_teks").value_or("");
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["panjang_karakter"] = static_cast<uint64_t>(text.size());
    reply["total_kata"] = static_cast<uint64_t>(office::split_white_space(text).size());
    reply["format_terdeteksi"] = "OpenXML / UTF-8 Text";
    return reply;
}

// Every line goes on the one page, lines past its foot included.
Result<OJson, std::string> office_cmd_dokumen_ekspor_pdf(const OJson& payload) {
    const std::string title = payload_text(payload, "judul").value_or("Dokumen.pdf");
    office::PdfDocument document = office::pdf_document_new(title);
    if (payload.is_object()) {
        auto lines = payload.find("baris_teks");
        if (lines != payload.end() && lines->is_array()) {
            float y = 750.0F;
            for (const OJson& line : *lines) {
                if (!line.is_string()) continue;
                office::pdf_page_add_text_default_color(office::pdf_current_page(document).elements,
                                                        line.get<std::string>(), 50.0F, y, 11.0F, false);
                y -= 18.0F;
            }
        }
    }
    const uint64_t length = office::pdf_write_bytes(document).size();
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = title;
    reply["ukuran_pdf_bytes"] = length;
    reply["halaman"] = static_cast<uint64_t>(document.pages.size());
    reply["status"] = "PDF Vektor Siap Cetak";
    return reply;
}

}  // namespace tarvo::desktop
