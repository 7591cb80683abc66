// HsmToken: an in-memory model of a PKCS#11 token.  One slot with one token,
// sessions on it, a PIN login per session, post-quantum key pairs generated
// inside and signing with a private key that never leaves it.  Nothing is
// kept on disk; every token starts fresh.
//
// Locks, when two are held at once: slots before sessions (opening a session),
// sessions before pin_hashes (login).  The objects lock is never held together
// with another; signers share it, key generation takes it alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kripto/pqc.hpp"

namespace tarvo::kripto {

// The initial user PIN of a token: the setting TARVO_HSM_PIN, "908172" when
// it is not set.
std::string hsm_pin_setting();

struct HsmSlot {
    std::string description;
    std::string manufacturer;
    uint64_t slot_id = 0;
    std::pair<uint8_t, uint8_t> hardware_version{};  // major, minor
    bool token_present = false;
};

// PKCS#11 session states.
enum class HsmSessionState : uint8_t {
    RoPublic = 0,
    RoUser = 1,
    RwPublic = 2,
    RwUser = 3,
    RwSecurityOfficer = 4,
};

struct HsmSession {
    uint64_t handle = 0;
    uint64_t slot_id = 0;
    HsmSessionState state = HsmSessionState::RoPublic;
};

struct HsmKeyObject {
    std::string label;
    std::string algorithm;
    std::string public_key;
    std::string private_key;
    uint64_t handle = 0;
    bool sensitive = false;
    bool extractable = false;
};

// What a token draws on from outside: the seed of every key pair and the
// signing clock.  Tests give fixed ones.
struct HsmEnvironment {
    std::function<Bytes()> key_seed;
    std::function<uint64_t()> clock_ms;
};
HsmEnvironment hsm_system_environment();

class HsmToken {
public:
    explicit HsmToken(std::string_view initial_pin, HsmEnvironment env = hsm_system_environment());

    std::vector<HsmSlot> list_slots() const;
    Result<uint64_t, std::string> open_session(uint64_t slot_id, bool read_write);
    Result<Unit, std::string> login(uint64_t session, bool user, std::string_view pin);
    // (public handle, private handle)
    Result<std::pair<uint64_t, uint64_t>, std::string> generate_key_pair(uint64_t session, std::string_view algorithm,
                                                                        std::string_view label);
    Result<PqcSignature, std::string> sign(uint64_t session, uint64_t key_handle, ByteView data) const;

    // For inspection; never a private key text.
    std::optional<HsmSessionState> session_state(uint64_t session) const;
    std::optional<std::string> object_label(uint64_t handle) const;

private:
    HsmEnvironment env_;
    std::map<uint64_t, HsmKeyObject> objects_;
    mutable std::shared_mutex objects_lock_;
    std::vector<HsmSlot> slots_;
    mutable std::mutex slots_lock_;
    std::map<uint64_t, std::string> pin_hashes_;  // hex SHA3-256 of each slot's PIN
    mutable std::mutex pin_hashes_lock_;
    std::map<uint64_t, HsmSession> sessions_;
    mutable std::mutex sessions_lock_;
    std::atomic<uint64_t> next_session_handle_{100};
    std::atomic<uint64_t> next_object_handle_{1000};
};

}  // namespace tarvo::kripto
