// The PDF writer.  Offsets are taken from the buffer as it grows, so no object
// is ever rewritten.
#include "office/pdf_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

// Shortest fixed-point text that reads back to the same float: 0.5f gives "0.5" and 612.0f gives
// "612". NaN and infinities become "0".
std::string pdf_format_number(float value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Rounds to the given number of decimals, so (0.3333f, 3) gives "0.333". Non-finite values print
// as zero.
std::string pdf_format_fixed(float value, int decimals) {
    return fmt::format("{:.{}f}", std::isfinite(value) ? static_cast<double>(value) : 0.0, decimals);
}

// Decodes UTF-8 so the output is a single-byte PDF literal. Backslash and parentheses are escaped,
// ASCII passes through, and WinAnsi characters become three-digit octal escapes: "é" (U+00E9)
// becomes "\351". Anything else becomes a space.
std::string pdf_escape_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = utf8_decode(text, i);
        i += c.length;
        const char32_t cp = c.code_point;
        if (cp == '\\' || cp == '(' || cp == ')') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (const std::optional<uint8_t> byte = winansi_encode(cp)) {
            fmt::format_to(std::back_inserter(out), "\\{:03o}", *byte);
        } else {
            out += ' ';
        }
    }
    return out;
}

namespace {

// Titles shown by readers outside the page (document information, outline):
// ASCII as a literal string, anything else as UTF-16BE with a byte-order mark.
std::string info_string(std::string_view text) {
    bool ascii = true;
    // Tests raw bytes, so any UTF-8 sequence forces the UTF-16 form.
    for (char b : text) ascii = ascii && static_cast<unsigned char>(b) < 0x80;
    if (ascii) return "(" + pdf_escape_string(text) + ")";
    std::string out = "<FEFF";
    for (char32_t c : decode_chars(text)) {
        // Characters above U+FFFF become surrogate pairs. For example, U+1F4A1 gives v = 0xF4A1,
        // so D800 + 0x3D = D83D and DC00 + 0xA1 = DCA1.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            fmt::format_to(std::back_inserter(out), "{:04X}", static_cast<uint32_t>(c));
        }
    }
    out += '>';
    return out;
}

// A link target: bytes outside printable ASCII percent-encoded, then escaped.
std::string uri_string(std::string_view uri) {
    std::string encoded;
    for (char ch : uri) {
        const auto b = static_cast<unsigned char>(ch);
        // Percent-encodes bytes below 0x20 and from 0x7F up, for example 0xC3 as "%C3". The result
        // is all ASCII, so escaping afterwards only touches backslashes and parentheses.
        if (b < 0x20 || b >= 0x7F) fmt::format_to(std::back_inserter(encoded), "%{:02X}", b);
        else encoded += ch;
    }
    return pdf_escape_string(encoded);
}

std::string one_line(std::string text) {
    // A literal string shown with Tj must stay on one line. Carriage returns are already spaces by
    // the time sanitised text reaches here.
    for (char& ch : text)
        if (ch == '\n') ch = ' ';
    return text;
}

std::string header_title(std::string_view title) {
    const std::string line = one_line(pdf_replace_symbols_with_tags(title));
    const std::u32string chars = decode_chars(line);
    // Counts code points after sanitising; a longer title is cut to 77 characters plus "...",
    // exactly 80.
    if (chars.size() <= 80) return line;
    return encode_chars(std::u32string_view(chars).substr(0, 77)) + "...";
}

// Shortest form, for element colours; rgb3 gives a fixed three decimals for rounded rectangles.
std::string rgb(const PdfRgb& c) {
    return pdf_format_number(c[0]) + " " + pdf_format_number(c[1]) + " " + pdf_format_number(c[2]);
}

std::string rgb3(const PdfRgb& c) {
    return pdf_format_fixed(c[0], 3) + " " + pdf_format_fixed(c[1], 3) + " " + pdf_format_fixed(c[2], 3);
}

std::string fixed2(float v) { return pdf_format_fixed(v, 2); }

