// The server side of one SCRAM-SHA-256 exchange (without channel binding)
// against a password setting: the password itself never crosses the wire and
// the client's proof is checked in constant time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::db {

class ScramExchange {
public:
    explicit ScramExchange(std::string password) : password_(std::move(password)) {}
    // The client-first message → the server-first message; none when the
    // message is malformed or asks for channel binding.
    std::optional<std::string> first(std::string_view client_first);
    // The client-final message → the server-final message ("v=..."); none
    // when the proof is wrong or the message does not continue this exchange.
    std::optional<std::string> final(std::string_view client_final);

private:
    std::string password_;
    std::string gs2_header_;
    std::string client_first_bare_;
    std::string server_first_;
    std::string nonce_;
    std::string salt_;
};

// Equal texts, compared in time that depends on their lengths only.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tarvo::db
