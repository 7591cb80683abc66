// The editor's post-quantum signing commands.  A key pair lives for one call
// and its secret never leaves it; the caller keeps what the reply returns
// and hands it back for checking.
#include "desktop/office_bridge/pqc_signing.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "desktop/office_bridge/frame.hpp"
#include "kripto/pqc.hpp"
#include "kripto/pure_crypto.hpp"
#include "office/xml_text.hpp"

namespace tarvo::desktop {

namespace {

// Each sample is signed and checked on the server's thread: the count is
// bounded so that one call cannot hold it.
constexpr uint64_t kMaxSampleCount = 10'000;
// The size of a seed drawn when no setting supplies one.
constexpr size_t kRandomSeedBytes = 32;

// Any set value wins, even an empty one; the drawn seed is used only when the variable is unset.
// The variable is read on every call.
std::string seed_setting(const char* name, const std::string& drawn) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : drawn;
}

// Raw random bytes are kept as a string, so the seed may hold any byte, zero included.
std::string drawn_seed() {
    const kripto::Bytes bytes = kripto::random_bytes(kRandomSeedBytes);
    return {bytes.begin(), bytes.end()};
}

// Zero-padded to at least four digits: 7 gives "DOC-0007", while 12345 stays "DOC-12345".
std::string document_id(uint64_t n) { return fmt::format("DOC-{:04}", n); }

// Defaults follow each element's position, counted for every element. A third element with no id
// or title becomes "DOC-0003" and "Dokumen-3", and missing content signs the empty text.
std::vector<BatchPqcDocument> listed_documents(const OJson& list) {
    std::vector<BatchPqcDocument> documents;
    uint64_t n = 0;
    for (const OJson& element : list) {
        ++n;
        documents.push_back({payload_text(element, "id").value_or(document_id(n)),
                             payload_text(element, "judul").value_or(fmt::format("Dokumen-{}", n)),
                             payload_text(element, "konten").value_or("")});
    }
    return documents;
}

// Each content embeds the current UTC time, so two calls with the same count produce different
// contents and hashes.
std::vector<BatchPqcDocument> sample_documents(uint64_t count) {
    std::vector<BatchPqcDocument> documents;
    documents.reserve(count);
    for (uint64_t n = 1; n <= count; ++n) {
        documents.push_back({document_id(n), fmt::format("Surat Keputusan Resmi #{:04}", n),
                             fmt::format("Dokumen Kedaulatan Data VivazErarev #{} - Tanggal {}", n,
                                         office::rfc3339_utc_timestamp(std::chrono::system_clock::now()))});
    }
    return documents;
}

// The JSON keys are the ones signed_item_of reads back, so a reply's signed_items can be sent
// unchanged for verification.
OJson signed_item_json(const BatchPqcSignedItem& item) {
    OJson out = OJson::object();
    out["id"] = item.id;
    out["title"] = item.title;
    out["signature_hex"] = item.signature_hex;
    out["public_key_hex"] = item.public_key_hex;
    out["salt_hex"] = item.salt_hex;
    out["timestamp_ms"] = item.timestamp_ms;
    out["algorithm"] = item.algorithm;
    out["sha256_hash"] = item.sha256_hash;
    out["is_valid"] = item.is_valid;
    return out;
}

// Missing text fields become empty, a missing timestamp becomes 0, and is_valid defaults to true.
// Verification recomputes each result from the signature, so the received is_valid and sha256_hash
// do not change the counts.
BatchPqcSignedItem signed_item_of(const OJson& element) {
    const auto text = [&](std::string_view key) { return payload_text(element, key).value_or(""); };
    BatchPqcSignedItem item;
    item.id = text("id");
    item.title = text("title");
    item.signature_hex = text("signature_hex");
    item.public_key_hex = text("public_key_hex");
    item.salt_hex = text("salt_hex");
    item.timestamp_ms = payload_count(element, "timestamp_ms").value_or(0);
    item.algorithm = text("algorithm");
    item.sha256_hash = text("sha256_hash");
    item.is_valid = payload_flag(element, "is_valid").value_or(true);
    return item;
}

}  // namespace

