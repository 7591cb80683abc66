// Regular expressions over RE2 (linear time, safe on untrusted patterns):
// a match test, the first match with its byte offsets, every match, and
// replacement with "$" references to capture groups.
//
// Every argument is matched as its display text.  Compiled patterns are kept
// per thread (a small cache by pattern text): a program that matches line
// after line against one pattern compiles it once.  Successive matches follow one rule shared by
// regex_tangkap and regex_ganti: after an empty match the search moves one
// character on, and an empty match right where the previous match ended is
// not a match of its own.
#include <array>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <re2/re2.h>

#include "base/utf8.hpp"
#include "runtime/builtin.hpp"
#include "runtime/operators.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// Patterns longer than this are compiled on every call rather than kept, and
// the cache is emptied when it holds this many: it serves the few patterns a
// program repeats, without growing with a program that makes new ones.
constexpr size_t kCachedPatternBytes = 4096;
constexpr size_t kCachedPatterns = 64;

// Looked up by the pattern's view, without copying it into a key.
struct PatternHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The cache of one thread.  `last` is the entry the previous call used: a
// program that matches line after line against one pattern finds it by one
// comparison, without hashing the pattern.
struct PatternCache {
    std::unordered_map<std::string, std::unique_ptr<const RE2>, PatternHash, std::equal_to<>> entries;
    const std::string* last_pattern = nullptr;
    const RE2* last = nullptr;
};

// The compiled pattern, or the error of an invalid one.  A cached pattern
// stays compiled until the cache is next emptied, which only a later
// compile on the same thread does; `uncached` keeps one that is not cached.
Result<const RE2*, ControlFlow> compile(std::string_view pattern, std::unique_ptr<const RE2>& uncached, Span span) {
    thread_local PatternCache cache;
    if (cache.last && *cache.last_pattern == pattern) return cache.last;
    if (auto it = cache.entries.find(pattern); it != cache.entries.end()) {
        cache.last_pattern = &it->first;
        cache.last = it->second.get();
        return cache.last;
    }
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_unique<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re->ok()) return runtime_err("Pola regex tidak valid: " + re->error(), span);
    if (pattern.size() > kCachedPatternBytes) {
        uncached = std::move(re);
        return uncached.get();
    }
    if (cache.entries.size() >= kCachedPatterns) cache.entries.clear();
    auto [it, inserted] = cache.entries.emplace(pattern, std::move(re));
    cache.last_pattern = &it->first;
    cache.last = it->second.get();
    return cache.last;
}

// The display texts of the arguments and the compiled pattern (argument 1).
// A text argument is read where it is; the display text of any other value
// is kept in `shown`, whose nodes stay put as more are added.
struct Call {
    std::array<std::string_view, 3> texts;
    std::forward_list<std::string> shown;
    std::unique_ptr<const RE2> uncached;
    const RE2* re = nullptr;
};
// Filled in place: a Call is not moved on every match test.
Result<Unit, ControlFlow> prepare(Call& call, std::span<const Value> args, Span span) {
    for (size_t i = 0; i < args.size() && i < call.texts.size(); ++i) {
        const Value& v = args[i];
        if (v.is_text()) {
            call.texts[i] = v.as_text();
        } else {
            call.shown.push_front(TRY(value_to_display_checked(v, span)));
            call.texts[i] = call.shown.front();
        }
    }
    call.re = TRY(compile(call.texts[0], call.uncached, span));
    return Unit{};
}

