// The document language: header keys, statements, tables, footnotes, the
// inline reader, the HTML view and the Markdown import.
#include <gtest/gtest.h>

#include "office/dsl/doc_dsl.hpp"
#include "office/dsl/doc_dsl_html.hpp"
#include "office/dsl/doc_dsl_markdown.hpp"

using namespace tarvo::office;

namespace {

// Unwraps the parse result directly, so each case expects parsing to succeed.
DocDslDocument parse_doc(std::string_view text) { return doc_dsl_parse(text).value(); }

template <typename T>
const T& element(const DocDslDocument& doc, size_t i) {
    // at() and get<T> throw if the index is out of range or the element is of another kind, which
    // fails the test instead of reading a wrong element.
    return std::get<T>(doc.elements.at(i));
}

TEST(DocDsl, HeaderKeys) {
    // Empty input gives every default and the table of contents on.
    const DocDslDocument empty = parse_doc("");
    EXPECT_EQ(empty.title, "Dokumen Tarvo-Lang");
    EXPECT_EQ(empty.author, "Nirwasto");
    EXPECT_EQ(empty.institution, "Tarvo Raverazad Academic Engine");
    EXPECT_EQ(empty.paper_size, "A4");
    EXPECT_TRUE(empty.toc_enabled);
    EXPECT_TRUE(empty.elements.empty());

    // Neither the unquoted "Dua" nor the empty "" replaces "Satu", and the CRLF ending is
    // accepted. Only lower-case "true" turns the table of contents on, so "TRUE" leaves it off.
    const DocDslDocument doc = parse_doc(
        "judul: \"Satu\",\njudul: Dua\njudul: \"\"\r\npenulis: \"Ani\"\norganisasi: \"Kampus\"\nukuran: \"Letter\"\n"
        "daftar_isi: TRUE\n");
    EXPECT_EQ(doc.title, "Satu");
    EXPECT_EQ(doc.author, "Ani");
    EXPECT_EQ(doc.institution, "Kampus");
    EXPECT_EQ(doc.paper_size, "Letter");
    EXPECT_FALSE(doc.toc_enabled);
    // A later daftar_isi line overrides an earlier one.
    EXPECT_TRUE(parse_doc("daftar_isi: salah\ndaftar_isi: true").toc_enabled);
}

TEST(DocDsl, StatementsAndAnchors) {
    // "Bab(...)" and "bab (...)" produce nothing, and of the two garis_pemisah lines only one
    // gives a divider, which leaves 8 elements. The heading id is a hyphenated lower-case slug. A
    // paragraph keeps its inner parentheses up to the last ")" and drops the trailing " sisa".
    // "!!!" gives no slug characters, so the id falls back to "heading-ref-3". persamaan removes
    // only the outer quotes and keeps the backslashes.
    const DocDslDocument doc = parse_doc(
        "bab(\"Bab 1: Pendahuluan\")\nparagraf(Teks (dalam kurung) akhir) sisa\nsubsubbab('!!!')\n"
        "Bab(\"x\")\nbab (\"y\")\ngaris_pemisah ()\ngaris_pemisah()\npemisah_halaman() lalu\nrumus(a)\n"
        "persamaan(\"E = \\\"mc\\\"\")\nbab()\n");
    ASSERT_EQ(doc.elements.size(), 8U);
    EXPECT_EQ(element<DocDslHeading>(doc, 0).id, "bab-1-pendahuluan");
    EXPECT_EQ(element<DocDslParagraph>(doc, 1).runs.at(0).text, "Teks (dalam kurung) akhir");
    EXPECT_EQ(element<DocDslHeading>(doc, 2).level, 3);
    EXPECT_EQ(element<DocDslHeading>(doc, 2).id, "heading-ref-3");
    EXPECT_TRUE(std::holds_alternative<DocDslDivider>(doc.elements[3]));
    EXPECT_TRUE(std::holds_alternative<DocDslPageBreak>(doc.elements[4]));
    EXPECT_EQ(element<DocDslEquation>(doc, 5).latex_math, "a");
    EXPECT_EQ(element<DocDslEquation>(doc, 6).latex_math, "E = \\\"mc\\");
    EXPECT_EQ(element<DocDslHeading>(doc, 7).text, "");

    // Added headings slug non-ASCII letters in lower case and collapse the double space into one
    // hyphen. Levels are clamped to 1..6, so 0 becomes 1 and 9 becomes 6.
    DocDslDocument added = doc_dsl_document_new("t");
    doc_dsl_add_heading(added, "Ünïcode  Başlık 2", 0);
    doc_dsl_add_heading(added, "x", 9);
    EXPECT_EQ(element<DocDslHeading>(added, 0).id, "ünïcode-başlık-2");
    EXPECT_EQ(element<DocDslHeading>(added, 0).level, 1);
    EXPECT_EQ(element<DocDslHeading>(added, 1).level, 6);
}

TEST(DocDsl, FootnotesAttachToTheParagraphBefore) {
    // Every catatan_kaki is numbered, so there are four footnotes. Only those that come right
    // after a paragraph join it as "[n]" runs: the first has no paragraph before it, and "c"
    // follows a table.
    const DocDslDocument doc =
        parse_doc("catatan_kaki(\"awal\")\nparagraf(p)\ncatatan_kaki(a)\ncatatan_kaki(b)\ntabel(kolom: [X])\n)\n"
              "catatan_kaki(c)\n");
    ASSERT_EQ(doc.footnotes.size(), 4U);
    EXPECT_EQ(doc.footnotes[3].label, "4");
    const auto& runs = element<DocDslParagraph>(doc, 0).runs;
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[1].footnote, 2U);
    EXPECT_EQ(runs[1].text, "[2]");
    EXPECT_EQ(runs[2].footnote, 3U);
}

