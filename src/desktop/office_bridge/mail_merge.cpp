// The editor's mail merge: the fields a data source offers and a batch of
// letters filled in memory.  Nothing outlives the call.
#include "desktop/office_bridge/mail_merge.hpp"

#include <string>
#include <string_view>

#include "desktop/office_bridge/frame.hpp"
#include "office/office_text.hpp"

namespace tarvo::desktop {

namespace {

// Every line feed ends a line (a carriage return before it goes too); a
// last piece without one is a line unless it is empty.
std::vector<std::string_view> csv_lines(std::string_view text) {
    // "a,b\r\n1,2\n" gives ["a,b", "1,2"]. "a\n\nb" gives ["a", "", "b"], so an empty middle line
    // still counts. Empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, feed);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(feed + 1);
    }
    return lines;
}

// Quotes mean nothing here: the editor only offers the names.
OJson csv_header_names(std::string_view header) {
    // Each piece is trimmed: " Nama , Kota" gives ["Nama", "Kota"]. An empty header gives [""],
    // and a trailing comma adds an empty name.
    OJson names = OJson::array();
    for (;;) {
        const size_t comma = header.find(',');
        names.push_back(std::string(office::trim_white_space(header.substr(0, comma))));
        if (comma == std::string_view::npos) return names;
        header.remove_prefix(comma + 1);
    }
}

// The string entries of each object element, in payload order.
std::vector<office::TemplateMap> merge_records(const OJson* dataset) {
    std::vector<office::TemplateMap> records;
    if (dataset == nullptr) return records;
    for (const OJson& element : *dataset) {
        // Elements that are not objects make no record. An object with no string values still
        // makes an empty record, so it still yields a letter.
        if (!element.is_object()) continue;
        office::TemplateMap& record = records.emplace_back();
        for (const auto& [key, value] : element.items())
            if (value.is_string()) record.emplace_back(key, value.get<std::string>());
    }
    return records;
}

}  // namespace

std::vector<office::DocxDocument> mailmerge_fill_records(const office::DocxDocument& template_document,
                                                         const std::vector<office::TemplateMap>& records) {
    std::vector<office::DocxDocument> letters;
    // Each letter starts as a copy of the template and is filled in place, one per record in
    // record order.
    letters.reserve(records.size());
    for (const office::TemplateMap& record : records) {
        office::docx_apply_template(letters.emplace_back(template_document), record);
    }
    return letters;
}

Result<OJson, std::string> office_cmd_mailmerge_muat_data(const OJson& payload) {
    OJson columns = OJson::array();
    uint64_t rows = 0;
    // csv_raw wins whenever it is text, even if records is also given.
    if (const auto csv = payload_text(payload, "csv_raw")) {
        const std::vector<std::string_view> lines = csv_lines(*csv);
        if (!lines.empty()) {
            columns = csv_header_names(lines.front());
            // Rows are all lines after the header, blank middle lines included: "Nama\nA\n\nB"
            // splits into 4 lines and counts 3 rows.
            rows = lines.size() - 1;
        }
    } else if (const OJson* records = payload_array(payload, "records")) {
        // Every element counts as a row, but column names come only from the first element, and
        // only when it is an object.
        rows = records->size();
        if (!records->empty() && records->front().is_object())
            for (const auto& [key, value] : records->front().items()) columns.push_back(key);
    }
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["kolom"] = std::move(columns);
    reply["total_data"] = rows;
    return reply;
}

Result<OJson, std::string> office_cmd_mailmerge_ekspor_batch(const OJson& payload) {
    // A missing or non-text template falls back to a single placeholder line.
    const std::string text = payload_text(payload, "templat_teks").value_or("Halo {{Nama}}");
    office::DocxDocument template_document = office::docx_document_new("Templat Surat Massal");
    office::docx_add_paragraph(template_document, text);
    const std::vector<office::DocxDocument> letters =
        mailmerge_fill_records(template_document, merge_records(payload_array(payload, "dataset")));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["total_dokumen_dihasilkan"] = static_cast<uint64_t>(letters.size());
    reply["pesan"] = "Berhasil memproduksi " + std::to_string(letters.size()) + " dokumen mail merge dalam memori.";
    return reply;
}

}  // namespace tarvo::desktop