const char* text_font(const PdfText& t) {
    // Monospace wins over bold and italic. The names /F1 to /F5 are bound in each page's resources
    // to objects 3 to 7, in the order of the fonts array in pdf_write_bytes.
    if (t.monospace) return "/F4";
    if (t.bold && t.italic) return "/F5";
    if (t.bold) return "/F2";
    if (t.italic) return "/F3";
    return "/F1";
}

void append_rounded_rectangle(std::string& out, const PdfRoundedRectangle& r) {
    out += r.fill ? rgb3(r.color_rgb) + " rg\n" : rgb3(r.color_rgb) + " RG 1.0 w\n";
    // The radius is clamped to half of each side and to at least 0. For example, radius 20 on a 30
    // × 10 box becomes 5. A radius of 0 collapses the curves into a plain rectangle.
    const float rad = std::fmax(std::fmin(std::fmin(r.radius, r.w * 0.5f), r.h * 0.5f), 0.0f);
    // 0.5522848 × radius is the control-point offset that lets one cubic Bézier approximate a
    // quarter circle.
    const float k = rad * 0.5522848f;
    const float x = r.x, y = r.y, X = r.x + r.w, Y = r.y + r.h;
    const float pts[] = {x + rad,     y,           X - rad,     y,       X - rad + k, y,           X,
                         y + rad - k, X,           y + rad,     X,       Y - rad,     X,           Y - rad + k,
                         X - rad + k, Y,           X - rad,     Y,       x + rad,     Y,           x + rad - k,
                         Y,           x,           Y - rad + k, x,       Y - rad,     x,           y + rad,
                         x,           y + rad - k, x + rad - k, y,       x + rad,     y};
    // One entry per point. Null entries are the two control points of the "c" that follows them,
    // so the path is a move, then four pairs of a straight edge and a corner curve.
    const char* ops[] = {"m", "l", nullptr, nullptr, "c", "l", nullptr, nullptr, "c",
                         "l", nullptr, nullptr, "c", "l", nullptr, nullptr, "c"};
    for (size_t p = 0; p < 17; ++p) {
        out += fixed2(pts[2 * p]) + " " + fixed2(pts[2 * p + 1]) + " ";
        if (ops[p]) out += std::string(ops[p]) + " ";
    }
    out += "h\n";
    out += r.fill ? "f\n" : "S\n";
}

void append_element(std::string& out, const PdfElement& element) {
    // Each text is sanitised and flattened to one line before escaping, so callers may pass raw
    // text.
    if (const auto* t = std::get_if<PdfText>(&element)) {
        out += fmt::format("BT {} {} Tf {} rg 1 0 0 1 {} {} Tm ({}) Tj ET\n", text_font(*t),
                           pdf_format_number(t->font_size), rgb(t->color_rgb), pdf_format_number(t->x),
                           pdf_format_number(t->y), pdf_escape_string(one_line(pdf_replace_symbols_with_tags(t->text))));
    } else if (const auto* l = std::get_if<PdfLine>(&element)) {
        out += fmt::format("{} RG {} w {} {} m {} {} l S\n", rgb(l->color_rgb), pdf_format_number(l->width),
                           pdf_format_number(l->x1), pdf_format_number(l->y1), pdf_format_number(l->x2),
                           pdf_format_number(l->y2));
    } else if (const auto* r = std::get_if<PdfRectangle>(&element)) {
        const std::string box = fmt::format("{} {} {} {} re", pdf_format_number(r->x), pdf_format_number(r->y),
                                            pdf_format_number(r->w), pdf_format_number(r->h));
        out += r->fill ? fmt::format("{} rg {} f\n", rgb(r->color_rgb), box)
                       : fmt::format("{} RG 0.75 w {} S\n", rgb(r->color_rgb), box);
    } else if (const auto* p = std::get_if<PdfPolygon>(&element)) {
        // A polygon with no points writes nothing. Otherwise the first point is a move and the
        // rest are lines; the stroked form uses "s", which closes the outline.
        if (p->points.empty()) return;
        out += p->fill ? rgb(p->color_rgb) + " rg " : rgb(p->color_rgb) + " RG 0.75 w ";
        for (size_t i = 0; i < p->points.size(); ++i)
            out += fmt::format("{} {} {} ", fixed2(p->points[i].first), fixed2(p->points[i].second), i == 0 ? "m" : "l");
        out += p->fill ? "f\n" : "s\n";
    } else {
        append_rounded_rectangle(out, std::get<PdfRoundedRectangle>(element));
    }
}

