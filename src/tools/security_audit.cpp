// The audit scanners on RE2: every pattern runs in time linear in the line, so
// a long line cannot stall an audit.  `\s` in the rule texts keeps its Unicode
// meaning (any White_Space character), which RE2's own `\s` (ASCII only) lacks,
// so it is widened before compiling.
#include "tools/security_audit.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

// The Unicode White_Space set as an RE2 class.
constexpr std::string_view kUnicodeSpace = R"([\t\n\x0B\f\r\x{85}\p{Z}])";

std::unique_ptr<RE2> compile(std::string_view rule) {
    std::string pattern;
    for (size_t i = 0; i < rule.size(); ++i) {
        if (rule[i] == '\\' && i + 1 < rule.size()) {
            if (rule[i + 1] == 's') pattern.append(kUnicodeSpace);
            else pattern.append(rule.substr(i, 2));
            ++i;
            continue;
        }
        pattern += rule[i];
    }
    RE2::Options options;
    options.set_log_errors(false);
    return std::make_unique<RE2>(pattern, options);
}

struct Rule {
    std::string_view pattern;
    std::string_view title;
};

constexpr Rule kSqlRules[] = {
    {R"((?i)SELECT\s+.*\s+FROM\s+.*WHERE\s+.*\+)", "Potential SQL injection: string concatenation in SELECT"},
    {R"((?i)INSERT\s+INTO\s+.*VALUES.*\+)", "Potential SQL injection: string concatenation in INSERT"},
    {R"((?i)UPDATE\s+.*SET.*WHERE.*\+)", "Potential SQL injection: string concatenation in UPDATE"},
    {R"((?i)DELETE\s+FROM.*WHERE.*\+)", "Potential SQL injection: string concatenation in DELETE"},
    {R"((?i)query\s*=\s*".*\+.*")", "String concatenation in query construction"},
};

constexpr Rule kXssRules[] = {
    {R"((?i)innerHTML\s*=\s*.*)", "Potential XSS: direct assignment to innerHTML"},
    {R"((?i)eval\s*\(.*)", "Potential XSS: use of eval"},
    {R"((?i)document\.write\s*\(.*)", "Potential XSS: use of document.write"},
    {R"(<.*\{\{.*\}\}.*>)", "Potential XSS: unescaped template variable"},
};

// What a rule set writes into each of its findings.
struct RuleSet {
    std::string_view id_prefix;
    std::string_view category;
    std::string_view description;  // "{}" takes the rule's title
    std::string_view recommendation;
    std::string_view cwe;
    AuditSeverity severity;
};

std::vector<SecurityFinding> scan_rules(std::string_view source, std::span<const Rule> rules, const RuleSet& set) {
    std::vector<SecurityFinding> out;
    const std::vector<std::string_view> lines = split_source_lines(source);
    for (const Rule& rule : rules) {
        const std::unique_ptr<RE2> pattern = compile(rule.pattern);
        if (!pattern->ok()) continue;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!RE2::PartialMatch(lines[i], *pattern)) continue;
            out.push_back(SecurityFinding{fmt::format("{}{:04}", set.id_prefix, out.size() + 1), std::string(set.category),
                                          std::string(rule.title), fmt::format(fmt::runtime(set.description), rule.title),
                                          std::string(trim_unicode_space(lines[i])), std::string(set.recommendation),
                                          std::string(set.cwe), i + 1, 0, set.severity});
        }
    }
    return out;
}

constexpr std::string_view kGeneralRecommendation =
    "Move secrets to environment variables or dedicated secret management system";

