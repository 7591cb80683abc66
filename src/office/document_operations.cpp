/*
 * Builds and transforms office documents: it appends default-styled paragraphs and bullet items,
 * sets the watermark, flattens the body to plain text, signs that text and fills "{{key}}"
 * placeholders. docx_default_run supplies the base style that the paragraph, styled-paragraph and
 * bullet helpers start from. Signing passes the output of docx_to_plain_text as the signed
 * content, so any change to that text format changes what new signatures cover. Template filling
 * walks the elements and rewrites their text in place through replace_template_placeholders.
 */
#include "office/document_operations.hpp"

#include "office/document_append.hpp"
#include "office/document_signature.hpp"

namespace tarvo::office {

namespace {

// Run texts are joined with no separator, so style boundaries leave no trace in the plain text.
void append_runs_text(std::string& out, const std::vector<TextRun>& runs) {
    for (const TextRun& run : runs) out += run.text;
}

void fill_runs(std::vector<TextRun>& runs, const TemplateMap& values) {
    for (TextRun& run : runs) run.text = replace_template_placeholders(run.text, values);
}

}  // namespace

// Size and family are set explicitly because TextStyle treats a size of 0 and an empty family as
// not set.
TextRun docx_default_run(std::string text) {
    TextRun run{.text = std::move(text), .style = {}};
    run.style.font_size_pt = 11.0F;
    run.style.font_family = "Calibri";
    return run;
}

void docx_add_paragraph(DocxDocument& doc, std::string_view text) {
    docx_add_paragraph_runs(doc, {docx_default_run(std::string(text))});
}

void docx_add_bullet_item(DocxDocument& doc, std::string_view text) {
    doc.elements.emplace_back(DocxBulletItem{.runs = {docx_default_run(std::string(text))}, .indent_level = 0});
}

void docx_set_watermark(DocxDocument& doc, std::string_view text, std::string_view color_hex, float opacity) {
    doc.watermark = DocumentWatermark{std::string(text), std::string(color_hex), opacity, 48.0f, -45.0f, true};
}

// Starts from the default run so the family stays Calibri; the given size replaces 11, and a size
// of 0 or less leaves the size not set.
void docx_add_styled_paragraph(DocxDocument& doc, std::string_view text, bool bold, bool italic, float font_size_pt,
                               std::optional<std::string> color_hex) {
    TextRun run = docx_default_run(std::string(text));
    run.style.bold = bold;
    run.style.italic = italic;
    run.style.font_size_pt = font_size_pt;
    run.style.color_hex = std::move(color_hex);
    docx_add_paragraph_runs(doc, {std::move(run)});
}

// Each of the twelve block kinds appends a fixed text form in body order; run styles, indent
// levels and table alignments are dropped.
std::string docx_to_plain_text(const DocxDocument& doc) {
    std::string out;
    for (const DocxElement& element : doc.elements) {
        if (const auto* h = std::get_if<DocxHeading>(&element)) {
            out += h->text + "\n\n";
        } else if (const auto* p = std::get_if<DocxParagraph>(&element)) {
            append_runs_text(out, p->runs);
            out += '\n';
        } else if (const auto* t = std::get_if<DocxTable>(&element)) {
            // Cells are joined by a tab and a bar, and the table is followed by a blank line; rows
            // {a,b} and {c,d} give "a\t | b\nc\t | d\n\n".
            for (const auto& row : t->rows) {
                for (size_t i = 0; i < row.size(); ++i) {
                    if (i > 0) out += "\t | ";
                    out += row[i];
                }
                out += '\n';
            }
            out += '\n';
        } else if (std::holds_alternative<DocxPageBreak>(element)) {
            out += "\n--- [Page Break] ---\n\n";
        } else if (std::holds_alternative<DocxDivider>(element)) {
            out += "\n--------------------\n\n";
        } else if (const auto* b = std::get_if<DocxBulletItem>(&element)) {
            out += "\u2022 ";
            append_runs_text(out, b->runs);
            out += '\n';
        } else if (const auto* n = std::get_if<DocxNumberedItem>(&element)) {
            // The printed number is the item's own field, not its position, so gaps and repeats in
            // numbering are kept.
            out += std::to_string(n->number) + ". ";
            append_runs_text(out, n->runs);
            out += '\n';
        } else if (const auto* c = std::get_if<DocxCallout>(&element)) {
            out += "[" + c->title + "] " + c->text + "\n";
        } else if (const auto* d = std::get_if<DocxDiagram>(&element)) {
            out += "\n[DIAGRAM ARSITEKTUR]\n" + d->raw_mermaid + "\n\n";
        } else if (const auto* f = std::get_if<DocxFootnote>(&element)) {
            out += "[" + f->label + "] " + f->text + "\n";
        } else if (std::holds_alternative<DocxTableOfContents>(element)) {
            out += "\n[DAFTAR ISI]\n\n";
        } else if (const auto* e = std::get_if<DocxEquation>(&element)) {
            out += "\n[EQUATION: " + e->latex_math + "]\n\n";
        }
    }
    return out;
}

DigitalSignature docx_sign_document(DocxDocument& doc, std::string_view signer_name, std::string_view signer_role,
                                    std::string_view secret) {
    // The signed text is taken before this signature is appended, and signatures are not part of
    // the plain text, so a later signature over an unchanged body covers the same text.
    DigitalSignature signature =
        create_digital_signature(signer_name, signer_role, doc.organization, docx_to_plain_text(doc), secret);
    doc.digital_signatures.push_back(signature);
    return signature;
}

// Pairs are applied one after another to the running result, so a value containing another
// placeholder is filled by a later pair but not by an earlier one; with the pairs (a,"{{b}}") and
// (b,"x"), "{{a}}" becomes "x".
std::string replace_template_placeholders(std::string_view text, const TemplateMap& values) {
    std::string current(text);
    for (const auto& [key, value] : values) {
        const std::string pattern = "{{" + key + "}}";
        std::string next;
        size_t from = 0;
        // Each search resumes after the previous match, so an inserted value is never rescanned
        // for the same key.
        for (size_t at = current.find(pattern); at != std::string::npos; at = current.find(pattern, from)) {
            next.append(current, from, at - from).append(value);
            from = at + pattern.size();
        }
        // The pattern is at least four characters long, so from stays 0 only when nothing matched;
        // the text is then kept as it is and no copy is built.
        if (from == 0) continue;
        next.append(current, from, std::string::npos);
        current = std::move(next);
    }
    return current;
}

// Only text changes; run styles are untouched, and the title, author, watermark and existing
// signatures are not filled or recomputed.
void docx_apply_template(DocxDocument& doc, const TemplateMap& values) {
    for (DocxElement& element : doc.elements) {
        if (auto* h = std::get_if<DocxHeading>(&element)) {
            h->text = replace_template_placeholders(h->text, values);
        } else if (auto* p = std::get_if<DocxParagraph>(&element)) {
            fill_runs(p->runs, values);
        } else if (auto* t = std::get_if<DocxTable>(&element)) {
            for (auto& row : t->rows)
                for (auto& cell : row) cell = replace_template_placeholders(cell, values);
        } else if (auto* b = std::get_if<DocxBulletItem>(&element)) {
            fill_runs(b->runs, values);
        } else if (auto* c = std::get_if<DocxCallout>(&element)) {
            c->title = replace_template_placeholders(c->title, values);
            c->text = replace_template_placeholders(c->text, values);
        } else if (auto* e = std::get_if<DocxEquation>(&element)) {
            e->latex_math = replace_template_placeholders(e->latex_math, values);
        }
    }
}

}  // namespace tarvo::office
