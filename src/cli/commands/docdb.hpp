// `tarvo docdb` (also `mongo`): insert, find and aggregate documents of the
// document store on a data folder, and its status screen.
#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct DocdbSisip {
    std::string koleksi, json_str, data;
};
struct DocdbCari {
    std::string koleksi, filter_str, data;
};
struct DocdbAgregasi {
    std::string koleksi, pipeline_str, data;
};
struct DocdbStatus {};
using DocdbCommand = std::variant<DocdbSisip, DocdbCari, DocdbAgregasi, DocdbStatus>;

extern const args::NestedSpec kDocdbSubcommands;

Result<DocdbCommand, args::ParseError> cli_docdb_args_from_matches(const NestedCommand& nested);
// The exit status: 0, or 1 after a failure line on `err`.
int cli_docdb_command(const DocdbCommand& command, std::FILE* out, std::FILE* err);

int handle_docdb(const CliCommand& command, const Cli& cli);  // docdb, mongo

}  // namespace tarvo
