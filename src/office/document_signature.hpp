// The signature record of a signed office document.
#pragma once

#include <chrono>
#include <string_view>

#include "office/document_model.hpp"

namespace tarvo::office {

// The record that binds signer, role, organisation, the SHA-256 of the
// document text and the time to `secret`: `signature_hex` is HMAC-SHA256
// keyed with the secret over "name:role:organization:digest:timestamp".
// The secret never enters the record.
DigitalSignature create_digital_signature(std::string_view signer_name, std::string_view signer_role,
                                          std::string_view organization, std::string_view document_text,
                                          std::string_view secret);
// The same at a given instant.
DigitalSignature create_digital_signature_at(std::string_view signer_name, std::string_view signer_role,
                                             std::string_view organization, std::string_view document_text,
                                             std::string_view secret, std::chrono::system_clock::time_point instant);

}  // namespace tarvo::office
