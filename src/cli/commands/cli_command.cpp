// Building the top-level definition from the table's rows, and reading a parse
// result back into a `Cli` record.
#include "cli/commands/cli_command.hpp"

#include <cstdio>

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace tarvo {

namespace {

// Each name in TARVO_CLI_COMMANDS is stringized in order; cli_command_kind_name indexes this array
// by the kind's numeric value, so the macro's order must match CliCommandKind's.
constexpr std::array<std::string_view, kCliCommandCount> kVariantNames = {
#define TARVO_CLI_VARIANT_NAME(v) #v,
    TARVO_CLI_COMMANDS(TARVO_CLI_VARIANT_NAME)
#undef TARVO_CLI_VARIANT_NAME
};

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A required argument, a flag and an argument with a default always have a value
// after a successful parse; only the others may be absent.
bool read_as_plain_value(const args::ArgSpec& spec) {
    // cli_command_from_matches treats a missing value for any spec that passes this test as a
    // MissingRequired error.
    return spec.required || spec.type == args::ValueType::Flag ||
           spec.default_value.kind != args::DefaultValue::Kind::None;
}

// Copies whichever alternative the parsed value holds into the field variant; each alternative of
// ParsedValue must convert to CliFieldValue, or this does not compile.
CliFieldValue field_value(const args::ParsedValue& v) {
    return std::visit([](const auto& x) -> CliFieldValue { return x; }, v.value);
}

}  // namespace

std::string_view cli_command_kind_name(CliCommandKind kind) { return kVariantNames[static_cast<size_t>(kind)]; }

// cli_entries() is indexed by kind here, so its rows must be in the enum's order.
const CliEntry& cli_entry(CliCommandKind kind) { return cli_entries()[static_cast<size_t>(kind)]; }

// An alias row, one with repeats set, is resolved to the row it repeats, whose args and nested
// table are used; only one step is followed.
const CliEntry& cli_primary_entry(CliCommandKind kind) {
    const CliEntry& e = cli_entry(kind);
    return e.repeats ? cli_entry(*e.repeats) : e;
}

// Linear search by exact name: the first matching row wins, and an unknown name gives nullptr.
const CliEntry* find_cli_entry(std::string_view name) {
    for (const auto& e : cli_entries())
        if (e.name == name) return &e;
    return nullptr;
}

// Turns a dashed name into a capitalised one: dashes are dropped and the first letter of each word
// is uppercased when it is a-z. "install-hook" gives "InstallHook" and "var" gives "Var".
std::string cli_variant_name(std::string_view name) {
    std::string out;
    bool word_start = true;
    for (char c : name) {
        if (c == '-') {
            word_start = true;
            continue;
        }
        out += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        word_start = false;
    }
    return out;
}

// Fixed sets of nested names. The studio and broadcast lists match the rows of kStudioTable and
// kBroadcastTable in broadcast.cpp.
bool security_subcommand_exists(std::string_view name) { return one_of(name, {"scan", "secrets", "install-hook"}); }
bool studio_subcommand_exists(std::string_view name) { return one_of(name, {"run", "mcr", "ide"}); }
bool pillar_subcommand_exists(std::string_view name) { return one_of(name, {"status", "uji", "test", "elf"}); }
bool broadcast_subcommand_exists(std::string_view name) { return one_of(name, {"run", "kamera", "var"}); }

// Linear search by id; the first field with that id wins, and nullptr means none.
const CliField* CliCommand::field(std::string_view id) const {
    for (const auto& f : fields)
        if (f.id == id) return &f;
    return nullptr;
}

// Empty when the field is absent or holds another type, such as a bool or a uint64_t.
std::optional<std::string> CliCommand::optional_text(std::string_view id) const {
    const CliField* f = field(id);
    if (!f) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&f->value)) return *s;
    return std::nullopt;
}

std::string CliCommand::text(std::string_view id) const { return optional_text(id).value_or(std::string()); }

// false when the field is absent, is not a bool, or is false.
bool CliCommand::flag(std::string_view id) const {
    const CliField* f = field(id);
    auto* b = f ? std::get_if<bool>(&f->value) : nullptr;
    return b && *b;
}

std::optional<uint64_t> CliCommand::optional_unsigned(std::string_view id) const {
    const CliField* f = field(id);
    auto* u = f ? std::get_if<uint64_t>(&f->value) : nullptr;
    return u ? std::optional<uint64_t>(*u) : std::nullopt;
}

args::ParseError missing_argument(std::string_view id) {
    return {args::ErrorKind::MissingRequired, fmt::format("the following required argument was not provided: {}", id),
            {}};
}

args::ParseError unrecognized_subcommand(std::string_view name) {
    return {args::ErrorKind::InvalidSubcommand, fmt::format("the subcommand '{}' wasn't recognized", name), {}};
}

// The error is formatted against the full definition, under its top command's name, and the status
// comes from usage_error.
int report_reader_error(const args::ParseError& error) {
    const args::Command definition = cli_definition();
    const args::Exit exit = args::usage_error(definition, definition.name, error);
    std::fputs(exit.text.c_str(), stderr);
    return exit.status;
}