std::string page_content(const PdfDocument& doc, size_t index, float W, float H) {
    std::string out;
    // The watermark is drawn first, under everything else: grey 36-point text at 150, 250 turned
    // 45 degrees. q and Q keep its colour from reaching later drawing.
    if (doc.watermark_text) {
        out += fmt::format(
            "q 0.9 0.9 0.9 rg BT /F1 36 Tf 0.707 0.707 -0.707 0.707 150 250 Tm ({}) Tj ET Q\n",
            pdf_escape_string(pdf_replace_symbols_with_tags(*doc.watermark_text)));
    }
    // Header text sits 35 points below the top edge, with a rule at 42 running from x 50 to W -
    // 50. The footer text and page number sit at y 35, with a rule at y 45. The page number counts
    // from 1 and is shown against the total page count.
    if (doc.enable_auto_header_footer) {
        const std::string right = pdf_format_number(W - 50.0f);
        out += fmt::format("q 0.4 0.5 0.6 rg BT /F1 8 Tf 1 0 0 1 50 {} Tm ({}) Tj ET 0.5 w 0.8 0.8 0.8 RG 50 {} m {} {} l "
                           "S Q\n",
                           pdf_format_number(H - 35.0f), pdf_escape_string(header_title(doc.title)),
                           pdf_format_number(H - 42.0f), right, pdf_format_number(H - 42.0f));
        out += fmt::format("q 0.5 0.5 0.5 rg BT /F1 8 Tf 1 0 0 1 50 35 Tm (Dokumen Resmi VivazErarev - Kedaulatan Data "
                           "Lokal) Tj ET BT 1 0 0 1 {} 35 Tm (Halaman {} dari {}) Tj ET 0.5 w 0.8 0.8 0.8 RG 50 45 m {} "
                           "45 l S Q\n",
                           pdf_format_number(W - 150.0f), index + 1, doc.pages.size(), right);
    }
    // Elements come after the header and footer, in the order they were added, so later elements
    // paint over earlier ones.
    for (const PdfElement& element : doc.pages[index].elements) append_element(out, element);
    return out;
}

// The buffer and the offset of every object written so far.
struct PdfBuffer {
    std::string bytes;
    std::vector<size_t> offsets;

    // The offset is recorded before "N 0 obj" so the xref points at the object's header. The xref
    // lists offsets in push order from object 1, so objects must be written in ascending number
    // with no gaps.
    void object(size_t number, std::string_view body) {
        offsets.push_back(bytes.size());
        fmt::format_to(std::back_inserter(bytes), "{} 0 obj\n", number);
        bytes += body;
        bytes += "endobj\n";
    }
};

// Current UTC time in the compact form that the trailer prefixes with "D:".
std::string creation_date() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

}  // namespace

