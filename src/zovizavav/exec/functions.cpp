// The scalar function table: each function once, with its English and
// Indonesian names, the least number of arguments it needs and its handler.
// Handlers evaluate only the arguments they use, in order; an argument's
// evaluation error goes up at once.  Texts count Unicode characters.
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/functions.hpp"
#include "zovizavav/sql/ast.hpp"

namespace tarvo::db {

namespace {

using Args = const std::vector<SqlExpr>&;

// Encodes the code points from `from` up to, but not including, `to` back into UTF-8. Callers keep
// from <= to <= cs.size().
std::string text_of(const std::vector<char32_t>& cs, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) utf8_append(out, cs[i]);
    return out;
}

// The debug text of a Boolean, Integer or Float.
std::string debug_text(const DbValue& v) {
    // Any value that is neither Boolean nor Integer is formatted as a Float, so callers pass only
    // these three kinds.
    if (v.is_bool()) return v.as_bool() ? "Boolean(true)" : "Boolean(false)";
    if (v.is_int()) return "Integer(" + std::to_string(v.as_int()) + ")";
    return "Float(" + float_debug_text(v.as_float()) + ")";
}

// Arguments are evaluated lazily, each time arg(i) is called, so reading an argument twice
// evaluates it twice. text(i) turns the value into its display text and passes an evaluation error
// up through TRY. args refers to the call's kids, which must outlive the Call.
struct Call {
    QueryEngine& db;
    Args args;
    const Row& row;
    ValueResult arg(size_t i) const { return eval_expr(db, args[i], row); }
    Result<std::string, std::string> text(size_t i) const { return db_value_into_text(TRY(arg(i))); }
};

using Handler = ValueResult (*)(const Call&);

// NULL stays NULL. A value that is not text first becomes its debug text, so UPPER on the integer
// 1 gives "INTEGER(1)".
ValueResult fn_case(const Call& c, bool to_upper) {
    DbValue v = TRY(c.arg(0));
    if (v.is_null()) return v;
    std::string s = v.is_text() ? v.as_text() : debug_text(v);
    return DbValue::text(to_upper ? utf8_to_upper(s) : utf8_to_lower(s));
}

ValueResult fn_length(const Call& c) {
    DbValue v = TRY(c.arg(0));
    if (v.is_null()) return v;
    // Booleans have length 0. Any other value is measured in code points of its display text, so
    // LENGTH('héllo') is 5.
    if (v.is_bool()) return DbValue::integer(0);
    return DbValue::integer(static_cast<int64_t>(utf8_length(db_value_into_text(std::move(v)))));
}

ValueResult fn_substring(const Call& c) {
    DbValue v = TRY(c.arg(0));
    if (v.is_null()) return v;
    std::vector<char32_t> cs = code_points_of(db_value_into_text(std::move(v)));
    size_t n = cs.size(), start = 0, count = n;
    if (c.args.size() >= 2) {
        DbValue p = TRY(c.arg(1));
        // Positions are 1-based. A start below 2, or one that is not an integer, begins at the
        // first character, and a start past the end is clamped to n, which gives empty text.
        // SUBSTRING('abcdef', 3, 2) gives start 2, end 4, "cd".
        if (p.is_int()) start = p.as_int() >= 2 ? std::min<uint64_t>(static_cast<uint64_t>(p.as_int()) - 1, n) : 0;
    }
    if (c.args.size() >= 3) {
        DbValue k = TRY(c.arg(2));
        // A negative count gives empty text; a count that is not an integer keeps the rest of the
        // text.
        if (k.is_int()) count = k.as_int() < 0 ? 0 : static_cast<size_t>(k.as_int());
    }
    // Comparing count with n - start, instead of adding, keeps start + count from overflowing when
    // the count is huge. start never exceeds n, so the subtraction cannot wrap.
    size_t end = count > n - start ? n : start + count;
    return DbValue::text(text_of(cs, start, end));
}

ValueResult fn_trim(const Call& c) {
    DbValue v = TRY(c.arg(0));
    // Values that are not text, NULL included, come back unchanged.
    if (!v.is_text()) return v;
    return DbValue::text(std::string(trim_unicode_space(v.as_text())));
}

// Wider results than this give NULL rather than exhausting memory.
constexpr int64_t kMaxPadWidth = 1'000'000;

ValueResult fn_pad(const Call& c, bool left) {
    std::vector<char32_t> cs = code_points_of(TRY(c.text(0)));
    DbValue w = TRY(c.arg(1));
    // A negative width counts as 0. A width that is not an integer keeps the text's own length, so
    // the text comes back unchanged.
    int64_t width = w.is_int() ? std::max<int64_t>(w.as_int(), 0) : static_cast<int64_t>(cs.size());
    if (width > kMaxPadWidth) return DbValue::null();
    char32_t pad = U' ';
    if (c.args.size() >= 3) {
        std::string p = TRY(c.text(2));
        // Only the first character of the pad text is used; an empty pad text keeps the space.
        if (!p.empty()) pad = utf8_decode(p, 0).code_point;
    }
    size_t wanted = static_cast<size_t>(width);
    // A text at least as wide as the width is cut from its left end for both sides, so
    // LPAD('abcdef', 3) gives "abc".
    if (cs.size() >= wanted) return DbValue::text(text_of(cs, 0, wanted));
    std::string fill;
    for (size_t i = cs.size(); i < wanted; ++i) utf8_append(fill, pad);
    std::string body = text_of(cs, 0, cs.size());
    return DbValue::text(left ? fill + body : body + fill);
}

ValueResult fn_replace(const Call& c) {
    std::string s = TRY(c.text(0)), from = TRY(c.text(1)), to = TRY(c.text(2));
    std::string out;
    // An empty search text puts the replacement before every character and once at the end, so
    // REPLACE('ab', '', '-') gives "-a-b-".
    if (from.empty()) {
        for (size_t i = 0; i < s.size();) {
            size_t len = utf8_decode(s, i).length;
            out += to;
            out.append(s, i, len);
            i += len;
        }
        return DbValue::text(out + to);
    }
    size_t at = 0;
    // Matches are taken left to right without overlap, and the search resumes after each match, so
    // REPLACE('aaa', 'aa', 'b') gives "ba".
    for (size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(s, at, hit - at);
        out += to;
    }
    out.append(s, at);
    return DbValue::text(std::move(out));
}

ValueResult fn_concat(const Call& c) {
    std::string out;
    for (size_t i = 0; i < c.args.size(); ++i) {
        DbValue v = TRY(c.arg(i));
        // NULL arguments are skipped rather than making the whole result NULL.
        if (!v.is_null()) out += db_value_into_text(std::move(v));
    }
    return DbValue::text(std::move(out));
}

ValueResult fn_split_part(const Call& c) {
    std::string s = TRY(c.text(0)), delim = TRY(c.text(1));
    DbValue nv = TRY(c.arg(2));
    // A part number below 1, or one that is not an integer, reads as 1.
    size_t n = nv.is_int() && nv.as_int() >= 1 ? static_cast<size_t>(nv.as_int()) : 1;
    std::vector<std::string> pieces;
    // An empty delimiter splits into single characters with an empty piece at each end, so
    // SPLIT_PART('ab', '', 2) gives "a".
    if (delim.empty()) {
        pieces.emplace_back();
        for (char32_t ch : code_points_of(s)) {
            std::string one;
            utf8_append(one, ch);
            pieces.push_back(std::move(one));
        }
        pieces.emplace_back();
    } else {
        size_t at = 0;
        for (size_t hit; (hit = s.find(delim, at)) != std::string::npos; at = hit + delim.size())
            pieces.push_back(s.substr(at, hit - at));
        pieces.push_back(s.substr(at));
    }
    // A part number past the last piece gives empty text, not NULL.
    return DbValue::text(n <= pieces.size() ? pieces[n - 1] : std::string());
}

ValueResult fn_reverse(const Call& c) {
    std::vector<char32_t> cs = code_points_of(TRY(c.text(0)));
    // Code points are reversed, not bytes, so multi-byte characters stay whole.
    std::reverse(cs.begin(), cs.end());
    return DbValue::text(text_of(cs, 0, cs.size()));
}

ValueResult fn_to_rtl(const Call& c) { return DbValue::text("\u202B" + TRY(c.text(0)) + "\u202C"); }

bool is_arabic(char32_t ch) {
    return (ch >= 0x0600 && ch <= 0x06FF) || (ch >= 0x0750 && ch <= 0x077F) || (ch >= 0x08A0 && ch <= 0x08FF);
}

ValueResult fn_text_direction(const Call& c) {
    // The first code point that is_arabic accepts gives "rtl". Otherwise the result is "ltr",
    // including for empty text.
    for (char32_t ch : code_points_of(TRY(c.text(0))))
        if (is_arabic(ch)) return DbValue::text("rtl");
    return DbValue::text("ltr");
}

ValueResult fn_strip_harakat(const Call& c) {
    std::string out;
    for (char32_t ch : code_points_of(TRY(c.text(0))))
        if (!((ch >= 0x064B && ch <= 0x065F) || ch == 0x0670 || (ch >= 0x06D6 && ch <= 0x06ED))) utf8_append(out, ch);
    return DbValue::text(std::move(out));
}

ValueResult fn_abs(const Call& c) {
    DbValue v = TRY(c.arg(0));
    // INT64_MIN, whose negation does not fit in int64, comes back unchanged.
    if (v.is_int()) return v.as_int() < 0 && v.as_int() != INT64_MIN ? DbValue::integer(-v.as_int()) : v;
    if (v.is_float()) return DbValue::floating(std::fabs(v.as_float()));
    return DbValue::null();
}

ValueResult fn_floor_ceil(const Call& c, bool floor) {
    DbValue v = TRY(c.arg(0));
    if (v.is_int()) return v;
    // Integers pass through unchanged. Floats are floored or ceiled and then converted with
    // saturate_to_i64, so both numeric kinds give an Integer.
    if (v.is_float()) return DbValue::integer(saturate_to_i64(floor ? std::floor(v.as_float()) : std::ceil(v.as_float())));
    return DbValue::null();
}

ValueResult fn_round(const Call& c) {
    DbValue v = TRY(c.arg(0));
    double x;
    if (v.is_int()) x = static_cast<double>(v.as_int());
    else if (v.is_float()) x = v.as_float();
    else return DbValue::null();
    if (c.args.size() >= 2) {
        DbValue d = TRY(c.arg(1));
        // Without a positive digit count the result is an Integer, and std::round takes halves
        // away from zero: ROUND(2.5) gives 3. With a digit count the result stays a Float:
        // ROUND(1.25, 1) scales to 12.5, rounds to 13 and divides back to 1.3.
        if (d.is_int() && d.as_int() >= 1) {
            // Where x times the scale leaves the doubles (far past the last
            // digit a double holds), rounding changes nothing: x as it is.
            if (d.as_int() >= 2147483648) return DbValue::floating(x);
            double scale = std::pow(10.0, static_cast<double>(d.as_int()));
            if (!std::isfinite(x * scale)) return DbValue::floating(x);
            return DbValue::floating(std::round(x * scale) / scale);
        }
    }
    return DbValue::integer(saturate_to_i64(std::round(x)));
}

ValueResult fn_mod(const Call& c) {
    DbValue a = TRY(c.arg(0));
    DbValue b = TRY(c.arg(1));
    // Two Integers use C++ %, whose sign follows the dividend, so MOD(-7, 3) is -1. An Integer
    // paired with a Float, or a zero divisor, gives NULL.
    if (a.is_int() && b.is_int() && b.as_int() != 0) {
        if (b.as_int() == -1) return DbValue::integer(0);  // INT64_MIN % -1 has no quotient
        return DbValue::integer(a.as_int() % b.as_int());
    }
    if (a.is_float() && b.is_float() && b.as_float() != 0) return DbValue::floating(std::fmod(a.as_float(), b.as_float()));
    return DbValue::null();
}

// wanted is the compare_db_values result that replaces the best value so far: 1 for GREATEST, -1
// for LEAST. NULLs are skipped, and ties keep the earlier value. Because unlike kinds compare
// equal, a later value of another kind never replaces the best.
ValueResult fn_extreme(const Call& c, int wanted) {
    std::optional<DbValue> best;
    for (size_t i = 0; i < c.args.size(); ++i) {
        DbValue v = TRY(c.arg(i));
        if (v.is_null()) continue;
        if (!best || compare_db_values(v, *best) == wanted) best = std::move(v);
    }
    return best.value_or(DbValue::null());
}

ValueResult fn_coalesce(const Call& c) {
    for (size_t i = 0; i < c.args.size(); ++i) {
        DbValue v = TRY(c.arg(i));
        if (!v.is_null()) return v;
    }
    return DbValue::null();
}

ValueResult fn_nullif(const Call& c) {
    DbValue a = TRY(c.arg(0));
    DbValue b = TRY(c.arg(1));
    return db_value_eq(a, b) ? DbValue::null() : a;
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), s) != names.end();
}

