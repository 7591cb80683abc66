/*
 * Builds module documentation from a source's lines by prefix matching, without parsing. Doc
 * comment lines seen before any declaration set the description. Lines starting with "fungsi",
 * "struktur" or "enum" add an entry through doc_entry. The same entry lists feed both the JSON
 * reply and an HTML page whose list items come from docgen_html_list_items.
 */
#include "studio/docgen.hpp"

#include <fmt/format.h>

#include "base/markup_escape.hpp"
#include "studio/request.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

// The description is generated from the kind and name, not read from the source: "hitung" as a
// fungsi gives "Dokumentasi untuk fungsi hitung".
ordered_json doc_entry(std::string name, std::string_view tipe, std::string_view described_as) {
    std::string description = fmt::format("Dokumentasi untuk {} {}", described_as, name);
    return {{"nama", std::move(name)}, {"tipe", tipe}, {"deskripsi", std::move(description)}};
}

// The name of a struct or enum: the rest without leading white space, up to
// its first "{" or space.
std::string type_name(std::string_view rest) {
    rest = trim_unicode_space(rest);
    // Without a "{" or space the whole trimmed rest is the name, e.g. " Titik { x }" and "Titik{"
    // both give "Titik".
    return std::string(trim_unicode_space(rest.substr(0, rest.find_first_of("{ "))));
}

// Items are joined with newlines; an empty list gives an empty string, so the page shows an empty
// <ul></ul>.
std::string joined_items(const std::vector<ordered_json>& entries) {
    std::string out;
    for (const std::string& item : docgen_html_list_items(entries)) {
        if (!out.empty()) out += '\n';
        out += item;
    }
    return out;
}

}  // namespace

std::vector<std::string> docgen_html_list_items(const std::vector<ordered_json>& entries) {
    std::vector<std::string> out;
    for (const ordered_json& e : entries)
        out.push_back(fmt::format("<li><b>{}</b> - {}</li>", html_escape(e["nama"].get<std::string>()),
                                  html_escape(e["deskripsi"].get<std::string>())));
    return out;
}

std::string studio_api_doc_generate(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string source = studio_text_member(request, "source").value_or("");
    const std::string file = studio_text_member(request, "nama").value_or("modul.trv");
    std::string description = "Modul Tarvo-Lang";
    std::vector<ordered_json> functions, structs, enums;
    for (std::string_view line : split_source_lines(source)) {
        const std::string_view t = trim_unicode_space(line);
        // Lines under three characters after trimming are skipped, which also guarantees the
        // length the doc-comment checks look at.
        if (t.size() < 3) continue;
        if (t.starts_with("///") || t.starts_with("//!")) {
            // Each doc line before the first declaration replaces the description, so the last
            // such line wins; doc lines after any declaration are ignored.
            if (functions.empty() && structs.empty() && enums.empty())
                description = std::string(trim_unicode_space(t.substr(t.find_first_not_of('/'))));
            continue;
        }
        if (t.size() >= 6 && t.starts_with("fungsi")) {
            const std::string_view rest = t.substr(6);
            // The name is the trimmed text between the keyword and the first "(", e.g. "fungsi
            // tambah(a, b)" gives "tambah"; with no "(" the whole rest is taken.
            const std::string name(trim_unicode_space(rest.substr(0, rest.find('('))));
            if (!name.empty()) functions.push_back(doc_entry(name, "fungsi", "fungsi"));
        } else if (t.size() >= 8 && t.starts_with("struktur")) {
            if (std::string name = type_name(t.substr(8)); !name.empty())
                structs.push_back(doc_entry(std::move(name), "struktur", "struktur"));
        } else if (t.starts_with("enum")) {
            if (std::string name = type_name(t.substr(4)); !name.empty())
                enums.push_back(doc_entry(std::move(name), "enumerasi", "enum"));
        }
    }
    const std::string page = fmt::format(
        "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>Dokumentasi {0}</title></head>\n<body>\n"
        "<h1>Dokumentasi Modul: {0}</h1>\n<p>{1}</p>\n<h2>Fungsi</h2><ul>{2}</ul>\n<h2>Struktur</h2><ul>{3}</ul>\n"
        "<h2>Enumerasi</h2><ul>{4}</ul>\n</body></html>\n",
        html_escape(file), html_escape(description), joined_items(functions), joined_items(structs),
        joined_items(enums));
    return studio_reply({{"sukses", true},
                         {"nama_berkas", file},
                         {"modul_deskripsi", description},
                         {"jumlah_fungsi", functions.size()},
                         {"jumlah_struktur", structs.size()},
                         {"jumlah_enum", enums.size()},
                         {"fungsi", functions},
                         {"struktur", structs},
                         {"enumerasi", enums},
                         {"dokumentasi_html", page}});
}

}  // namespace tarvo
