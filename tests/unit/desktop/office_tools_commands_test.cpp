// The equation, security-module and collaborative-editing commands through
// the office bridge's router.
#include <gtest/gtest.h>

#include "desktop/office_bridge/frame.hpp"
#include "office/sheet.hpp"
#include "office/xlsx.hpp"

namespace tarvo::desktop {
namespace {

// A fresh bridge is built for every call, so no state carries over between commands. A failed
// dispatch is recorded as a non-fatal failure and returns null JSON, so the test keeps running.
OJson invoke(std::string_view name, std::string_view payload_text) {
    const auto bridge = office_bridge_build();
    auto reply = bridge->router.dispatch(name, payload_text);
    EXPECT_TRUE(reply.is_ok()) << name << ": " << (reply.is_ok() ? "" : reply.error());
    return reply.is_ok() ? OJson::parse(reply.value()) : OJson();
}

TEST(OfficeEquationCommand, WrapperFollowsTheFlag) {
    // An empty payload falls back to the equation "x = 0" set as a block.
    const OJson block = invoke("equation.sisipkan", "{}");
    EXPECT_EQ(block["latex"], "x = 0");
    EXPECT_EQ(block["is_block"], true);
    EXPECT_EQ(block["tag_pembungkus"], "<m:oMathPara>");
    EXPECT_NE(block["omml"].get<std::string>().find("<m:r>"), std::string::npos);
    // A string `is_block` is ignored rather than rejected, leaving the block default in place.
    EXPECT_EQ(invoke("equation.sisipkan", R"({"is_block":"tidak"})")["tag_pembungkus"], "<m:oMathPara>");
    const OJson inline_one = invoke("equation.sisipkan", R"({"is_block":false})");
    // Comparing the whole dump checks the key order. It also shows that the OMML body is the same
    // for block and inline; only the wrapper tag follows the flag.
    EXPECT_EQ(inline_one.dump(), R"({"sukses":true,"latex":"x = 0","omml":)" + block["omml"].dump() +
                                     R"(,"is_block":false,"tag_pembungkus":"<m:oMath>"})");
    // An empty LaTeX string is kept as given and not replaced by the default.
    EXPECT_EQ(invoke("equation.sisipkan", R"({"latex":""})")["latex"], "");
    const auto bridge = office_bridge_build();
    // Unlike the security-module and CRDT commands, this one rejects a payload that is not JSON.
    EXPECT_TRUE(bridge->router.dispatch("equation.sisipkan", "x").error().starts_with("Payload equation tidak valid: "));
    // The equation command's name is one that the office prefix forwards.
    EXPECT_TRUE(office_prefix_forwarded("equation.sisipkan"));
}

// The status is a fixed reply. Both an empty object and text that is not JSON give exactly the
// same bytes.
TEST(OfficeHsmCommand, OneSlotWhateverThePayload) {
    const std::string expected =
        R"({"sukses":true,"hsm_aktif":true,"standard":"PKCS#11 v2.40","slot_count":1,"slot_info":[{"slot_id":1,)"
        R"j("deskripsi":"Tarvo Raverazad Security HSM Slot 1 (TPM/SE Enclave)","produsen":"Tarvo Defense & Cryptography",)j"
        R"("token_terpasang":true}]})";
    EXPECT_EQ(invoke("sistem.status_hsm", "{}").dump(), expected);
    EXPECT_EQ(invoke("sistem.status_hsm", "bukan json").dump(), expected);
}

TEST(OfficeCrdtCommand, DefaultsPositionsAndEmptyTexts) {
    const std::string base = "VivazErarev Kedaulatan Digital";
    // None of these payloads changes the result: an empty object, text that is not JSON, positions
    // past either end, and positions given as a string or in exponent form.
    for (std::string_view payload : {"{}", "bukan json", R"({"peer_a_pos":3.0,"peer_b_pos":-1})",
                                     R"({"peer_a_pos":"3","peer_b_pos":1e0})"}) {
        const OJson reply = invoke("crdt.simulasi_konvergensi", payload);
        EXPECT_EQ(reply["peer_a_initial"], base + " [Nusantara Murni]") << payload;
        EXPECT_EQ(reply["peer_b_initial"], "Dokumen Resmi: " + base);
        EXPECT_EQ(reply["converged_text"], "Dokumen Resmi: " + base + " [Nusantara Murni]");
        EXPECT_EQ(reply["peer_b_converged"], reply["peer_a_converged"]);
        // The operation count is twice the base length plus the text each peer adds. The base is
        // 30 characters, the suffix " [Nusantara Murni]" is 18 and the prefix "Dokumen Resmi: " is
        // 15, so 60 + 18 + 15 = 93. Here the clock is one past that.
        EXPECT_EQ(reply["total_ops_exchanged"], 93);
        EXPECT_EQ(reply["causal_lamport_clock"], 94);
        EXPECT_EQ(reply["is_identical"], true);
        EXPECT_EQ(reply["status"], "Konvergen Bebas Konflik (100% Identik)");
    }
    // An empty `peer_b_text` drops the prefix, so only peer A's suffix joins the non-ASCII base.
    const OJson unicode = invoke("crdt.simulasi_konvergensi", R"({"base_text":"Ñandú","peer_b_text":""})");
    EXPECT_EQ(unicode["converged_text"], "Ñandú [Nusantara Murni]");
    // With both peer texts empty nothing is added, and the count is just 2 × 30 = 60 for the base.
    const OJson plain = invoke("crdt.simulasi_konvergensi", R"({"peer_a_text":"","peer_b_text":""})");
    EXPECT_EQ(plain["peer_a_initial"], base);
    EXPECT_EQ(plain["converged_text"], base);
    EXPECT_EQ(plain["total_ops_exchanged"], 60);
    // An empty base leaves only the two default additions, 18 + 15. A position of 99 past the end
    // does not fail.
    const OJson empty_base = invoke("crdt.simulasi_konvergensi", R"({"base_text":"","peer_a_pos":99})");
    EXPECT_EQ(empty_base["total_ops_exchanged"], 18 + 15);
    // Iterating `items()` checks the keys in the order the reply writes them.
    std::vector<std::string> keys;
    for (const auto& [key, value] : plain.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "is_identical", "converged_text", "peer_a_initial",
                                              "peer_b_initial", "peer_a_converged", "peer_b_converged",
                                              "total_ops_exchanged", "causal_lamport_clock", "status"}));
}

}  // namespace
}  // namespace tarvo::desktop

