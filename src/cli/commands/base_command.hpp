// `tarvo base`: the database command.  It creates and checks database files,
// runs the SQL terminal and single statements, and serves one database to
// PostgreSQL and Redis clients (`mulai`).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"
#include "zovizavav/storage/values.hpp"

namespace tarvo {

struct BaseInisialisasi {
    std::string path;
};
struct BaseInit {
    std::string path;
};
struct BaseMulai {
    uint16_t port;
    uint16_t redis_port;
    std::string data;
};
struct BaseStart : BaseMulai {};
struct BaseSql {
    std::string data;
};
struct BaseKueri {
    std::string sql;
    std::string data;
};
struct BaseQuery : BaseKueri {};
struct BasePeriksa {
    std::string path;
};
struct BaseStatus {
    std::string path;
};
using BaseCommand = std::variant<BaseInisialisasi, BaseInit, BaseMulai, BaseStart, BaseSql, BaseKueri, BaseQuery,
                                 BasePeriksa, BaseStatus>;

extern const args::NestedSpec kBaseSubcommands;

// A path not given on the command line is the setting PATH_DB, else
// "zovizavav.tvdb".
Result<BaseCommand, args::ParseError> cli_base_args_from_matches(const NestedCommand& nested);
// Carries the subcommand out on `in`/`out`/`err`; gives the exit status.
int cli_base_command(const BaseCommand& command, std::FILE* in, std::FILE* out, std::FILE* err);
// The text of one result cell, coloured when `colour`.
std::string db_value_cell_text(const db::DbValue& v, bool colour);

int handle_base(const CliCommand& command, const Cli& cli);  // base

}  // namespace tarvo
