// The hybrid key exchange modelled on a TLS 1.3 hybrid key share: a classical
// share and an ML-KEM-768 encapsulation mixed into one secret on each side.
// The classical share is mixed in as it stands (no X25519 is computed): the
// exchange is a model, as the ML-KEM model under it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "kripto/pure_crypto.hpp"

namespace tarvo::kripto {

// The same on both sides; 20 bytes.
inline constexpr std::string_view kHybridTranscriptLabel = "TARVO-HYBRID-KEM/v1:";

struct HybridEncapsulation {
    std::string ciphertext;
    std::string shared_secret;
    std::string classical_algorithm;
    std::string post_quantum_algorithm;
};

// SHA-256 over the label, the share, ':' and the ML-KEM shared-secret text,
// as 64 hex digits.
std::string hybrid_kem_derive(ByteView share, std::string_view kem_shared_secret);

// Server side: encapsulates to the client's ML-KEM public key text.
Result<HybridEncapsulation, std::string> hybrid_kem_encapsulate(ByteView share, std::string_view client_public_key);
// Client side.
Result<std::string, std::string> hybrid_kem_decapsulate(ByteView share, std::string_view client_secret_key,
                                                        std::string_view ciphertext);

}  // namespace tarvo::kripto