namespace tarvo::desktop {
namespace {

// Standard padded Base64, used to build input for the strict decoder and for package uploads. For
// "M" (77) the first symbol is 77 >> 2 = 19 ('T'). The second is (77 & 3) << 4 = 16 ('Q'). Then
// come two '=' signs, giving "TQ==".
std::string encode_base64(std::string_view bytes) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The first byte of each group always exists because `i` is below the size. Only the
        // second and third need bounds checks.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        // A missing second or third input byte turns its output symbol into padding, so every
        // group is four symbols.
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

TEST(OfficeBase64, StrictDecoding) {
    // The table covers several failure kinds. Remainders of 2 or 3 symbols count as missing
    // padding ("TQ", "abc"), while a remainder of 1 is a length error ("TWFuT"). Bad symbols are
    // reported by byte value and offset, including any symbol after '='. A final symbol with
    // leftover bits set is also rejected: 'R' is index 17, 010001, and one output byte uses only
    // the top two bits.
    const struct {
        std::string_view in;
        std::string_view out;  // empty with `error` set: a failure beginning with it
        std::string_view error;
    } cases[] = {
        {"", "", ""},
        {"TWFu", "Man", ""},
        {"TWE=", "Ma", ""},
        {"TQ==", "M", ""},
        {"TQ", "", "Padding tidak valid."},
        {"TWFuTQ=", "", "Padding tidak valid."},
        {"TWFuT", "", "Panjang masukan tidak valid: 5 simbol."},
        {"TW-u", "", "Simbol tidak valid 45, offset 2."},
        {"TQ=A", "", "Simbol tidak valid 65, offset 3."},
        {"TR==", "", "Simbol terakhir tidak valid 82, offset 1."},
        {"TWF=", "", "Simbol terakhir tidak valid 70, offset 2."},
        {"abc", "", "Padding tidak valid."},
    };
    for (const auto& c : cases) {
        auto out = base64_decode_strict(c.in);
        if (c.error.empty()) {
            ASSERT_TRUE(out.is_ok()) << c.in << ": " << out.error();
            EXPECT_EQ(out.value(), c.out);
        } else {
            ASSERT_FALSE(out.is_ok()) << c.in;
            EXPECT_EQ(out.error(), c.error) << c.in;
        }
    }
    // All 256 byte values round-trip, which covers each symbol in the alphabet and the high-bit
    // bytes.
    const std::string all = [] {
        std::string s;
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
        return s;
    }();
    EXPECT_EQ(base64_decode_strict(encode_base64(all)).value(), all);
}

TEST(OfficeOpenXmlCommand, SamplesSentPackagesAndFailures) {
    // The unknown type "odt" and the non-string bytes both fall back to the built-in Word sample,
    // which passes validation.
    const OJson docx = invoke("openxml.validasi_arsip", R"({"tipe":"odt","bytes_base64":5})");
    EXPECT_EQ(docx["valid"], true);
    EXPECT_EQ(docx["doc_type"], "WordprocessingML (.docx)");
    EXPECT_EQ(docx["primary_part_path"], "word/document.xml");
    EXPECT_EQ(docx["schema_namespaces"].size(), 3u);
    EXPECT_EQ(docx["issues"], OJson::array());
    // The empty payload gives an identical reply, so these defaults are what was tested above.
    EXPECT_EQ(invoke("openxml.validasi_arsip", "{}"), docx);
    std::vector<std::string> keys;
    for (const auto& [key, value] : docx.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "valid", "doc_type", "total_entries", "has_content_types",
                                              "has_rels", "primary_part_found", "primary_part_path",
                                              "schema_namespaces", "compliance_standard", "issues"}));

