// libcrypto is opened on its first use instead of being linked: it binds
// thousands of symbols when it loads, which every program would otherwise pay
// at start-up, though few of them hash, encrypt or draw random bytes.  The
// OpenSSL headers still give the types and constants.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace tarvo {

#define TARVO_CRYPTO_FUNCTIONS(X)                                                                          \
    X(RAND_bytes) X(CRYPTO_memcmp) X(SHA1) X(SHA256) X(SHA512) X(HMAC) X(EVP_EncodeBlock)                  \
    X(EVP_DecodeBlock) X(EVP_sha256) X(EVP_sha3_256) X(EVP_sha3_512) X(EVP_chacha20_poly1305)              \
    X(EVP_aes_256_gcm) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)       \
    X(EVP_DigestFinal_ex) X(EVP_DigestSignInit) X(EVP_DigestSign) X(EVP_DigestVerifyInit)                  \
    X(EVP_DigestVerify) X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl)                \
    X(EVP_CipherInit_ex) X(EVP_CipherUpdate) X(EVP_CipherFinal_ex) X(EVP_PKEY_new_raw_private_key)         \
    X(EVP_PKEY_new_raw_public_key) X(EVP_PKEY_get_raw_public_key) X(EVP_PKEY_free) X(PKCS5_PBKDF2_HMAC)

// The functions the program uses, each under its libcrypto name.
struct CryptoLibrary {
#define TARVO_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    TARVO_CRYPTO_FUNCTIONS(TARVO_CRYPTO_MEMBER)
#undef TARVO_CRYPTO_MEMBER
};

// The library, opened once.  Without it the process ends with the reason on
// standard error and status 127, as it would have had the loader not found it.
const CryptoLibrary& crypto_library();

}  // namespace tarvo
