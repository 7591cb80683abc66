// The top-level command line of tarvo: the 116 subcommands as one enumeration and
// one table of rows, the top-level definition built from them, and the reading of
// a parse result back into a `Cli` record that the dispatch switches on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "cli/args/command.hpp"
#include "cli/args/matches.hpp"
#include "cli/args/parser.hpp"

namespace tarvo {

// The subcommands in index order; an alias spelling is a variant of its own.
#define TARVO_CLI_COMMANDS(X)                                                                                     \
    X(Jalankan) X(Run) X(Kompilasi) X(Build) X(Emit) X(Llvm) X(Wasm) X(Gpu) X(Ebpf) X(Tonton) X(Watch)            \
    X(Publikasi) X(Pasang) X(Pasok) X(Vendor) X(Hapus) X(Uji) X(Test) X(Format) X(Periksa) X(Dok)                 \
    X(Debug) X(Jit) X(Kemas) X(Bundle) X(TolakUkur) X(Bench) X(Benchmark) X(Ui) X(Studio) X(Broadcast) X(Mcr)     \
    X(Lsp) X(Inisialisasi) X(New) X(Tambah) X(Repl) X(Tokens) X(Ast) X(Mobile) X(Desktop) X(Base) X(Bayar)        \
    X(Payment) X(Game3d) X(Web3) X(Health) X(Fhir) X(Office) X(Dokumen) X(Drive) X(Workspace) X(Smartcity)        \
    X(Store) X(Minio) X(Docdb) X(Mongo) X(Security) X(Audit) X(Profile) X(Dap) X(Tpkg) X(Pkg) X(Package)          \
    X(Bootstrap) X(Selfhost) X(SelfHost) X(Services) X(OsServices) X(Web) X(Cloud) X(Deploy) X(Box) X(Podman)     \
    X(Container) X(Pod) X(K8s) X(Kube) X(Cluster) X(Ujian) X(Exam) X(Ad) X(Iklan) X(Doc) X(Tvdoc) X(Learn)        \
    X(Tutor) X(Embedded) X(Firmware) X(Ai) X(Gguf) X(Kripto) X(Pqc) X(Fintech) X(Bifast) X(WasmKomponen)          \
    X(WasmComponent) X(Notebook) X(Buku) X(BangunTarget) X(BuildTarget) X(Otomotif) X(Automotive)                 \
    X(Telekomunikasi) X(Telecom) X(Iiot) X(Scada) X(Kuantum) X(Quantum) X(Pilar) X(Raverazad) X(Unikernel)        \
    X(Mcp) X(Sbom) X(Chaos) X(Hsm)

enum class CliCommandKind : uint8_t {
#define TARVO_CLI_VARIANT(v) v,
    TARVO_CLI_COMMANDS(TARVO_CLI_VARIANT)
#undef TARVO_CLI_VARIANT
};

constexpr size_t kCliCommandCount = 116;

// The variant's own name, as declared ("TolakUkur").
std::string_view cli_command_kind_name(CliCommandKind kind);

// The value of one field of a parsed entry; monostate for an optional argument
// that was not given.  Unsigned integers of every width are held as uint64_t.
using CliFieldValue = std::variant<std::monostate, std::string, bool, uint64_t, int64_t, double>;

struct CliField {
    std::string_view id;
    args::ValueType type;
    CliFieldValue value;
};

// The nested command of a front-end entry as its table parsed it; the front end
// reads its own values out of `matches`.
struct NestedCommand {
    std::string name;
    args::Matches matches;
};

// One parsed entry: its variant and its fields in declared order.
struct CliCommand {
    CliCommandKind kind;
    std::vector<CliField> fields;
    std::optional<NestedCommand> nested;

    const CliField* field(std::string_view id) const;
    std::optional<std::string> optional_text(std::string_view id) const;  // path or text
    std::string text(std::string_view id) const;                          // "" when absent
    bool flag(std::string_view id) const;
    std::optional<uint64_t> optional_unsigned(std::string_view id) const;
};

// The top-level parse result.
struct Cli {
    std::optional<CliCommand> command;
    std::optional<std::string> berkas;
    std::optional<std::string> profil;
};

// A handler returns the process's exit status.
using CliHandler = int (*)(const CliCommand& command, const Cli& cli);

struct CliEntry {
    CliCommandKind kind;
    std::string_view name;
    std::string_view about;
    // The rest is read from the entry an alias repeats (`cli_primary_entry`).
    std::span<const args::ArgSpec> args{};
    const args::NestedSpec* nested = nullptr;
    // For an optional nested command: which nested names are read back.
    bool (*nested_exists)(std::string_view name) = nullptr;
    // nullptr: the subsystem that handles the entry is not in this build.
    CliHandler handler = nullptr;
    std::optional<CliCommandKind> repeats{};
};

// The rows in index order.
std::span<const CliEntry> cli_entries();
const CliEntry& cli_entry(CliCommandKind kind);
// The entry that carries the arguments, nested table and handler: the entry
// itself, or the one it repeats.
const CliEntry& cli_primary_entry(CliCommandKind kind);
const CliEntry* find_cli_entry(std::string_view name);

// "tolak-ukur" -> "TolakUkur": hyphens dropped, each word's first letter upper-cased.
std::string cli_variant_name(std::string_view name);

// The has-subcommand tests of the entries whose nested command is optional.
bool security_subcommand_exists(std::string_view name);
bool studio_subcommand_exists(std::string_view name);
bool pillar_subcommand_exists(std::string_view name);
bool broadcast_subcommand_exists(std::string_view name);

constexpr std::string_view kTarvoVersion = "0.1.0";

// The top-level definition: name, version, about text, the group "Cli", every
// entry, then `berkas` and `profil`.
args::Command cli_definition();
// Adds the 116 entries, each with its group, nested commands, arguments and about.
args::Command cli_command_table(args::Command top);
// The definition as the parser needs it for `args` (the whole command line):
// the parser chooses a subcommand only by its exact name, so an entry named
// by no word of `args` carries just its name and about text (all that the
// top-level help and the near-name tips show) and start-up builds no more
// than this command line can reach.
args::Command cli_definition_for(std::span<const std::string> args);

// The reading step's errors, in the argument parser's words; a reader of a
// nested table reports one with `report_reader_error` (usage text on stderr,
// its status as the result).
args::ParseError missing_argument(std::string_view id);
args::ParseError unrecognized_subcommand(std::string_view name);
int report_reader_error(const args::ParseError& error);

// Reads the chosen subcommand out of the top-level matches.
Result<CliCommand, args::ParseError> cli_command_from_matches(args::Matches& top);
// The whole top-level record; the subcommand is read only when one was chosen.
Result<Cli, args::ParseError> cli_from_matches(args::Matches top);

}  // namespace tarvo
