/*
 * Translates a small subset of LaTeX math into Office Math XML. The text is decoded to scalar
 * values; omml_convert walks it, skipping ASCII blanks, sending backslash commands to omml_command
 * and turning "^" and "_" into scripts with an empty base, while every other character becomes a
 * run of its own. Command and script arguments are converted recursively through omml_of, so
 * "\frac{a^2}{b}" nests. An unclosed brace takes the rest of the text and a missing group reads as
 * empty, so malformed input still gives output.
 */
#include "office/omml.hpp"

#include <array>
#include <utility>

#include "office/inline_runs.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// Names are matched exactly and case-sensitively, so "Delta" and "delta" give different letters;
// the array size must equal the entry count.
constexpr std::array<std::pair<std::u32string_view, char32_t>, 22> kOmmlSymbols{{
    {U"alpha", U'\u03B1'}, {U"beta", U'\u03B2'},   {U"gamma", U'\u03B3'}, {U"delta", U'\u03B4'},
    {U"theta", U'\u03B8'}, {U"lambda", U'\u03BB'}, {U"mu", U'\u03BC'},    {U"pi", U'\u03C0'},
    {U"sigma", U'\u03C3'}, {U"omega", U'\u03C9'},  {U"Delta", U'\u0394'}, {U"sum", U'\u2211'},
    {U"int", U'\u222B'},   {U"infty", U'\u221E'},  {U"times", U'\u00D7'}, {U"div", U'\u00F7'},
    {U"pm", U'\u00B1'},    {U"cdot", U'\u00B7'},   {U"leq", U'\u2264'},   {U"geq", U'\u2265'},
    {U"neq", U'\u2260'},   {U"approx", U'\u2248'},
}};

// Each run's text is re-encoded to UTF-8 and XML-escaped.
void omml_run(std::string& out, std::u32string_view chars) {
    out += "<m:r><m:t>";
    out += docx_xml_escape(encode_chars(chars));
    out += "</m:t></m:r>";
}

// Digits end a command name, so "\pi2" reads as \pi followed by a run "2".
bool omml_name_char(char32_t c) { return (c < '0' || c > '9') && is_alphanumeric(c); }

// The brace group opening at `open`: its content and the position after it
// (the end of the text when it never closes).
std::pair<std::u32string_view, size_t> omml_group(std::u32string_view s, size_t open) {
    // Braces nest by counting; for "{a{b}c}d" opening at 0 the content is "a{b}c" and the scan
    // resumes at 7, the "d".
    int depth = 1;
    for (size_t k = open + 1; k < s.size(); ++k) {
        if (s[k] == '{') ++depth;
        else if (s[k] == '}' && --depth == 0) return {s.substr(open + 1, k - open - 1), k + 1};
    }
    return {s.substr(open + 1), s.size()};
}

// The group at the first "{" from `from`; empty and the end of the text when
// there is none.
std::pair<std::u32string_view, size_t> omml_next_group(std::u32string_view s, size_t from) {
    // Anything between `from` and the brace is passed over and not emitted.
    const size_t open = s.find(U'{', from);
    if (open == std::u32string_view::npos) return {{}, s.size()};
    return omml_group(s, open);
}

void omml_convert(std::string& out, std::u32string_view text);

// Nested content gets its own output string, spliced into the parent's fraction, radical or script
// element.
std::string omml_of(std::u32string_view text) {
    std::string out;
    omml_convert(out, text);
    return out;
}

// A command after the backslash at `d`; returns where the scan goes on.
size_t omml_command(std::string& out, std::u32string_view s, size_t d) {
    // For "\alpha+1" the name is "alpha" and the scan resumes at "+"; a lone backslash gives an
    // empty name and later an empty run.
    size_t w = d + 1;
    while (w < s.size() && omml_name_char(s[w])) ++w;
    const std::u32string_view name = s.substr(d + 1, w - d - 1);
    for (const auto& [symbol, ch] : kOmmlSymbols) {
        if (symbol == name) {
            omml_run(out, std::u32string_view(&ch, 1));
            return w;
        }
    }
    if (name == U"frac") {
        // Numerator and denominator are the next two groups in turn; a missing one converts as
        // empty.
        const auto [num, after_num] = omml_next_group(s, w);
        const auto [den, after_den] = omml_next_group(s, after_num);
        out += "<m:f><m:num>" + omml_of(num) + "</m:num><m:den>" + omml_of(den) + "</m:den></m:f>";
        return after_den;
    }
    if (name == U"sqrt") {
        // An optional degree in square brackets: "\sqrt[3]{x}" gives degree "3" and radicand "x";
        // an unclosed "[" makes the rest the degree and the radicand empty.
        const bool has_degree = w < s.size() && s[w] == '[';
        std::u32string_view degree;
        size_t from = w;
        if (has_degree) {
            const size_t close = s.find(U']', w + 1);
            degree = s.substr(w + 1, close == std::u32string_view::npos ? std::u32string_view::npos : close - w - 1);
            from = close == std::u32string_view::npos ? s.size() : close + 1;
        }
        const auto [radicand, after] = omml_next_group(s, from);
        if (has_degree) {
            out += "<m:rad><m:deg>" + omml_of(degree) + "</m:deg><m:e>" + omml_of(radicand) + "</m:e></m:rad>";
        } else {
            // degHide marks the radical as a plain square root, shown without a degree.
            out += "<m:rad><m:radPr><m:degHide/></m:radPr><m:e>" + omml_of(radicand) + "</m:e></m:rad>";
        }
        return after;
    }
    // An unknown command becomes its name without the backslash: "\foo" gives the run "foo".
    omml_run(out, name);
    return w;
}

void omml_convert(std::string& out, std::u32string_view text) {
    // The ends are trimmed with full Unicode White_Space by a round trip through UTF-8; inside,
    // only space, tab and newline are skipped.
    const std::u32string chars = decode_chars(trim_white_space(encode_chars(text)));
    const std::u32string_view s = chars;
    for (size_t d = 0; d < s.size();) {
        const char32_t c = s[d];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++d;
        } else if (c == '\\') {
            d = omml_command(out, s, d);
        } else if (c == '^' || c == '_') {
            std::u32string_view content;
            // A trailing "^" or "_" gives a script with empty content.
            if (d + 1 >= s.size()) {
                d += 1;
            } else if (s[d + 1] == '{') {
                std::tie(content, d) = omml_group(s, d + 1);
            } else {
                // Without braces only the next character is the script: "x^23" gives x, a
                // superscript 2, then a run "3".
                content = s.substr(d + 1, 1);
                d += 2;
            }
            const std::string_view tag = c == '^' ? "Sup" : "Sub";
            const std::string_view inner = c == '^' ? "sup" : "sub";
            // The base m:e is left empty; the character before the script has already been emitted
            // as its own run.
            out += "<m:s" + std::string(tag) + "><m:e></m:e><m:" + std::string(inner) + ">" + omml_of(content) +
                   "</m:" + std::string(inner) + "></m:s" + std::string(tag) + ">";
        } else {
            omml_run(out, s.substr(d, 1));
            ++d;
        }
    }
}

}  // namespace

// Entry point: decodes the whole UTF-8 input once, then converts it without an m:oMath wrapper.
std::string latex_to_omml(std::string_view latex) {
    std::string out;
    omml_convert(out, decode_chars(latex));
    return out;
}

}  // namespace tarvo::office
