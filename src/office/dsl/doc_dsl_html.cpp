/*
 * Renders a DocDslDocument as an HTML fragment for the editor view: a centred title, an optional
 * table of contents, one block per element through ElementWriter, and a footnote section. All
 * document text goes through dsl_html_escape. The contents links and the footnote reference links
 * point at ids written elsewhere in the same output: the heading ids on the heading tags, and
 * "footnote-n" on the footnote items. These must be changed together.
 */
#include "office/dsl/doc_dsl_html.hpp"

#include <fmt/format.h>

#include "office/dsl/dsl_lines.hpp"

namespace tarvo::office {

namespace {

// Lists every heading in element order. Level-1 headings are numbered 1., 2., and so on in the
// order met, deeper levels get no number, and each entry links to its heading's id.
void write_contents(std::string& out, const DocDslDocument& document) {
    out += "<div class=\"doc-toc\" contenteditable=\"false\">\n";
    out += "  <div class=\"doc-toc-header\">\n";
    out += "    <span class=\"doc-toc-title\">DAFTAR ISI</span>\n";
    out += "    <button type=\"button\" class=\"doc-toc-update-btn\" onclick=\"DuvudoVade.updateTableOfContents()\" "
           "title=\"Perbarui nomor halaman &amp; judul\">⟳ Perbarui Daftar Isi</button>\n";
    out += "  </div>\n";
    out += "  <div class=\"doc-toc-list\">\n";
    unsigned chapter = 0;
    for (const DocDslElement& element : document.elements) {
        const auto* heading = std::get_if<DocDslHeading>(&element);
        if (!heading) continue;
        const std::string prefix = heading->level == 1 ? fmt::format("{}. ", ++chapter) : "";
        // Doubled braces are fmt's escape for the literal braces of the scrollIntoView options.
        // Argument {1} is used twice, in the href and in getElementById.
        fmt::format_to(std::back_inserter(out),
                       "    <a class=\"toc-item level-{0}\" href=\"#{1}\" onclick=\"event.preventDefault(); "
                       "document.getElementById('{1}')?.scrollIntoView({{behavior:'smooth', block:'center'}});\">"
                       "<span class=\"toc-title-text\">{2}{3}</span><span class=\"toc-dots\"></span>"
                       "<span class=\"toc-page-num\">1</span></a>\n",
                       heading->level, heading->id, prefix, dsl_html_escape(heading->text));
    }
    out += "  </div>\n";
    out += "</div>\n";
    out += "<p><br></p>\n";
}

void write_run(std::string& out, const DocDslRun& run) {
    // A footnote reference ignores the run's text and style flags and links to the "footnote-n"
    // item written by doc_dsl_render_html.
    if (run.footnote) {
        fmt::format_to(std::back_inserter(out),
                       "<sup class=\"doc-footnote-ref\" data-note-num=\"{0}\"><a href=\"#footnote-{0}\">[{0}]</a>"
                       "</sup>&nbsp;",
                       *run.footnote);
        return;
    }
    // Tags open in this order and close in reverse, so they nest: a bold italic run gives
    // <strong><em>text</em></strong>.
    const std::pair<bool, std::pair<const char*, const char*>> tags[] = {
        {run.bold, {"<strong>", "</strong>"}},
        {run.italic, {"<em>", "</em>"}},
        {run.underline, {"<u>", "</u>"}},
        {run.code, {"<code style=\"background:#f1f5f9; padding:2px 4px; border-radius:3px;\">", "</code>"}},
        {run.math, {"<span class=\"equation-inline\" style=\"font-style:italic;\">", "</span>"}},
    };
    for (const auto& [on, tag] : tags)
        if (on) out += tag.first;
    out += dsl_html_escape(run.text);
    for (auto it = std::rbegin(tags); it != std::rend(tags); ++it)
        if (it->first) out += it->second.second;
}

void write_table(std::string& out, const DocDslTable& table) {
    // A caption that is present but empty still writes an empty bold paragraph.
    if (table.caption)
        out += "<p style=\"font-weight:bold; margin-top:16px; margin-bottom:6px;\">" +
               dsl_html_escape(*table.caption) + "</p>\n";
    out += "<table border=\"1\" style=\"width:100%; border-collapse:collapse; margin-bottom:16px;\">\n";
    // The header row is written only when there are columns. Body rows are written with however
    // many cells they hold, with no padding to the column count.
    if (!table.columns.empty()) {
        out += "  <thead>\n    <tr style=\"background:#e2e8f0;\">\n";
        for (const std::string& column : table.columns)
            out += "      <th style=\"padding:8px; border:1px solid #cbd5e1; text-align:center;\">" +
                   dsl_html_escape(column) + "</th>\n";
        out += "    </tr>\n  </thead>\n";
    }
    out += "  <tbody>\n";
    for (const auto& row : table.rows) {
        out += "    <tr>\n";
        for (const std::string& cell : row)
            out += "      <td style=\"padding:6px; border:1px solid #cbd5e1;\">" + dsl_html_escape(cell) + "</td>\n";
        out += "    </tr>\n";
    }
    out += "  </tbody>\n</table>\n";
}

void write_callout(std::string& out, const DocDslCallout& callout) {
    // Any kind other than the three named ones, including an empty kind, keeps the blue info
    // colours. Each branch sets both colours through the comma operator.
    const char* border = "#3b82f6";
    const char* background = "#eff6ff";
    if (callout.kind == "tip") border = "#06b6d4", background = "#ecfeff";
    else if (callout.kind == "warning") border = "#eab308", background = "#fefce8";
    else if (callout.kind == "important") border = "#ef4444", background = "#fef2f2";
    fmt::format_to(std::back_inserter(out),
                   "<div style=\"border-left:4px solid {}; background:{}; padding:12px; border-radius:4px; "
                   "margin:14px 0;\">\n<strong>{}</strong><br><span>{}</span>\n</div>\n",
                   border, background, dsl_html_escape(callout.title), dsl_html_escape(callout.text));
}

void write_list(std::string& out, const char* tag, const std::vector<std::string>& items) {
    fmt::format_to(std::back_inserter(out), "<{} style=\"margin-left:24px; margin-bottom:12px;\">\n", tag);
    // Items are escaped but not parsed for inline markup.
    for (const std::string& item : items) out += "<li>" + dsl_html_escape(item) + "</li>\n";
    fmt::format_to(std::back_inserter(out), "</{}>\n", tag);
}

struct ElementWriter {
    std::string& out;

