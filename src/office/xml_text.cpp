/*
 * Strips characters that XML 1.0 forbids from text and writes U+FFFD for a decoded replacement of
 * length one, and formats UTC instants as RFC 3339 text, which package_timestamp applies to the
 * current clock.
 */
#include "office/xml_text.hpp"

#include <chrono>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tarvo::office {

std::string xml_allowed_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Printable ASCII is copied without decoding; control bytes and non-ASCII bytes go through
        // utf8_decode and the XML check.
        if (b >= 0x20 && b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const Utf8Char ch = utf8_decode(text, i);
        // A one-byte U+FFFD result is written as U+FFFD, while allowed code points keep their
        // original bytes.
        if (ch.code_point == kReplacementCharacter && ch.length == 1) utf8_append(out, kReplacementCharacter);
        else if (xml_char_allowed(ch.code_point)) out.append(text.substr(i, ch.length));
        i += ch.length;
    }
    return out;
}

std::string rfc3339_utc_timestamp(std::chrono::system_clock::time_point instant) {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ns / 1'000'000'000);
    const int64_t fraction = ns % 1'000'000'000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // Fraction 250,000,000 ns gives ".250", 2,000 ns gives ".000002", and 1,500 ns needs all nine
    // digits: ".000001500".
    if (fraction % 1'000'000 == 0 && fraction != 0) out += fmt::format(".{:03}", fraction / 1'000'000);
    else if (fraction % 1'000 == 0 && fraction != 0) out += fmt::format(".{:06}", fraction / 1'000);
    else if (fraction != 0) out += fmt::format(".{:09}", fraction);
    return out + "+00:00";
}

std::string package_timestamp() { return rfc3339_utc_timestamp(std::chrono::system_clock::now()); }

}  // namespace tarvo::office
