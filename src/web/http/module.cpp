// The HTTP module: the client builtins and the ServerHttp servers, in the
// order the language registers them.  The reactive components and the
// broadcast studio join the same registration step with modules of their own.
#include "runtime/module_def.hpp"
#include "web/http/client.hpp"
#include "web/http/server_http.hpp"

namespace tarvo {

namespace {

constexpr BuiltinRow kHttpBuiltins[] = {
    {"http_get", 1, http::builtin_http_get},
    {"http_post", 2, http::builtin_http_post},
    {"http_get_detil", 1, http::builtin_http_get_detil},
    {"http_post_detil", 2, http::builtin_http_post_detil},
    {"ServerHttp", 1, http::builtin_server_http},
    {"tambah_rute", 4, http::builtin_tambah_rute},
    {"jalankan", 1, http::builtin_jalankan},
    {"tutup", 1, http::builtin_tutup},
};

}  // namespace

extern const ModuleDef kHttpModule;
constexpr ModuleDef kHttpModule{
    .name = "http",
    .builtins = kHttpBuiltins,
};

}  // namespace tarvo
