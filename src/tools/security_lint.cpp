// The security lint's rules.  Every line is tested in three forms: raw, trimmed
// and lowered (the trimmed line in lower case), so keywords match in any case;
// comment lines are skipped entirely, also by the loop tracker.
#include "tools/security_lint.hpp"

#include <initializer_list>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode_case.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using Words = std::initializer_list<std::string_view>;

template <typename Needles>
bool contains_any(std::string_view text, const Needles& needles) {
    for (std::string_view n : needles)
        if (text.find(n) != std::string_view::npos) return true;
    return false;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

SecurityLintFinding finding(std::string_view rule, LintSeverity severity, std::string message, uint64_t line,
                            std::string_view remediation) {
    return SecurityLintFinding{std::string(rule), severity, std::move(message), line, std::string(remediation)};
}

// Fixed markers of well-known credential formats: an AWS access key id, the
// opening of a JSON Web Token, and the PEM headers of private keys.
constexpr std::string_view kSecretMarkers[] = {
    "AKIA", "eyJ", "-----BEGIN PRIVATE KEY-----", "-----BEGIN RSA PRIVATE KEY-----"};

bool has_secret(std::string_view raw, std::string_view lowered) {
    if (contains_any(raw, kSecretMarkers)) return true;
    return contains_any(lowered, Words{"api_key", "secret", "private_key", "token", "auth_key"}) &&
           contains_any(raw, Words{"=\"", "= \"", ": \"", "='", "= '"}) && raw.size() >= 31;
}

constexpr std::string_view kPersonalDataKeywords[] = {
    "nik", "nomor_ktp", "no_hp", "nomor_telepon", "rekam_medis", "kata_sandi",
    "password", "pin_atm", "cvv", "nomor_rekening", "bpjs"};

struct LoopTracker {
    bool watching = false;
    uint64_t start_line = 0;
    bool grows = false;
    bool exits = false;
};

}  // namespace

std::vector<SecurityLintFinding> lint_source_security(std::string_view source) {
    std::vector<SecurityLintFinding> out;
    LoopTracker loop;
    uint64_t number = 0;
    for (std::string_view raw : split_source_lines(source)) {
        ++number;
        const std::string_view trimmed = trim_unicode_space(raw);
        if (starts_with(trimmed, "//") || starts_with(trimmed, "/*") || starts_with(trimmed, "*")) continue;
        const std::string lowered = utf8_to_lower(trimmed);

        if (contains_any(lowered, Words{"exec(", "query(", "execute(", "select ", "insert ", "update ", "delete "}) &&
            contains_any(lowered, Words{" + ", ".format(", "format!"})) {
            out.push_back(finding("TARVO-SEC-001", LintSeverity::Critical,
                                  "Terdeteksi potensi SQL Injection melalui penggabungan string (concatenation)", number,
                                  "Gunakan parameter binding query (? atau :param) yang disediakan oleh ZovizAvav"));
        }
        if (has_secret(raw, lowered)) {
            out.push_back(finding(
                "TARVO-SEC-002", LintSeverity::High,
                "Terdeteksi kunci rahasia / API Key yang ditulis langsung di dalam kode (Hardcoded Secret)", number,
                "Pindahkan kredensial rahasia ke Environment Variable atau Secure Vault / Tarvo Secret"));
        }
        if (contains_any(lowered, Words{"eksekusi(", "shell(", "system(", "exec_cmd("}) &&
            contains_any(lowered, Words{" + ", ".format("})) {
            out.push_back(finding("TARVO-SEC-003", LintSeverity::Critical,
                                  "Terdeteksi potensi Command Injection via eksekusi shell tanpa sanitasi argumen", number,
                                  "Gunakan array argumen terpisah (misal: eksekusi([program, arg1, arg2])) alih-alih "
                                  "penggabungan string mentah"));
        }
        if (contains_any(lowered, Words{"eval(", "evaluasi(", "eval_untrusted("})) {
            out.push_back(finding(
                "TARVO-SEC-004", LintSeverity::High,
                "Terdeteksi penggunaan eval() / evaluasi kode dinamis yang berisiko Arbitrary Code Execution", number,
                "Gunakan parser data aman (JSON / CBOR) dan hindari evaluasi string arbitrer sebagai kode"));
        }
        if (contains_any(lowered, Words{"print(", "cetak(", "tulis_berkas(", "log("})) {
            for (std::string_view keyword : kPersonalDataKeywords) {
                if (lowered.find(keyword) == std::string::npos) continue;
                out.push_back(finding("TARVO-PDP-001", LintSeverity::High,
                                      fmt::format("Pelanggaran UU PDP No. 27/2022: Data Pribadi Sensitif ('{}') "
                                                  "dicetak/dicatat dalam log tanpa penyamaran (masking)",
                                                  keyword),
                                      number,
                                      "Terapkan penyamaran (masking: misal '3201****') atau enkripsi AES-256-GCM sesuai "
                                      "standar kepatuhan UU PDP"));
            }
        }
        if (contains_any(lowered, Words{"selama benar", "while true", "selama 1 == 1"})) {
            loop = LoopTracker{true, number, false, false};
        } else if (!loop.watching) {
            continue;
        }
        if (contains_any(lowered, Words{"henti", "break", "kembalikan", "return"})) loop.exits = true;
        if (contains_any(lowered, Words{".push(", ".tambah(", ".insert(", "+= ["})) loop.grows = true;
        if (trimmed == "}") {
            loop.watching = false;
            if (loop.grows && !loop.exits) {
                out.push_back(finding("TARVO-MEM-001", LintSeverity::High,
                                      "Terdeteksi potensi kebocoran memori (Unbounded Collection Growth): Loop tak hingga "
                                      "menambahkan data ke koleksi tanpa henti/break",
                                      loop.start_line,
                                      "Beri batas ukuran maksimum koleksi atau tambahkan kondisi terminasi (henti/break)"));
            }
        }
    }
    return out;
}

std::string_view serialize_lint_severity(LintSeverity severity) {
    switch (severity) {
        case LintSeverity::Critical: return "Critical";
        case LintSeverity::High: return "High";
        case LintSeverity::Medium: return "Medium";
        case LintSeverity::Low: return "Low";
    }
    return "Low";
}

nlohmann::ordered_json serialize_security_lint_finding(const SecurityLintFinding& finding) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["rule_id"] = finding.rule_id;
    object["severity"] = serialize_lint_severity(finding.severity);
    object["message"] = finding.message;
    object["line"] = finding.line;
    object["remediation"] = finding.remediation;
    return object;
}

}  // namespace tarvo
