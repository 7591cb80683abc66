// Post-quantum signing of documents for the editor: one text at a time or a
// batch under one key pair, and the checks of what the caller kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvo::desktop {

struct BatchPqcDocument {
    std::string id;
    std::string title;
    std::string content;
};

struct BatchPqcSignedItem {
    std::string id;
    std::string title;
    std::string signature_hex;
    std::string public_key_hex;
    std::string salt_hex;
    uint64_t timestamp_ms = 0;
    std::string algorithm;
    std::string sha256_hash;
    bool is_valid = true;
};

struct BatchPqcSignResult {
    std::vector<BatchPqcSignedItem> items;
    uint64_t elapsed_millis = 0;
    std::string algorithm;
    uint64_t total_signed = 0;
    double signatures_per_second = 0;
    bool all_verified_valid = true;
};

struct BatchPqcVerifyResult {
    uint64_t valid_count = 0;
    bool all_valid = true;
    uint64_t invalid_count = 0;
};

// One key pair from the seed signs every document; each signature is
// checked at once.  The rate takes at least one millisecond as the span.
BatchPqcSignResult pqc_batch_sign(const std::vector<BatchPqcDocument>& documents, std::string_view seed);
// An id missing from the contents is checked against the empty text.
BatchPqcVerifyResult pqc_batch_verify(const std::vector<BatchPqcSignedItem>& items,
                                      const std::map<std::string, std::string, std::less<>>& contents);

// The seeds when a payload names none: TARVO_OFFICE_PQC_SEED and
// TARVO_OFFICE_PQC_BATCH_SEED, else a random seed drawn once per process
// for each (a fixed default would be a key everyone knows).
std::string office_pqc_default_seed();
std::string office_pqc_batch_default_seed();

}  // namespace tarvo::desktop
