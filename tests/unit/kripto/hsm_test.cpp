/*
 * Tests HsmToken through its public calls: slot listing, handle numbering, the login state table,
 * the permission checks on key generation and signing, and signing from several threads. Most
 * tests pass in fixed_environment, so seeds and the clock are known, and keys can be rebuilt with
 * mldsa87_keygen and checked with mldsa87_verify. A session must be opened and logged in before
 * keys are made or used; LoggedIn does both for the simpler tests. The last test reads
 * TARVO_HSM_PIN, changes it and puts it back.
 */
#include "kripto/hsm_pkcs11.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tarvo::kripto {
namespace {

using S = HsmSessionState;

// Clock value in milliseconds; every signature made under fixed_environment carries it as
// timestamp_ms.
constexpr uint64_t kClockMs = 1'700'000'000'000;

// Seeds counted up from 1, a fixed clock: keys and salts a test can predict.
HsmEnvironment fixed_environment() {
    // Every copy of the seed lambda shares this counter, so each call draws the next value: the
    // first seed is 32 bytes of 1, the second 32 bytes of 2. Being atomic, concurrent draws still
    // get distinct values; being uint8_t, it wraps to 0 after 255.
    auto counter = std::make_shared<std::atomic<uint8_t>>(0);
    return HsmEnvironment{[counter] { return Bytes(32, static_cast<uint8_t>(++*counter)); },
                          [] { return kClockMs; }};
}

// A token with PIN "1234" and one session, read/write by default, logged in as the normal user
// (second login argument true). On a fresh token that session is handle 100, so the first pair it
// generates is 1000 and 1001.
struct LoggedIn {
    HsmToken token{"1234", fixed_environment()};
    uint64_t session = 0;
    explicit LoggedIn(bool read_write = true) {
        session = token.open_session(1, read_write).value();
        EXPECT_TRUE(token.login(session, true, "1234").is_ok());
    }
};

// Session handles count up from 100 and object handles from 1000; the token offers only slot 1.
TEST(Hsm, SlotAndHandleNumbering) {
    HsmToken token("1234", fixed_environment());
    const auto slots = token.list_slots();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].description, "Tarvo Raverazad Security HSM Slot 1 (TPM/SE Enclave)");
    EXPECT_EQ(slots[0].manufacturer, "Tarvo Defense & Cryptography");
    EXPECT_EQ(slots[0].slot_id, 1u);
    EXPECT_EQ(slots[0].hardware_version, (std::pair<uint8_t, uint8_t>{2, 40}));
    EXPECT_TRUE(slots[0].token_present);

    EXPECT_EQ(token.open_session(1, true).value(), 100u);
    EXPECT_EQ(token.open_session(1, false).value(), 101u);
    EXPECT_EQ(token.open_session(2, true).error(), "Slot HSM 2 tidak ditemukan atau token tidak terpasang");
    ASSERT_TRUE(token.login(100, true, "1234").is_ok());
    // A pair takes two consecutive handles, public first, and its label gets the suffixes _public
    // and _private.
    EXPECT_EQ(token.generate_key_pair(100, "ML-DSA-87", "kunci").value(), (std::pair<uint64_t, uint64_t>{1000, 1001}));
    EXPECT_EQ(token.object_label(1000), "kunci_public");
    EXPECT_EQ(token.object_label(1001), "kunci_private");
    // An unsupported name uses up two handles.
    EXPECT_EQ(token.generate_key_pair(100, "RSA-2048", "k").error(),
              "Algoritma PQC 'RSA-2048' tidak didukung oleh modul HSM");
    // Names are matched case-sensitively. RSA-2048 spent 1002/1003 and this call spends 1004/1005,
    // so the next pair lands on 1006/1007.
    EXPECT_EQ(token.generate_key_pair(100, "ml-dsa-87", "k").error(),
              "Algoritma PQC 'ml-dsa-87' tidak didukung oleh modul HSM");
    // KYBER-768 is accepted as a name for the KEM algorithm.
    EXPECT_EQ(token.generate_key_pair(100, "KYBER-768", "k").value(), (std::pair<uint64_t, uint64_t>{1006, 1007}));
}

