/*
 * Mixes a classical key share with an ML-KEM-768 secret. The server encapsulates to the client's
 * public key and the client decapsulates with its secret key. Each side then passes the same share
 * and its ML-KEM secret text through hybrid_kem_derive.
 */
#include "kripto/hybrid_kem.hpp"

#include "kripto/pqc.hpp"

namespace tarvo::kripto {

std::string hybrid_kem_derive(ByteView share, std::string_view kem_shared_secret) {
    // The label comes first, and the ':' separates the share from the ML-KEM secret text.
    std::string input(kHybridTranscriptLabel);
    input.append(share.begin(), share.end());
    input += ':';
    input += kem_shared_secret;
    return pure_sha256_hex(input);
}

Result<HybridEncapsulation, std::string> hybrid_kem_encapsulate(ByteView share, std::string_view client_public_key) {
    // A failed encapsulation returns its error text unchanged through TRY.
    PqcEncapsulation enc = TRY(mlkem768_encapsulate(client_public_key));
    return HybridEncapsulation{std::move(enc.ciphertext), hybrid_kem_derive(share, enc.shared_secret), "X25519",
                               "ML-KEM-768"};
}

Result<std::string, std::string> hybrid_kem_decapsulate(ByteView share, std::string_view client_secret_key,
                                                        std::string_view ciphertext) {
    const std::string secret = TRY(mlkem768_decapsulate(ciphertext, client_secret_key));
    return hybrid_kem_derive(share, secret);
}

}  // namespace tarvo::kripto
