/*
 * Writes a document as dokumen_pdf text: quoted header keys and an optional watermark, then a
 * halaman(n) block per page. Each block holds the page's title, heading and watermark when set,
 * one paragraf line per entry of the paragraph list, and one bracketed list line per placed
 * element. Paragraph elements write nothing, since the paragraph list already carries their text.
 */
#include "office/pdf_dsl/pdf_dsl_writer.hpp"

#include <cstdio>

namespace tarvo::office {

namespace {

// Only paragraph and note texts are escaped: the parser reads every other
// value up to the last quote of its line.
std::string escape_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Each quote gains a backslash before it; every other character, backslashes included,
        // passes through unchanged.
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Wraps the text in quotes as it is, with no escaping; callers escape first where the value may
// hold quotes.
std::string dsl_quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One decimal place, rounded by printf: 12.34 is written 12.3, so a position read back can differ
// from the stored one by up to about 0.05.
std::string coordinate(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value));
    return buffer;
}

void key_line(std::string& out, std::string_view indent, std::string_view key, std::string_view quoted_value) {
    out.append(indent).append(key).append(": ").append(quoted_value).append("\n");
}

struct ElementLine {
    std::string& out;

    // Writes `key: [a, b, ...]` at eight spaces of indent; the items come already formatted and
    // are separated by a comma and a space.
    void list(std::string_view key, std::initializer_list<std::string> items) const {
        out.append(8, ' ').append(key).append(": [");
        bool first = true;
        for (const std::string& item : items) {
            if (!first) out.append(", ");
            out.append(item);
            first = false;
        }
        out.append("]\n");
    }
    void operator()(const PdfDslParagraph&) const {}
    void operator()(const PdfDslRedactionBox& b) const {
        list("kotak_redaksi", {coordinate(b.x), coordinate(b.y), coordinate(b.w), coordinate(b.h), dsl_quoted(b.label)});
    }
    void operator()(const PdfDslStamp& s) const {
        list("stempel", {dsl_quoted(s.type), coordinate(s.x), coordinate(s.y), dsl_quoted(s.label)});
    }
    // The signature line carries signer, role, algorithm and position only; the timestamp and
    // signature hex are not written.
    void operator()(const PdfDslPqcSignature& s) const {
        list("tanda_tangan_pqc", {dsl_quoted(s.signer), dsl_quoted(s.role), dsl_quoted(s.algorithm), coordinate(s.x), coordinate(s.y)});
    }
    void operator()(const PdfDslNote& n) const {
        list("catatan", {dsl_quoted(n.author), dsl_quoted(escape_quotes(n.text)), coordinate(n.x), coordinate(n.y)});
    }
};

}  // namespace

std::string pdf_dsl_document_to_text(const PdfDslDocument& document) {
    constexpr std::string_view kHeader = "    ";
    constexpr std::string_view kInner = "        ";
    std::string out = "dokumen_pdf {\n";
    key_line(out, kHeader, "judul", dsl_quoted(document.title));
    key_line(out, kHeader, "penulis", dsl_quoted(document.author));
    key_line(out, kHeader, "organisasi", dsl_quoted(document.organization));
    key_line(out, kHeader, "ukuran_halaman", dsl_quoted(document.page_size));
    if (document.watermark) key_line(out, kHeader, "tanda_air", dsl_quoted(*document.watermark));
    out += "\n";
    for (const PdfDslPage& page : document.pages) {
        out.append(kHeader).append("halaman(").append(std::to_string(page.number)).append(") {\n");
        // An empty page title or heading is left out rather than written as an empty string.
        if (!page.title.empty()) key_line(out, kInner, "judul", dsl_quoted(page.title));
        if (!page.heading.empty()) key_line(out, kInner, "tajuk", dsl_quoted(page.heading));
        if (page.watermark) key_line(out, kInner, "tanda_air", dsl_quoted(*page.watermark));
        for (const std::string& paragraph : page.paragraphs)
            key_line(out, kInner, "paragraf", dsl_quoted(escape_quotes(paragraph)));
        for (const PdfDslElement& element : page.elements) std::visit(ElementLine{out}, element);
        out.append(kHeader).append("}\n\n");
    }
    out += "}\n";
    return out;
}

}  // namespace tarvo::office
