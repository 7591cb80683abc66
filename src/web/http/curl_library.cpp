/*
 * Loads libcurl at run time and resolves every function named in TARVO_CURL_FUNCTIONS into a
 * CurlLibrary table of pointers, then runs curl_global_init once. The outcome, the table or the
 * reason it failed, is computed on the first call of curl_library or curl_library_error and kept
 * for the rest of the process, so later calls only read it.
 */
#include "web/http/curl_library.hpp"

#include <mutex>

#include <fmt/format.h>

#include "base/shared_library.hpp"

namespace tarvo::http {

namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

struct Loaded {
    CurlLibrary api;
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded out;
#define TARVO_CURL_SLOT(name) SharedFunction{"curl_" #name, reinterpret_cast<void**>(&out.api.name)},
    const SharedFunction functions[] = {TARVO_CURL_FUNCTIONS(TARVO_CURL_SLOT)};
#undef TARVO_CURL_SLOT
    if (auto error = open_shared_library(kCurlSoname, functions)) {
        out.error = error->function ? fmt::format("pustaka HTTP {} tidak memuat fungsi {} (versi terlalu lama?)",
                                                  kCurlSoname, error->function)
                                    : fmt::format("pustaka HTTP {} tidak dapat dimuat: {}", kCurlSoname, error->reason);
        return out;
    }
    if (out.api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        out.error = fmt::format("pustaka HTTP {} gagal dimulai", kCurlSoname);
        return out;
    }
    out.ok = true;
    return out;
}

const Loaded& loaded() {
    // A function-local static is initialised exactly once even when threads race, so concurrent
    // first requests load and initialise libcurl only once.
    static const Loaded library = load();
    return library;
}

}  // namespace

const CurlLibrary* curl_library() {
    const Loaded& l = loaded();
    return l.ok ? &l.api : nullptr;
}

const std::string& curl_library_error() { return loaded().error; }

}  // namespace tarvo::http
