/*
 * Parses a line-based DSL into a PdfDslDocument and supplies the builders for pages and their
 * elements. pdf_dsl_parse requires the text "dokumen_pdf" somewhere, then feeds each trimmed line
 * that is neither blank nor a "//" comment to PdfReader. The reader keeps at most one open page: a
 * "halaman" line with "{" opens one and closes any open page first, "}" closes it, and
 * document-level keys are read whether a page is open or not. Page lines are read either as one
 * quoted string or as a bracketed comma list whose numbers become floats. Lines that match no key
 * or fail to parse are dropped silently, and the builders append elements in line order.
 */
#include "office/pdf_dsl/pdf_dsl.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "office/diagram/diagram_lines.hpp"
#include "office/dsl/dsl_lines.hpp"
#include "office/office_text.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

namespace {

// Between the line's first and last double quote, as it stands.
std::string line_quoted_text(std::string_view line) {
    // Inner quotes are kept: `judul: "a "b" c"` gives `a "b" c`; a single quote gives empty text.
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first == std::string_view::npos || first == last) return {};
    return std::string(line.substr(first + 1, last - first - 1));
}

// The items between the line's first "[" and last "]", each trimmed; none
// when either is missing or the "]" comes first.
std::optional<std::vector<std::string_view>> line_list(std::string_view line) {
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::vector<std::string_view> items;
    std::string_view rest = line.substr(open + 1, close - open - 1);
    while (true) {
        // Commas inside quotes split too: `[1, 2, 3, 4, "a, b"]` gives six items, the fifth being
        // `"a`; "[]" gives one empty item.
        const size_t comma = rest.find(',');
        items.push_back(trim_white_space(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

// The item passes through dsl_strip_chars with the double quote as the character set.
std::string text_item(std::string_view item) { return std::string(dsl_strip_chars(item, "\"")); }

// A decimal number, or inf, infinity and nan in any case, with an optional
// sign (the model's number grammar), rounded once to single precision.
std::optional<float> number_item(std::string_view item) {
    // parse_number_text decides whether the item is a number; finite values are re-read by
    // read_decimal_f32 so the decimal is rounded to float once, not via double.
    const auto value = parse_number_text(item);
    if (!value) return std::nullopt;
    if (!std::isfinite(*value)) return static_cast<float>(*value);
    return read_decimal_f32(item);
}

// The numbers at `positions` of the list, or nothing when one is no number.
template <size_t N>
std::optional<std::array<float, N>> numbers_at(const std::vector<std::string_view>& items,
                                               const std::array<size_t, N>& positions) {
    // Every position must lie inside `items`; each caller checks the list size first.
    std::array<float, N> out{};
    for (size_t k = 0; k < N; ++k) {
        const auto value = number_item(items[positions[k]]);
        if (!value) return std::nullopt;
        out[k] = *value;
    }
    return out;
}

void read_redaction(PdfDslPage& page, const std::vector<std::string_view>& items) {
    // Layout x, y, width, height, then an optional label: "[10, 20, 100, 15]" gets the label
    // "SENSOR".
    if (items.size() < 4) return;
    const auto n = numbers_at<4>(items, {0, 1, 2, 3});
    if (!n) return;
    pdf_dsl_page_add_redaction_box(page, (*n)[0], (*n)[1], (*n)[2], (*n)[3],
                                   items.size() > 4 ? text_item(items[4]) : "SENSOR");
}

void read_stamp(PdfDslPage& page, const std::vector<std::string_view>& items) {
    if (items.size() < 3) return;
    // Layout type, x, y, then an optional label that defaults to the type text.
    const auto n = numbers_at<2>(items, {1, 2});
    if (!n) return;
    std::string type = text_item(items[0]);
    std::string label = items.size() > 3 ? text_item(items[3]) : type;
    pdf_dsl_page_add_stamp(page, std::move(type), (*n)[0], (*n)[1], std::move(label));
}

void read_signature(PdfDslPage& page, const std::vector<std::string_view>& items) {
    if (items.size() < 5) return;
    // Layout signer, role, algorithm, x, y; the timestamp is the fixed "Terverifikasi" and the
    // signature hex is empty.
    const auto n = numbers_at<2>(items, {3, 4});
    if (!n) return;
    pdf_dsl_page_add_pqc_signature(page, text_item(items[0]), text_item(items[1]), text_item(items[2]),
                                   "Terverifikasi", "", (*n)[0], (*n)[1]);
}

void read_note(PdfDslPage& page, const std::vector<std::string_view>& items) {
    if (items.size() < 4) return;
    const auto n = numbers_at<2>(items, {2, 3});
    if (!n) return;
    // The id counts the elements already on the page, paragraphs included: with two present the
    // note gets "c3".
    pdf_dsl_page_add_note(page, "c" + std::to_string(page.elements.size() + 1), text_item(items[0]),
                          text_item(items[1]), (*n)[0], (*n)[1], "Sekarang");
}

// The number between the header's first "(" and first ")": "+" and ASCII
// digits within 64 bits; nothing otherwise.
std::optional<uint64_t> page_number(std::string_view line) {
    // Uses the first "(" and the first ")": "halaman (12) {" gives 12 and "(+7)" gives 7, while
    // "(-1)", "()" or "(1.5)" give nothing.
    const size_t open = line.find('(');
    const size_t close = line.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::string_view digits = trim_white_space(line.substr(open + 1, close - open - 1));
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be digits; an overflow sets the error code and also gives nothing.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

struct PdfReader {
    PdfDslDocument document;
    // The page being filled; empty before the first page and after each "}".
    std::optional<PdfDslPage> page;

    void close_page() {
        // Closing with no open page does nothing, so a "}" outside a page, such as the end of the
        // main block, is harmless.
        if (!page) return;
        document.pages.push_back(std::move(*page));
        page.reset();
    }

    void open_page(std::string_view line) {
        close_page();
        // Without a readable number a page gets the count of closed pages plus one, so an
        // unnumbered third page gets 3; duplicate numbers are kept as they are.
        const uint64_t number = page_number(line).value_or(document.pages.size() + 1);
        page = pdf_dsl_page_new(number, "", "");
    }

    void read_line(std::string_view line) {
        // Only a line that is exactly "}" after trimming closes a page.
        if (line == "}") {
            close_page();
        } else if (line.starts_with("judul:")) {
            std::string title = line_quoted_text(line);
            // Inside a page the title goes to the page, outside to the document; an empty quoted
            // text leaves the old title.
            if (!title.empty()) (page ? page->title : document.title) = std::move(title);
        } else if (line.starts_with("penulis:")) {
            // Author, organization and page size are document-level even inside a page, and an
            // empty text overwrites them.
            document.author = line_quoted_text(line);
        } else if (line.starts_with("organisasi:")) {
            document.organization = line_quoted_text(line);
        } else if (line.starts_with("ukuran_halaman:")) {
            document.page_size = line_quoted_text(line);
        } else if (line.starts_with("tanda_air:")) {
            std::string mark = line_quoted_text(line);
            if (!mark.empty()) (page ? page->watermark : document.watermark) = std::move(mark);
        } else if (line.starts_with("halaman")) {
            // A "halaman" line without "{" opens nothing, and the lines after it are dropped until
            // a page opens.
            if (line.find('{') != std::string_view::npos) open_page(line);
        } else if (page) {
            // Document keys are tested first, so a page line starting with one of them never
            // reaches the page reader; outside a page other lines are dropped.
            read_page_line(*page, line);
        }
    }

    static void read_page_line(PdfDslPage& page, std::string_view line) {
        using ListReader = void (*)(PdfDslPage&, const std::vector<std::string_view>&);
        // The first key the line starts with selects its reader.
        static constexpr std::pair<std::string_view, ListReader> kLists[] = {
            {"kotak_redaksi:", read_redaction},
            {"stempel:", read_stamp},
            {"tanda_tangan_pqc:", read_signature},
            {"catatan:", read_note},
        };
        if (line.starts_with("tajuk:")) {
            // The heading is replaced even by empty text.
            page.heading = line_quoted_text(line);
            return;
        }
        if (line.starts_with("paragraf:")) {
            pdf_dsl_page_add_paragraph(page, line_quoted_text(line));
            return;
        }
        for (const auto& [key, reader] : kLists)
            if (line.starts_with(key)) {
                // A line without a valid bracket pair is dropped, and each reader drops lists of
                // the wrong length or with non-numbers.
                if (const auto items = line_list(line)) reader(page, *items);
                return;
            }
    }
};

}  // namespace

PdfDslDocument pdf_official_document_new(std::string title) {
    // The title is copied here because it is moved into the first page below.
    PdfDslDocument document{.title = title,
                            .author = "Tarvo Office Suite",
                            .organization = "Rurezuvoze Zadazazu Ruriruvud / Iduduzode Vazavader",
                            .page_size = "A4"};
    // The new document starts with page 1, titled like the document, under a fixed heading.
    document.pages.push_back(pdf_dsl_page_new(1, std::move(title), "LEMBAR DOKUMEN RESMI NEGARA REPUBLIK INDONESIA"));
    return document;
}

PdfDslPage pdf_dsl_page_new(uint64_t number, std::string title, std::string heading) {
    return PdfDslPage{.number = number, .title = std::move(title), .heading = std::move(heading)};
}

void pdf_dsl_page_add_paragraph(PdfDslPage& page, std::string text) {
    // Each paragraph is kept in both lists: the text is copied into `paragraphs`, then moved into
    // `elements`.
    page.paragraphs.push_back(text);
    page.elements.emplace_back(PdfDslParagraph{std::move(text)});
}

void pdf_dsl_page_add_redaction_box(PdfDslPage& page, float x, float y, float w, float h, std::string label) {
    page.elements.emplace_back(PdfDslRedactionBox{std::move(label), x, y, w, h});
}

void pdf_dsl_page_add_stamp(PdfDslPage& page, std::string type, float x, float y, std::string label) {
    page.elements.emplace_back(PdfDslStamp{std::move(type), std::move(label), x, y});
}

void pdf_dsl_page_add_pqc_signature(PdfDslPage& page, std::string signer, std::string role, std::string algorithm,
                                    std::string timestamp, std::string signature_hex, float x, float y) {
    page.elements.emplace_back(PdfDslPqcSignature{std::move(signer), std::move(role), std::move(algorithm),
                                                  std::move(timestamp), std::move(signature_hex), x, y});
}

void pdf_dsl_page_add_note(PdfDslPage& page, std::string id, std::string author, std::string text, float x, float y,
                           std::string date) {
    page.elements.emplace_back(
        PdfDslNote{std::move(id), std::move(author), std::move(text), std::move(date), x, y});
}

Result<PdfDslDocument, std::string> pdf_dsl_parse(std::string_view text) {
    // Only the presence of the text is checked, anywhere, even inside a comment; braces are not
    // matched.
    if (text.find("dokumen_pdf") == std::string_view::npos)
        return Err(std::string("Sintaks DSL tidak valid: blok utama 'dokumen_pdf { ... }' tidak ditemukan"));
    PdfReader reader{pdf_official_document_new("Dokumen PDF"), std::nullopt};
    // The default page is removed so that only parsed pages remain, while the default author,
    // organization and "A4" page size stay.
    reader.document.pages.clear();
    for (const std::string_view raw : dsl_split_lines(text)) {
        const std::string_view line = trim_white_space(raw);
        if (line.empty() || line.starts_with("//")) continue;
        reader.read_line(line);
    }
    // An unclosed last page is still kept.
    reader.close_page();
    if (reader.document.pages.empty())
        reader.document.pages.push_back(pdf_dsl_page_new(1, reader.document.title, "LEMBAR DOKUMEN RESMI"));
    return std::move(reader.document);
}

}  // namespace tarvo::office