namespace {

// `detailed` says which entries get their group, nested commands and
// arguments; the others carry only their name and about text.
template <class Detailed>
args::Command command_table(args::Command top, const Detailed& detailed) {
    // Every entry becomes a subcommand with its about text. Only the detailed entries also get a
    // group, the nested table and the arguments, all taken from the primary entry, while keeping
    // the entry's own name.
    for (const CliEntry& e : cli_entries()) {
        args::Command sub{std::string(e.name)};
        if (detailed(e.name)) {
            const CliEntry& primary = cli_primary_entry(e.kind);
            if (!primary.args.empty() || primary.nested) {
                // The group is named after the variant name and lists every argument id of the
                // primary entry; an entry with only a nested table gets an empty group.
                args::ArgGroup group{cli_variant_name(e.name), {}};
                for (const auto& a : primary.args) group.members.emplace_back(a.id);
                sub.add_group(std::move(group));
            }
            if (primary.nested) args::add_nested(sub, *primary.nested);
            for (const auto& a : primary.args) sub.add_arg(a);
        }
        sub.about = std::string(e.about);
        top.add_subcommand(std::move(sub));
    }
    return top;
}

template <class Detailed>
args::Command definition(const Detailed& detailed) {
    args::Command top{"tarvo"};
    // The top-level group "Cli" names berkas and profil, which are added after the subcommand
    // table.
    top.add_group(args::ArgGroup{"Cli", {"berkas", "profil"}});
    top = command_table(std::move(top), detailed);
    top.add_arg(args::ArgSpec{"berkas", args::ArgKind::Positional, 0, "BERKAS", false, {}, args::ValueType::Path,
                              "Path berkas skrip Tarvo (.trv) yang ingin langsung dijalankan"});
    top.add_arg(args::ArgSpec{"profil", args::ArgKind::Option, 0, "PROFIL", false, {}, args::ValueType::Text,
                              "Profil aktif untuk membatasi fungsi dengan atribut #[profil(\"...\")]"});
    top.version = std::string(kTarvoVersion);
    top.about = "Interpreter dan Kompiler Bahasa Pemrograman Tarvo-Lang";
    top.help_subcommand = true;
    return top;
}

bool every_entry(std::string_view) { return true; }

}  // namespace

args::Command cli_command_table(args::Command top) { return command_table(std::move(top), every_entry); }

args::Command cli_definition() { return definition(every_entry); }

args::Command cli_definition_for(std::span<const std::string> args) {
    // An entry is detailed only when its exact name appears among args: for "run x.trv" only the
    // entry named run gets its arguments.
    return definition([args](std::string_view name) { return std::find(args.begin(), args.end(), name) != args.end(); });
}

Result<CliCommand, args::ParseError> cli_command_from_matches(args::Matches& top) {
    // take_subcommand removes the chosen subcommand from top and hands back its name with its own
    // matches.
    auto chosen = top.take_subcommand();
    if (!chosen)
        return Err(args::ParseError{args::ErrorKind::MissingSubcommand,
                                    "a subcommand is required but one was not provided", {}});
    auto& [name, matches] = *chosen;
    const CliEntry* e = find_cli_entry(name);
    if (!e)
        return Err(unrecognized_subcommand(name));
    const CliEntry& primary = cli_primary_entry(e->kind);
    CliCommand cmd{e->kind, {}, std::nullopt};

    // A missing nested command is an error only when the table requires one. An optional nested
    // command is kept only when the entry has no nested_exists test or the test accepts its name;
    // otherwise it is dropped and the command runs as if none were given.
    if (primary.nested) {
        auto nested = matches.take_subcommand();
        if (!nested && primary.nested->required)
            return Err(args::ParseError{args::ErrorKind::MissingSubcommand,
                                        "a subcommand is required but one was not provided", {}});
        if (nested && (primary.nested->required || !primary.nested_exists || primary.nested_exists(nested->first)))
            cmd.nested = NestedCommand{std::move(nested->first), std::move(nested->second)};
    }
    // One field per primary argument, in order, even when absent; an absent one holds a
    // default-built CliFieldValue.
    for (const auto& a : primary.args) {
        const args::ParsedValue* v = matches.get(a.id);
        if (!v && read_as_plain_value(a)) return Err(missing_argument(a.id));
        cmd.fields.push_back(CliField{a.id, a.type, v ? field_value(*v) : CliFieldValue{}});
    }
    return cmd;
}

Result<Cli, args::ParseError> cli_from_matches(args::Matches top) {
    Cli cli;
    // The subcommand is read only when its name is a known entry. Otherwise cli.command stays
    // empty, and berkas and profil are still read from the top level.
    if (const std::string* name = top.subcommand_name(); name && find_cli_entry(*name))
        cli.command = TRY(cli_command_from_matches(top));
    cli.berkas = top.get_string("berkas");
    cli.profil = top.get_string("profil");
    return cli;
}

}  // namespace tarvo
