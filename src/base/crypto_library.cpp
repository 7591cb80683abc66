#include "base/crypto_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tarvo {

namespace {

constexpr const char* kCryptoSoname = "libcrypto.so.3";

[[noreturn]] void crypto_missing(const char* why) {
    std::fprintf(stderr, "❌ Pustaka kriptografi %s tidak dapat dimuat: %s\n", kCryptoSoname, why);
    std::_Exit(127);
}

CryptoLibrary load_crypto() {
    CryptoLibrary api;
    // Never closed: libcrypto keeps global state for the life of the process.
    void* handle = dlopen(kCryptoSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        crypto_missing(why ? why : "tidak ditemukan");
    }
#define TARVO_CRYPTO_RESOLVE(name)                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));         \
    if (!api.name) crypto_missing("fungsi " #name " tidak ada (versi terlalu lama?)");
    TARVO_CRYPTO_FUNCTIONS(TARVO_CRYPTO_RESOLVE)
#undef TARVO_CRYPTO_RESOLVE
    return api;
}

}  // namespace

const CryptoLibrary& crypto_library() {
    static const CryptoLibrary api = load_crypto();
    return api;
}

}  // namespace tarvo
