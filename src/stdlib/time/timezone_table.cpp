// The constant zone tables of the time module and the name resolution over
// them.  Zone 0 (Asia/Jakarta) doubles as the answer for every unknown name,
// so resolution never fails.
#include "stdlib/time/timezone_table.hpp"

#include <array>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tarvo {

namespace {

// The two offset columns are kept in step by hand, with seconds equal to hours × 3600 (5.5 gives
// 19800). `kZoneKeys` refers to zones by their position in this table, so reordering it rewires
// the keys; entry 0 is the fallback for unknown names.
constexpr std::array<TimeZoneInfo, 24> kZones = {{
    {"Asia/Jakarta", "WIB", "Jakarta (Waktu Indonesia Barat)", 7, 25200},
    {"Asia/Makassar", "WITA", "Makassar (Waktu Indonesia Tengah)", 8, 28800},
    {"Asia/Jayapura", "WIT", "Jayapura (Waktu Indonesia Timur)", 9, 32400},
    {"Asia/Singapore", "SGT", "Singapura (Singapore Time)", 8, 28800},
    {"Asia/Kuala_Lumpur", "MYT", "Kuala Lumpur (Malaysia Time)", 8, 28800},
    {"Asia/Bangkok", "ICT", "Bangkok / Hanoi (Indochina Time)", 7, 25200},
    {"Asia/Tokyo", "JST", "Tokyo (Japan Standard Time)", 9, 32400},
    {"Asia/Seoul", "KST", "Seoul (Korea Standard Time)", 9, 32400},
    {"Asia/Shanghai", "CST", "Beijing / Shanghai (China Standard Time)", 8, 28800},
    {"Asia/Kolkata", "IST", "New Delhi / Mumbai (India Standard Time)", 5.5, 19800},
    {"Asia/Dubai", "GST", "Dubai (Gulf Standard Time)", 4, 14400},
    {"Asia/Riyadh", "AST", "Mekkah / Riyadh (Arabia Standard Time)", 3, 10800},
    {"Europe/London", "GMT", "London (Greenwich Mean Time / UTC)", 0, 0},
    {"Europe/Paris", "CET", "Paris / Berlin (Central European Time)", 1, 3600},
    {"Europe/Moscow", "MSK", "Moskow (Moscow Standard Time)", 3, 10800},
    {"Africa/Cairo", "EET", "Kairo (Eastern European Time)", 2, 7200},
    {"America/New_York", "EST", "New York (Eastern Standard Time)", -5, -18000},
    {"America/Chicago", "CST", "Chicago (Central Standard Time)", -6, -21600},
    {"America/Denver", "MST", "Denver (Mountain Standard Time)", -7, -25200},
    {"America/Los_Angeles", "PST", "Los Angeles / California (Pacific Standard Time)", -8, -28800},
    {"America/Sao_Paulo", "BRT", "São Paulo (Brasília Time)", -3, -10800},
    {"Pacific/Honolulu", "HST", "Honolulu (Hawaii-Aleutian Standard Time)", -10, -36000},
    {"Pacific/Auckland", "NZST", "Auckland (New Zealand Standard Time)", 12, 43200},
    {"Australia/Sydney", "AEST", "Sydney (Australian Eastern Time)", 10, 36000},
}};

struct ZoneKey {
    std::string_view key;  // normalised form
    // A `uint8_t` index is enough for the 24 zones.
    uint8_t zone;          // index into kZones
};

// Daylight-time abbreviations (edt, pdt, bst, ...) deliberately select the
// zone with its standard offset: the table knows no seasons.  The bare "cst"
// is ambiguous (China, US Central) and so is no key at all.
constexpr ZoneKey kZoneKeys[] = {
    {"wib", 0}, {"jawa", 0}, {"medan", 0}, {"jakarta", 0}, {"bandung", 0}, {"surabaya", 0},
    {"semarang", 0}, {"sumatera", 0}, {"pontianak", 0}, {"asia/jakarta", 0},
    {"wita", 1}, {"bali", 1}, {"manado", 1}, {"mataram", 1}, {"makassar", 1}, {"denpasar", 1},
    {"sulawesi", 1}, {"balikpapan", 1}, {"banjarmasin", 1}, {"asia/makassar", 1},
    {"wit", 2}, {"ambon", 2}, {"papua", 2}, {"sorong", 2}, {"maluku", 2}, {"merauke", 2},
    {"jayapura", 2}, {"manokwari", 2}, {"asia/jayapura", 2},
    {"sgt", 3}, {"singapore", 3}, {"singapura", 3}, {"asia/singapore", 3},
    {"myt", 4}, {"malaysia", 4}, {"kuala_lumpur", 4}, {"asia/kuala_lumpur", 4},
    {"ict", 5}, {"hanoi", 5}, {"bangkok", 5}, {"vietnam", 5}, {"thailand", 5}, {"asia/bangkok", 5},
    {"jst", 6}, {"tokyo", 6}, {"osaka", 6}, {"kyoto", 6}, {"jepang", 6}, {"asia/tokyo", 6},
    {"kst", 7}, {"seoul", 7}, {"korea", 7}, {"asia/seoul", 7},
    {"hkt", 8}, {"china", 8}, {"beijing", 8}, {"shanghai", 8}, {"cst_asia", 8}, {"tiongkok", 8},
    {"hong_kong", 8}, {"asia/shanghai", 8}, {"asia/hong_kong", 8},
    {"ist", 9}, {"delhi", 9}, {"india", 9}, {"mumbai", 9}, {"new_delhi", 9}, {"asia/kolkata", 9},
    {"gst", 10}, {"uae", 10}, {"dubai", 10}, {"abu_dhabi", 10}, {"asia/dubai", 10},
    {"ast", 11}, {"mecca", 11}, {"saudi", 11}, {"riyadh", 11}, {"mekkah", 11}, {"asia/riyadh", 11},
    {"uk", 12}, {"gmt", 12}, {"utc", 12}, {"bst", 12}, {"london", 12}, {"inggris", 12}, {"europe/london", 12},
    {"cet", 13}, {"roma", 13}, {"paris", 13}, {"eropa", 13}, {"berlin", 13}, {"madrid", 13},
    {"amsterdam", 13}, {"europe/paris", 13}, {"europe/berlin", 13},
    {"msk", 14}, {"rusia", 14}, {"moscow", 14}, {"moskow", 14}, {"europe/moscow", 14},
    {"eet", 15}, {"cairo", 15}, {"kairo", 15}, {"mesir", 15}, {"africa/cairo", 15},
    {"ny", 16}, {"est", 16}, {"edt", 16}, {"amerika", 16}, {"new_york", 16}, {"america/new_york", 16},
    {"cdt", 17}, {"cst_us", 17}, {"chicago", 17}, {"america/chicago", 17},
    {"mst", 18}, {"mdt", 18}, {"denver", 18}, {"america/denver", 18},
    {"la", 19}, {"pst", 19}, {"pdt", 19}, {"california", 19}, {"los_angeles", 19}, {"america/los_angeles", 19},
    {"brt", 20}, {"brazil", 20}, {"sao_paulo", 20}, {"america/sao_paulo", 20},
    {"hst", 21}, {"hawaii", 21}, {"honolulu", 21}, {"pacific/honolulu", 21},
    {"nzst", 22}, {"auckland", 22}, {"new_zealand", 22}, {"pacific/auckland", 22},
    {"aest", 23}, {"aedt", 23}, {"sydney", 23}, {"australia", 23}, {"australia/sydney", 23},
};

// This is evaluated at compile time. The longest key is "america/los_angeles" at 19 bytes, so
// `resolve_time_zone` rejects any name longer than 57 bytes without lower-casing it.
constexpr size_t kLongestKey = [] {
    size_t n = 0;
    for (const ZoneKey& k : kZoneKeys) n = k.key.size() > n ? k.key.size() : n;
    return n;
}();

}  // namespace