TEST(DocDsl, Tables) {
    // The first table is closed by "}". The empty "baris: []" adds no row, the paragraf inside the
    // table is swallowed, and quotes around names are removed. A quoted caption keeps its comma.
    // An unquoted caption is present but empty, unlike a table with no caption at all.
    const DocDslDocument doc = parse_doc(
        "tabel(kolom: [A, 'B'])\n  baris: [1, \"2\"]\n\n  baris: []\n  paragraf(hilang)\n}\n"
        "tabel(judul: \"Ringkas, padat\", kolom: [X, Y])\n)\n"
        "tabel(judul: Tanpa koma)\n)\n"
        "tabel(kolom: ]X[)\nbaris(][)\nbaris: [z]\n");
    ASSERT_EQ(doc.elements.size(), 4U);
    const auto& first = element<DocDslTable>(doc, 0);
    EXPECT_EQ(first.columns, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(first.rows, (std::vector<std::vector<std::string>>{{"1", "2"}}));
    EXPECT_FALSE(first.caption);
    const auto& captioned = element<DocDslTable>(doc, 1);
    EXPECT_EQ(captioned.caption, "Ringkas, padat");
    EXPECT_EQ(captioned.columns, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(element<DocDslTable>(doc, 2).caption, "");
    // Unclosed: the table runs to the end; a "]" before "[" is an empty list.
    const auto& open = element<DocDslTable>(doc, 3);
    EXPECT_TRUE(open.columns.empty());
    EXPECT_EQ(open.rows, (std::vector<std::vector<std::string>>{{"z"}}));
}

TEST(DocDsl, CanonicalTextReadBack) {
    // The written form reads back with its header keys. subsubbab is level 3. The multi-line
    // tabel( ... ) form comes back with no caption, no columns and no rows.
    const DocDslDocument doc = parse_doc(
        "// Tarvo-Lang Raverazad Document DSL\n"
        "dokumen {\n"
        "    judul: \"Tesis\",\n"
        "    penulis: \"Ani\",\n"
        "    institusi: \"Kampus\",\n"
        "    ukuran: \"A5\",\n"
        "    daftar_isi: salah,\n"
        "\n"
        "    bab(\"Pendahuluan\")\n"
        "    subsubbab(\"Tingkat lima\")\n"
        "    paragraf(\"Kata \\\"kutip\\\" [1]\")\n"
        "    persamaan(\"E = mc^2\")\n"
        "    pemisah_halaman()\n"
        "    tabel(\n"
        "        judul: \"Ringkasan\",\n"
        "        kolom: [\"A\", \"B\"],\n"
        "        baris: [\n"
        "            [\"1\", \"2\"],\n"
        "        ]\n"
        "    )\n"
        "    catatan_kaki(\"Sumber arsip\")\n"
        "}\n");
    EXPECT_EQ(doc.title, "Tesis");
    EXPECT_EQ(doc.author, "Ani");
    EXPECT_EQ(doc.institution, "Kampus");
    EXPECT_EQ(doc.paper_size, "A5");
    EXPECT_FALSE(doc.toc_enabled);
    ASSERT_EQ(doc.elements.size(), 6U);
    EXPECT_EQ(element<DocDslHeading>(doc, 1).level, 3);
    const auto& runs = element<DocDslParagraph>(doc, 2).runs;
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].text, "Kata \\\"kutip\\\" [1]");  // escapes stay, the reference is plain text
    EXPECT_EQ(element<DocDslEquation>(doc, 3).latex_math, "E = mc^2");
    const auto& table = element<DocDslTable>(doc, 5);
    EXPECT_FALSE(table.caption);
    EXPECT_TRUE(table.columns.empty());
    EXPECT_TRUE(table.rows.empty());
    ASSERT_EQ(doc.footnotes.size(), 1U);
    EXPECT_EQ(doc.footnotes[0].text, "Sumber arsip");
}

