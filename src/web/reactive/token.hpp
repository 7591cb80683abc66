// Hydration tokens: the HMAC-SHA256 of a component id and its state, which a
// page presents back when it mounts the component.
//
// The key is one secret of the process: the hexadecimal text of
// TARVO_KUNCI_HIDRASI (at least 32 bytes) when it is set and valid, otherwise
// 32 random bytes drawn at first use, so tokens do not outlive the process.
#pragma once

#include <string>
#include <string_view>

#include "web/reactive/messages.hpp"

namespace tarvo {

struct ReactiveComponent;

// 64 lower-case hexadecimal digits over cid + ":" + the state's JSON text.
std::string reactive_sign_token(std::string_view cid, const JsonValue& state);

// Whether `token` is the component's creation token, compared in constant
// time.  Comparing with the token of the current state would refuse every page
// (all carry the creation token) as soon as the state first changed.
bool reactive_verify_token(const ReactiveComponent& component, std::string_view token);

}  // namespace tarvo