    void operator()(const DocDslHeading& h) const {
        fmt::format_to(std::back_inserter(out),
                       "<h{0} id=\"{1}\" style=\"margin-top:20px; margin-bottom:10px;\">{2}</h{0}>\n", h.level, h.id,
                       dsl_html_escape(h.text));
    }
    void operator()(const DocDslParagraph& p) const {
        out += "<p style=\"text-align:" + p.align + "; line-height:1.6; margin-bottom:12px;\">";
        // Runs are written one after another with no separator, so spacing comes only from the run
        // texts and the space after footnote marks.
        for (const DocDslRun& run : p.runs) write_run(out, run);
        out += "</p>\n";
    }
    void operator()(const DocDslTable& t) const { write_table(out, t); }
    void operator()(const DocDslEquation& e) const {
        // Block equations get a centred, framed div, and others are inlined as bare code. In both
        // cases the LaTeX source is shown escaped.
        if (e.is_block)
            out += "<div class=\"doc-equation-block\" style=\"text-align:center; padding:12px; background:#f8fafc; "
                   "border:1px dashed #cbd5e1; border-radius:4px; margin:14px 0;\"><code>" +
                   dsl_html_escape(e.latex_math) + "</code></div>\n";
        else
            out += "<code>" + dsl_html_escape(e.latex_math) + "</code>";
    }
    void operator()(const DocDslCallout& c) const { write_callout(out, c); }
    void operator()(const DocDslPageBreak&) const {
        out += "<div class=\"doc-page-break\" data-page-break=\"true\" style=\"page-break-after:always;\"></div>\n";
    }
    void operator()(const DocDslDivider&) const {
        out += "<hr style=\"border:none; border-top:1px solid #cbd5e1; margin:20px 0;\">\n";
    }
    void operator()(const DocDslBulletList& l) const { write_list(out, "ul", l.items); }
    void operator()(const DocDslNumberedList& l) const { write_list(out, "ol", l.items); }
};

}  // namespace

std::string doc_dsl_render_html(const DocDslDocument& document) {
    std::string out = "<h1 class=\"doc-main-title\" style=\"text-align:center; margin-bottom: 24px;\">" +
                      dsl_html_escape(document.title) + "</h1>\n";
    if (document.toc_enabled) write_contents(out, document);
    for (const DocDslElement& element : document.elements) std::visit(ElementWriter{out}, element);
    // The footnote section and its rule are written only when footnotes exist. Each item's id
    // matches the href of the reference marks made by write_run.
    if (!document.footnotes.empty()) {
        out += "<div class=\"doc-page-footnotes\" style=\"display:block; margin-top:20px;\">\n";
        out += "<hr class=\"doc-footnote-rule\">\n";
        for (const DocDslFootnote& note : document.footnotes)
            fmt::format_to(std::back_inserter(out),
                           "<div class=\"doc-footnote-item\" id=\"footnote-{0}\" data-note-num=\"{0}\"><sup "
                           "class=\"footnote-item-num\">{0}</sup> <span class=\"footnote-item-text\">{1}</span></div>\n",
                           note.number, dsl_html_escape(note.text));
        out += "</div>\n";
    }
    return out;
}

}  // namespace tarvo::office
