// The security audit scanners: regular-expression rule sets for SQL injection
// and cross-site scripting, and a secret scanner for credentials written into
// source files.  `security_audit_source` runs all three on one file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tarvo {

enum class AuditSeverity : uint8_t { Critical, High, Medium, Low, Info };

struct SecurityFinding {
    std::string id;
    std::string category;
    std::string title;
    std::string description;
    std::string code;
    std::string recommendation;
    std::string cwe;
    uint64_t line = 0;
    // Secret findings: the match's byte offset in its line; 0 otherwise.
    uint64_t column = 0;
    AuditSeverity severity = AuditSeverity::High;
};

// The nine secret patterns, compiled once when the scanner is made and only
// read afterwards, so one scanner serves every file of an audit.
class SecretScanner {
public:
    struct Entry {
        std::string_view name;
        std::unique_ptr<re2::RE2> pattern;
        AuditSeverity severity;
        std::string_view recommendation;
    };

    SecretScanner();
    ~SecretScanner();
    SecretScanner(SecretScanner&&) noexcept;
    SecretScanner& operator=(SecretScanner&&) noexcept;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

std::vector<SecurityFinding> sql_injection_scan(std::string_view source);
std::vector<SecurityFinding> xss_scan(std::string_view source);

SecretScanner secret_scanner_new();
SecretScanner secret_scanner_default();
// `path` is only named in the findings' descriptions.
std::vector<SecurityFinding> secret_scanner_scan(const SecretScanner& scanner, std::string_view source,
                                                 std::string_view path);

// Secrets, SQL and XSS findings in one list: every Critical finding first, each
// group by line; identifiers keep each rule set's own numbering.
std::vector<SecurityFinding> security_audit_source(const SecretScanner& scanner, std::string_view source,
                                                   std::string_view path);

}  // namespace tarvo
