// The post-quantum signing commands through the office bridge's router:
// what one reply returns verifies, and any change to it does not.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {
namespace {

// A new bridge is built for every call, so any key that matches across calls cannot come from
// state held in one bridge.
Result<OJson, std::string> pqc_call(std::string_view name, std::string_view payload_text) {
    const auto bridge = office_bridge_build();
    auto reply = bridge->router.dispatch(name, payload_text);
    // The router's error text is passed through unchanged, so callers can check its prefix.
    if (!reply.is_ok()) return Err(std::move(reply).error());
    return OJson::parse(reply.value());
}

// A failed call is recorded as a non-fatal failure and returns null JSON, so the test goes on and
// its later checks fail in their own right.
OJson pqc_ok(std::string_view name, const OJson& payload) {
    auto reply = pqc_call(name, payload.dump());
    EXPECT_TRUE(reply.is_ok()) << name << ": " << (reply.is_ok() ? "" : reply.error());
    return reply.is_ok() ? std::move(reply).value() : OJson();
}

// The digest that each batch item with no content text is expected to carry.
constexpr std::string_view kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(OfficePqcSigning, OneSignatureVerifiesAndChangesFail) {
    const OJson signed_reply = pqc_ok("dokumen.tanda_tangani_pqc", {{"payload_teks", "Surat resmi"}, {"seed", "S1"}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : signed_reply.items()) keys.push_back(key);
    // The reply's key order is part of what is checked.
    EXPECT_EQ(keys, (std::vector<std::string>{"sukses", "algoritma", "signature_hex", "public_key_hex", "timestamp_ms",
                                              "salt_hex", "hsm_enclave"}));
    EXPECT_EQ(signed_reply["algoritma"], "ML-DSA-87 (Dilithium-5)");
    EXPECT_EQ(signed_reply["hsm_enclave"], "Cryptoki PKCS#11 v2.40 Hardware Enclave");
    EXPECT_TRUE(signed_reply["public_key_hex"].get<std::string>().starts_with("mldsa_pk_"));
    // Signing with the same seed and no text gives the same public key, so the key depends on the
    // seed and not on the text.
    EXPECT_EQ(pqc_ok("dokumen.tanda_tangani_pqc", {{"seed", "S1"}})["public_key_hex"], signed_reply["public_key_hex"]);

    // The check is built from one signed reply plus the exact text that was signed.
    OJson check = {{"payload_teks", "Surat resmi"},
                   {"signature_hex", signed_reply["signature_hex"]},
                   {"public_key_hex", signed_reply["public_key_hex"]},
                   {"salt_hex", signed_reply["salt_hex"]},
                   {"timestamp_ms", signed_reply["timestamp_ms"]}};
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_pqc", check).dump(),
              R"({"sukses":true,"valid":true,"pesan":"Tanda tangan digital PQC valid dan sah secara hukum."})");
    // Changing the timestamp still verifies, so the timestamp is not part of what is checked.
    OJson other_time = check;
    other_time["timestamp_ms"] = 1;
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_pqc", other_time)["valid"], true);

    // The last character becomes '1' if it was '0', and '0' otherwise, so the text always differs
    // from the original.
    const auto flip_last = [](std::string text) {
        text.back() = text.back() == '0' ? '1' : '0';
        return text;
    };
    // Each of the four bound fields, changed in its last character, makes the signature fail, with
    // the same message every time.
    for (const char* key : {"payload_teks", "salt_hex", "signature_hex", "public_key_hex"}) {
        OJson changed = check;
        changed[key] = flip_last(check[key].get<std::string>());
        const OJson reply = pqc_ok("dokumen.verifikasi_pqc", changed);
        EXPECT_EQ(reply["valid"], false) << key;
        EXPECT_EQ(reply["pesan"], "Tanda tangan PQC tidak cocok atau data telah dimanipulasi.") << key;
    }
    OJson malformed = check;
    // A signature whose hex cannot be decoded gives valid false, not an error.
    malformed["signature_hex"] = "mldsa_sig_zz";
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_pqc", malformed)["valid"], false);
    // A malformed payload is an error for this command, carrying its own prefix.
    EXPECT_TRUE(pqc_call("dokumen.verifikasi_pqc", "{").error().starts_with("Payload verifikasi PQC tidak valid: "));
}

TEST(OfficePqcSigning, DefaultsSignTheFixedTextWithTheSettingSeed) {
    ::setenv("TARVO_OFFICE_PQC_SEED", "BENIH_UJI", 1);
    // No text and no seed in the payload, so the command signs its fixed text under the seed taken
    // from the setting.
    const OJson from_text = pqc_ok("dokumen.tanda_tangani_pqc", OJson::object());
    ::unsetenv("TARVO_OFFICE_PQC_SEED");
    // Text that is not JSON is accepted and treated like an empty payload, not refused.
    const auto not_json = pqc_call("dokumen.tanda_tangani_pqc", "bukan json");
    ASSERT_TRUE(not_json.is_ok());
    // Without the setting the process draws its own seed, the same for every call.
    EXPECT_NE(not_json.value()["public_key_hex"], from_text["public_key_hex"]);
    EXPECT_EQ(pqc_ok("dokumen.tanda_tangani_pqc", OJson::object())["public_key_hex"],
              not_json.value()["public_key_hex"]);
    // An explicit seed equal to the setting's value gives the same key as the setting did.
    EXPECT_EQ(pqc_ok("dokumen.tanda_tangani_pqc", {{"seed", "BENIH_UJI"}})["public_key_hex"],
              from_text["public_key_hex"]);

    OJson check = {{"signature_hex", from_text["signature_hex"]},
                   {"public_key_hex", from_text["public_key_hex"]},
                   {"salt_hex", from_text["salt_hex"]}};
    // Leaving out the text at verification does not fall back to the text used when signing, so
    // this check fails.
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_pqc", check)["valid"], false);
    // The check passes once the fixed text is supplied.
    check["payload_teks"] = "TarvoDocumentPayload";
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_pqc", check)["valid"], true);
}

TEST(OfficePqcSigning, BatchSignsListsAndSamples) {
    // Both list entries are signed, even the one that is not an object; each gets an id and title
    // built from its position.
    const OJson batch = pqc_ok("dokumen.tanda_tangani_batch_pqc", {{"seed", "B"}, {"dokumen_list", {OJson::object(), 5}}});
    EXPECT_EQ(batch["total_signed"], 2);
    EXPECT_EQ(batch["all_verified_valid"], true);
    EXPECT_EQ(batch["algorithm"], "ML-DSA-87 (Dilithium-5)");
    // The rate must be a finite number even when the batch finishes very quickly.
    EXPECT_TRUE(std::isfinite(batch["signatures_per_second"].get<double>()));
    const OJson& items = batch["signed_items"];
    ASSERT_EQ(items.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : items[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "signature_hex", "public_key_hex", "salt_hex",
                                              "timestamp_ms", "algorithm", "sha256_hash", "is_valid"}));
    EXPECT_EQ(items[0]["id"], "DOC-0001");
    EXPECT_EQ(items[0]["title"], "Dokumen-1");
    EXPECT_EQ(items[1]["id"], "DOC-0002");
    EXPECT_EQ(items[1]["title"], "Dokumen-2");
    for (const OJson& item : items) {
        // Items with no content text hash to the same value, and every item in one batch shares
        // the seed's public key.
        EXPECT_EQ(item["sha256_hash"], kEmptySha256);
        EXPECT_EQ(item["is_valid"], true);
        EXPECT_EQ(item["public_key_hex"], items[0]["public_key_hex"]);
    }

