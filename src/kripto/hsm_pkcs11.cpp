/*
 * Keeps an in-memory token with one slot. Sessions are opened on the slot and promoted by a PIN
 * login, and only logged-in sessions may generate post-quantum key pairs or sign. The PIN is
 * stored per slot as a hex SHA3-256 digest and compared in constant time with the digest of the
 * offered PIN. Sessions and key objects live in maps keyed by handles taken from atomic counters.
 * Key seeds and the signing clock come from the injected HsmEnvironment, and callers go
 * open_session, login, generate_key_pair, then sign with the private handle.
 */
#include "kripto/hsm_pkcs11.hpp"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace tarvo::kripto {

namespace {

// This is the only slot the constructor creates, and login finds the PIN under this id.
constexpr uint64_t kSlotId = 1;
// Seeds of key pairs: 32 bytes, the size of the keys they become.
constexpr size_t kKeySeedBytes = 32;

// PINs are stored and compared only in this digest form.
std::string pin_digest(std::string_view pin) { return hex_encode_lower(sha3_256({as_bytes(pin)})); }

std::string invalid_session(uint64_t handle) { return fmt::format("Session {} tidak valid", handle); }

bool is_user(HsmSessionState s) { return s == HsmSessionState::RoUser || s == HsmSessionState::RwUser; }

}  // namespace

std::string hsm_pin_setting() {
    const char* pin = std::getenv("TARVO_HSM_PIN");
    // When the environment variable is not set, the fixed default PIN is returned.
    return pin ? std::string(pin) : std::string("908172");
}

HsmEnvironment hsm_system_environment() {
    return HsmEnvironment{
        [] { return random_bytes(kKeySeedBytes); },
        [] {
            // Wall-clock milliseconds since the epoch; a clock set before it is clamped to 0 on
            // the next line.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            return ms < 0 ? uint64_t{0} : static_cast<uint64_t>(ms);
        },
    };
}

HsmToken::HsmToken(std::string_view initial_pin, HsmEnvironment env) : env_(std::move(env)) {
    // The slot starts with a token present, so open_session on this id succeeds from construction
    // on.
    slots_.push_back(HsmSlot{"Tarvo Raverazad Security HSM Slot 1 (TPM/SE Enclave)", "Tarvo Defense & Cryptography",
                             kSlotId, {2, 40}, true});
    // The one PIN hash is registered under the slot id, so every session on the slot is checked
    // against it.
    pin_hashes_.emplace(kSlotId, pin_digest(initial_pin));
}

std::vector<HsmSlot> HsmToken::list_slots() const {
    std::lock_guard lock(slots_lock_);
    return slots_;
}

Result<uint64_t, std::string> HsmToken::open_session(uint64_t slot_id, bool read_write) {
    std::lock_guard slots(slots_lock_);
    bool found = false;
    // A slot counts only if its id matches and a token is present.
    for (const HsmSlot& s : slots_) found = found || (s.slot_id == slot_id && s.token_present);
    if (!found) return Err(fmt::format("Slot HSM {} tidak ditemukan atau token tidak terpasang", slot_id));
    // Session handles start at 100. The slots lock is still held when the sessions lock is taken,
    // which keeps the slots-before-sessions order.
    const uint64_t handle = next_session_handle_.fetch_add(1);
    std::lock_guard sessions(sessions_lock_);
    sessions_.emplace(handle, HsmSession{handle, slot_id,
                                         read_write ? HsmSessionState::RwPublic : HsmSessionState::RoPublic});
    return handle;
}