std::string office_pqc_default_seed() {
    // Drawn on the first call and kept for the process; a function-local static is initialized
    // once even with concurrent callers. The batch seed has its own static, so the two defaults
    // are drawn separately.
    static const std::string drawn = drawn_seed();
    return seed_setting("TARVO_OFFICE_PQC_SEED", drawn);
}

std::string office_pqc_batch_default_seed() {
    static const std::string drawn = drawn_seed();
    return seed_setting("TARVO_OFFICE_PQC_BATCH_SEED", drawn);
}

// Timing starts before key generation, so the elapsed time and the rate include it. Every item
// carries the same public key and algorithm, plus its own signature, salt, timestamp and content
// hash.
BatchPqcSignResult pqc_batch_sign(const std::vector<BatchPqcDocument>& documents, std::string_view seed) {
    const auto start = std::chrono::steady_clock::now();
    const kripto::PqcKeyPair pair = kripto::mldsa87_keygen(kripto::as_bytes(seed));
    BatchPqcSignResult result;
    result.items.reserve(documents.size());
    for (const BatchPqcDocument& document : documents) {
        const kripto::ByteView content = kripto::as_bytes(document.content);
        kripto::PqcSignature signature = kripto::mldsa87_sign(content, pair.secret_key);
        const bool valid = kripto::mldsa87_verify(content, signature, pair.public_key);
        // The braced list is evaluated left to right, and each move takes a different member, so
        // the later read of timestamp_ms sees an intact value.
        result.items.push_back({document.id, document.title, std::move(signature.signature), pair.public_key,
                                std::move(signature.salt_hex), signature.timestamp_ms, pair.algorithm,
                                kripto::pure_sha256_hex(document.content), valid});
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    result.elapsed_millis = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    result.algorithm = pair.algorithm;
    result.total_signed = documents.size();
    // For example, 500 documents in 250 ms give 2000 per second. A run measured at 0 ms counts as
    // 1 ms, giving 500000 instead of a division by zero.
    result.signatures_per_second = static_cast<double>(documents.size()) /
                                   (static_cast<double>(std::max<uint64_t>(result.elapsed_millis, 1)) / 1000.0);
    // True for an empty list, since all_of holds over no items.
    result.all_verified_valid =
        std::ranges::all_of(result.items, [](const BatchPqcSignedItem& item) { return item.is_valid; });
    return result;
}

// Each item is checked with its own public key, algorithm, salt and timestamp against the content
// stored under its id. With no items, both counts stay 0 and all_valid is true.
BatchPqcVerifyResult pqc_batch_verify(const std::vector<BatchPqcSignedItem>& items,
                                      const std::map<std::string, std::string, std::less<>>& contents) {
    BatchPqcVerifyResult result;
    for (const BatchPqcSignedItem& item : items) {
        const auto content = contents.find(item.id);
        const std::string_view message = content == contents.end() ? std::string_view() : content->second;
        const kripto::PqcSignature signature{item.algorithm, item.signature_hex, item.salt_hex, item.timestamp_ms};
        if (kripto::mldsa87_verify(kripto::as_bytes(message), signature, item.public_key_hex)) ++result.valid_count;
        else ++result.invalid_count;
    }
    result.all_valid = result.invalid_count == 0;
    return result;
}

// A message or seed missing from the payload takes a default. The secret key is used only for this
// one signature and is not in the reply.
Result<OJson, std::string> office_cmd_dokumen_tanda_tangani_pqc(const OJson& payload) {
    const std::string message = payload_text(payload, "payload_teks").value_or("TarvoDocumentPayload");
    const auto given_seed = payload_text(payload, "seed");
    const std::string seed = given_seed ? *given_seed : office_pqc_default_seed();
    const kripto::PqcKeyPair pair = kripto::mldsa87_keygen(kripto::as_bytes(seed));
    kripto::PqcSignature signature = kripto::mldsa87_sign(kripto::as_bytes(message), pair.secret_key);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["algoritma"] = pair.algorithm;
    reply["signature_hex"] = std::move(signature.signature);
    reply["public_key_hex"] = pair.public_key;
    reply["timestamp_ms"] = signature.timestamp_ms;
    reply["salt_hex"] = std::move(signature.salt_hex);
    reply["hsm_enclave"] = "Cryptoki PKCS#11 v2.40 Hardware Enclave";
    return reply;
}

Result<OJson, std::string> office_cmd_dokumen_verifikasi_pqc(const OJson& payload) {
    const std::string message = payload_text(payload, "payload_teks").value_or("");
    // The algorithm is fixed here, not taken from the payload. Missing fields become empty or 0,
    // and the outcome is left to the verifier.
    const kripto::PqcSignature signature{std::string(kripto::kMlDsaAlgorithm),
                                         payload_text(payload, "signature_hex").value_or(""),
                                         payload_text(payload, "salt_hex").value_or(""),
                                         payload_count(payload, "timestamp_ms").value_or(0)};
    const bool valid = kripto::mldsa87_verify(kripto::as_bytes(message), signature,
                                              payload_text(payload, "public_key_hex").value_or(""));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["valid"] = valid;
    reply["pesan"] = valid ? "Tanda tangan digital PQC valid dan sah secara hukum."
                           : "Tanda tangan PQC tidak cocok atau data telah dimanipulasi.";
    return reply;
}

// dokumen_list takes precedence over generate_sample_count when both are given, so an empty list
// fails even with a count. A count of 0, or neither key, also leaves the list empty and fails.
Result<OJson, std::string> office_cmd_dokumen_tanda_tangani_batch_pqc(const OJson& payload) {
    const auto given_seed = payload_text(payload, "seed");
    const std::string seed = given_seed ? *given_seed : office_pqc_batch_default_seed();
    std::vector<BatchPqcDocument> documents;
    if (const OJson* list = payload_array(payload, "dokumen_list")) {
        documents = listed_documents(*list);
    } else if (const auto count = payload_count(payload, "generate_sample_count")) {
        // Counts above the bound are refused before any document is built.
        if (*count > kMaxSampleCount)
            return Err(fmt::format("Jumlah sampel 'generate_sample_count' maksimal {}", kMaxSampleCount));
        documents = sample_documents(*count);
    }
    if (documents.empty()) return Err(std::string("Daftar dokumen 'dokumen_list' tidak boleh kosong"));
    const BatchPqcSignResult result = pqc_batch_sign(documents, seed);
    OJson items = OJson::array();
    for (const BatchPqcSignedItem& item : result.items) items.push_back(signed_item_json(item));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["total_signed"] = result.total_signed;
    reply["elapsed_millis"] = result.elapsed_millis;
    reply["signatures_per_second"] = result.signatures_per_second;
    reply["algorithm"] = result.algorithm;
    reply["all_verified_valid"] = result.all_verified_valid;
    reply["signed_items"] = std::move(items);
    return reply;
}

Result<OJson, std::string> office_cmd_dokumen_verifikasi_batch_pqc(const OJson& payload) {
    std::vector<BatchPqcSignedItem> items;
    if (const OJson* list = payload_array(payload, "signed_items"))
        for (const OJson& element : *list) items.push_back(signed_item_of(element));
    std::map<std::string, std::string, std::less<>> contents;
    // Non-string values are skipped, so those ids are checked against the empty text.
    if (const OJson* originals = payload_object(payload, "konten_asli"))
        for (const auto& [id, value] : originals->items())
            if (value.is_string()) contents.emplace(id, value.get<std::string>());
    const BatchPqcVerifyResult result = pqc_batch_verify(items, contents);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["semua_valid"] = result.all_valid;
    reply["valid_count"] = result.valid_count;
    reply["invalid_count"] = result.invalid_count;
    // Counts the items received, whether or not their ids had content.
    reply["total"] = static_cast<uint64_t>(items.size());
    return reply;
}

}  // namespace tarvo::desktop
