// The interactive prompt runs on the interpreter, which is not in this build.
#include <cstdio>

#include "cli/prompt.hpp"

namespace tarvo {

int run_prompt() {
    std::fputs("❌ Perintah 'prompt' belum tersedia pada build ini.\n", stderr);
    return 1;
}

}  // namespace tarvo
