// Instants, clocks and civil dates for the time builtins: reading the wall and
// monotonic clocks, turning epoch numbers into instants, breaking an instant
// into its proleptic-Gregorian date and time at a fixed offset, and the
// strftime-style renderer.
//
// The calendar holds UTC dates of the years -32766 to 32766, so that the local
// date at any offset below one day stays within what std::chrono::year
// represents; an epoch number outside it is "not in the calendar" and each
// builtin says what it does then.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Whole seconds since 1970-01-01T00:00:00Z (floored) plus a fraction.
struct Instant {
    int64_t seconds = 0;
    uint32_t nanos = 0;  // 0 .. 999'999'999
};

// The system's real-time clock.  A clock set before 1970 gives a negative instant.
Instant wall_clock_now();

// Nanoseconds from `base` to now on the monotonic clock.
int64_t monotonic_nanos_since(std::chrono::steady_clock::time_point base);

// Whether the UTC date of an instant's whole seconds lies in the calendar.
bool seconds_in_calendar(int64_t seconds);

// The instant of an `angka` taken as epoch seconds (NaN gives 0, the fraction
// is dropped toward zero, values beyond 64 bits saturate), or nothing when its
// day is not in the calendar.
std::optional<Instant> instant_from_epoch_number(double x);

struct CivilDateTime {
    int32_t year;
    unsigned month;        // 1 .. 12
    unsigned day;          // 1 .. 31
    unsigned hour;         // 0 .. 23
    unsigned minute;       // 0 .. 59
    unsigned second;       // 0 .. 59
    unsigned iso_weekday;  // 1 = Monday .. 7 = Sunday
    unsigned day_of_year;  // 1 .. 366
};

// An offset outside -86399 .. 86399 seconds counts as 0.
int32_t usable_offset_seconds(int32_t offset_seconds);

// The local date and time of an instant (which must be in the calendar) at a
// fixed offset from UTC.
CivilDateTime civil_at_offset(Instant instant, int32_t offset_seconds);

// "+07:00", "+05:30", "-03:00" from an offset in hours.
std::string offset_text_from_hours(double hours);

// A number written with at least `width` digits, zero-padded after any sign.
std::string zero_padded(int64_t value, int width);

// Renders a strftime-style pattern for an instant (in the calendar) at a fixed
// offset.  Malformed: a lone "%" at the end or an unknown specifier.  TooLarge:
// the text would pass `max_bytes` (a short pattern can render to a text many
// times its length).  Specifiers: %Y %C %y %m %d %e %j %H %k %I %l %M %S %p %P
// %a %A %b %h %B %u %w %s %z %:z %Z (the offset as "+07:00") %F %T %R %D %r %c
// %x %X %n %t %%; numeric ones take the padding flags "-" (none), "_" (spaces)
// and "0" (zeros).
struct RenderedPattern {
    enum Outcome { Rendered, Malformed, TooLarge } outcome;
    std::string text;  // Rendered
};
RenderedPattern format_time_pattern(std::string_view pattern, Instant instant, int32_t offset_seconds,
                                    size_t max_bytes);

}  // namespace tarvo