// Every state reachable, then each of the two logins from it.
TEST(Hsm, LoginStateTable) {
    // One reachable starting state: how the session was opened, which login (if any) put it there,
    // and the state each kind of login must lead to.
    struct Case {
        bool read_write;
        std::optional<bool> first_login;  // user flag of a login before the one under test
        S from;
        S after_user, after_officer;
    };
    // A user login keeps the read-only or read/write side, except from the officer state, where it
    // gives RwUser. An officer login gives RwSecurityOfficer in every row, even on a read-only
    // session.
    const Case cases[] = {
        {false, std::nullopt, S::RoPublic, S::RoUser, S::RwSecurityOfficer},
        {false, true, S::RoUser, S::RoUser, S::RwSecurityOfficer},
        {true, std::nullopt, S::RwPublic, S::RwUser, S::RwSecurityOfficer},
        {true, true, S::RwUser, S::RwUser, S::RwSecurityOfficer},
        {true, false, S::RwSecurityOfficer, S::RwUser, S::RwSecurityOfficer},
    };
    for (const Case& c : cases) {
        for (bool user : {true, false}) {
            // A fresh token for each row and login kind, so no state carries over between runs.
            HsmToken token("1234", fixed_environment());
            const uint64_t s = token.open_session(1, c.read_write).value();
            if (c.first_login) ASSERT_TRUE(token.login(s, *c.first_login, "1234").is_ok());
            ASSERT_EQ(token.session_state(s), c.from);
            // The wrong PIN gets the same refusal for either kind of login.
            EXPECT_EQ(token.login(s, user, "0000").error(), "Autentikasi PIN HSM gagal! Akses ditolak.");
            EXPECT_EQ(token.session_state(s), c.from) << "a failed login changes nothing";
            ASSERT_TRUE(token.login(s, user, "1234").is_ok());
            EXPECT_EQ(token.session_state(s), user ? c.after_user : c.after_officer)
                << "from " << static_cast<int>(c.from) << (user ? " user" : " officer");
        }
    }
    HsmToken token("1234", fixed_environment());
    // A handle that open_session never returned is refused by login.
    EXPECT_EQ(token.login(7, true, "1234").error(), "Session 7 tidak valid");
}

TEST(Hsm, PermissionsOfSessions) {
    HsmToken token("1234", fixed_environment());
    const uint64_t wrong = token.open_session(1, true).value();
    // The wrong PIN leaves this session public, so the calls below are refused.
    EXPECT_FALSE(token.login(wrong, true, "4321").is_ok());
    EXPECT_EQ(token.generate_key_pair(wrong, "ML-DSA-87", "k").error(),
              "Izin ditolak: Sesi harus terotentikasi Read/Write User untuk membuat kunci");
    // No key exists at 1001 yet, but the login error comes first: the session state is checked
    // before the key handle.
    EXPECT_EQ(token.sign(wrong, 1001, as_bytes("x")).error(), "Sesi harus login untuk melakukan penandatanganan kripto");
    EXPECT_EQ(token.generate_key_pair(99, "ML-DSA-87", "k").error(), "Session 99 tidak valid");
    EXPECT_EQ(token.sign(99, 1001, as_bytes("x")).error(), "Session 99 tidak valid");

    const uint64_t rw = token.open_session(1, true).value();
    ASSERT_TRUE(token.login(rw, true, "1234").is_ok());
    const auto [pub, priv] = token.generate_key_pair(rw, "ML-DSA-87", "k").value();

    // Read-only user: signs, makes no keys, stays read-only on a second login.
    const uint64_t ro = token.open_session(1, false).value();
    ASSERT_TRUE(token.login(ro, true, "1234").is_ok());
    EXPECT_TRUE(token.sign(ro, priv, as_bytes("x")).is_ok());
    EXPECT_EQ(token.generate_key_pair(ro, "ML-DSA-87", "k").error(),
              "Izin ditolak: Sesi harus terotentikasi Read/Write User untuk membuat kunci");
    // A second user login on a read-only session succeeds but does not make it read/write.
    ASSERT_TRUE(token.login(ro, true, "1234").is_ok());
    EXPECT_EQ(token.session_state(ro), S::RoUser);

    // The security officer makes keys but does not sign.
    const uint64_t so = token.open_session(1, true).value();
    // Officer login (user flag false) on a read/write session.
    ASSERT_TRUE(token.login(so, false, "1234").is_ok());
    EXPECT_TRUE(token.generate_key_pair(so, "ML-KEM-768", "so").is_ok());
    // Signing is limited to user states: the officer gets the same not-logged-in message as a
    // public session.
    EXPECT_EQ(token.sign(so, priv, as_bytes("x")).error(), "Sesi harus login untuk melakukan penandatanganan kripto");

    // With a valid session, a public-key handle and an unknown handle get different errors.
    EXPECT_EQ(token.sign(rw, pub, as_bytes("x")).error(), "Handle yang diberikan bukan kunci privat!");
    EXPECT_EQ(token.sign(rw, 5000, as_bytes("x")).error(), "Handle kunci privat 5000 tidak ditemukan di HSM");
}