// The first four and the last four characters around "..."; a match of one to
// four bytes becomes as many stars.
std::string mask_secret(std::string_view match) {
    if (match.size() < 5) return std::string(match.size(), '*');
    std::vector<size_t> starts;
    for (size_t i = 0; i < match.size(); i += utf8_decode(match, i).length) starts.push_back(i);
    const size_t head_end = starts.size() > 4 ? starts[4] : match.size();
    const size_t tail_start = starts.size() > 4 ? starts[starts.size() - 4] : 0;
    return fmt::format("{}...{}", match.substr(0, head_end), match.substr(tail_start));
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

SecretScanner::SecretScanner() {
    const struct {
        std::string_view name;
        std::string_view pattern;
        AuditSeverity severity;
        std::string_view recommendation;
    } table[] = {
        {"AWS_ACCESS_KEY", R"(AKIA[0-9A-Z]{16})", AuditSeverity::Critical, kGeneralRecommendation},
        {"AWS_SECRET_KEY", R"(aws_secret_access_key\s*=\s*['"]?[A-Za-z0-9/+=]{40}['"]?)", AuditSeverity::Critical,
         kGeneralRecommendation},
        {"JWT_TOKEN", R"(eyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.?[A-Za-z0-9_.+-]*)", AuditSeverity::High,
         kGeneralRecommendation},
        {"PRIVATE_KEY", R"(-----BEGIN RSA PRIVATE KEY-----)", AuditSeverity::Critical,
         "Move private keys to secure key management system (e.g., AWS KMS, Vault)"},
        {"DATABASE_URL", R"((mongodb|postgres|mysql)://[a-zA-Z0-9:@/._-]+)", AuditSeverity::High,
         "Move database credentials to environment variables"},
        {"HARDCODED_PASSWORD", R"(password\s*=\s*['"]([^'"]{6,})['"])", AuditSeverity::High,
         "Move passwords to environment variables or secret manager"},
        {"SLACK_TOKEN", R"(xox[baprs]-[0-9]{10,13}-[0-9]{10,13}[a-zA-Z0-9-]*)", AuditSeverity::Critical,
         kGeneralRecommendation},
        {"GITHUB_TOKEN", R"(ghp_[A-Za-z0-9_]{36})", AuditSeverity::Critical, kGeneralRecommendation},
        {"API_KEY", R"(api[_-]?key\s*[:=]\s*['"]?[a-zA-Z0-9_-]{32,}['"]?)", AuditSeverity::High, kGeneralRecommendation},
    };
    for (const auto& row : table) entries_.push_back(Entry{row.name, compile(row.pattern), row.severity, row.recommendation});
}

SecretScanner::~SecretScanner() = default;
SecretScanner::SecretScanner(SecretScanner&&) noexcept = default;
SecretScanner& SecretScanner::operator=(SecretScanner&&) noexcept = default;

SecretScanner secret_scanner_new() { return SecretScanner(); }
SecretScanner secret_scanner_default() { return SecretScanner(); }

std::vector<SecurityFinding> sql_injection_scan(std::string_view source) {
    static constexpr RuleSet kSet{"SEC-SQL-", "SQL Injection", "Detected potential SQL injection: {}",
                                  "Use parameterized queries or prepared statements", "CWE-89: SQL Injection",
                                  AuditSeverity::Critical};
    return scan_rules(source, kSqlRules, kSet);
}

std::vector<SecurityFinding> xss_scan(std::string_view source) {
    static constexpr RuleSet kSet{"SEC-XSS-", "Cross-Site Scripting (XSS)", "Detected potential XSS vulnerability: {}",
                                  "Use proper output encoding/escaping", "CWE-79: Cross-site Scripting",
                                  AuditSeverity::High};
    return scan_rules(source, kXssRules, kSet);
}

std::vector<SecurityFinding> secret_scanner_scan(const SecretScanner& scanner, std::string_view source,
                                                 std::string_view path) {
    std::vector<SecurityFinding> out;
    const std::vector<std::string_view> lines = split_source_lines(source);
    for (const SecretScanner::Entry& entry : scanner.entries()) {
        const std::string lowered_name = utf8_to_lower(entry.name);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            re2::StringPiece rest(line.data(), line.size());
            re2::StringPiece piece;
            while (!rest.empty() && entry.pattern->Match(rest, 0, rest.size(), RE2::UNANCHORED, &piece, 1)) {
                const std::string_view match(piece.data(), piece.size());
                const std::string masked = mask_secret(match);
                out.push_back(SecurityFinding{
                    fmt::format("SEC-{:04}", out.size() + 1), "Secret Detection",
                    fmt::format("Potential {} detected", entry.name),
                    fmt::format("Found what appears to be a {} in file {}: {}", lowered_name, path, masked),
                    replace_all(std::string(trim_unicode_space(line)), match, masked), std::string(entry.recommendation),
                    "CWE-798: Use of Hard-coded Credentials", i + 1, static_cast<uint64_t>(match.data() - line.data()),
                    entry.severity});
                // Matches do not overlap; no pattern matches the empty text.
                if (match.empty()) break;
                rest.remove_prefix(static_cast<size_t>(match.data() + match.size() - rest.data()));
            }
        }
    }
    return out;
}

std::vector<SecurityFinding> security_audit_source(const SecretScanner& scanner, std::string_view source,
                                                   std::string_view path) {
    std::vector<SecurityFinding> all = secret_scanner_scan(scanner, source, path);
    for (auto* scan : {&sql_injection_scan, &xss_scan}) {
        std::vector<SecurityFinding> more = scan(source);
        all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::stable_sort(all.begin(), all.end(), [](const SecurityFinding& a, const SecurityFinding& b) {
        const bool a_critical = a.severity == AuditSeverity::Critical;
        const bool b_critical = b.severity == AuditSeverity::Critical;
        if (a_critical != b_critical) return a_critical;
        return a.line < b.line;
    });
    return all;
}

}  // namespace tarvo
