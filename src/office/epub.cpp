// The book's documents are written line by line; every title goes through
// the one XML escape of the office formats.
#include "office/epub.hpp"

#include <time.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "base/markup_escape.hpp"
#include "base/unicode_case.hpp"
#include "office/inline_runs.hpp"
#include "office/office_text.hpp"
#include "office/zip.hpp"

namespace tarvo::office {

namespace {

constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Returns the current UTC time as "YYYY-MM-DDTHH:MM:SSZ" (20 characters, well within the 32-byte
// buffer). It uses gmtime_r, so no shared static struct tm is used.
std::string utc_now_text() {
    const time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    struct tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, n);
}

// Empty text skips run parsing. Otherwise the inline Markdown is parsed into runs, and each run's
// text is escaped inside its tags.
std::string html_of(std::string_view text) {
    if (text.empty()) return {};
    return epub_runs_to_xhtml(parse_inline_runs(text, InlineFormat{}));
}

std::string_view column_style(const std::vector<ColumnAlignment>& alignments, size_t column) {
    // Columns beyond the alignment list fall back to left alignment. Every cell gets an explicit
    // style, including left-aligned ones.
    const ColumnAlignment alignment = column < alignments.size() ? alignments[column] : ColumnAlignment::Left;
    switch (alignment) {
        case ColumnAlignment::Center: return " style=\"text-align: center;\"";
        case ColumnAlignment::Right: return " style=\"text-align: right;\"";
        case ColumnAlignment::Left: break;
    }
    return " style=\"text-align: left;\"";
}

void append_table(std::string& out, const MdTable& table) {
    auto out_it = std::back_inserter(out);
    out += "  <table>\n";
    // The thead is left out when there are no header cells. Each body row writes as many cells as
    // it holds, so rows may differ in length.
    if (!table.header.empty()) {
        out += "    <thead>\n      <tr>\n";
        for (size_t i = 0; i < table.header.size(); ++i)
            fmt::format_to(out_it, "        <th{}>{}</th>\n", column_style(table.alignments, i), html_of(table.header[i]));
        out += "      </tr>\n    </thead>\n";
    }
    out += "    <tbody>\n";
    for (const auto& row : table.rows) {
        out += "      <tr>\n";
        for (size_t i = 0; i < row.size(); ++i)
            fmt::format_to(out_it, "        <td{}>{}</td>\n", column_style(table.alignments, i), html_of(row[i]));
        out += "      </tr>\n";
    }
    out += "    </tbody>\n  </table>\n";
}

// The XHTML lines of a block other than a level-1 heading.
void append_block(std::string& out, const MarkdownBlock& block) {
    auto out_it = std::back_inserter(out);
    std::visit(
        [&](const auto& b) {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, MdHeading>) {
                // Level 0 is shown as h2 and levels above 6 as h6; a level-9 heading becomes <h6>.
                const unsigned level = b.level == 0 ? 2 : (b.level > 6 ? 6 : b.level);
                fmt::format_to(out_it, "  <h{0}>{1}</h{0}>\n", level, html_of(b.text));
            } else if constexpr (std::is_same_v<B, MdParagraph>) {
                fmt::format_to(out_it, "  <p>{}</p>\n", html_of(b.text));
            } else if constexpr (std::is_same_v<B, MdCodeBlock>) {
                // The language is trimmed and lower-cased before comparison, so " Mermaid " also
                // gives a diagram container.
                const std::string language = utf8_to_lower(trim_white_space(b.language));
                if (language == "mermaid") {
                    // Diagram and code text are only escaped, never parsed for inline markup, so
                    // asterisks and backticks stay literal.
                    fmt::format_to(out_it, "  <div class=\"diagram-container\"><pre class=\"mermaid\">{}</pre></div>\n",
                                   xml_escape(b.code));
                } else {
                    // The language is escaped: a quote in it would end the attribute.
                    const std::string attribute =
                        language.empty() ? std::string() : fmt::format(" class=\"language-{}\"", xml_escape(language));
                    fmt::format_to(out_it, "  <pre><code{}>{}</code></pre>\n", attribute, xml_escape(b.code));
                }
            } else if constexpr (std::is_same_v<B, MdBlockQuote>) {
                fmt::format_to(out_it, "  <blockquote><p>{}</p></blockquote>\n", html_of(b.text));
            } else if constexpr (std::is_same_v<B, MdBulletList>) {
                out += "  <ul>\n";
                for (const std::string& item : b.items) fmt::format_to(out_it, "    <li>{}</li>\n", html_of(item));
                out += "  </ul>\n";
            } else if constexpr (std::is_same_v<B, MdNumberedList>) {
                out += "  <ol>\n";
                for (const MdNumberedItem& item : b.items)
                    fmt::format_to(out_it, "    <li>{}</li>\n", html_of(item.text));
                out += "  </ol>\n";
            } else if constexpr (std::is_same_v<B, MdTaskList>) {
                out += "  <ul class=\"checklist\">\n";
                // Checked items get the ballot-box-with-check entity and unchecked ones the empty
                // ballot box; the list class drops the bullets through the stylesheet.
                for (const MdTaskItem& item : b.items)
                    fmt::format_to(out_it, "    <li>{}{}</li>\n", item.checked ? "&#9745; " : "&#9744; ",
                                   html_of(item.text));
                out += "  </ul>\n";
            } else if constexpr (std::is_same_v<B, MdTable>) {
                append_table(out, b);
            } else if constexpr (std::is_same_v<B, MdFootnoteDefinition>) {
                // The escaped label serves both as the element id and as the visible marker: label
                // "1" gives id "fn_1" and the text "[1]".
                const std::string label = xml_escape(b.label);
                fmt::format_to(out_it,
                               "  <aside id=\"fn_{0}\" class=\"footnote\"><p><sup>[{0}]</sup> {1}</p></aside>\n",
                               label, html_of(b.text));
            } else if constexpr (std::is_same_v<B, MdHorizontalRule>) {
                out += "  <hr class=\"section-divider\" />\n";
            }
        },
        block);
}

// Returns the heading only when it is level 1. This is the test both for naming the book and for
// splitting it into chapters.
const MdHeading* level_one_heading(const MarkdownBlock& block) {
    const auto* heading = std::get_if<MdHeading>(&block);
    return heading && heading->level == 1 ? heading : nullptr;
}

struct StyleRule {
    std::string_view selector;
    // Written as one line per declaration by default_stylesheet, so a value must not itself
    // contain "; ".
    std::string_view declarations;  // separated by "; "
};

// Rules are written in this order, so later rules override earlier ones under the CSS cascade,
// such as the h1 rule after the shared heading rule. The array size must match the number of
// entries.
constexpr std::array<StyleRule, 22> kStyleRules = {{
    {"body",
     "font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, serif; "
     "font-size: 1.05em; line-height: 1.75; color: #1e293b; background-color: #ffffff; margin: 1.5em 1.2em; "
     "padding: 0; text-rendering: optimizeLegibility"},
    {"h1, h2, h3, h4, h5, h6",
     "font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, sans-serif; color: #0f172a; "
     "font-weight: 700; line-height: 1.3; margin-top: 1.6em; margin-bottom: 0.6em; page-break-after: avoid"},
    {"h1", "font-size: 2.0em; border-bottom: 2px solid #0284c7; padding-bottom: 0.3em; margin-top: 0.5em; color: #0369a1"},
    {"h2", "font-size: 1.5em; border-bottom: 1px solid #e2e8f0; padding-bottom: 0.25em"},
    {"h3", "font-size: 1.25em; color: #334155"},
    {"p", "margin-top: 0; margin-bottom: 1.2em; text-align: justify; hyphens: auto"},
    {"a", "color: #0284c7; text-decoration: underline"},
    {"blockquote",
     "margin: 1.5em 0; padding: 0.8em 1.2em; background-color: #f0f9ff; border-left: 4px solid #0284c7; "
     "color: #0c4a6e; font-style: italic; border-radius: 4px"},
    {"code",
     "font-family: \"Cascadia Code\", \"Fira Code\", Consolas, Menlo, Monaco, monospace; font-size: 0.88em; "
     "background-color: #f1f5f9; color: #0f766e; padding: 0.15em 0.35em; border-radius: 3px"},
    {"pre",
     "font-family: \"Cascadia Code\", \"Fira Code\", Consolas, Menlo, Monaco, monospace; font-size: 0.85em; "
     "line-height: 1.5; background-color: #0f172a; color: #f8fafc; padding: 1.2em; border-radius: 6px; "
     "overflow-x: auto; margin: 1.5em 0; white-space: pre-wrap; word-break: break-all"},
    {"pre code", "background-color: transparent; color: inherit; padding: 0; font-size: 1.0em"},
    {"table", "width: 100%; border-collapse: collapse; margin: 1.8em 0; font-size: 0.92em"},
    {"th, td", "border: 1px solid #cbd5e1; padding: 0.6em 0.8em; vertical-align: top"},
    {"th", "background-color: #f8fafc; font-weight: 700; color: #0f172a"},
    {"tr:nth-child(even) td", "background-color: #f8fafc"},
    {"ul, ol", "margin-top: 0; margin-bottom: 1.2em; padding-left: 1.8em"},
    {"li", "margin-bottom: 0.4em"},
    {"ul.checklist", "list-style-type: none; padding-left: 0.5em"},
    {"hr.section-divider", "border: none; border-top: 1px solid #cbd5e1; margin: 2.0em 0"},
    {".diagram-container",
     "background-color: #f8fafc; border: 1px solid #e2e8f0; border-radius: 6px; padding: 1.0em; margin: 1.5em 0; "
     "text-align: center"},
    {".callout-box",
     "margin: 1.5em 0; padding: 1.0em 1.2em; border-left: 4px solid #3b82f6; background-color: #eff6ff; "
     "border-radius: 4px"},
    {".callout-title", "font-weight: bold; color: #1d4ed8; margin-bottom: 0.4em"},
}};

std::string default_stylesheet() {
    std::string css = "/* Tarvo Raverazad EPUB 3.2 Typography Stylesheet */\n@charset \"utf-8\";\n";
    for (const StyleRule& rule : kStyleRules) {
        css += "\n";
        css += rule.selector;
        css += " {\n";
        // Each piece between "; " separators is indented and ended with ";": "a: 1; b: 2" becomes
        // two lines, "a: 1;" and "b: 2;".
        for (std::string_view rest = rule.declarations; !rest.empty();) {
            const size_t end = rest.find("; ");
            css += "    ";
            css += rest.substr(0, end);
            css += ";\n";
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
        css += "}\n";
    }
    return css;
}

// The lines every XHTML document of the book starts with, up to the style sheet link.
std::string xhtml_head(const EpubBook& book, std::string_view html_attributes, std::string_view title) {
    // `title` is inserted as given, so callers pass escaped text. `html_attributes` goes right
    // after the namespace, which lets the navigation document add the epub prefix.
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"{}\"{} xml:lang=\"{}\">\n"
        "<head>\n  <meta charset=\"utf-8\" />\n  <title>{}</title>\n"
        "  <link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\" />\n</head>\n<body>\n",
        kXhtmlNamespace, html_attributes, book.language, title);
}

// Points the reader at OEBPS/content.opf, which epub_write_package writes under exactly that path.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>";

std::string navigation_document(const EpubBook& book) {
    std::string out = xhtml_head(book, " xmlns:epub=\"http://www.idpf.org/2007/ops\"", "Daftar Isi");
    out += "  <nav epub:type=\"toc\" id=\"toc\">\n    <h1>Daftar Isi</h1>\n    <ol>\n";
    // Each link is built from the chapter id plus ".xhtml", the same name epub_write_package gives
    // the chapter file, so the two must stay in step.
    for (const EpubChapter& chapter : book.chapters)
        fmt::format_to(std::back_inserter(out), "      <li><a href=\"{}.xhtml\">{}</a></li>\n", chapter.id,
                       xml_escape(chapter.title));
    out += "    </ol>\n  </nav>\n</body>\n</html>\n";
    return out;
}

std::string chapter_document(const EpubBook& book, const EpubChapter& chapter) {
    const std::string title = xml_escape(chapter.title);
    std::string out = xhtml_head(book, "", title);
    // The title is escaped once and used both in <title> and in the h1. The content is inserted as
    // is, because it is already XHTML built by append_block.
    fmt::format_to(std::back_inserter(out),
                   "<section class=\"chapter-content\">\n  <h1 class=\"chapter-title\">{}</h1>\n{}\n</section>\n"
                   "</body>\n</html>\n",
                   title, chapter.content);
    return out;
}

std::string package_document(const EpubBook& book) {
    // The dc:identifier carries id "pub-id", which the package's unique-identifier attribute
    // names. `modified` comes from utc_now_text and is not escaped.
    std::string out = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"pub-id\" version=\"3.0\">\n"
        "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "    <dc:identifier id=\"pub-id\">{}</dc:identifier>\n"
        "    <dc:title>{}</dc:title>\n"
        "    <dc:creator>{}</dc:creator>\n"
        "    <dc:language>{}</dc:language>\n"
        "    <dc:publisher>{}</dc:publisher>\n"
        "    <meta property=\"dcterms:modified\">{}</meta>\n"
        "  </metadata>\n"
        "  <manifest>\n"
        "    <item id=\"nav\" href=\"toc.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "    <item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n",
        xml_escape(book.identifier), xml_escape(book.title), xml_escape(book.author), xml_escape(book.language),
        xml_escape(book.publisher), book.modified);
    // Manifest ids and hrefs come from the chapter ids. The spine below lists the same ids in
    // chapter order, which becomes the reading order.
    for (const EpubChapter& chapter : book.chapters)
        fmt::format_to(std::back_inserter(out),
                       "    <item id=\"{0}\" href=\"{0}.xhtml\" media-type=\"application/xhtml+xml\"/>\n", chapter.id);
    out += "  </manifest>\n  <spine>\n";
    for (const EpubChapter& chapter : book.chapters)
        fmt::format_to(std::back_inserter(out), "    <itemref idref=\"{}\"/>\n", chapter.id);
    out += "  </spine>\n</package>\n";
    return out;
}

}  // namespace

