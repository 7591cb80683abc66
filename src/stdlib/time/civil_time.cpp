// Clocks, the calendar and the time-pattern renderer of the time builtins.
// Civil dates go through the <chrono> calendar types; all arithmetic on
// seconds happens only after the calendar range has been checked, so no sum
// here can overflow.
#include "stdlib/time/civil_time.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/wait_clock.hpp"
#include "runtime/numeric.hpp"

namespace tarvo {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// One year inside the ±32767 range of std::chrono::year, so an in-range instant shifted by an
// offset of up to a day still lands on a year that year_month_day can hold.
constexpr int32_t kFirstYear = -32766;
constexpr int32_t kLastYear = 32766;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 through sys_days, so day_number(1970, 1, 1) is 0; being constexpr, it lets
// both second bounds below be computed at compile time.
constexpr int64_t day_number(int32_t y, unsigned m, unsigned d) {
    return sys_days{year{y} / std::chrono::month{m} / std::chrono::day{d}}.time_since_epoch().count();
}

// The first second of January 1 of kFirstYear; kLastSecond is 23:59:59 on December 31 of
// kLastYear, so both bounds are inclusive.
constexpr int64_t kFirstSecond = day_number(kFirstYear, 1, 1) * kSecondsPerDay;
constexpr int64_t kLastSecond = day_number(kLastYear, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1;

// Rounds toward negative infinity where `/` truncates: floor_div(-1, 86400) gives 0 from `/`, then
// the nonzero remainder and the differing signs lower it to -1, so second -1 falls on day -1
// (1969-12-31).
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

constexpr std::array<std::string_view, 7> kWeekdayAbbr = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kWeekdayFull = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                          "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonthAbbr = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthFull = {"January", "February", "March",     "April",
                                                         "May",     "June",     "July",      "August",
                                                         "September", "October", "November", "December"};

}  // namespace

