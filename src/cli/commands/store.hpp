// `tarvo store` (also `minio`): buckets, uploads, downloads and presigned
// URLs of the object store on a data folder, and its status screen.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "cli/args/parser.hpp"
#include "cli/commands/cli_command.hpp"

namespace tarvo {

struct StoreBuatBucket {
    std::string nama, data;
};
struct StoreDaftarBucket {
    std::string data;
};
struct StoreUnggah {
    std::string bucket, key, berkas, data;
};
struct StoreUnduh {
    std::string bucket, key, tujuan, data;
};
struct StorePresign {
    std::string bucket, key;
    uint64_t ttl = 3600;
    std::string data;
};
struct StoreStatus {};
using StoreCommand =
    std::variant<StoreBuatBucket, StoreDaftarBucket, StoreUnggah, StoreUnduh, StorePresign, StoreStatus>;

extern const args::NestedSpec kStoreSubcommands;

Result<StoreCommand, args::ParseError> cli_store_args_from_matches(const NestedCommand& nested);
// The exit status: 0, or 1 after a failure line on `err`.
int cli_store_command(const StoreCommand& command, std::FILE* out, std::FILE* err);

int handle_store(const CliCommand& command, const Cli& cli);  // store, minio

}  // namespace tarvo