ValueResult fn_cast(const Call& c) {
    DbValue v = TRY(c.arg(0));
    if (c.args.size() < 2) return v;
    // The target is the display text of the second argument, upper-cased, so type names may be
    // written in any case. An unknown name falls through to text.
    std::string target = utf8_to_upper(TRY(c.text(1)));
    if (one_of(target, {"INT", "BIGINT", "INTEGER", "BILANGAN_BULAT"})) {
        if (v.is_bool()) return DbValue::integer(v.as_bool() ? 1 : 0);
        if (v.is_int()) return v;
        if (v.is_float()) return DbValue::integer(saturate_to_i64(v.as_float()));
        if (v.is_text())
            if (auto x = parse_decimal_integer(v.as_text())) return DbValue::integer(*x);
        return DbValue::null();
    }
    if (one_of(target, {"REAL", "FLOAT", "DOUBLE", "NUMERIC", "DESIMAL"})) {
        if (v.is_int()) return DbValue::floating(static_cast<double>(v.as_int()));
        if (v.is_float()) return v;
        if (v.is_text()) {
            std::string_view s = v.as_text();
            // from_chars does not take a leading '+', so it is removed first, and the whole
            // remaining text must be consumed.
            if (!s.empty() && s[0] == '+') s.remove_prefix(1);
            double x;
            auto r = std::from_chars(s.data(), s.data() + s.size(), x);
            if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) return DbValue::floating(x);
        }
        return DbValue::null();
    }
    if (one_of(target, {"BOOL", "BOOLEAN", "LOGIKA"})) {
        if (v.is_bool()) return v;
        if (v.is_int()) return DbValue::boolean(v.as_int() != 0);
        // Text is true only for "1", or for "true" or "benar" ignoring ASCII case. Any other text
        // is false, not NULL.
        if (v.is_text())
            return DbValue::boolean(v.as_text() == "1" || eq_ignore_ascii_case(v.as_text(), "true") ||
                                    eq_ignore_ascii_case(v.as_text(), "benar"));
        return DbValue::null();
    }
    // Any other target name gives the value's display text.
    return DbValue::text(db_value_into_text(std::move(v)));
}