// Flooring keeps the nanosecond part in [0, 1e9) before 1970 as well: ns = -1 gives s = -1 and
// 999999999 nanoseconds.
Instant wall_clock_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    int64_t s = floor_div(ns, 1'000'000'000);
    return Instant{s, static_cast<uint32_t>(ns - s * 1'000'000'000)};
}

// Nanoseconds from base to wait_clock_now(); a base that lies after that point gives a negative
// count.
int64_t monotonic_nanos_since(std::chrono::steady_clock::time_point base) {
    auto elapsed = wait_clock_now() - base;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
}

bool seconds_in_calendar(int64_t seconds) { return seconds >= kFirstSecond && seconds <= kLastSecond; }

// Any number whose converted seconds fall outside the calendar range gives nullopt; the nanosecond
// part is always 0.
std::optional<Instant> instant_from_epoch_number(double x) {
    int64_t s = double_to_int64_saturating(x);
    if (!seconds_in_calendar(s)) return std::nullopt;
    return Instant{s, 0};
}

// Offsets of a day or more in either direction become 0 (UTC), so 90000 gives 0 and 86399 stays;
// this bound is what the year margin above allows for.
int32_t usable_offset_seconds(int32_t offset_seconds) {
    return offset_seconds >= -86399 && offset_seconds <= 86399 ? offset_seconds : 0;
}

// Shifts to local seconds before splitting, so date and time of day are both local; floor_div
// keeps of_day in [0, 86399], so local = -1 gives day -1 at 23:59:59. iso_weekday runs from 1
// (Monday) to 7 (Sunday), and day_of_year counts from 1 on January 1.
CivilDateTime civil_at_offset(Instant instant, int32_t offset_seconds) {
    int64_t local = instant.seconds + usable_offset_seconds(offset_seconds);
    int64_t day = floor_div(local, kSecondsPerDay);
    int64_t of_day = local - day * kSecondsPerDay;
    sys_days date{days{day}};
    year_month_day ymd{date};
    sys_days new_year{ymd.year() / std::chrono::January / 1};
    CivilDateTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<unsigned>(ymd.month());
    c.day = static_cast<unsigned>(ymd.day());
    c.hour = static_cast<unsigned>(of_day / 3600);
    c.minute = static_cast<unsigned>(of_day / 60 % 60);
    c.second = static_cast<unsigned>(of_day % 60);
    c.iso_weekday = std::chrono::weekday{date}.iso_encoding();
    c.day_of_year = static_cast<unsigned>((date - new_year).count() + 1);
    return c;
}

std::string offset_text_from_hours(double hours) {
    const char* sign = hours >= 0 ? "+" : "-";
    double a = std::fabs(hours);
    double whole = std::floor(a);
    double minutes = std::round((a - whole) * 60);
    auto clamp32 = [](double v) -> int64_t {
        if (std::isnan(v)) return 0;
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return -2147483648LL;
        return static_cast<int64_t>(v);
    };
    return sign + zero_padded(clamp32(whole), 2) + ":" + zero_padded(clamp32(minutes), 2);
}

// The width counts digits only, and the minus sign goes before them: zero_padded(-5, 2) is "-05"
// and zero_padded(7, 4) is "0007".
std::string zero_padded(int64_t value, int width) {
    if (value < 0) {
        // The magnitude of INT64_MIN does not fit an int64, so print it unsigned.
        uint64_t magnitude = uint64_t{0} - static_cast<uint64_t>(value);
        return fmt::format("-{:0{}}", magnitude, width);
    }
    return fmt::format("{:0{}}", value, width);
}

namespace {

RenderedPattern malformed() { return RenderedPattern{RenderedPattern::Malformed, {}}; }

}  // namespace

// Flags after '%' override a specifier's padding: '-' drops it, '_' pads with spaces and '0' with
// zeros, so for day 5 "%-d" gives "5" and "%e" gives " 5".
RenderedPattern format_time_pattern(std::string_view pattern, Instant instant, int32_t offset_seconds,
                                    size_t max_bytes) {
    const int32_t offset = usable_offset_seconds(offset_seconds);
    const CivilDateTime c = civil_at_offset(instant, offset);
    // Hour 0 maps to 12 and hour 13 to 1.
    const unsigned hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    const char* meridiem = c.hour < 12 ? "AM" : "PM";
    // The offset is already within ±86399, so negating it cannot overflow.
    const unsigned offset_abs = static_cast<unsigned>(offset < 0 ? -offset : offset);
    const std::string offset_sign = offset < 0 ? "-" : "+";
    const std::string offset_hh = zero_padded(offset_abs / 3600, 2);
    const std::string offset_mm = zero_padded(offset_abs / 60 % 60, 2);

    std::string out;
    // pad: the flag given ('-', '_', '0') or 0 for the specifier's own padding.
    auto number = [&out](int64_t value, int width, char default_pad, char flag) {
        char pad = flag ? flag : default_pad;
        if (pad == '-') out += fmt::format("{}", value);
        else if (pad == '_') out += fmt::format("{:>{}}", value, width);
        else out += zero_padded(value, width);
    };
    // Adding 100 before the second `%` keeps two-digit years of negative years non-negative: year
    // -1 gives 99.
    auto date_mdy = [&] { out += fmt::format("{:02}/{:02}/{}", c.month, c.day, zero_padded(((c.year % 100) + 100) % 100, 2)); };
    auto time_hms = [&] { out += fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second); };

    for (size_t i = 0; i < pattern.size(); ++i) {
        // Checked before every step; one step adds a few dozen bytes at most.
        if (out.size() > max_bytes) return RenderedPattern{RenderedPattern::TooLarge, {}};
        char ch = pattern[i];
        if (ch != '%') {
            out += ch;
            continue;
        }
        // A lone '%' at the end, or a flag with nothing after it, makes the whole pattern
        // malformed.
        if (++i == pattern.size()) return malformed();
        char flag = 0;
        if (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0') {
            flag = pattern[i];
            if (++i == pattern.size()) return malformed();
        }
        switch (pattern[i]) {
            case 'Y': number(c.year, 4, '0', flag); break;
            // The century floors, so year 1999 gives 19 and year -1 gives -1.
            case 'C': number(floor_div(c.year, 100), 2, '0', flag); break;
            case 'y': number(((c.year % 100) + 100) % 100, 2, '0', flag); break;
            case 'm': number(c.month, 2, '0', flag); break;
            case 'd': number(c.day, 2, '0', flag); break;
            case 'e': number(c.day, 2, '_', flag); break;
            case 'j': number(c.day_of_year, 3, '0', flag); break;
            case 'H': number(c.hour, 2, '0', flag); break;
            case 'k': number(c.hour, 2, '_', flag); break;
            case 'I': number(hour12, 2, '0', flag); break;
            case 'l': number(hour12, 2, '_', flag); break;
            case 'M': number(c.minute, 2, '0', flag); break;
            case 'S': number(c.second, 2, '0', flag); break;
            case 'u': number(c.iso_weekday, 1, '0', flag); break;
            // Converts the ISO weekday to a 0–6 count that starts on Sunday: Sunday's 7 becomes 0.
            case 'w': number(c.iso_weekday % 7, 1, '0', flag); break;
            // Uses the instant's own seconds, not shifted by the offset.
            case 's': number(instant.seconds, 1, '0', flag); break;
            case 'p': out += meridiem; break;
            case 'P': out += c.hour < 12 ? "am" : "pm"; break;
            // The name tables are indexed from 0, and iso_weekday and month start at 1.
            case 'a': out += kWeekdayAbbr[c.iso_weekday - 1]; break;
            case 'A': out += kWeekdayFull[c.iso_weekday - 1]; break;
            case 'b':
            case 'h': out += kMonthAbbr[c.month - 1]; break;
            case 'B': out += kMonthFull[c.month - 1]; break;
            case 'z': out += offset_sign + offset_hh + offset_mm; break;
            case 'Z': out += offset_sign + offset_hh + ":" + offset_mm; break;
            case ':':
                // Only "%:z" is accepted in this form; it is consumed as a unit and prints like
                // %Z.
                if (i + 1 == pattern.size() || pattern[i + 1] != 'z') return malformed();
                ++i;
                out += offset_sign + offset_hh + ":" + offset_mm;
                break;
            // The year is zero-padded to four digits, so year 5 gives "0005-01-01".
            case 'F': out += zero_padded(c.year, 4) + fmt::format("-{:02}-{:02}", c.month, c.day); break;
            case 'T':
            case 'X': time_hms(); break;
            case 'R': out += fmt::format("{:02}:{:02}", c.hour, c.minute); break;
            case 'D':
            case 'x': date_mdy(); break;
            case 'r': out += fmt::format("{:02}:{:02}:{:02} {}", hour12, c.minute, c.second, meridiem); break;
            case 'c':
                // The day is space-padded to width 2, as in "Thu Jan  1 00:00:00 1970".
                out += fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", kWeekdayAbbr[c.iso_weekday - 1],
                                   kMonthAbbr[c.month - 1], c.day, c.hour, c.minute, c.second, c.year);
                break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '%': out += '%'; break;
            // An unknown specifier discards everything rendered so far.
            default: return malformed();
        }
    }
    // The check inside the loop runs before each step, so this one catches what the last step
    // added.
    if (out.size() > max_bytes) return RenderedPattern{RenderedPattern::TooLarge, {}};
    return RenderedPattern{RenderedPattern::Rendered, std::move(out)};
}

}  // namespace tarvo