EpubBook epub_book_new(std::string_view title, std::string_view author) {
    // Both values depend only on the lengths of the strings. A 4-byte title gives 4 × 0x9E3779B9 =
    // 0x278DDE6E4, truncated to 0x78DDE6E4. A 2-byte author gives 0x10BD6, truncated to 0x0BD6.
    const auto title_hash = static_cast<uint32_t>(uint64_t{title.size()} * 0x9E3779B9u);
    const auto author_hash = static_cast<uint16_t>(uint64_t{author.size()} * 0x85EBu);
    return EpubBook{
        .title = std::string(title),
        .author = std::string(author),
        .publisher = "Tarvo Raverazad Computing System",
        .language = "id",
        .identifier = fmt::format("urn:uuid:tarvo-{:08x}-{:04x}-4a21-8b9f-20261009a7b3", title_hash, author_hash),
        .modified = utc_now_text(),
        .chapters = {},
    };
}

void epub_book_add_chapter(EpubBook& book, std::string_view title, std::string_view content) {
    // Ids are numbered from the current chapter count, giving chapter_1, chapter_2 and so on in
    // order of addition.
    book.chapters.push_back(
        EpubChapter{fmt::format("chapter_{}", book.chapters.size() + 1), std::string(title), std::string(content)});
}

EpubBook epub_build_from_markdown(const MarkdownDocument& markdown, const std::optional<std::string>& title,
                                  const std::optional<std::string>& author) {
    const MdHeading* first_heading = nullptr;
    for (const MarkdownBlock& block : markdown.blocks) {
        // The first level-1 heading is found before any chapter is built, so it can name the book
        // when no title is given.
        if ((first_heading = level_one_heading(block))) break;
    }
    // The order of preference is the explicit title, then the first level-1 heading, then the
    // default name.
    const std::string book_title = title ? *title : first_heading ? first_heading->text : "Buku Digital Tarvo";
    EpubBook book = epub_book_new(book_title, author ? *author : "Penyusun Berdaulat Tarvo");

    // Text before the first level-1 heading becomes a chapter of its own, "Bab n".
    std::string current = first_heading ? std::string() : book.title;
    std::string buffer;
    uint32_t counter = 0;
    for (const MarkdownBlock& block : markdown.blocks) {
        const MdHeading* heading = level_one_heading(block);
        if (!heading) {
            append_block(buffer, block);
            continue;
        }
        // A heading with nothing pending starts no chapter. A heading right after another still
        // closes the earlier one as a chapter with empty content.
        if (!current.empty() || !buffer.empty()) {
            epub_book_add_chapter(book, current.empty() ? fmt::format("Bab {}", counter + 1) : current, buffer);
            buffer.clear();
            ++counter;
        }
        current = heading->text;
    }
    // Flushes the last heading's chapter, even when its body is empty.
    if (!current.empty()) {
        epub_book_add_chapter(book, current, buffer);
    } else if (!buffer.empty()) {
        epub_book_add_chapter(book, book.chapters.empty() ? book.title : fmt::format("Bab {}", counter + 1), buffer);
    }
    // Every book gets at least one chapter, so the navigation list and the spine are never empty.
    if (book.chapters.empty()) epub_book_add_chapter(book, book.title, "  <p>Dokumen tanpa isi.</p>\n");
    return book;
}

