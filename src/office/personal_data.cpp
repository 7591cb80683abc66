#include "office/personal_data.hpp"

#include <array>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tarvo::office {

namespace {

struct MaskRule {
    const char* pattern;
    const char* replacement;
};

// Applied in this order: the asterisks of an identity or mobile number break
// its digit run, so the account rule cannot mask those digits again.  ICU
// rather than RE2 because \d and \b must follow Unicode digits and words.
constexpr std::array<MaskRule, 4> kMaskRules{{
    {R"(\b(\d{6})\d{6}(\d{4})\b)", "$1******$2"},
    {R"(\b(08\d{2}|\+628\d{2})\d{3,5}(\d{4})\b)", "$1****$2"},
    {R"(\b(\d{4})\d{4,8}(\d{2})\b)", "$1****$2"},
    {R"(\b([a-zA-Z0-9])[a-zA-Z0-9._%+-]*([a-zA-Z0-9])@([a-zA-Z0-9.-]+\.[a-zA-Z]{2,})\b)", "$1***$2@$3"},
}};

struct CompiledRule {
    std::unique_ptr<icu::RegexPattern> pattern;  // null when the engine refused it
    icu::UnicodeString replacement;
};

// Compiled once; a pattern is shared between threads, its matchers are not.
const std::array<CompiledRule, 4>& compiled_rules() {
    static const std::array<CompiledRule, 4> rules = [] {
        std::array<CompiledRule, 4> out;
        for (size_t i = 0; i < kMaskRules.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            out[i].pattern.reset(
                icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kMaskRules[i].pattern), 0, where, status));
            if (U_FAILURE(status)) out[i].pattern.reset();
            out[i].replacement = icu::UnicodeString::fromUTF8(kMaskRules[i].replacement);
        }
        return out;
    }();
    return rules;
}

}  // namespace

std::string mask_personal_data(std::string_view text) {
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    bool changed = false;
    for (const CompiledRule& rule : compiled_rules()) {
        if (!rule.pattern) continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(current, status));
        if (U_FAILURE(status)) continue;
        if (!matcher->find()) continue;
        matcher->reset();
        icu::UnicodeString next = matcher->replaceAll(rule.replacement, status);
        if (U_FAILURE(status)) continue;
        current = std::move(next);
        changed = true;
    }
    // Untouched text goes back byte for byte, even where it is not UTF-8.
    if (!changed) return std::string(text);
    std::string out;
    current.toUTF8String(out);
    return out;
}

}  // namespace tarvo::office
