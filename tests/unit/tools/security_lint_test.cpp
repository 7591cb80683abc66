// The source security lint: each rule's trigger and its near misses, the order
// of findings, comment lines and the loop tracker.
#include "tools/security_lint.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tarvo;

namespace {

// "RULE@line" per finding, in order.
std::vector<std::string> scan(const std::string& source) {
    std::vector<std::string> out;
    for (const auto& f : lint_source_security(source)) out.push_back(f.rule_id + "@" + std::to_string(f.line));
    return out;
}

using Rules = std::vector<std::string>;

}  // namespace

TEST(SecurityLint, RulesAndNearMisses) {
    const std::string pad(40, ' ');
    const struct {
        std::string source;
        Rules expected;
    } cases[] = {
        {"", {}},
        {"db.query(\"SELECT * FROM t WHERE id = \" + id)", {"TARVO-SEC-001@1"}},
        {"db.Query(\"select * from t\" + id)", {"TARVO-SEC-001@1"}},
        {"select(a + b)", {}},
        {"db.query(\"SELECT * FROM t\")", {}},
        {"shell(\"ls {}\".format(x))", {"TARVO-SEC-003@1"}},
        {"shell(format!(\"ls {}\", x))", {}},
        {"exec(format!(\"ls {}\", x))", {"TARVO-SEC-001@1"}},
        {"misal token = \"abc\"", {}},
        // The line of 31 bytes is the shortest that counts.
        {"misal token = \"abc\"" + std::string(11, ' '), {}},
        {"misal token = \"abc\"" + std::string(12, ' '), {"TARVO-SEC-002@1"}},
        {std::string(12, ' ') + "misal token = \"abc\"", {"TARVO-SEC-002@1"}},
        {"misal token = \"xy\"" + pad, {"TARVO-SEC-002@1"}},
        {"misal token=1" + pad, {}},
        {"kunci = \"AKIA\"", {"TARVO-SEC-002@1"}},
        {"kunci = \"akia\"", {}},
        {"hasil = evaluasi(kode)", {"TARVO-SEC-004@1"}},
        {"cetak(teknik)", {"TARVO-PDP-001@1"}},
        {"cetak(nik + nomor_ktp)", {"TARVO-PDP-001@1", "TARVO-PDP-001@1"}},
        {"misal nik = 1", {}},
        {"// cetak(nik) eval( selama benar", {}},
        {"  * cetak(nik)", {}},
        {"/* cetak(nik)", {}},
        {"selama benar {\n daftar.push(x)\n}", {"TARVO-MEM-001@1"}},
        {"selama benar {\n daftar.push(x)\n berhenti\n}", {}},
        {"selama benar { daftar.push(x) }\nx\n};\n} else {\n}", {"TARVO-MEM-001@1"}},
        {"selama benar {\n jika a {\n }\n daftar.push(x)\n}", {}},
        {"selama benar {\n// henti\n daftar.push(x)\n}", {"TARVO-MEM-001@1"}},
        {"while true {\n cetak(nik)\n d.tambah(1)\n}", {"TARVO-PDP-001@2", "TARVO-MEM-001@1"}},
        {"a\r\nb\r\neval(x)\r\n", {"TARVO-SEC-004@3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.source), c.expected) << c.source;
}

TEST(SecurityLint, FindingTextsAndJson) {
    const auto findings = lint_source_security("cetak(nik + nomor_ktp)");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].message,
              "Pelanggaran UU PDP No. 27/2022: Data Pribadi Sensitif ('nik') dicetak/dicatat dalam log tanpa penyamaran "
              "(masking)");
    EXPECT_NE(findings[1].message.find("('nomor_ktp')"), std::string::npos);
    EXPECT_EQ(findings[0].severity, LintSeverity::High);
    EXPECT_EQ(serialize_security_lint_finding(findings[0]).dump(),
              "{\"rule_id\":\"TARVO-PDP-001\",\"severity\":\"High\",\"message\":\"" + findings[0].message +
                  "\",\"line\":1,\"remediation\":\"Terapkan penyamaran (masking: misal '3201****') atau enkripsi "
                  "AES-256-GCM sesuai standar kepatuhan UU PDP\"}");
}
