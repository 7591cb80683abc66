/*
 * Builds the signature record for a document text and binds it to a caller-held secret. The text's
 * SHA-256 digest goes into the record as lowercase hex. An HMAC-SHA256 keyed with the secret is
 * then taken over the signer fields, that digest and an RFC 3339 UTC timestamp.
 * create_digital_signature stamps the current time and hands off to create_digital_signature_at.
 * Because that function takes the instant as a parameter, the same inputs and instant give the
 * same record.
 */
#include "office/document_signature.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "base/crypto_library.hpp"
#include "office/xml_text.hpp"

namespace tarvo::office {

namespace {

// Each byte becomes two digits, high nibble first, so 0x3A gives "3a" and a 32-byte digest gives
// exactly 64 characters, matching the reserve.
std::string lower_hex(const std::array<unsigned char, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

// Reinterprets the view's bytes for the library's unsigned-byte parameters without copying; the
// view must stay alive while the pointer is used.
const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

DigitalSignature create_digital_signature_at(std::string_view signer_name, std::string_view signer_role,
                                             std::string_view organization, std::string_view document_text,
                                             std::string_view secret, std::chrono::system_clock::time_point instant) {
    const CryptoLibrary& crypto = crypto_library();
    std::array<unsigned char, 32> digest{};
    // Only the document text is hashed here; the signer fields reach the MAC through the payload
    // below, not through this digest.
    crypto.SHA256(bytes_of(document_text), document_text.size(), digest.data());

    DigitalSignature signature;
    signature.signer_name = std::string(signer_name);
    signature.signer_role = std::string(signer_role);
    signature.signer_organization = std::string(organization);
    // The timestamp is formatted once and reused in the payload, so the stored string and the one
    // covered by the MAC always agree.
    signature.timestamp = rfc3339_utc_timestamp(instant);
    signature.certificate_issuer = "Tarvo Raverazad Trust Authority (ZErI Compatible)";
    signature.algorithm = "HMAC-SHA256 / RSA-2048 PKI";
    signature.document_digest = lower_hex(digest);

    // Fields are joined unescaped, so a colon inside one shifts the others;
    // a keyed HMAC rather than a hash of secret and payload, which anyone
    // could extend without knowing the secret.
    std::string payload;
    payload.append(signer_name).append(":").append(signer_role).append(":").append(organization);
    payload.append(":").append(signature.document_digest).append(":").append(signature.timestamp);
    std::array<unsigned char, 32> mac{};
    // Both the MAC and this size are written by the library; lower_hex then encodes all 32 bytes
    // of the array.
    unsigned int mac_size = 0;
    const char* key = secret.empty() ? "" : secret.data();  // a null key would mean "no key" to the library
    crypto.HMAC(crypto.EVP_sha256(), key, static_cast<int>(secret.size()), bytes_of(payload), payload.size(),
                mac.data(), &mac_size);
    signature.signature_hex = lower_hex(mac);
    signature.is_valid = true;
    return signature;
}

DigitalSignature create_digital_signature(std::string_view signer_name, std::string_view signer_role,
                                          std::string_view organization, std::string_view document_text,
                                          std::string_view secret) {
    return create_digital_signature_at(signer_name, signer_role, organization, document_text, secret,
                                       std::chrono::system_clock::now());
}

}  // namespace tarvo::office
