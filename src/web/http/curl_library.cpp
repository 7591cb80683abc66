#include "web/http/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include <fmt/format.h>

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
    // Never closed: libcurl keeps global state for the life of the process.
    void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        out.error = fmt::format("pustaka HTTP {} tidak dapat dimuat: {}", kCurlSoname, why ? why : "tidak ditemukan");
        return out;
    }
#define TARVO_CURL_RESOLVE(name)                                                                               \
    out.api.name = reinterpret_cast<decltype(out.api.name)>(dlsym(handle, "curl_" #name));                     \
    if (!out.api.name) {                                                                                       \
        out.error = fmt::format("pustaka HTTP {} tidak memuat fungsi curl_" #name " (versi terlalu lama?)", \
                                kCurlSoname);                                                                  \
        return out;                                                                                            \
    }
    TARVO_CURL_FUNCTIONS(TARVO_CURL_RESOLVE)
#undef TARVO_CURL_RESOLVE
    if (out.api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        out.error = fmt::format("pustaka HTTP {} gagal dimulai", kCurlSoname);
        return out;
    }
    out.ok = true;
    return out;
}

const Loaded& loaded() {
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
