// Plain ASCII takes a quick path; everything else goes through ICU's case map.
#include "base/unicode_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

namespace tarvo {
namespace {

// ICU measures its input in int32_t; larger texts are mapped in pieces cut at
// character boundaries (a final sigma exactly at a cut is the only casualty).
constexpr size_t kCaseMapPiece = size_t{1} << 28;

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string map_case(std::string_view s, bool upper) {
    std::string out;
    if (is_ascii(s)) {
        out.reserve(s.size());
        for (char c : s) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out += c;
        }
        return out;
    }
    icu::StringByteSink<std::string> sink(&out);
    for (size_t start = 0; start < s.size();) {
        size_t end = start + kCaseMapPiece;
        if (end >= s.size()) {
            end = s.size();
        } else {
            for (int back = 0; back < 3 && is_continuation(s[end]); ++back) --end;
        }
        const icu::StringPiece piece(s.data() + start, static_cast<int32_t>(end - start));
        const size_t mark = out.size();
        UErrorCode status = U_ZERO_ERROR;
        if (upper) icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
        else icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
        // Only running out of memory fails here; the piece then stays as it was.
        if (U_FAILURE(status)) {
            out.resize(mark);
            out.append(s.substr(start, end - start));
        }
        start = end;
    }
    return out;
}

}  // namespace

std::string utf8_to_upper(std::string_view s) { return map_case(s, true); }
std::string utf8_to_lower(std::string_view s) { return map_case(s, false); }

}  // namespace tarvo
