/*
 * Writes a DocDslDocument back as document-language text. It opens a `dokumen` block with four
 * quoted header keys and the table-of-contents flag. Each element is then visited with
 * DslStatementWriter, and every footnote is appended at the end as `catatan_kaki`. Three quoting
 * helpers apply different amounts of escaping. append_raw_quoted writes text unchanged.
 * append_quote_escaped escapes only double quotes. dsl_append_escaped_quoted, used for table cells
 * and columns, escapes backslashes, controls and special code points.
 */
#include "office/dsl/doc_dsl_writer.hpp"

#include <charconv>

#include "base/invisible_char.hpp"
#include "base/utf8.hpp"

namespace tarvo::office {

namespace {

// Paragraph, equation and footnote texts escape their double quotes only.
void append_quote_escaped(std::string& out, std::string_view text) {
    // Backslashes are not doubled: `say "hi"` becomes "say \"hi\"", while `a\b` is written as
    // "a\b".
    out += '"';
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

// Used for headings, table captions and header values, which are written with no escaping at all.
void append_raw_quoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

// Items are joined with ", " and fully escaped: {"a", "b"} becomes ["a", "b"], and an empty vector
// becomes [].
void append_list(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        dsl_append_escaped_quoted(out, items[i]);
    }
    out += ']';
}

struct DslStatementWriter {
    std::string& out;

    void operator()(const DocDslHeading& heading) const {
        // Level 1 maps to bab and level 2 to subbab; every other level, 3 and deeper or 0, is
        // written as subsubbab.
        out += heading.level == 1 ? "    bab(" : heading.level == 2 ? "    subbab(" : "    subsubbab(";
        append_raw_quoted(out, heading.text);
        out += ")\n";
    }
    void operator()(const DocDslParagraph& paragraph) const {
        std::string text;
        // Only the run texts are joined, so any style a run carries is not written back.
        for (const DocDslRun& run : paragraph.runs) text += run.text;
        out += "    paragraf(";
        append_quote_escaped(out, text);
        out += ")\n";
    }
    void operator()(const DocDslTable& table) const {
        out += "    tabel(\n";
        // The judul line appears only when a caption is set; the column and row lists are always
        // written, even when empty.
        if (table.caption) {
            out += "        judul: ";
            append_raw_quoted(out, *table.caption);
            out += ",\n";
        }
        out += "        kolom: ";
        append_list(out, table.columns);
        out += ",\n        baris: [\n";
        for (const auto& row : table.rows) {
            out += "            ";
            append_list(out, row);
            out += ",\n";
        }
        out += "        ]\n    )\n";
    }
    void operator()(const DocDslEquation& equation) const {
        out += "    persamaan(";
        append_quote_escaped(out, equation.latex_math);
        out += ")\n";
    }
    void operator()(const DocDslPageBreak&) const { out += "    pemisah_halaman()\n"; }
    // These four element kinds produce no output, so they do not survive a round trip through this
    // text.
    void operator()(const DocDslCallout&) const {}
    void operator()(const DocDslDivider&) const {}
    void operator()(const DocDslBulletList&) const {}
    void operator()(const DocDslNumberedList&) const {}
};

}  // namespace

void dsl_append_escaped_quoted(std::string& out, std::string_view text) {
    out += '"';
    // The loop advances by each decoded character's byte length, so multibyte sequences are
    // handled as one code point.
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_decode(text, i);
        switch (c.code_point) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (needs_code_escape(c.code_point)) {
                    char hex[16];
                    const auto end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c.code_point), 16).ptr;
                    out += "\\u{";
                    out.append(hex, end);
                    out += '}';
                } else if (c.code_point == kReplacementCharacter && c.length == 1) {
                    utf8_append(out, kReplacementCharacter);
                } else {
                    // Every other character is copied as its original bytes.
                    out.append(text.substr(i, c.length));
                }
        }
        i += c.length;
    }
    out += '"';
}

std::string document_to_doc_dsl(const DocDslDocument& document) {
    // The header values go through append_raw_quoted via the lambda, so they are not escaped.
    std::string out = "// Tarvo-Lang Raverazad Document DSL\ndokumen {\n";
    const auto header = [&out](std::string_view key, std::string_view value) {
        out += "    ";
        out += key;
        out += ": ";
        append_raw_quoted(out, value);
        out += ",\n";
    };
    header("judul", document.title);
    header("penulis", document.author);
    header("institusi", document.institution);
    header("ukuran", document.paper_size);
    // The flag is written as the words benar or salah, followed by a blank line that separates the
    // header from the statements.
    out += document.toc_enabled ? "    daftar_isi: benar,\n\n" : "    daftar_isi: salah,\n\n";
    const DslStatementWriter writer{out};
    for (const DocDslElement& element : document.elements) std::visit(writer, element);
    // Footnotes follow all elements in their stored order, whatever element refers to them.
    for (const DocDslFootnote& footnote : document.footnotes) {
        out += "    catatan_kaki(";
        append_quote_escaped(out, footnote.text);
        out += ")\n";
    }
    out += "}\n";
    return out;
}

}  // namespace tarvo::office
