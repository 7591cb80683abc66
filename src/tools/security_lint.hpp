// The source security lint: a line-by-line scan of Tarvo source text for SQL or
// shell text built by concatenation, secrets written into the code, dynamic
// evaluation, personal data that is printed or logged, and endless loops that
// keep growing a collection.  Substring tests only; the program is not parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvo {

enum class LintSeverity : uint8_t { Critical, High, Medium, Low };

struct SecurityLintFinding {
    std::string rule_id;
    LintSeverity severity = LintSeverity::High;
    std::string message;
    uint64_t line = 0;
    std::string remediation;
};

// The findings in line order, and within a line in rule order; a loop's finding
// comes on its closing line with the line number where the loop started.
std::vector<SecurityLintFinding> lint_source_security(std::string_view source);

// "Critical", "High", "Medium", "Low".
std::string_view serialize_lint_severity(LintSeverity severity);
// {"rule_id", "severity", "message", "line", "remediation"}, in this order.
nlohmann::ordered_json serialize_security_lint_finding(const SecurityLintFinding& finding);

}  // namespace tarvo
