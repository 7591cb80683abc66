// Building parser definitions from table rows, and looking things up in them.
#include "cli/args/command.hpp"

#include "cli/args/values.hpp"

namespace tarvo::args {

Command& Command::add_arg(const ArgSpec& spec) {
    // Options get a long name from their id with underscores turned to hyphens, e.g. id dry_run
    // answers --dry-run; positionals keep an empty long name.
    ArgDef def{spec, {}, {}, false};
    if (spec.kind == ArgKind::Option) {
        def.long_name = std::string(spec.id);
        for (char& c : def.long_name)
            if (c == '_') c = '-';
    }
    // The default is kept as text and parsed back to its type by the parser only when the argument
    // is absent from the command line.
    if (spec.default_value.kind != DefaultValue::Kind::None) {
        def.default_text = option_default_text(spec.type, spec.default_value);
        def.has_default = true;
    }
    args.push_back(std::move(def));
    return *this;
}

Command& Command::add_group(ArgGroup group) {
    groups.push_back(std::move(group));
    return *this;
}

Command& Command::add_subcommand(Command sub) {
    subcommands.push_back(std::move(sub));
    return *this;
}

// Lookups scan in declaration order and return the first match, so a duplicated id or name shadows
// later ones.
const ArgDef* Command::find_arg(std::string_view id) const {
    for (const auto& a : args)
        if (a.spec.id == id) return &a;
    return nullptr;
}

const ArgDef* Command::find_long(std::string_view long_name) const {
    for (const auto& a : args)
        if (!a.is_positional() && a.long_name == long_name) return &a;
    return nullptr;
}

const ArgDef* Command::find_short(char c) const {
    // A short form of 0 means none, so it never matches.
    for (const auto& a : args)
        if (!a.is_positional() && a.spec.short_form != 0 && a.spec.short_form == c) return &a;
    return nullptr;
}

const Command* Command::find_subcommand(std::string_view sub_name) const {
    for (const auto& s : subcommands)
        if (s.name == sub_name) return &s;
    return nullptr;
}

// Declaration order of the positionals is the order in which the parser fills them.
std::vector<const ArgDef*> Command::positionals() const {
    std::vector<const ArgDef*> out;
    for (const auto& a : args)
        if (a.is_positional()) out.push_back(&a);
    return out;
}

bool Command::has_options() const {
    for (const auto& a : args)
        if (!a.is_positional()) return true;
    return false;
}

void add_nested(Command& parent, const NestedSpec& nested) {
    for (const auto& sub : nested.commands) parent.add_subcommand(build_command(sub));
    // A required nested command also makes the parent show its help when given nothing after its
    // name.
    if (nested.required) {
        parent.subcommand_required = true;
        parent.help_when_empty = true;
    }
}

Command build_command(const CommandSpec& spec) {
    Command cmd{std::string(spec.name)};
    cmd.about = std::string(spec.about);
    cmd.raw_words = spec.raw_words;
    if (spec.nested) add_nested(cmd, *spec.nested);
    for (const auto& a : spec.args) cmd.add_arg(a);
    return cmd;
}

}  // namespace tarvo::args