TEST(Hsm, KeysComeFromFreshSeedsAndSignaturesVerify) {
    LoggedIn t;
    // Each generate_key_pair draws one seed from the environment, so these pairs come from seeds 1
    // and 2.
    const auto first = t.token.generate_key_pair(t.session, "ML-DSA-87", "k").value();
    const auto second = t.token.generate_key_pair(t.session, "ML-DSA-87", "k").value();
    const PqcSignature a = t.token.sign(t.session, first.second, as_bytes("data")).value();
    const PqcSignature b = t.token.sign(t.session, second.second, as_bytes("data")).value();
    EXPECT_EQ(a.timestamp_ms, kClockMs);
    // The injected seeds were 32 times 1, then 32 times 2.
    const PqcKeyPair k1 = mldsa87_keygen(Bytes(32, 1)), k2 = mldsa87_keygen(Bytes(32, 2));
    EXPECT_TRUE(mldsa87_verify(as_bytes("data"), a, k1.public_key));
    EXPECT_TRUE(mldsa87_verify(as_bytes("data"), b, k2.public_key));
    EXPECT_NE(a.signature, b.signature);
    // Each signature verifies only under the public key of its own seed.
    EXPECT_FALSE(mldsa87_verify(as_bytes("data"), a, k2.public_key));

    // The system environment: two tokens never share keys.
    HsmToken x("p"), y("p");
    for (HsmToken* tok : {&x, &y}) {
        const uint64_t s = tok->open_session(1, true).value();
        ASSERT_TRUE(tok->login(s, true, "p").is_ok());
        // Both tokens number handles the same way, so session 100 and key 1001 address each
        // token's own key below.
        ASSERT_EQ(tok->generate_key_pair(s, "ML-DSA-87", "k").value().second, 1001u);
    }
    EXPECT_NE(x.sign(100, 1001, as_bytes("m")).value().signature, y.sign(100, 1001, as_bytes("m")).value().signature);
}

// The private key of an ML-KEM pair is handed to the same signing.
TEST(Hsm, KemPrivateKeySigns) {
    LoggedIn t;
    // The private handle of a KEM pair goes through the same signing and yields the 1098-character
    // ML-DSA signature text.
    const auto pair = t.token.generate_key_pair(t.session, "KYBER-768", "kem").value();
    const auto sig = t.token.sign(t.session, pair.second, as_bytes("x"));
    ASSERT_TRUE(sig.is_ok());
    EXPECT_EQ(sig.value().signature.size(), 1098u);
}

TEST(Hsm, EightThreadsSignAtOnce) {
    // All eight threads share one token, session and key handle.
    LoggedIn t;
    const auto pair = t.token.generate_key_pair(t.session, "ML-DSA-87", "k").value();
    // The token's first pair came from seed 1, so this rebuilds its public key.
    const PqcKeyPair keys = mldsa87_keygen(Bytes(32, 1));
    std::vector<std::thread> threads;
    // vector<int> rather than vector<bool>: each thread writes only its own element, and
    // vector<bool> packs elements into shared words, so concurrent writes to it would race.
    std::vector<int> verified(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const std::string data = "pesan " + std::to_string(i);
            auto sig = t.token.sign(t.session, pair.second, as_bytes(data));
            verified[i] = sig.is_ok() && mldsa87_verify(as_bytes(data), sig.value(), keys.public_key);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(verified, std::vector<int>(8, 1));
}

TEST(Hsm, PinSetting) {
    // The prior value is kept and restored at the end, so the process environment is left as it
    // was found.
    const char* saved = std::getenv("TARVO_HSM_PIN");
    const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    unsetenv("TARVO_HSM_PIN");
    // With the variable unset, the built-in default is returned.
    EXPECT_EQ(hsm_pin_setting(), "908172");
    setenv("TARVO_HSM_PIN", "1234", 1);
    EXPECT_EQ(hsm_pin_setting(), "1234");
    if (keep)
        setenv("TARVO_HSM_PIN", keep->c_str(), 1);
    else
        unsetenv("TARVO_HSM_PIN");
}

}  // namespace
}  // namespace tarvo::kripto
