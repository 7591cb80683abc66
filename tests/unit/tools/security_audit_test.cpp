// The audit scanners: rule matching and numbering, the secret scanner's masking
// and columns, and the audit's ordering.
#include "tools/security_audit.hpp"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// "ID@line" per finding, in order.
std::vector<std::string> ids(const std::vector<SecurityFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.id + "@" + std::to_string(f.line));
    return out;
}

std::vector<std::string> titles(const std::vector<SecurityFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.title);
    return out;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(SqlInjectionScan, RulesAndNumbering) {
    auto f = sql_injection_scan("  x = select a FROM t where id = 1 + 2  ");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].id, "SEC-SQL-0001");
    EXPECT_EQ(f[0].severity, AuditSeverity::Critical);
    EXPECT_EQ(f[0].code, "x = select a FROM t where id = 1 + 2");
    EXPECT_EQ(f[0].description, "Detected potential SQL injection: Potential SQL injection: string concatenation in SELECT");
    EXPECT_EQ(f[0].cwe, "CWE-89: SQL Injection");
    EXPECT_EQ(f[0].column, 0u);
    // Rule by rule, then line by line: the DELETE line comes third.
    EXPECT_EQ(ids(sql_injection_scan("DELETE FROM t WHERE a = \" + b\n"
                                     "SELECT x FROM t WHERE a = \" + b\r\n"
                                     "SELECT y FROM u WHERE a = \" + b")),
              (Texts{"SEC-SQL-0001@2", "SEC-SQL-0002@3", "SEC-SQL-0003@1"}));
    EXPECT_EQ(titles(sql_injection_scan("SELECT a FROM t WHERE b + 1; UPDATE t SET a WHERE b + 1")),
              (Texts{"Potential SQL injection: string concatenation in SELECT",
                     "Potential SQL injection: string concatenation in UPDATE"}));
    // White space in the Unicode sense separates the keywords.
    EXPECT_EQ(sql_injection_scan("SELECT\u00A0a\u2003FROM t WHERE b +").size(), 1u);
    EXPECT_TRUE(sql_injection_scan("SELECT a FROM t WHERE b = ?").empty());
    EXPECT_TRUE(sql_injection_scan("").empty());
}

TEST(XssScan, Rules) {
    EXPECT_TRUE(xss_scan("hasil = evaluasi(kode)").empty());
    EXPECT_EQ(titles(xss_scan("my_eval (x)")), (Texts{"Potential XSS: use of eval"}));
    EXPECT_EQ(titles(xss_scan("<h1>{{ nama }}</h1>")), (Texts{"Potential XSS: unescaped template variable"}));
    EXPECT_TRUE(xss_scan("h1 {{ nama }} h1").empty());
    auto f = xss_scan("el.innerHTML = x\ndocument.write(y)");
    EXPECT_EQ(ids(f), (Texts{"SEC-XSS-0001@1", "SEC-XSS-0002@2"}));
    EXPECT_EQ(f[1].severity, AuditSeverity::High);
    EXPECT_EQ(f[1].recommendation, "Use proper output encoding/escaping");
}

TEST(SecretScanner, MatchesMasksAndColumns) {
    const SecretScanner scanner = secret_scanner_new();
    auto f = secret_scanner_scan(scanner, "url = \"postgres://user:rahasia@auth/db\"", "app.trv");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].id, "SEC-0001");
    EXPECT_EQ(f[0].title, "Potential DATABASE_URL detected");
    EXPECT_EQ(f[0].description, "Found what appears to be a database_url in file app.trv: post...h/db");
    EXPECT_EQ(f[0].code, "url = \"post...h/db\"");
    EXPECT_EQ(f[0].column, 7u);
    EXPECT_EQ(f[0].severity, AuditSeverity::High);
    EXPECT_EQ(f[0].recommendation, "Move database credentials to environment variables");
    EXPECT_EQ(f[0].cwe, "CWE-798: Use of Hard-coded Credentials");

    const struct {
        const char* source;
        size_t count;
    } cases[] = {
        {"PASSWORD = \"rahasia123\"", 0},
        {"password = \"lima5\"", 0},
        {"password = \"enam66\"", 1},
        {"password\u3000=\u00A0'enam66'", 1},
        {"a = AKIAABCDEFGHIJKLMNOP; b = AKIAQRSTUVWXYZ234567", 2},
        {"-----BEGIN RSA PRIVATE KEY-----", 1},
        {"token: ghp_abcdefghijklmnopqrstuvwxyz0123456789", 1},
        {"api_key = \"0123456789abcdef0123456789abcdef\"", 1},
        {"api_key = \"0123456789abcdef\"", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(secret_scanner_scan(scanner, c.source, "f").size(), c.count) << c.source;

    f = secret_scanner_scan(scanner, "x\na = AKIAABCDEFGHIJKLMNOP; b = AKIAQRSTUVWXYZ234567", "f");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].line, 2u);
    EXPECT_EQ(f[0].column, 4u);
    EXPECT_EQ(f[1].column, 30u);
    EXPECT_EQ(f[1].id, "SEC-0002");
    EXPECT_EQ(f[0].code, "a = AKIA...MNOP; b = AKIAQRSTUVWXYZ234567");
}

TEST(SecurityAudit, CriticalFirstThenByLine) {
    const SecretScanner scanner = secret_scanner_default();
    const std::string source =
        "a\n"
        "eval(x)\n"                                     // XSS, High, line 2
        "a\n"
        "a\n"
        "db = \"mysql://root:pw@localhost/app\"\n"     // secret, High, line 5
        "a\n"
        "el.innerHTML = y\n"                            // XSS, High, line 7
        "a\n"
        "q = \"SELECT a FROM t WHERE id = \" + id\n";   // SQL, Critical, line 9
    EXPECT_EQ(ids(security_audit_source(scanner, source, "f.trv")),
              (Texts{"SEC-SQL-0001@9", "SEC-XSS-0002@2", "SEC-0001@5", "SEC-XSS-0001@7"}));
}