    // With no list given, the sample count makes that many documents, numbered with four digits.
    const OJson samples = pqc_ok("dokumen.tanda_tangani_batch_pqc", {{"generate_sample_count", 3}});
    ASSERT_EQ(samples["signed_items"].size(), 3u);
    EXPECT_EQ(samples["signed_items"][2]["id"], "DOC-0003");
    EXPECT_EQ(samples["signed_items"][2]["title"], "Surat Keputusan Resmi #0003");

    struct Refused {
        const char* payload;
        const char* error;
    };
    // An explicit empty list is refused even when a sample count is given, as are a negative count
    // and an empty payload. Counts above 10000 get their own message.
    const Refused refused[] = {
        {R"({"dokumen_list":[],"generate_sample_count":3})", "Daftar dokumen 'dokumen_list' tidak boleh kosong"},
        {R"({"generate_sample_count":-3})", "Daftar dokumen 'dokumen_list' tidak boleh kosong"},
        {"{}", "Daftar dokumen 'dokumen_list' tidak boleh kosong"},
        {R"({"generate_sample_count":10001})", "Jumlah sampel 'generate_sample_count' maksimal 10000"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(pqc_call("dokumen.tanda_tangani_batch_pqc", r.payload).error(), r.error) << r.payload;
    EXPECT_TRUE(pqc_call("dokumen.tanda_tangani_batch_pqc", "[").error().starts_with("Payload batch PQC tidak valid: "));
}

TEST(OfficePqcSigning, BatchVerifyCountsEachItem) {
    const OJson batch = pqc_ok("dokumen.tanda_tangani_batch_pqc",
                               {{"seed", "B"},
                                {"dokumen_list",
                                 {{{"id", "a"}, {"konten", "satu"}}, {{"id", "b"}, {"konten", "dua"}}, {{"konten", ""}}}}});
    // Originals are matched by item id; the third item got the positional id DOC-0003, and the
    // extra "lain" entry is never looked up.
    const OJson all = {{"a", "satu"}, {"b", "dua"}, {"DOC-0003", ""}, {"lain", 5}};
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_batch_pqc", {{"signed_items", batch["signed_items"]}, {"konten_asli", all}})
                  .dump(),
              R"({"sukses":true,"semua_valid":true,"valid_count":3,"invalid_count":0,"total":3})");
    // An id missing from the originals checks against the empty text, which
    // the third document was signed over.
    const OJson without_b = {{"a", "satu"}};
    const OJson partial =
        pqc_ok("dokumen.verifikasi_batch_pqc", {{"signed_items", batch["signed_items"]}, {"konten_asli", without_b}});
    EXPECT_EQ(partial["semua_valid"], false);
    EXPECT_EQ(partial["valid_count"], 2);
    EXPECT_EQ(partial["invalid_count"], 1);

    // The stored is_valid, title and digest fields are altered, yet the item still verifies, so
    // these fields are not used for verification. The number appended to the list counts as one
    // invalid item.
    OJson stale = batch["signed_items"];
    stale[0]["is_valid"] = false;
    stale[0]["title"] = "lain";
    stale[0]["sha256_hash"] = "";
    stale.push_back(7);
    const OJson mixed = pqc_ok("dokumen.verifikasi_batch_pqc", {{"signed_items", stale}, {"konten_asli", all}});
    EXPECT_EQ(mixed["valid_count"], 3);
    EXPECT_EQ(mixed["invalid_count"], 1);
    EXPECT_EQ(mixed["total"], 4);

    // No items gives zero counts, and semua_valid is still true.
    EXPECT_EQ(pqc_ok("dokumen.verifikasi_batch_pqc", OJson::object()).dump(),
              R"({"sukses":true,"semua_valid":true,"valid_count":0,"invalid_count":0,"total":0})");
    EXPECT_TRUE(
        pqc_call("dokumen.verifikasi_batch_pqc", "{").error().starts_with("Payload verifikasi batch PQC tidak valid: "));
}

}  // namespace
}  // namespace tarvo::desktop
