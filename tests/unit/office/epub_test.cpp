// EPUB books: chapters cut at level-1 headings, block XHTML, and the package.
#include <gtest/gtest.h>

#include "office/epub.hpp"
#include "office/zip.hpp"

using namespace tarvo::office;

namespace {

// Leaves the author unset so the book's default author applies.
EpubBook epub_of(std::vector<MarkdownBlock> blocks, std::optional<std::string> title = std::nullopt) {
    MarkdownDocument markdown;
    markdown.blocks = std::move(blocks);
    return epub_build_from_markdown(markdown, title, std::nullopt);
}

std::vector<std::string> chapter_titles(const EpubBook& book) {
    std::vector<std::string> out;
    for (const EpubChapter& chapter : book.chapters) out.push_back(chapter.title);
    return out;
}

// Returns an empty string when the package or entry is missing, after recording the failure.
std::string package_entry(const std::string& package, std::string_view path) {
    auto entries = zip_list_entries(package);
    EXPECT_TRUE(entries.is_ok());
    auto text = entries.is_ok() ? zip_entry_text(entries.value(), path) : std::nullopt;
    EXPECT_TRUE(text.has_value()) << path;
    return text.value_or("");
}

}  // namespace

TEST(Epub, IdentifierFromTheLengths) {
    // Books whose titles and authors have the same lengths get the same identifier, as the pair
    // with four- and seven-character names shows.
    EXPECT_EQ(epub_book_new("Buku", "Penulis").identifier, "urn:uuid:tarvo-78dde6e4-a96d-4a21-8b9f-20261009a7b3");
    EXPECT_EQ(epub_of({}).identifier, "urn:uuid:tarvo-1fe68f02-8e08-4a21-8b9f-20261009a7b3");
    EXPECT_EQ(epub_book_new("Abcd", "Xyzuvwq").identifier, epub_book_new("Buku", "Penulis").identifier);
    const EpubBook book = epub_book_new("T", "A");
    EXPECT_EQ(book.publisher, "Tarvo Raverazad Computing System");
    EXPECT_EQ(book.language, "id");
    // Twenty characters with "T" at index 10 and a trailing "Z" is the ISO 8601 UTC form
    // YYYY-MM-DDTHH:MM:SSZ.
    EXPECT_EQ(book.modified.size(), 20u);
    EXPECT_EQ(book.modified[10], 'T');
    EXPECT_EQ(book.modified.back(), 'Z');
}

