// The inline markup parser: one left-to-right scan that tries, at each marker
// character, the constructs it may open; the first closing marker found wins
// (no nesting is counted), and a construct's inner text is parsed again with
// its format, so constructs nest through recursion.
#include "office/inline_runs.hpp"

#include <utility>
#include <vector>

#include "base/markup_escape.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

constexpr size_t npos = std::u32string_view::npos;

TextStyle style_of(const InlineFormat& f) {
    TextStyle style;
    style.bold = f.bold;
    style.italic = f.italic;
    style.underline = f.underline || f.link;
    style.strikethrough = f.strikethrough;
    style.font_size_pt = 10.0f;
    if (f.link) style.color_hex = "#0284c7";
    else if (f.code) style.color_hex = "#0f766e";
    style.font_family = f.code ? "Courier New" : "Calibri";
    style.is_monospace = f.code;
    style.link_url = f.link_url;
    return style;
}

bool same_look(const TextStyle& a, const TextStyle& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.is_monospace == b.is_monospace && a.color_hex == b.color_hex &&
           a.font_family == b.font_family && a.font_size_pt == b.font_size_pt;
}

std::vector<TextRun> merge_runs(std::vector<TextRun> raw) {
    std::vector<TextRun> merged;
    for (TextRun& run : raw) {
        if (run.text.empty()) continue;
        if (!merged.empty() && same_look(merged.back().style, run.style)) merged.back().text += run.text;
        else merged.push_back(std::move(run));
    }
    return merged;
}

// The first '*' (or '_') at or after `from` that may close an emphasis opened
// before it: not preceded by a space, and ending the text or followed by a
// character that `continues` does not accept.
template <typename Continues>
size_t find_emphasis_close(std::u32string_view s, char32_t marker, size_t from, Continues continues) {
    for (size_t j = from; j < s.size(); ++j) {
        if (s[j] != marker || s[j - 1] == ' ') continue;
        if (j + 1 == s.size() || !continues(s[j + 1])) return j;
    }
    return npos;
}

// The first closer at or after a position, remembered per closer: the scan
// tries the markers from left to right, and without the memory every marker
// that is never closed would search the rest of the text again, which makes a
// long run of such markers quadratic.  A later search from a position no
// further than the remembered find has the same answer.
class CloserSearches {
public:
    template <typename Search>
    size_t find(std::u32string_view closer, bool emphasis, size_t from, Search search) {
        Memo* memo = nullptr;
        for (Memo& m : memos_) {
            if (m.closer == closer && m.emphasis == emphasis) memo = &m;
        }
        if (!memo) memo = &memos_.emplace_back(Memo{closer, emphasis, npos, npos});
        if (memo->from != npos && from >= memo->from && (memo->at == npos || from <= memo->at)) return memo->at;
        memo->from = from;
        memo->at = search(from);
        return memo->at;
    }
    size_t find(std::u32string_view s, std::u32string_view closer, size_t from) {
        return find(closer, false, from, [&](size_t at) { return s.find(closer, at); });
    }

private:
    struct Memo {
        std::u32string_view closer;
        bool emphasis;
        size_t from;
        size_t at;
    };
    std::vector<Memo> memos_;
};

struct HtmlTag {
    std::u32string_view open;
    std::u32string_view close;
    bool InlineFormat::*flag;
    bool literal;
};

constexpr HtmlTag kHtmlTags[] = {
    {U"<b>", U"</b>", &InlineFormat::bold, false},
    {U"<strong>", U"</strong>", &InlineFormat::bold, false},
    {U"<i>", U"</i>", &InlineFormat::italic, false},
    {U"<em>", U"</em>", &InlineFormat::italic, false},
    {U"<code>", U"</code>", &InlineFormat::code, true},
};

class InlineParser {
public:
    InlineParser(std::u32string_view s, const InlineFormat& format) : s_(s), format_(format) {}

    std::vector<TextRun> parse() {
        size_t i = 0;
        while (i < s_.size()) {
            const size_t next = try_rules(i);
            if (next == npos) pending_ += s_[i++];
            else i = next;
        }
        flush();
        return merge_runs(std::move(raw_));
    }

private:
    // The position after the construct opened at i, or npos when none matches.
    size_t try_rules(size_t i) {
        switch (s_[i]) {
        case '!': return image(i);
        case '*': {
            if (size_t next = delimited(i, U"***", &InlineFormat::bold, &InlineFormat::italic); next != npos)
                return next;
            if (size_t next = delimited(i, U"**", &InlineFormat::bold, nullptr); next != npos) return next;
            return emphasis(i, '*', [](char32_t c) { return c == '*'; });
        }
        case '[': return link(i);
        case '`': return code_span(i);
        case '~': return delimited(i, U"~~", &InlineFormat::strikethrough, nullptr);
        case '_': {
            if (size_t next = delimited(i, U"__", &InlineFormat::bold, nullptr); next != npos) return next;
            if (i > 0 && is_alphanumeric(s_[i - 1])) return npos;
            return emphasis(i, '_', is_alphanumeric);
        }
        case '<': return html_tag(i);
        default: return npos;
        }
    }

