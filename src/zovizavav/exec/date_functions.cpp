// Dates are texts: "YYYY-MM-DD", and timestamps add " HH:MM:SS".  The clock
// is read in the computer's local time zone.
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "zovizavav/exec/eval.hpp"
#include "zovizavav/exec/functions.hpp"

namespace tarvo::db {

namespace {

// The local broken-down time; the standard library here has no time zone
// database, so the C library converts.
std::tm local_now() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string date_of(const std::tm& tm) { return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday); }

// A piece of the date at fixed byte positions; a piece that does not read,
// or that would cut a multi-byte character, is 0.
int64_t piece(std::string_view s, size_t from, size_t len) {
    auto inside_char = [&](size_t at) { return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; };
    if (inside_char(from) || inside_char(from + len)) return 0;
    return parse_decimal_integer(s.substr(from, len)).value_or(0);
}

}  // namespace

std::string local_timestamp_text() {
    std::tm tm = local_now();
    return fmt::format("{} {:02}:{:02}:{:02}", date_of(tm), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string local_date_text() { return date_of(local_now()); }

DbValue extract_date_part(std::string_view unit, std::string_view date) {
    std::string u = utf8_to_upper(unit);
    std::string_view d = trim_unicode_space(date);
    if (d.size() < 10) return DbValue::null();
    if (u == "YEAR" || u == "TAHUN") return DbValue::integer(piece(d, 0, 4));
    if (u == "MONTH" || u == "BULAN") return DbValue::integer(piece(d, 5, 2));
    if (u == "DAY" || u == "HARI") return DbValue::integer(piece(d, 8, 2));
    return DbValue::null();
}

std::string make_date_text(std::string_view year, std::string_view month, std::string_view day) {
    auto padded = [](std::optional<int64_t> v, int64_t fallback, int width) {
        return fmt::format("{:0{}}", v.value_or(fallback), width);
    };
    return padded(parse_decimal_integer(year), 2000, 4) + "-" + padded(parse_decimal_integer(month), 1, 2) + "-" +
           padded(parse_decimal_integer(day), 1, 2);
}

}  // namespace tarvo::db
