/*
 * Performs the server side of SCRAM-SHA-256 through the loaded crypto library. first() parses the
 * client-first message, keeps its gs2 header and bare part, appends base64 of 18 random bytes to
 * the client's nonce, and draws a fresh 16-byte salt. final() must follow on the same object. It
 * checks that the client echoes the binding header and the nonce, derives the salted password with
 * PBKDF2, recovers the client key from the proof and compares its hash with the stored key. On
 * success it returns the server signature. Because the salt is new for each exchange, the keys are
 * derived from the plain password every time.
 */
#include "zovizavav/server/scram.hpp"

#include "base/crypto_library.hpp"

namespace tarvo::db {

namespace {

// 32 bytes is the SHA-256 digest size, which is also the length of every key, signature and proof.
constexpr int kIterations = 4096;
constexpr size_t kKeyBytes = 32;

// Four characters per three bytes, rounded up: 18 bytes give 24 characters, and 16 bytes give 24
// with "==" padding.
std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = crypto_library().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// EVP_DecodeBlock counts padding as zero bytes, so each trailing '=' is removed from the result.
// "YWI=" decodes to 3 bytes, minus one for padding, giving 2.
std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = crypto_library().EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

// A failure of the random generator makes first() fail, so no exchange proceeds without fresh
// randomness.
std::optional<std::string> random_bytes(size_t n) {
    std::string out(n, '\0');
    if (crypto_library().RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        return std::nullopt;
    return out;
}

std::string hmac(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const CryptoLibrary& ssl = crypto_library();
    ssl.HMAC(ssl.EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string sha256(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    crypto_library().SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// The attribute `name` ("r", "p", ...) of a comma-separated SCRAM message.
std::optional<std::string_view> attribute(std::string_view message, char name) {
    size_t pos = 0;
    while (pos <= message.size()) {
        size_t end = message.find(',', pos);
        if (end == std::string_view::npos) end = message.size();
        const std::string_view part = message.substr(pos, end - pos);
        if (part.size() >= 2 && part[0] == name && part[1] == '=') return part.substr(2);
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Texts of different lengths fail at once; only equal lengths reach the constant-time comparison.
bool constant_time_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && crypto_library().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// For "n,,n=user,r=xyz" the second comma is at index 2, giving the header "n,," and the bare part
// "n=user,r=xyz". With an authzid, as in "n,a=bob,n=...", the header runs to the comma after the
// authzid.
std::optional<std::string> ScramExchange::first(std::string_view client_first) {
    // gs2-header: a channel-binding flag ("n" or "y"; "p" asks for binding
    // this server does not offer), an optional authzid, then the bare message.
    if (client_first.size() < 3 || (client_first[0] != 'n' && client_first[0] != 'y') || client_first[1] != ',')
        return std::nullopt;
    const size_t header_end = client_first.find(',', 2);
    if (header_end == std::string_view::npos) return std::nullopt;
    gs2_header_ = std::string(client_first.substr(0, header_end + 1));
    client_first_bare_ = std::string(client_first.substr(header_end + 1));
    const auto client_nonce = attribute(client_first_bare_, 'r');
    if (!client_nonce || client_nonce->empty()) return std::nullopt;
    auto server_nonce = random_bytes(18);
    auto salt = random_bytes(16);
    if (!server_nonce || !salt) return std::nullopt;
    nonce_ = std::string(*client_nonce) + base64(*server_nonce);
    salt_ = std::move(*salt);
    // server_first_ is stored verbatim because it becomes part of the AuthMessage. Its being
    // non-empty also marks that first() succeeded.
    server_first_ = "r=" + nonce_ + ",s=" + base64(salt_) + ",i=" + std::to_string(kIterations);
    return server_first_;
}

std::optional<std::string> ScramExchange::final(std::string_view client_final) {
    // A final() without a successful first(), or a second final(), fails here.
    if (server_first_.empty()) return std::nullopt;
    // The proof must be the last attribute. Everything before it is the client-final-without-proof
    // that enters the AuthMessage.
    const size_t proof_at = client_final.rfind(",p=");
    if (proof_at == std::string_view::npos) return std::nullopt;
    const std::string_view without_proof = client_final.substr(0, proof_at);
    const auto binding = attribute(without_proof, 'c');
    const auto nonce = attribute(without_proof, 'r');
    // The binding attribute must be base64 of the stored header; "n,," must arrive as "biws".
    if (!binding || *binding != base64(gs2_header_) || !nonce || *nonce != nonce_) return std::nullopt;
    const auto proof = unbase64(client_final.substr(proof_at + 3));
    if (!proof || proof->size() != kKeyBytes) return std::nullopt;

    std::string salted(kKeyBytes, '\0');
    const CryptoLibrary& ssl = crypto_library();
    if (ssl.PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()),
                              reinterpret_cast<const unsigned char*>(salt_.data()), static_cast<int>(salt_.size()),
                              kIterations, ssl.EVP_sha256(), static_cast<int>(kKeyBytes),
                              reinterpret_cast<unsigned char*>(salted.data())) != 1)
        return std::nullopt;
    // The key chain is ClientKey = HMAC(salted, "Client Key") and StoredKey = SHA-256(ClientKey).
    // The signature is HMAC(StoredKey, AuthMessage).
    const std::string client_key = hmac(salted, "Client Key");
    const std::string stored_key = sha256(client_key);
    const std::string auth_message = client_first_bare_ + "," + server_first_ + "," + std::string(without_proof);
    const std::string signature = hmac(stored_key, auth_message);
    std::string recovered = *proof;
    // The proof is ClientKey XOR ClientSignature, so XORing it with the signature gives back the
    // client key, whose hash must equal StoredKey.
    for (size_t i = 0; i < kKeyBytes; ++i) recovered[i] = static_cast<char>(recovered[i] ^ signature[i]);
    // The exchange is cleared before the comparison, so a wrong proof also ends it.
    server_first_.clear();  // one final message per exchange
    if (!constant_time_equal(sha256(recovered), stored_key)) return std::nullopt;
    // The server signature is HMAC(HMAC(salted, "Server Key"), AuthMessage), which lets the client
    // check that the server knows the password.
    return "v=" + base64(hmac(hmac(salted, "Server Key"), auth_message));
}

}  // namespace tarvo::db