// Different lengths, empty vectors or a zero-length vector give 0 instead of a division by zero.
// The sums are kept in float.
float cosine(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    float dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    if (na == 0 || nb == 0) return 0;
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

ValueResult fn_cosine(const Call& c) {
    auto a = parse_vector_text(TRY(c.arg(0)));
    auto b = parse_vector_text(TRY(c.arg(1)));
    // A value with no readable numbers gives 0.0 rather than NULL, matching what
    // call_scalar_function returns when the arguments are too few.
    if (!a || !b) return DbValue::floating(0);
    return DbValue::floating(static_cast<double>(cosine(*a, *b)));
}

// needs is checked by call_scalar_function before the handler runs, so handlers index their
// arguments up to that count without checking again.
struct FunctionRow {
    std::initializer_list<std::string_view> names;
    size_t needs;
    Handler handler;
};

// Names must be upper-case ASCII, because lookups compare them as such. If two rows shared a name,
// emplace would keep the first row.
const FunctionRow kFunctions[] = {
    {{"UPPER", "HURUF_BESAR"}, 1, [](const Call& c) { return fn_case(c, true); }},
    {{"LOWER", "HURUF_KECIL"}, 1, [](const Call& c) { return fn_case(c, false); }},
    {{"LENGTH", "PANJANG"}, 1, fn_length},
    {{"SUBSTRING", "SUBSTR", "POTONG_TEKS"}, 1, fn_substring},
    {{"TRIM", "PANGKAS"}, 1, fn_trim},
    {{"LPAD"}, 2, [](const Call& c) { return fn_pad(c, true); }},
    {{"RPAD"}, 2, [](const Call& c) { return fn_pad(c, false); }},
    {{"REPLACE", "GANTI_TEKS"}, 3, fn_replace},
    {{"CONCAT", "GABUNG_TEKS"}, 0, fn_concat},
    {{"SPLIT_PART", "BAGI_TEKS"}, 3, fn_split_part},
    {{"REVERSE", "BALIK", "REVERSE_VISUAL", "BALIK_TEKS_VISUAL"}, 1, fn_reverse},
    {{"TO_RTL", "TEKS_KE_RTL"}, 1, fn_to_rtl},
    {{"TEXT_DIRECTION", "ARAH_TEKS"}, 1, fn_text_direction},
    {{"STRIP_HARAKAT", "HAPUS_HARAKAT"}, 1, fn_strip_harakat},
    {{"ABS", "ABSOLUT"}, 1, fn_abs},
    {{"FLOOR", "LANTAI"}, 1, [](const Call& c) { return fn_floor_ceil(c, true); }},
    {{"CEIL", "CEILING", "ATAP"}, 1, [](const Call& c) { return fn_floor_ceil(c, false); }},
    {{"ROUND", "BULATKAN"}, 1, fn_round},
    {{"MOD", "SISA_BAGI"}, 2, fn_mod},
    {{"GREATEST", "TERBESAR"}, 0, [](const Call& c) { return fn_extreme(c, 1); }},
    {{"LEAST", "TERKECIL"}, 0, [](const Call& c) { return fn_extreme(c, -1); }},
    {{"COALESCE", "IFNULL", "JIKA_NIHIL"}, 1, fn_coalesce},
    {{"NULLIF"}, 2, fn_nullif},
    {{"CAST", "CONVERT", "UBAH_TIPE"}, 1, fn_cast},
    {{"COSINE_SIMILARITY", "KEMIRIPAN_VEKTOR"}, 2, fn_cosine},
    {{"NOW", "SEKARANG"}, 0, [](const Call&) -> ValueResult { return DbValue::text(local_timestamp_text()); }},
    {{"CURRENT_DATE", "HARI_INI", "TANGGAL_SEKARANG"}, 0,
     [](const Call&) -> ValueResult { return DbValue::text(local_date_text()); }},
    {{"EXTRACT", "DATE_PART", "AMBIL_BAGIAN_TANGGAL"}, 2,
     [](const Call& c) -> ValueResult {
         std::string unit = TRY(c.text(0));
         std::string date = TRY(c.text(1));
         return extract_date_part(unit, date);
     }},
    {{"MAKE_DATE", "BUAT_TANGGAL"}, 3,
     [](const Call& c) -> ValueResult {
         std::string y = TRY(c.text(0)), m = TRY(c.text(1)), d = TRY(c.text(2));
         return DbValue::text(make_date_text(y, m, d));
     }},
};

const FunctionRow* find_function(std::string_view upper_name) {
    // Built once, on the first call, and never freed. The string_view keys point into string
    // literals, so they stay valid for the whole program.
    static const auto* by_name = [] {
        auto* m = new std::unordered_map<std::string_view, const FunctionRow*>;
        for (const FunctionRow& f : kFunctions)
            for (std::string_view n : f.names) m->emplace(n, &f);
        return m;
    }();
    // Names shorter than 3 or longer than 20 bytes are turned away before hashing. Every name in
    // the table lies within those bounds, "ABS" to "AMBIL_BAGIAN_TANGGAL".
    if (upper_name.size() < 3 || upper_name.size() > 20) return nullptr;
    auto it = by_name->find(upper_name);
    return it == by_name->end() ? nullptr : it->second;
}

// Names leave the parser upper-cased already; others are upper-cased here.
bool is_upper_ascii(std::string_view s) {
    // A lower-case letter or any non-ASCII byte sends the name through utf8_to_upper; a name
    // already in upper-case ASCII skips that copy.
    for (char c : s)
        if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// from_chars takes no leading spaces and nothing outside int64, and the whole text must be
// consumed: "+42" gives 42, while "42 " and "+" give nullopt.
std::optional<int64_t> parse_decimal_integer(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t x;
    auto r = std::from_chars(s.data(), s.data() + s.size(), x);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return x;
}

ValueResult call_scalar_function(QueryEngine& db, const SqlExpr& call, const Row& row) {
    std::string folded;
    std::string_view name = call.text;
    // folded owns the upper-cased copy, so name can view it for the rest of the call.
    if (!is_upper_ascii(name)) name = folded = utf8_to_upper(name);
    const FunctionRow* f = find_function(name);
    if (!f) return DbValue::null();
    // Too few arguments give NULL, except for the cosine function, which gives 0.0 just as it does
    // for unreadable vectors.
    if (call.kids.size() < f->needs) return f->handler == fn_cosine ? DbValue::floating(0) : DbValue::null();
    return f->handler(Call{db, call.kids, row});
}

}  // namespace tarvo::db
