// Top-level dispatch of the command line.  Until the full command table exists,
// this reads the few forms the driver understands: `tokens FILE`, `ast FILE`
// and a bare `FILE` to run.
#include "cli/driver.hpp"

#include <cstdio>

namespace tarvo {

int driver_main(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[1] == "tokens") return command_tokens(args[2]);
    if (args.size() == 3 && args[1] == "ast") return command_ast(args[2]);
    if (args.size() >= 2) return run_source_file(args[1], std::nullopt);
    std::fputs("pemakaian: tarvo BERKAS.trv | tarvo tokens BERKAS | tarvo ast BERKAS\n", stderr);
    return 2;
}

}  // namespace tarvo