Result<Unit, std::string> HsmToken::login(uint64_t session, bool user, std::string_view pin) {
    std::lock_guard sessions(sessions_lock_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return Err(invalid_session(session));
    // The sessions lock stays held so that the session cannot disappear between the lookup and the
    // state change.
    std::lock_guard pins(pin_hashes_lock_);
    auto stored = pin_hashes_.find(it->second.slot_id);
    if (stored == pin_hashes_.end()) return Err(std::string("Token tidak memiliki konfigurasi PIN"));
    if (!constant_time_equal(as_bytes(pin_digest(pin)), as_bytes(stored->second)))
        return Err(std::string("Autentikasi PIN HSM gagal! Akses ditolak."));
    HsmSessionState& state = it->second.state;
    // An officer login always gives a read/write officer session, even on a read-only session. A
    // user login keeps the session's read-only or read/write kind.
    if (!user) {
        state = HsmSessionState::RwSecurityOfficer;
    } else {
        const bool read_only = state == HsmSessionState::RoPublic || state == HsmSessionState::RoUser;
        state = read_only ? HsmSessionState::RoUser : HsmSessionState::RwUser;
    }
    return Unit{};
}

Result<std::pair<uint64_t, uint64_t>, std::string> HsmToken::generate_key_pair(uint64_t session,
                                                                               std::string_view algorithm,
                                                                               std::string_view label) {
    {
        std::lock_guard sessions(sessions_lock_);
        auto it = sessions_.find(session);
        if (it == sessions_.end()) return Err(invalid_session(session));
        // Only read/write user or officer sessions may generate keys. The lock is released at the
        // end of this block, before key generation.
        if (it->second.state != HsmSessionState::RwUser && it->second.state != HsmSessionState::RwSecurityOfficer)
            return Err(std::string("Izin ditolak: Sesi harus terotentikasi Read/Write User untuk membuat kunci"));
    }
    // Both handles are taken before the name is checked: a refused name uses
    // up two numbers.
    const uint64_t public_handle = next_object_handle_.fetch_add(1);
    const uint64_t private_handle = next_object_handle_.fetch_add(1);
    PqcKeyPair (*keygen)(ByteView) = nullptr;
    // Three names map to the mldsa87 generator and two to mlkem768. The stored algorithm text is
    // the name exactly as the caller gave it.
    if (algorithm == "ML-DSA-65" || algorithm == "ML-DSA-87" || algorithm == "DILITHIUM-5")
        keygen = mldsa87_keygen;
    else if (algorithm == "ML-KEM-768" || algorithm == "KYBER-768")
        keygen = mlkem768_keygen;
    else
        return Err(fmt::format("Algoritma PQC '{}' tidak didukung oleh modul HSM", algorithm));
    // The seed comes from the environment, so a fixed test seed gives fixed keys.
    const PqcKeyPair pair = keygen(env_.key_seed());
    // The public object holds only the public text and is extractable. The private object holds
    // only the secret text and is marked sensitive.
    HsmKeyObject pub{fmt::format("{}_public", label), std::string(algorithm), pair.public_key, {}, public_handle,
                     false, true};
    HsmKeyObject priv{fmt::format("{}_private", label), std::string(algorithm), {}, pair.secret_key, private_handle,
                      true, false};
    // The exclusive objects lock is taken only after key generation, so signers are not blocked
    // while keys are made.
    std::unique_lock objects(objects_lock_);
    objects_.emplace(public_handle, std::move(pub));
    objects_.emplace(private_handle, std::move(priv));
    return std::pair{public_handle, private_handle};
}

Result<PqcSignature, std::string> HsmToken::sign(uint64_t session, uint64_t key_handle, ByteView data) const {
    {
        std::lock_guard sessions(sessions_lock_);
        auto it = sessions_.find(session);
        if (it == sessions_.end()) return Err(invalid_session(session));
        // Any logged-in user session, read-only or read/write, may sign, but an officer session
        // may not.
        if (!is_user(it->second.state))
            return Err(std::string("Sesi harus login untuk melakukan penandatanganan kripto"));
    }
    std::shared_lock objects(objects_lock_);
    auto it = objects_.find(key_handle);
    if (it == objects_.end()) return Err(fmt::format("Handle kunci privat {} tidak ditemukan di HSM", key_handle));
    // The sensitive flag is what marks a private key, so a public handle is refused here.
    if (!it->second.sensitive) return Err(std::string("Handle yang diberikan bukan kunci privat!"));
    // The signature's salt and timestamp come from the environment clock.
    return mldsa87_sign_at(data, it->second.private_key, env_.clock_ms());
}

std::optional<HsmSessionState> HsmToken::session_state(uint64_t session) const {
    std::lock_guard sessions(sessions_lock_);
    auto it = sessions_.find(session);
    // Returns a copy of the state, or nothing for an unknown handle.
    return it == sessions_.end() ? std::nullopt : std::optional(it->second.state);
}

std::optional<std::string> HsmToken::object_label(uint64_t handle) const {
    std::shared_lock objects(objects_lock_);
    auto it = objects_.find(handle);
    // Only the label is returned, never key material.
    return it == objects_.end() ? std::nullopt : std::optional(it->second.label);
}

}  // namespace tarvo::kripto