// Walks the successive non-overlapping matches of `re` in `text`, calling
// visit(groups) for each until it answers false; groups[0] is the whole match.
template <typename Visit>
void each_match(const RE2& re, std::string_view text, Visit visit) {
    const int n = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> groups(static_cast<size_t>(n));
    size_t pos = 0;
    std::optional<size_t> last_end;
    while (pos <= text.size()) {
        if (!re.Match(text, pos, text.size(), RE2::UNANCHORED, groups.data(), n)) return;
        size_t start = static_cast<size_t>(groups[0].data() - text.data());
        size_t end = start + groups[0].size();
        if (start == end) {
            pos = end < text.size() ? end + utf8_decode(text, end).length : end + 1;
            if (last_end == end) continue;
        } else {
            pos = end;
        }
        last_end = end;
        if (!visit(groups)) return;
    }
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text of group `name` (a number or a group name) in this match; empty
// when there is no such group or it took no part.
std::string_view group_text(const RE2& re, const std::vector<re2::StringPiece>& groups, std::string_view name) {
    bool numeric = !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
    if (numeric) {
        size_t index = 0;
        for (char c : name) {
            index = index * 10 + static_cast<size_t>(c - '0');
            if (index >= groups.size()) return {};
        }
        return groups[index];
    }
    const auto& named = re.NamedCapturingGroups();
    auto it = named.find(std::string(name));
    if (it == named.end()) return {};
    return groups[static_cast<size_t>(it->second)];
}

// Appends `piece` unless the text would outgrow the size texts may have.
bool append_bounded(std::string& out, std::string_view piece) {
    if (piece.size() > kMaxTextBytes - out.size()) return false;
    out.append(piece);
    return true;
}

// Appends the replacement with its references expanded: "$1", "${1}",
// "$name", "${name}" (the longest run of letters, digits and '_' after a bare
// "$"), and "$$" for one "$".  A "$" that starts no reference stays as it is.
// False when the result would be too large.
bool expand(std::string& out, std::string_view replacement, const RE2& re,
            const std::vector<re2::StringPiece>& groups) {
    for (size_t i = 0; i < replacement.size();) {
        if (out.size() >= kMaxTextBytes) return false;
        char c = replacement[i];
        if (c != '$' || i + 1 == replacement.size()) {
            out += c;
            ++i;
            continue;
        }
        if (replacement[i + 1] == '$') {
            out += '$';
            i += 2;
            continue;
        }
        if (replacement[i + 1] == '{') {
            size_t close = replacement.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += c;
                ++i;
                continue;
            }
            if (!append_bounded(out, group_text(re, groups, replacement.substr(i + 2, close - i - 2)))) return false;
            i = close + 1;
            continue;
        }
        size_t end = i + 1;
        while (end < replacement.size() && is_name_character(replacement[end])) ++end;
        if (end == i + 1) {
            out += c;
            ++i;
            continue;
        }
        if (!append_bounded(out, group_text(re, groups, replacement.substr(i + 1, end - i - 1)))) return false;
        i = end;
    }
    return true;
}

EvalResult regex_cocok(CallContext& cx, std::span<const Value> args) {
    Call call;
    TRY(prepare(call, args, cx.span));
    const std::string_view text = call.texts[1];
    return Value::boolean(call.re->Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0));
}

EvalResult regex_temukan(CallContext& cx, std::span<const Value> args) {
    Call call;
    TRY(prepare(call, args, cx.span));
    const std::string_view text = call.texts[1];
    re2::StringPiece match;
    if (!call.re->Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) return Value::nihil();
    size_t start = static_cast<size_t>(match.data() - text.data());
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("ditemukan", Value::boolean(true));
    m.insert_or_assign("hasil", Value::text(std::string_view(match.data(), match.size())));
    m.insert_or_assign("mulai", Value::number(static_cast<double>(start)));
    m.insert_or_assign("selesai", Value::number(static_cast<double>(start + match.size())));
    return Value::map(std::move(m));
}

EvalResult regex_tangkap(CallContext& cx, std::span<const Value> args) {
    Call call;
    TRY(prepare(call, args, cx.span));
    std::vector<Value> found;
    each_match(*call.re, call.texts[1], [&](const std::vector<re2::StringPiece>& groups) {
        found.push_back(Value::text(std::string_view(groups[0].data(), groups[0].size())));
        return true;
    });
    return Value::list(std::move(found));
}

EvalResult regex_ganti(CallContext& cx, std::span<const Value> args) {
    Call call;
    TRY(prepare(call, args, cx.span));
    const std::string_view replacement = call.texts[1];
    std::string_view text = call.texts[2];
    std::string out;
    size_t copied = 0;  // text before this offset is already in `out`
    bool fits = true;
    each_match(*call.re, text, [&](const std::vector<re2::StringPiece>& groups) {
        size_t start = static_cast<size_t>(groups[0].data() - text.data());
        fits = append_bounded(out, text.substr(copied, start - copied)) && expand(out, replacement, *call.re, groups);
        copied = start + groups[0].size();
        return fits;
    });
    if (!fits || !append_bounded(out, text.substr(copied))) return runtime_err(kTooLargeMessage, cx.span);
    return Value::text(std::move(out));
}

constexpr BuiltinRow kRegexBuiltins[] = {
    {"regex_cocok", 2, regex_cocok},
    {"regex_temukan", 2, regex_temukan},
    {"regex_ganti", 3, regex_ganti},
    {"regex_tangkap", 2, regex_tangkap},
};

}  // namespace

constexpr ModuleDef kRegexModule{.name = "regex", .builtins = kRegexBuiltins};

}  // namespace tarvo