TEST(DocDsl, InlineRuns) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, char>> runs;  // text and kind: p b i c m
    };
    // Single stars mark italic and double stars bold. An escaped "\$" stays plain with its
    // backslash, and $x$ keeps its dollars as math. "[^n1]" becomes a separate plain run. An
    // unclosed star or backtick stays literal, and multi-byte letters next to markers are not
    // split.
    const Case cases[] = {
        {"a *b* c", {{"a ", 'p'}, {"b", 'i'}, {" c", 'p'}}},
        {"**tebal**", {{"tebal", 'b'}}},
        {"\\$5 dan $x$", {{"\\$5 dan ", 'p'}, {"$x$", 'm'}}},
        {"lihat[^n1] ya", {{"lihat", 'p'}, {"[^n1]", 'p'}, {" ya", 'p'}}},
        {"a**b", {{"a", 'p'}, {"", 'i'}, {"b", 'p'}}},
        {"satu *", {{"satu *", 'p'}}},
        {"****", {{"", 'b'}}},
        {"`k*d` x`", {{"k*d", 'c'}, {" x`", 'p'}}},
        {"é*ü*", {{"é", 'p'}, {"ü", 'i'}}},
    };
    for (const Case& c : cases) {
        const auto runs = doc_dsl_parse_inline(c.text);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].text, c.runs[k].first) << c.text;
            // Bold is checked first, so a run with several flags counts as 'b'.
            const char kind = runs[k].bold ? 'b' : runs[k].italic ? 'i' : runs[k].code ? 'c' : runs[k].math ? 'm' : 'p';
            EXPECT_EQ(kind, c.runs[k].second) << c.text;
        }
    }
}

TEST(DocDslHtml, RunsTablesCallouts) {
    DocDslDocument doc = doc_dsl_document_new("t");
    doc.toc_enabled = false;
    // Styles nest as strong, em, u. A footnote run becomes a linked superscript followed by
    // &nbsp;. The callout kind "Tip" still gets the blue style and "warning" the yellow one. The
    // callout body and the inline equation are escaped, and with no footnotes no footnote section
    // is written.
    DocDslRun bold_italic{.text = "x", .bold = true, .italic = true, .underline = true};
    doc.elements.emplace_back(DocDslParagraph{{{.text = "a"}, bold_italic, doc_dsl_footnote_run(2)}, "justify"});
    doc.elements.emplace_back(DocDslCallout{"T", "<b>", "Tip"});
    doc.elements.emplace_back(DocDslCallout{"W", "w", "warning"});
    doc.elements.emplace_back(DocDslEquation{"a<b", false});
    doc.elements.emplace_back(DocDslNumberedList{{"satu"}});
    const std::string html = doc_dsl_render_html(doc);
    EXPECT_NE(html.find(">a<strong><em><u>x</u></em></strong><sup class=\"doc-footnote-ref\" data-note-num=\"2\">"
                        "<a href=\"#footnote-2\">[2]</a></sup>&nbsp;</p>\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("border-left:4px solid #3b82f6; background:#eff6ff;"), std::string::npos);
    EXPECT_NE(html.find("<span>&lt;b&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find("border-left:4px solid #eab308; background:#fefce8;"), std::string::npos);
    EXPECT_NE(html.find("</div>\n<code>a&lt;b</code><ol "), std::string::npos);
    EXPECT_EQ(html.find("doc-page-footnotes"), std::string::npos);
}

TEST(DocDslMarkdown, TitleFootnotesAndBlocks) {
    // With no "# " heading, the title passed in is used.
    const DocDslDocument empty = doc_dsl_import_markdown("", "Diberikan");
    EXPECT_EQ(empty.title, "Diberikan");
    EXPECT_TRUE(empty.elements.empty());

    // The title comes from the first "# " heading, not from "##" or a later "#", and every heading
    // also stays an element. A repeated definition adds a second footnote numbered 2. An undefined
    // "[^x]" stays plain text. A ```Math fence becomes a callout titled with its language.
    const DocDslDocument doc = doc_dsl_import_markdown(
        "## Awal\n# Laporan Akhir\n# Kedua\nLihat [^c] dan [^x].\n```Math\nm\n```\n[^c]: Catatan\n[^c]: Lagi\n",
        std::nullopt);
    EXPECT_EQ(doc.title, "Laporan Akhir");
    ASSERT_EQ(doc.footnotes.size(), 2U);
    EXPECT_EQ(doc.footnotes[0].label, "c");
    EXPECT_EQ(doc.footnotes[1].number, 2U);
    const auto& runs = element<DocDslParagraph>(doc, 3).runs;
    ASSERT_EQ(runs.size(), 5U);
    EXPECT_EQ(runs[1].footnote, 2U);  // the later definition of a label wins
    EXPECT_EQ(runs[3].text, "[^x]");
    EXPECT_FALSE(runs[3].footnote);
    EXPECT_EQ(element<DocDslCallout>(doc, 4).title, "Kode Sumber (Math)");
}

}  // namespace
