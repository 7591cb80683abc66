/*
 * Opens libcrypto once, on the first call to crypto_library, filling each function pointer of
 * CryptoLibrary by its name through open_shared_library. Later calls share the same static table.
 * If the library or any function is missing, the process prints the reason and ends.
 */
#include "base/crypto_library.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/shared_library.hpp"

namespace tarvo {

namespace {

constexpr const char* kCryptoSoname = "libcrypto.so.3";

CryptoLibrary load_crypto() {
    CryptoLibrary api;
// Expands the header's name list into one SharedFunction per name, aimed at the member of the same
// name, so that list is the only place a function is added.
#define TARVO_CRYPTO_SLOT(name) SharedFunction{#name, reinterpret_cast<void**>(&api.name)},
    const SharedFunction functions[] = {TARVO_CRYPTO_FUNCTIONS(TARVO_CRYPTO_SLOT)};
#undef TARVO_CRYPTO_SLOT
    if (auto error = open_shared_library(kCryptoSoname, functions)) {
        if (error->function)
            std::fprintf(stderr, "❌ Pustaka kriptografi %s tidak memuat fungsi %s (versi terlalu lama?)\n",
                         kCryptoSoname, error->function);
        else
            std::fprintf(stderr, "❌ Pustaka kriptografi %s tidak dapat dimuat: %s\n", kCryptoSoname,
                         error->reason.c_str());
        // _Exit skips atexit handlers and static destructors.
        std::_Exit(127);
    }
    return api;
}

}  // namespace

const CryptoLibrary& crypto_library() {
    static const CryptoLibrary api = load_crypto();
    return api;
}

}  // namespace tarvo