TEST(Epub, ChaptersCutAtLevelOneHeadings) {
    // With no title given and no blocks, the book uses its default title and author and has one
    // chapter with empty content.
    const EpubBook untitled = epub_of({});
    ASSERT_EQ(untitled.chapters.size(), 1u);
    EXPECT_EQ(untitled.chapters[0].id, "chapter_1");
    EXPECT_EQ(untitled.chapters[0].title, "Buku Digital Tarvo");
    EXPECT_EQ(untitled.chapters[0].content, "");
    EXPECT_EQ(untitled.author, "Penyusun Berdaulat Tarvo");

    // An explicitly empty title is kept as an empty string, and the chapter receives a placeholder
    // paragraph in place of empty content.
    const EpubBook empty_title = epub_of({}, "");
    ASSERT_EQ(empty_title.chapters.size(), 1u);
    EXPECT_EQ(empty_title.chapters[0].title, "");
    EXPECT_EQ(empty_title.chapters[0].content, "  <p>Dokumen tanpa isi.</p>\n");

    // Text before the first level-1 heading becomes a chapter called "Bab 1". With no title given,
    // the book takes the first level-1 heading's text. Chapter ids follow position, so the third
    // chapter is chapter_3.
    const EpubBook preface = epub_of({MdParagraph{"Kata pengantar"}, MdHeading{1, "Satu"}, MdParagraph{"Isi"},
                                    MdHeading{1, "Dua"}});
    EXPECT_EQ(preface.title, "Satu");
    EXPECT_EQ(chapter_titles(preface), (std::vector<std::string>{"Bab 1", "Satu", "Dua"}));
    EXPECT_EQ(preface.chapters[0].content, "  <p>Kata pengantar</p>\n");
    EXPECT_EQ(preface.chapters[1].content, "  <p>Isi</p>\n");
    EXPECT_EQ(preface.chapters[2].content, "");
    EXPECT_EQ(preface.chapters[2].id, "chapter_3");

    // A level-1 heading followed directly by another level-1 heading gives a chapter with empty
    // content.
    const EpubBook twice = epub_of({MdHeading{1, "A"}, MdHeading{1, "B"}, MdParagraph{"x"}}, "Buku");
    EXPECT_EQ(chapter_titles(twice), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(twice.chapters[0].content, "");

    // No level-1 heading: everything is one chapter named after the book.
    const EpubBook flat = epub_of({MdHeading{2, "Sub"}, MdParagraph{"x"}}, "Buku");
    EXPECT_EQ(chapter_titles(flat), (std::vector<std::string>{"Buku"}));
    EXPECT_EQ(flat.chapters[0].content, "  <h2>Sub</h2>\n  <p>x</p>\n");

    // Heading text is kept exactly as written in both the book and chapter titles, with no inline
    // parsing or escaping.
    const EpubBook starred = epub_of({MdHeading{1, "**Judul** & <b>"}});
    EXPECT_EQ(starred.title, "**Judul** & <b>");
    EXPECT_EQ(starred.chapters[0].title, "**Judul** & <b>");
}

TEST(Epub, BlocksAsXhtml) {
    // The header has three cells but only one alignment, so the others default to left. The only
    // row has two cells, so only two td elements are written. Cell text is parsed inline, turning
    // **2** into strong.
    const MdTable table{{"a", "b", "c"}, {ColumnAlignment::Center}, {{"1", "**2**"}}};
    const EpubBook book = epub_of(
        {MdHeading{9, "Dalam"}, MdHeading{0, "Nol"}, MdTaskList{{{true, "selesai"}, {false, "belum"}}}, table,
         MdCodeBlock{" Mermaid ", "a-->b"}, MdCodeBlock{"Py\"x", "if a < b:"}, MdCodeBlock{"", "x"},
         MdBlockQuote{"*kutip*"}, MdNumberedList{{{7, "tujuh"}}}, MdFootnoteDefinition{"1<", "catatan"},
         MdTableOfContents{}, MdHorizontalRule{}},
        "Buku");
    ASSERT_EQ(book.chapters.size(), 1u);
    // Level 9 is clamped to h6 and level 0 is written as h2. A language that trims to "mermaid",
    // ignoring case, becomes a diagram. Other languages are lower-cased and attribute-escaped, and
    // an empty language gives no class. The list's start number 7 is dropped. The
    // table-of-contents block writes nothing.
    EXPECT_EQ(book.chapters[0].content,
              "  <h6>Dalam</h6>\n"
              "  <h2>Nol</h2>\n"
              "  <ul class=\"checklist\">\n    <li>&#9745; selesai</li>\n    <li>&#9744; belum</li>\n  </ul>\n"
              "  <table>\n    <thead>\n      <tr>\n"
              "        <th style=\"text-align: center;\">a</th>\n"
              "        <th style=\"text-align: left;\">b</th>\n"
              "        <th style=\"text-align: left;\">c</th>\n"
              "      </tr>\n    </thead>\n    <tbody>\n      <tr>\n"
              "        <td style=\"text-align: center;\">1</td>\n"
              "        <td style=\"text-align: left;\"><strong>2</strong></td>\n"
              "      </tr>\n    </tbody>\n  </table>\n"
              "  <div class=\"diagram-container\"><pre class=\"mermaid\">a--&gt;b</pre></div>\n"
              "  <pre><code class=\"language-py&quot;x\">if a &lt; b:</code></pre>\n"
              "  <pre><code>x</code></pre>\n"
              "  <blockquote><p><em>kutip</em></p></blockquote>\n"
              "  <ol>\n    <li>tujuh</li>\n  </ol>\n"
              "  <aside id=\"fn_1&lt;\" class=\"footnote\"><p><sup>[1&lt;]</sup> catatan</p></aside>\n"
              "  <hr class=\"section-divider\" />\n");

    // With an empty header row, the thead is omitted and only the body is written.
    const MdTable headless{{}, {}, {{"x"}}};
    EXPECT_EQ(epub_of({headless}, "B").chapters[0].content,
              "  <table>\n    <tbody>\n      <tr>\n        <td style=\"text-align: left;\">x</td>\n      </tr>\n"
              "    </tbody>\n  </table>\n");
}

TEST(Epub, RunsNestFromTheLinkInward) {
    TextRun run{"a<b", {}};
    run.style.bold = true;
    run.style.italic = true;
    run.style.link_url = "https://x.id/?a=1&b=2";
    TextRun all{"k", {}};
    all.style = {.bold = true, .italic = true, .underline = true, .strikethrough = true, .is_monospace = true};
    // The link is the outermost wrapper, followed by u, del, em, strong, and code innermost. The
    // link URL's "&" and a lone apostrophe are both escaped.
    EXPECT_EQ(epub_runs_to_xhtml({run, TextRun{"'", {}}, all}),
              "<a href=\"https://x.id/?a=1&amp;b=2\"><em><strong>a&lt;b</strong></em></a>&apos;"
              "<u><del><em><strong><code>k</code></strong></em></del></u>");
}

TEST(Epub, Package) {
    const EpubBook book = epub_of({MdHeading{1, "Satu & Dua"}, MdParagraph{"isi"}}, "Buku \"A\"");
    const std::string package = epub_write_package(book);
    // The first local header: stored (method 0), named "mimetype", 20 bytes of data.
    ASSERT_GT(package.size(), 58u);
    EXPECT_EQ(package.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(package.substr(8, 2), std::string("\0\0", 2));
    EXPECT_EQ(package.substr(30, 28), "mimetypeapplication/epub+zip");

    auto entries = zip_list_entries(package);
    ASSERT_TRUE(entries.is_ok());
    std::vector<std::string> paths;
    for (const ZipEntry& e : entries.value()) paths.push_back(e.path);
    // mimetype must come first; the chapter files come after the table of contents and before the
    // package document.
    EXPECT_EQ(paths, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/style.css",
                                               "OEBPS/toc.xhtml", "OEBPS/chapter_1.xhtml", "OEBPS/content.opf"}));

    EXPECT_NE(package_entry(package, "OEBPS/toc.xhtml").find("<li><a href=\"chapter_1.xhtml\">Satu &amp; Dua</a></li>"),
              std::string::npos);
    // The chapter title is escaped in both the head and the h1. The block content is followed by
    // one extra blank line before the section closes.
    EXPECT_EQ(package_entry(package, "OEBPS/chapter_1.xhtml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"id\">\n<head>\n  <meta charset=\"utf-8\" />\n"
              "  <title>Satu &amp; Dua</title>\n"
              "  <link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\" />\n</head>\n<body>\n"
              "<section class=\"chapter-content\">\n  <h1 class=\"chapter-title\">Satu &amp; Dua</h1>\n"
              "  <p>isi</p>\n\n</section>\n</body>\n</html>\n");
    const std::string opf = package_entry(package, "OEBPS/content.opf");
    // Metadata is escaped too, so the quotes in the book title become &quot;.
    EXPECT_NE(opf.find("<dc:title>Buku &quot;A&quot;</dc:title>"), std::string::npos);
    EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">" + book.modified + "</meta>"), std::string::npos);
    EXPECT_NE(opf.find("  <spine>\n    <itemref idref=\"chapter_1\"/>\n  </spine>\n</package>\n"), std::string::npos);
    EXPECT_TRUE(package_entry(package, "META-INF/container.xml").ends_with("</container>"));

    // Only the start and end of the stylesheet are checked, so rules in between can change without
    // breaking this test.
    const std::string css = package_entry(package, "OEBPS/style.css");
    EXPECT_TRUE(css.starts_with("/* Tarvo Raverazad EPUB 3.2 Typography Stylesheet */\n@charset \"utf-8\";\n\nbody {\n"
                                "    font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, "
                                "\"Helvetica Neue\", Arial, serif;\n    font-size: 1.05em;\n"));
    EXPECT_TRUE(css.ends_with("}\n\n.callout-title {\n    font-weight: bold;\n    color: #1d4ed8;\n"
                              "    margin-bottom: 0.4em;\n}\n"));
}