    void flush() {
        if (pending_.empty()) return;
        raw_.push_back(TextRun{encode_chars(pending_), style_of(format_)});
        pending_.clear();
    }

    void emit(std::u32string_view text, const InlineFormat& format) {
        flush();
        raw_.push_back(TextRun{encode_chars(text), style_of(format)});
    }

    void nested(std::u32string_view inner, const InlineFormat& format) {
        flush();
        for (TextRun& run : InlineParser(inner, format).parse()) raw_.push_back(std::move(run));
    }

    // The "[text](target)" whose "[" stands at `open`: the positions of its
    // "]" and its ")".
    std::optional<std::pair<size_t, size_t>> bracket_target(size_t open) {
        if (open + 1 >= s_.size()) return std::nullopt;
        const size_t q = closers_.find(s_, U"]", open + 1);
        if (q == npos || q + 2 >= s_.size() || s_[q + 1] != '(') return std::nullopt;
        const size_t r = closers_.find(s_, U")", q + 2);
        if (r == npos) return std::nullopt;
        return std::pair{q, r};
    }

    InlineFormat with(bool InlineFormat::*flag) const {
        InlineFormat format = format_;
        format.*flag = true;
        return format;
    }

    size_t image(size_t i) {
        if (i + 1 >= s_.size() || s_[i + 1] != '[') return npos;
        const auto target = bracket_target(i + 1);
        if (!target) return npos;
        const auto [q, r] = *target;
        const std::string alt(trim_white_space(encode_chars(s_.substr(i + 2, q - i - 2))));
        flush();
        raw_.push_back(TextRun{alt.empty() ? "[Gambar]" : "[Gambar: " + alt + "]", style_of(format_)});
        return r + 1;
    }

    // A construct between two equal markers ("***", "**", "__", "~~"), which
    // sets one or two flags for its inner text.
    size_t delimited(size_t i, std::u32string_view marker, bool InlineFormat::*flag, bool InlineFormat::*flag2) {
        const size_t m = marker.size();
        if (s_.compare(i, m, marker) != 0 || i + m >= s_.size()) return npos;
        const size_t close = closers_.find(s_, marker, i + m);
        if (close == npos) return npos;
        InlineFormat format = with(flag);
        if (flag2) format.*flag2 = true;
        nested(s_.substr(i + m, close - i - m), format);
        return close + m;
    }

    template <typename Continues>
    size_t emphasis(size_t i, char32_t marker, Continues continues) {
        if (i + 2 >= s_.size() || s_[i + 1] == ' ' || s_[i + 1] == marker) return npos;
        const size_t close = closers_.find(std::u32string_view(marker == '*' ? U"*" : U"_"), true, i + 2,
                                           [&](size_t at) { return find_emphasis_close(s_, marker, at, continues); });
        if (close == npos) return npos;
        nested(s_.substr(i + 1, close - i - 1), with(&InlineFormat::italic));
        return close + 1;
    }

    size_t link(size_t i) {
        const auto target = bracket_target(i);
        if (!target) return npos;
        const auto [q, r] = *target;
        InlineFormat format = with(&InlineFormat::link);
        format.link_url = encode_chars(s_.substr(q + 2, r - q - 2));
        nested(s_.substr(i + 1, q - i - 1), format);
        return r + 1;
    }

    size_t code_span(size_t i) {
        if (i + 1 >= s_.size()) return npos;
        const size_t close = closers_.find(s_, U"`", i + 1);
        if (close == npos) return npos;
        emit(s_.substr(i + 1, close - i - 1), with(&InlineFormat::code));
        return close + 1;
    }

    size_t html_tag(size_t i) {
        for (const HtmlTag& tag : kHtmlTags) {
            if (s_.compare(i, tag.open.size(), tag.open) != 0) continue;
            const size_t start = i + tag.open.size();
            const size_t close = closers_.find(s_, tag.close, start);
            if (close == npos) continue;
            if (tag.literal) emit(s_.substr(start, close - start), with(tag.flag));
            else nested(s_.substr(start, close - start), with(tag.flag));
            return close + tag.close.size();
        }
        return npos;
    }

    std::u32string_view s_;
    const InlineFormat& format_;
    std::u32string pending_;
    std::vector<TextRun> raw_;
    CloserSearches closers_;
};

}  // namespace

std::vector<TextRun> parse_inline_runs(std::string_view text, const InlineFormat& format) {
    const std::u32string chars = decode_chars(text);
    return InlineParser(chars, format).parse();
}

std::string docx_xml_escape(std::string_view text) { return xml_escape(text); }

}  // namespace tarvo::office
