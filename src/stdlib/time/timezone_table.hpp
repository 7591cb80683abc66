// The time module's zone vocabulary: the fixed-offset zones that zone and city
// names resolve to, a constant table compiled in; no operating-system zone
// database is read and no zone carries daylight-saving rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

struct TimeZoneInfo {
    std::string_view id;            // "Asia/Jakarta"
    std::string_view abbreviation;  // "WIB"
    std::string_view description;   // "Jakarta (Waktu Indonesia Barat)"
    double offset_hours;            // 7, 5.5, -3
    int32_t offset_seconds;         // 25200
};

// Any text gives a zone: names are lower-cased (full Unicode rules), spaces and
// hyphens become "_", and the result must equal a key exactly; a text that
// matches no key (the empty text included) gives Asia/Jakarta.
const TimeZoneInfo& resolve_time_zone(std::string_view name);

// Lower-cases a text by the full Unicode rules (so "É" and "İ" change too).
// Zone and city lookups compare names in this form.
std::string lower_case_unicode(std::string_view text);

}  // namespace tarvo
