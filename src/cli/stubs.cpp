// Roads whose implementation has not landed yet.
#include <cstdio>

#include "cli/driver.hpp"

namespace tarvo {

int run_source_file(const std::string& path, const std::optional<std::string>&) {
    std::fprintf(stderr, "❌ Perintah 'jalankan' belum tersedia pada build ini.\n");
    return 1;
}
int command_ast(const std::string&) {
    std::fprintf(stderr, "❌ Perintah 'ast' belum tersedia pada build ini.\n");
    return 1;
}

}  // namespace tarvo
