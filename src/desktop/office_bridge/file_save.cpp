// Saving the editor's content as a real file: the bytes of the format built
// in memory, then written beside the target and renamed over it, so a failed
// write never costs the file that was there before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "desktop/office_bridge/file_save.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/spawn.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/document_operations.hpp"
#include "office/docx.hpp"
#include "office/office_text.hpp"
#include "office/pdf_model.hpp"
#include "office/pdf_writer.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"

namespace tarvo::desktop {

namespace {

namespace fs = std::filesystem;

// An unset variable, or one that is not valid UTF-8, counts as absent.
std::optional<std::string> save_env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !utf8_is_valid(v)) return std::nullopt;
    return std::string(v);
}

// The workspace variable is used whenever stat succeeds on it, even if it is not a folder.
// Otherwise the order is USERPROFILE, then HOME, then "/".
std::string default_save_folder() {
    if (auto preferred = save_env_text("TARVO_OFFICE_WORKSPACE")) {
        struct stat st;
        if (::stat(preferred->c_str(), &st) == 0) return *preferred;
    }
    return save_env_text("USERPROFILE").value_or(save_env_text("HOME").value_or("/"));
}

// Empty when written, else the failure's description.
std::string replace_file(const std::string& full_path, std::string_view bytes) {
    // mkstemp replaces the six X characters in place, hence temp.data(). Keeping the temporary
    // beside the target keeps the rename within one file system.
    std::string temp = full_path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return os_error_text(errno);
    size_t done = 0;
    int failure = 0;
    // A write interrupted by a signal (EINTR) is retried, and a short write continues from the
    // byte it reached.
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) failure = errno;
        else if (n > 0) done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable only by its owner; 0644 makes the result look like a
    // normally created file.
    if (failure == 0 && ::fchmod(fd, 0644) != 0) failure = errno;
    // close can report a delayed write error, so its result counts too.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), full_path.c_str()) != 0) failure = errno;
    // On success the temporary has become the target. On any failure it is removed and the old
    // target is left as it was.
    if (failure == 0) return {};
    ::unlink(temp.c_str());
    return os_error_text(failure);
}

// Content that is empty or only whitespace is replaced by the fallback text.
std::string body_text(const std::string& content, std::string_view fallback) {
    return office::trim_white_space(content).empty() ? std::string(fallback) : content;
}

std::string docx_bytes(const std::string& title, const std::string& content) {
    office::DocxDocument document = office::docx_document_new(title);
    // Every trimmed non-empty line becomes one paragraph, with no line limit.
    for (const std::string& line : save_body_lines(body_text(content, "Dokumen Resmi VivazErarev Desktop Suite"), 0))
        office::docx_add_paragraph(document, line);
    return office::docx_write_package(document);
}

std::string pdf_bytes(const std::string& title, const std::string& content) {
    office::PdfDocument document = office::pdf_document_new(title);
    float y = 760.0F;
    const std::string body = body_text(content, "Dokumen PDF Vektor Murni ISO 32000-1 \xe2\x80\x94 VivazErarev Desktop");
    // At most 36 lines are looked at, so the last one sits at 760 − 35 × 18 = 130, still on the
    // page. Blank lines count toward the 36.
    for (const std::string& line : save_body_lines(body, 36)) {
        office::pdf_page_add_text_default_color(office::pdf_current_page(document).elements, line, 50.0F, y, 11.0F,
                                                false);
        y -= 18.0F;
    }
    return office::pdf_write_bytes(document);
}

// "odt" gets DOCX bytes. "xlsx" and "pptx" ignore the content and give an empty workbook or
// presentation named for the file. HTML falls back to text when empty, and any other format, empty
// included, writes the raw text.
std::string file_bytes(const std::string& format, const std::string& name, const std::string& text,
                       const std::string& html) {
    if (format == "docx" || format == "odt") return docx_bytes(name, text);
    if (format == "pdf") return pdf_bytes(name, text);
    if (format == "xlsx") return office::xlsx_write_package(office::xlsx_workbook_new(name));
    if (format == "pptx") return office::pptx_write_package(office::pptx_presentation_new(name));
    if ((format == "html" || format == "htm") && !html.empty()) return html;
    return text;
}

}  // namespace

// For example, " .PDF " becomes "pdf".
std::string save_normalized_format(std::string_view format) {
    std::string_view trimmed = office::trim_white_space(format);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    return utf8_to_lower(trimmed);
}

// "Laporan.txt" with "pdf" gives "Laporan.pdf", ".bashrc" gives ".bashrc.pdf", and "Laporan.PDF"
// is kept.
std::string save_file_name(const std::string& name, const std::string& format) {
    const std::string extension = "." + format;
    if (utf8_to_lower(name).ends_with(extension)) return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + extension;
    return name.substr(0, dot) + extension;
}

std::vector<std::string> save_body_lines(std::string_view body, size_t max_lines) {
    std::vector<std::string> out;
    size_t looked = 0;
    // "a\n\n b \n" with max_lines 2 gives ["a"]: the blank second line uses up the limit before "
    // b " is reached.
    while (!body.empty() && (max_lines == 0 || looked < max_lines)) {
        const size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        ++looked;
        line = office::trim_white_space(line);
        if (!line.empty()) out.emplace_back(line);
    }
    return out;
}

Result<OJson, std::string> office_cmd_sistem_simpan_berkas_fisik(const OJson& payload) {
    const std::string asked_folder(office::trim_white_space(payload_text(payload, "folder_path").value_or("")));
    const std::string name(office::trim_white_space(payload_text(payload, "file_name").value_or("Dokumen_Tarvo.docx")));
    const std::string format = save_normalized_format(payload_text(payload, "format").value_or("docx"));
    const std::string text = payload_text(payload, "content_text").value_or("");
    const std::string html = payload_text(payload, "content_html").value_or("");

    // A failure to create the folder is ignored here; it surfaces as the write's failure below.
    const std::string folder = asked_folder.empty() ? default_save_folder() : asked_folder;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::string final_name = save_file_name(name, format);
    // This form is for messages and the reply; the write below uses the unconverted path string.
    const std::string full_path = utf8_lossy((fs::path(folder) / final_name).string());
    // The bytes and digest are computed before writing, and the digest is reported only if the
    // write succeeds.
    const std::string bytes = file_bytes(format, final_name, text, html);
    const std::string digest = kripto::pure_sha256_hex(bytes);
    const std::string failure = replace_file((fs::path(folder) / final_name).string(), bytes);

    OJson reply = OJson::object();
    // A failed write is an ordinary reply with sukses false, not an Err.
    if (!failure.empty()) {
        reply["sukses"] = false;
        reply["pesan"] = "Gagal menyimpan berkas ke '" + full_path + "': " + failure;
        reply["full_path"] = full_path;
        return reply;
    }
    reply["sukses"] = true;
    reply["nama_berkas"] = final_name;
    reply["folder_path"] = folder;
    reply["full_path"] = full_path;
    reply["format"] = format;
    reply["ukuran_bytes"] = static_cast<uint64_t>(bytes.size());
    reply["sha256"] = digest;
    return reply;
}

}  // namespace tarvo::desktop