// Empty input gives empty output. Each piece's lower-cased UTF-8 is appended to `out` in order.
std::string lower_case_unicode(std::string_view text) {
    // ICU strings have 32-bit lengths, so a huge text is mapped in pieces cut
    // at character boundaries.
    constexpr size_t kPiece = size_t{1} << 30;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.size() - pos > kPiece ? pos + kPiece : text.size();
        // UTF-8 continuation bytes match 10xxxxxx, and at most three of them follow a lead byte.
        // Backing the cut up over them keeps every character whole within a single piece.
        for (int back = 0; back < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        // Each piece is at most 2^30 bytes, so its length fits in the `int32_t` that ICU takes.
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data() + pos, static_cast<int32_t>(end - pos)));
        // The root locale applies no language-specific casing rules, so the result does not depend
        // on the process locale.
        u.toLower(icu::Locale::getRoot());
        u.toUTF8String(out);
        pos = end;
    }
    return out;
}

const TimeZoneInfo& resolve_time_zone(std::string_view name) {
    // Lower-casing shrinks a character to no less than a third of its bytes
    // (KELVIN SIGN to "k"), so a longer name cannot become any key.
    if (name.size() > 3 * kLongestKey) return kZones[0];
    std::string key = lower_case_unicode(name);
    // Only the ASCII space and hyphen are rewritten, so "New York" and "new-york" both become
    // "new_york"; other whitespace is left as it is.
    for (char& c : key)
        if (c == ' ' || c == '-') c = '_';
    // A linear scan that returns the zone of the first key equal to the normalised name.
    for (const ZoneKey& k : kZoneKeys)
        if (k.key == key) return kZones[k.zone];
    return kZones[0];
}

}  // namespace tarvo
