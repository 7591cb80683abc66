// A parser definition: one `Command` per command word, holding its arguments, its
// argument groups, its nested commands and its settings.  Definitions are built
// from table rows (`build_command`) or step by step, as the top-level command is,
// and are what the parser reads and the help screens describe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/args/spec.hpp"

namespace tarvo::args {

struct ArgDef {
    ArgSpec spec;
    std::string long_name;     // without the leading "--"; empty for positionals
    std::string default_text;  // empty when the argument has no default
    bool has_default = false;

    bool is_flag() const { return spec.type == ValueType::Flag; }
    bool is_positional() const { return spec.kind == ArgKind::Positional; }
};

// A named set of argument ids.  The tables' groups allow several members together
// and are never required, so they constrain nothing; they name the arguments of
// one command as a whole.
struct ArgGroup {
    std::string id;
    std::vector<std::string> members;
};

struct Command {
    std::string name;
    std::string about;
    std::string version;  // non-empty: the command answers -V and --version
    std::vector<ArgDef> args;
    std::vector<ArgGroup> groups;
    std::vector<Command> subcommands;
    bool subcommand_required = false;
    bool help_when_empty = false;  // given with nothing after its name: help, status 2
    bool help_subcommand = false;  // offers `help [COMMAND]...`
    bool raw_words = false;

    explicit Command(std::string command_name) : name(std::move(command_name)) {}

    Command& add_arg(const ArgSpec& spec);
    Command& add_group(ArgGroup group);
    Command& add_subcommand(Command sub);

    const ArgDef* find_arg(std::string_view id) const;
    const ArgDef* find_long(std::string_view long_name) const;
    const ArgDef* find_short(char c) const;
    const Command* find_subcommand(std::string_view sub_name) const;
    std::vector<const ArgDef*> positionals() const;
    bool has_options() const;
};

// The command of one row, with its nested commands (recursively) and, for a
// required nested command, the two settings.
Command build_command(const CommandSpec& spec);

// Adds the nested commands of `nested` to `parent`, and the two settings when the
// nested command is required.
void add_nested(Command& parent, const NestedSpec& nested);

}  // namespace tarvo::args
