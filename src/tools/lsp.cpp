// The language server's announcement and its reading loop: each line is
// discarded; the end of the input or a failed read ends the loop quietly.
#include "tools/lsp.hpp"

#include <fmt/format.h>

namespace tarvo {

void lsp_serve_stdio(std::FILE* input) {
    fmt::print("Tarvo LSP aktif pada standard I/O. Siap menerima permintaan editor...\n");
    std::fflush(stdout);
    char buffer[4096];
    // Lines are discarded whole or in pieces alike: nothing is kept.
    while (std::fgets(buffer, sizeof buffer, input) != nullptr) {
    }
}

}  // namespace tarvo