std::string pdf_write_bytes(const PdfDocument& doc) {
    const float W = doc.page_size.width();
    const float H = doc.page_size.height();
    const size_t n = doc.pages.size();
    // Objects 1 to 7 are the catalog, the page tree and five fonts. Each page takes two numbers
    // from 8 (the page, then its content stream), so the outline root follows them. For example,
    // two pages use 8 to 11 and the outline root is 12.
    const size_t outline_root = 2 * n + 8;

    PdfBuffer buf;
    // The second line is a comment of high bytes, which readers take as a sign that the file holds
    // binary data.
    buf.bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // The outline is referenced only when bookmarks exist; otherwise its object is never written.
    buf.object(1, doc.bookmarks.empty()
                      ? "<< /Type /Catalog /Pages 2 0 R >>\n"
                      : fmt::format("<< /Type /Catalog /Pages 2 0 R /Outlines {} 0 R >>\n", outline_root));
    std::string kids;
    for (size_t i = 0; i < n; ++i) kids += fmt::format("{}{} 0 R", i == 0 ? "" : " ", 8 + 2 * i);
    buf.object(2, fmt::format("<< /Type /Pages /Kids [ {} ] /Count {} /MediaBox [ 0 0 {} {} ] >>\n", kids, n,
                              pdf_format_number(W), pdf_format_number(H)));
    const char* fonts[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Courier", "Helvetica-BoldOblique"};
    for (size_t k = 0; k < 5; ++k) {
        buf.object(3 + k, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >>\n",
                                      fonts[k]));
    }

    for (size_t i = 0; i < n; ++i) {
        const size_t page_object = 8 + 2 * i;
        std::string annots;
        if (!doc.pages[i].links.empty()) {
            annots = " /Annots [ ";
            for (const PdfLinkAnnotation& link : doc.pages[i].links) {
                annots += fmt::format("<< /Type /Annot /Subtype /Link /Rect [ {} {} {} {} ] /Border [ 0 0 0 ] /A << /S "
                                      "/URI /URI ({}) >> >> ",
                                      fixed2(link.rect[0]), fixed2(link.rect[1]), fixed2(link.rect[2]),
                                      fixed2(link.rect[3]), uri_string(link.uri));
            }
            annots += "] ";
        }
        buf.object(page_object, fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R "
                                            "/F3 5 0 R /F4 6 0 R /F5 7 0 R >> >>{} /Contents {} 0 R >>\n",
                                            annots, page_object + 1));
        const std::string content = page_content(doc, i, W, H);
        // Length is the byte size of the content string, which already ends in a line feed before
        // endstream.
        buf.object(page_object + 1,
                   fmt::format("<< /Length {} >>\nstream\n{}endstream\n", content.size(), content));
    }

    const size_t k = doc.bookmarks.size();
    if (k > 0) {
        buf.object(outline_root, fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>\n",
                                             outline_root + 1, outline_root + k, k));
        for (size_t j = 0; j < k; ++j) {
            const PdfBookmark& mark = doc.bookmarks[j];
            // A bookmark past the last page points at the last page.
            const uint64_t page = n == 0 ? 0 : std::min<uint64_t>(mark.page_index, n - 1);
            // Bookmark j is object outline_root + 1 + j, so its neighbours are one number either
            // side. With root 12 and three bookmarks, object 14 has Prev 13 and Next 15.
            const std::string prev = j == 0 ? "" : fmt::format(" /Prev {} 0 R", outline_root + j);
            const std::string next = j + 1 == k ? "" : fmt::format(" /Next {} 0 R", outline_root + 2 + j);
            buf.object(outline_root + 1 + j,
                       fmt::format("<< /Title {} /Parent {} 0 R{}{} /Dest [ {} 0 R /XYZ 0 {} null ] >>\n",
                                   info_string(pdf_replace_symbols_with_tags(mark.title)), outline_root, prev, next,
                                   8 + 2 * page, fixed2(mark.y_pos)));
        }
    }

    // startxref must give the byte offset where the xref keyword begins, so it is taken before any
    // xref text is appended.
    const size_t xref = buf.bytes.size();
    // The extra entry is the free object 0 written first in the table.
    const size_t size = buf.offsets.size() + 1;
    std::string& out = buf.bytes;
    fmt::format_to(std::back_inserter(out), "xref\n0 {}\n0000000000 65535 f \n", size);
    // Every entry is a 10-digit offset with generation 0, in the same order the objects were
    // written.
    for (size_t offset : buf.offsets) fmt::format_to(std::back_inserter(out), "{:010} 00000 n \n", offset);
    fmt::format_to(std::back_inserter(out),
                   "trailer\n<< /Size {} /Root 1 0 R /Info << /Title {} /Author {} /Producer (Tarvo PDF Engine v0.1.0 "
                   "Enterprise) /CreationDate (D:{}) >> >>\nstartxref\n{}\n%%EOF\n",
                   size, info_string(pdf_replace_symbols_with_tags(doc.title)),
                   info_string(pdf_replace_symbols_with_tags(doc.author)), creation_date(), xref);
    return out;
}

}  // namespace tarvo::office
