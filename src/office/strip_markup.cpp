// Markup stripping and column widths.  The search stages look for ASCII
// markers, which never occur inside a multi-byte character, so they work on
// bytes; the single-asterisk pass counts characters.
#include "office/strip_markup.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {


// Images and links: "![alt](url)" and "[text](url)".  A stage ends at the
// first construct that does not complete.
void strip_bracketed(std::string& s, bool images) {
    while (true) {
        // Each pass searches again from the start of the shortened string. "![ logo ](a.png)"
        // becomes "[Gambar: logo]", and an image whose alt is only white space disappears.
        const size_t p = s.find(images ? "![" : "[");
        if (p == std::string::npos) return;
        // A "[" directly after "!" belongs to an image that the image stage left incomplete; the
        // link stage stops there instead of stripping it as a link.
        if (!images && p > 0 && s[p - 1] == '!') return;
        const size_t q = s.find(']', p);
        // Only the first "]" after the "[" is tried, so "[a]b](u)" ends the stage at once.
        if (q == std::string::npos || s.compare(q, 2, "](") != 0) return;
        // The URL ends at the first ")", so "[t](a(b)c)" becomes "tc)".
        const size_t r = s.find(')', q);
        if (r == std::string::npos) return;
        const size_t text_start = p + (images ? 2 : 1);
        std::string inner = s.substr(text_start, q - text_start);
        if (images) {
            const std::string alt(trim_white_space(inner));
            inner = alt.empty() ? "" : "[Gambar: " + alt + "]";
        }
        s.replace(p, r - p + 1, inner);
    }
}

void strip_angle_links(std::string& s) {
    while (true) {
        const size_t p = s.find("<http");
        if (p == std::string::npos) return;
        const size_t r = s.find('>', p);
        if (r == std::string::npos) return;
        s.replace(p, r - p + 1, s.substr(p + 1, r - p - 1));
    }
}

void strip_paired(std::string& s, std::string_view marker) {
    while (true) {
        const size_t p = s.find(marker);
        if (p == std::string::npos) return;
        // The closing marker is searched for after the opening one, so "**a** b" gives "a b"; a
        // marker without a partner ends this stage.
        const size_t q = s.find(marker, p + marker.size());
        if (q == std::string::npos) return;
        const size_t inner = p + marker.size();
        s.replace(p, q + marker.size() - p, s.substr(inner, q - inner));
    }
}

std::string strip_single_asterisks(const std::string& text) {
    // Decoded to code points, so the look-ahead by index counts characters rather than bytes.
    const std::u32string s = decode_chars(text);
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        // An asterisk opens only when a non-space, non-asterisk character follows and at least two
        // characters remain; "2 * 3 * 4" is therefore left alone.
        if (s[i] == '*' && i + 2 < s.size() && s[i + 1] != ' ' && s[i + 1] != '*') {
            size_t close = std::string::npos;
            for (size_t j = i + 2; j < s.size() && close == std::string::npos; ++j)
                if (s[j] == '*' && s[j - 1] != ' ') close = j;
            if (close != std::string::npos) {
                out.append(s, i + 1, close - i - 1);
                i = close + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return encode_chars(out);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace

std::string strip_inline_markup(std::string_view text) {
    std::string s(text);
    strip_bracketed(s, true);
    strip_bracketed(s, false);
    strip_angle_links(s);
    for (std::string_view marker : {"***", "**", "__", "`", "~~"}) strip_paired(s, marker);
    s = strip_single_asterisks(s);
    // Only these exact lower-case spellings are removed; "<B>" stays in the text.
    for (std::string_view tag : {"<b>", "</b>", "<i>", "</i>", "<em>", "</em>", "<strong>", "</strong>", "<code>",
                                 "</code>", "<kbd>", "</kbd>", "<mark>", "</mark>"})
        replace_all(s, tag, "");
    for (std::string_view br : {"<br>", "<br/>", "<br />"}) replace_all(s, br, " ");
    return s;
}

std::vector<float> compute_table_column_widths(const std::vector<std::string>& header,
                                               const std::vector<std::vector<std::string>>& rows, float total_width) {
    size_t columns = header.size();
    for (const auto& row : rows) columns = std::max(columns, row.size());
    // With fewer than two columns (no header and no rows included), the whole width goes to a
    // single column.
    if (columns < 2) return {total_width};

    std::vector<float> weights(columns);
    std::vector<float> minimums(columns);
    for (size_t c = 0; c < columns; ++c) {
        // A column the header lacks starts from a length of 4 before its cells are measured.
        size_t length = c < header.size() ? utf8_length(strip_inline_markup(header[c])) : 4;
        for (const auto& row : rows)
            if (c < row.size()) length = std::max(length, utf8_length(strip_inline_markup(row[c])));
        if (length <= 3) weights[c] = 22, minimums[c] = 25;
        else if (length <= 8) weights[c] = 42, minimums[c] = 40;
        else if (length <= 16) weights[c] = 75, minimums[c] = 65;
        else if (length <= 30) weights[c] = 110, minimums[c] = 80;
        else weights[c] = 140.0f + std::min(1.5f * static_cast<float>(length - 30), 120.0f), minimums[c] = 100;
    }
    float weight_sum = 0;
    for (float w : weights) weight_sum += w;
    std::vector<float> widths(columns);
    float sum = 0;
    for (size_t c = 0; c < columns; ++c) {
        // Each column gets its proportional share, raised to its minimum. With 495 points and
        // weights 22 and 140, the widths are 67.2 and 427.8, which already sum to 495.
        widths[c] = std::max(weights[c] / weight_sum * total_width, minimums[c]);
        sum += widths[c];
    }
    const float difference = total_width - sum;
    if (std::abs(difference) > 0.1f) {
        size_t widest = 0;
        // The >= comparison hands a tie for widest to the later column.
        for (size_t c = 1; c < columns; ++c)
            if (widths[c] >= widths[widest]) widest = c;
        // The surplus or shortfall from the minimums, which may be negative, all goes to the
        // widest column.
        widths[widest] += difference;
    }
    return widths;
}

}  // namespace tarvo::office
