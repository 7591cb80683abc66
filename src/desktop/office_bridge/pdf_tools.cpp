// The editor's PDF tools: several documents composed into one measured PDF,
// and personal data masked in a text.
#include "desktop/office_bridge/frame.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/pdf_model.hpp"
#include "office/pdf_writer.hpp"
#include "office/personal_data.hpp"

namespace tarvo::desktop {

// The first document goes on the page the new PDF starts with; each later one first adds a page,
// giving one page per entry. The heading sits at y 780, and body lines start at 740 and step down
// 18 points, so the third line lands at 704.
Result<OJson, std::string> office_cmd_pdf_gabung_dokumen(const OJson& payload) {
    const std::string name = payload_text(payload, "nama_output").value_or("Dokumen_Gabungan.pdf");
    office::PdfDocument document = office::pdf_document_new(name);
    uint64_t entries = 0;
    if (const OJson* list = payload_array(payload, "dokumen_list"))
        for (const OJson& entry : *list) {
            if (entries > 0) office::pdf_add_page(document);
            auto& elements = office::pdf_current_page(document).elements;
            office::pdf_page_add_text_default_color(
                elements, "=== " + payload_text(entry, "judul").value_or("Dokumen") + " ===", 50, 780, 14, true);
            float y = 740;
            for (const std::string& line : payload_texts(entry, "baris")) {
                office::pdf_page_add_text_default_color(elements, line, 50, y, 10.5f, false);
                y -= 18;
            }
            ++entries;
        }
    const std::string bytes = office::pdf_write_bytes(document);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["nama_berkas"] = name;
    // Counts the listed entries, including entries with no lines; with no list it is 0.
    reply["total_halaman"] = entries;
    reply["ukuran_pdf_bytes"] = static_cast<uint64_t>(bytes.size());
    reply["sha256"] = kripto::pure_sha256_hex(bytes);
    return reply;
}

// A missing text is treated as empty. sensor_aktif is true only when masking changed something.
Result<OJson, std::string> office_cmd_pdf_sensor_redaksi(const OJson& payload) {
    std::string text = payload_text(payload, "teks").value_or("");
    std::string masked = office::mask_personal_data(text);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["sensor_aktif"] = masked != text;
    reply["teks_asli"] = std::move(text);
    reply["teks_tersensor"] = std::move(masked);
    reply["regulasi"] = "UU Perlindungan Data Pribadi No. 27/2022";
    return reply;
}

}  // namespace tarvo::desktop
