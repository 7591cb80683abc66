// The PDF text scan.  It works on characters of the lossily decoded file, so
// positions and neighbours are characters, not bytes.
#include "office/pdf_extract.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "office/office_text.hpp"
#include "office/pdf_text.hpp"

namespace tarvo::office {

namespace {

// The two-letter operator at p, standing alone between white space (or the
// ends of the file).
bool token_at(const std::u32string& s, size_t p, char32_t a, char32_t b) {
    return p + 1 < s.size() && s[p] == a && s[p + 1] == b && (p == 0 || is_white_space(s[p - 1])) &&
           (p + 2 == s.size() || is_white_space(s[p + 2]));
}

// The raw characters of the literal string opened at p, escapes kept; `end`
// receives the position after its closing parenthesis (or the end of the file).
std::u32string raw_literal(const std::u32string& s, size_t p, size_t& end) {
    std::u32string raw;
    int depth = 1;
    size_t i = p + 1;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (c == '\\') {
            raw += c;
            if (i + 1 < s.size()) raw += s[i + 1];
            i += 2;
            continue;
        }
        ++i;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        }
        raw += c;
    }
    end = std::min(i, s.size());
    return raw;
}

std::u32string unescape_literal(const std::u32string& raw) {
    std::u32string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size()) break;
        const char32_t c = raw[i];
        switch (c) {
        case 'n': out += U'\n'; break;
        case 'r': out += U'\r'; break;
        case 't': out += U'\t'; break;
        case 'b': out += U'\b'; break;
        case 'f': out += U'\f'; break;
        default:
            if (c >= '0' && c <= '7') {
                uint32_t value = 0;
                size_t digits = 0;
                while (digits < 3 && i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
                    value = value * 8 + (raw[i] - '0');
                    ++i;
                    ++digits;
                }
                --i;
                // The writer's octal escapes are WinAnsi bytes; \200 to \237 hold
                // its extra characters (the euro, the bullet, ...).
                out += value <= 0xFF ? winansi_decode(static_cast<uint8_t>(value)) : static_cast<char32_t>(value);
            } else {
                out += c;
            }
        }
    }
    return out;
}

}  // namespace

Result<std::string, std::string> pdf_extract_text(std::string_view bytes) {
    const std::u32string s = decode_chars(bytes);
    if (s.find(U"%PDF") == std::u32string::npos)
        return Err(std::string("Bukan berkas PDF yang valid (magic header %PDF tidak ditemukan)"));
    std::string out;
    bool in_text = false;
    size_t p = 0;
    while (p < s.size()) {
        if (!in_text) {
            if (token_at(s, p, 'B', 'T')) {
                in_text = true;
                p += 2;
            } else if (s[p] == '(') {
                // A string outside text objects (an information or outline
                // title) is skipped whole, so a "BT" inside it opens nothing.
                raw_literal(s, p, p);
            } else {
                ++p;
            }
        } else if (token_at(s, p, 'E', 'T')) {
            out += '\n';
            in_text = false;
            p += 2;
        } else if (s[p] == '(') {
            size_t end = 0;
            const std::u32string text = unescape_literal(raw_literal(s, p, end));
            if (!text.empty()) {
                out += encode_chars(text);
                out += ' ';
            }
            p = end;
        } else {
            ++p;
        }
    }
    return std::string(trim_white_space(out));
}

}  // namespace tarvo::office