std::string epub_write_package(const EpubBook& book) {
    ZipArchiveWriter writer;
    // The EPUB container format requires the mimetype entry to come first in the archive. The
    // order of the other entries does not matter.
    zip_writer_add_file(writer, "mimetype", "application/epub+zip");
    zip_writer_add_file(writer, "META-INF/container.xml", kContainer);
    zip_writer_add_file(writer, "OEBPS/style.css", default_stylesheet());
    zip_writer_add_file(writer, "OEBPS/toc.xhtml", navigation_document(book));
    for (const EpubChapter& chapter : book.chapters)
        zip_writer_add_file(writer, "OEBPS/" + chapter.id + ".xhtml", chapter_document(book, chapter));
    zip_writer_add_file(writer, "OEBPS/content.opf", package_document(book));
    return zip_write_stored(writer);
}

std::string epub_runs_to_xhtml(const std::vector<TextRun>& runs) {
    std::string out;
    for (const TextRun& run : runs) {
        std::string piece = xml_escape(run.text);
        const TextStyle& style = run.style;
        // Tags nest from code innermost out to the link outermost. A bold, italic, linked "x"
        // becomes <a href="…"><em><strong>x</strong></em></a>.
        if (style.is_monospace) piece = "<code>" + piece + "</code>";
        if (style.bold) piece = "<strong>" + piece + "</strong>";
        if (style.italic) piece = "<em>" + piece + "</em>";
        if (style.strikethrough) piece = "<del>" + piece + "</del>";
        if (style.underline) piece = "<u>" + piece + "</u>";
        // The URL is escaped separately, so a quote in it cannot end the href attribute.
        if (style.link_url) piece = "<a href=\"" + xml_escape(*style.link_url) + "\">" + piece + "</a>";
        out += piece;
    }
    return out;
}

}  // namespace tarvo::office