    // The type is matched without regard to case, and the presentation sample has 16 entries.
    const OJson pptx = invoke("openxml.validasi_arsip", R"({"tipe":"PPTX"})");
    EXPECT_EQ(pptx["valid"], true);
    EXPECT_EQ(pptx["doc_type"], "PresentationML (.pptx)");
    EXPECT_EQ(pptx["total_entries"], 16);
    EXPECT_EQ(invoke("openxml.validasi_arsip", R"({"tipe":"xlsx"})")["valid"], true);

    // A real spreadsheet package sent with no type is read, then reported invalid with its primary
    // part missing and at least two issues.
    const std::string xlsx = office::xlsx_write_package(office::xlsx_workbook_new("B.xlsx"));
    const OJson wrong = invoke("openxml.validasi_arsip", OJson{{"bytes_base64", encode_base64(xlsx)}}.dump());
    EXPECT_EQ(wrong["valid"], false);
    EXPECT_EQ(wrong["primary_part_found"], false);
    EXPECT_GE(wrong["issues"].size(), 2u);

    const auto bridge = office_bridge_build();
    // Each call dispatches on the same bridge and returns only the error text.
    const auto fails = [&](std::string_view payload) { return bridge->router.dispatch("openxml.validasi_arsip", payload).error(); };
    // An empty string is decoded, not treated as absent, and its zero bytes then fail the ZIP size
    // check.
    EXPECT_EQ(fails(R"({"bytes_base64":""})"),
              "Gagal membaca paket ZIP OpenXML: Ukuran data terlalu pendek untuk arsip ZIP yang sah");
    EXPECT_TRUE(fails(R"({"bytes_base64":"abc"})").starts_with("Gagal mendecode base64: "));
    // Well-formed Base64 whose bytes are not a ZIP gets past decoding and fails at the package
    // reader.
    EXPECT_TRUE(fails(R"({"bytes_base64":"aGFsbyBkdW5pYQ=="})").starts_with("Gagal membaca paket ZIP OpenXML: "));
    EXPECT_TRUE(fails("[").starts_with("Payload validasi OpenXML tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
