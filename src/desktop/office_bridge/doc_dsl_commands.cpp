// The document language's commands: DSL source or Markdown compiled into the
// editor's HTML view, a measured DOCX package and the canonical DSL text.
#include <filesystem>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/source_text.hpp"
#include "office/docx.hpp"
#include "office/dsl/doc_dsl_docx.hpp"
#include "office/dsl/doc_dsl_html.hpp"
#include "office/dsl/doc_dsl_markdown.hpp"
#include "office/dsl/doc_dsl_writer.hpp"

namespace tarvo::desktop {

namespace {

// Both document commands reply through here, so their replies share one shape. The DOCX package is
// built only so its length can be reported.
OJson doc_dsl_reply(const office::DocDslDocument& document) {
    std::string html = office::doc_dsl_render_html(document);
    const uint64_t package_length = office::docx_write_package(office::doc_dsl_to_docx_document(document)).size();
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["judul"] = document.title;
    reply["author"] = document.author;
    reply["total_elemen"] = static_cast<uint64_t>(document.elements.size());
    reply["total_catatan_kaki"] = static_cast<uint64_t>(document.footnotes.size());
    reply["has_toc"] = document.toc_enabled;
    reply["html"] = std::move(html);
    reply["docx_bytes_len"] = package_length;
    reply["tarvo_dsl"] = office::document_to_doc_dsl(document);
    return reply;
}

// The title is the file name's stem: "/notes/Rapat Q3.md" gives "Rapat Q3". A path ending in a
// separator, "." or "..", or a stem that is not valid UTF-8 gets the fixed title.
std::string markdown_file_title(const std::string& path) {
    const std::filesystem::path last = std::filesystem::path(path).filename();
    const std::string name = last.string();
    if (name.empty() || name == "." || name == "..") return "Dokumen Markdown";
    const std::string stem = last.stem().string();
    return utf8_is_valid(stem) ? stem : "Dokumen Markdown";
}

}  // namespace

// Unlike the spreadsheet parser, doc_dsl_parse can fail, and its error is returned unchanged.
Result<OJson, std::string> office_cmd_dsl_compile_doc(const OJson& payload) {
    const std::string source = TRY(office_payload_source(payload, "Gagal membaca berkas DSL: "));
    auto document = office::doc_dsl_parse(source);
    if (!document.is_ok()) return Err(std::move(document).error());
    return doc_dsl_reply(document.value());
}

Result<OJson, std::string> office_cmd_dsl_import_markdown(const OJson& payload) {
    std::string source;
    std::optional<std::string> title;
    // "file_path" wins when both members are present, and the title then comes from the file name,
    // ignoring "judul".
    if (const auto path = payload_text(payload, "file_path")) {
        std::string error;
        if (!read_utf8_file(*path, source, error)) return Err("Gagal membaca berkas Markdown: " + error);
        title = markdown_file_title(*path);
    } else if (auto markdown = payload_text(payload, "markdown")) {
        source = std::move(*markdown);
        // The title may stay empty here; doc_dsl_import_markdown is left to handle a missing
        // title.
        title = payload_text(payload, "judul");
    } else {
        return Err(std::string("Parameter 'markdown' atau 'file_path' harus disediakan"));
    }
    return doc_dsl_reply(office::doc_dsl_import_markdown(source, title));
}

}  // namespace tarvo::desktop
