// The parsing walk.  Each command level reads its own options and positional
// values until a word names one of its nested commands; the rest of the line then
// belongs to that nested command.  A word that names a nested command is that
// command even where a positional value could still be taken, which is how a
// top-level subcommand name wins over a file of the same name.
//
// Forms read: `--long value`, `--long=value`, `-s value`, `-svalue`, `-s=value`,
// clusters of short flags (`-tp`), and `--`, after which every word is a value.
#include "cli/args/parser.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/args/render.hpp"

namespace tarvo::args {

namespace {

// A word that starts like an option but reads as a negative number is a value.
bool looks_like_number(std::string_view w) {
    // Examples: -5 and -.5 read as numbers, while -. and -x do not, so they stay option words.
    return w.size() > 1 && w[0] == '-' && ((w[1] >= '0' && w[1] <= '9') || (w[1] == '.' && w.size() > 2));
}

// A lone - is neither, so it reads as a value.
bool looks_like_option(std::string_view w) { return w.size() > 1 && w[0] == '-' && !looks_like_number(w); }

ParseError error(ErrorKind kind, std::string message, std::vector<std::string> tips = {}) {
    return ParseError{kind, std::move(message), std::move(tips)};
}

class Parser {
public:
    // Only a view of the words is kept, so they must outlive the parser; pos_ is one cursor shared
    // by all levels, so a nested level resumes where its parent stopped.
    explicit Parser(std::span<const std::string> words) : words_(words) {}

    // One command level and, through its nested command, the levels below it; a
    // failure comes back already rendered.
    Result<Matches, Exit> parse_level(const Command& cmd, const std::string& path) {
        Matches m;
        // A raw-words command takes every remaining word, options and -- included, and runs none
        // of the checks below.
        if (cmd.raw_words) {
            while (pos_ < words_.size()) m.raw_words.push_back(words_[pos_++]);
            return m;
        }
        // Given nothing after its name, such a command answers with its help and the usage status
        // instead of parsing.
        if (pos_ == words_.size() && cmd.help_when_empty) return Err(Exit{render_help(cmd, path), kUsageErrorStatus});

        auto fail = [&](ParseError e) -> Result<Matches, Exit> { return Err(usage_error(cmd, path, e)); };
        const std::vector<const ArgDef*> positionals = cmd.positionals();
        size_t next_positional = 0;
        // Set by the first --; after it no word is read as an option, a nested command or help.
        bool only_values = false;

        while (pos_ < words_.size()) {
            const std::string& w = words_[pos_];
            if (!only_values && w == "--") {
                only_values = true;
                ++pos_;
                continue;
            }
            // The size test leaves a bare -- to the branch above; once only_values is set, a
            // second -- is stored as a value.
            if (!only_values && w.size() > 2 && w.starts_with("--")) {
                auto step = read_long(cmd, path, m);
                if (step.is_err()) return Err(step.release_error());
                continue;
            }
            if (!only_values && looks_like_option(w)) {
                // Whether a positional is still open decides only whether the unknown-option
                // message suggests passing the word after --.
                auto step = read_short_cluster(cmd, path, m, next_positional < positionals.size());
                if (step.is_err()) return Err(step.release_error());
                continue;
            }
            if (!only_values) {
                if (const Command* sub = cmd.find_subcommand(w)) {
                    ++pos_;
                    // The nested level consumes the rest of the words; this level then stops
                    // reading but still checks its own required arguments and fills its defaults.
                    auto sub_matches = parse_level(*sub, path + " " + w);
                    if (sub_matches.is_err()) return Err(sub_matches.release_error());
                    m.set_subcommand(w, sub_matches.release_value());
                    break;
                }
                // help is offered only when no nested command of that name matched first.
                if (cmd.help_subcommand && w == "help") {
                    ++pos_;
                    return Err(help_subcommand(cmd, path));
                }
            }
            // Positionals are filled one word each in declaration order; a word that fails its
            // type ends parsing with a usage error.
            if (next_positional < positionals.size()) {
                auto stored = store(*positionals[next_positional], w, m);
                if (stored.is_err()) return fail(stored.release_error());
                ++next_positional;
                ++pos_;
                continue;
            }
            return fail(surplus_word(cmd, w));
        }

        // Checked before defaults are filled, so a required argument with a default must still be
        // given.
        std::vector<std::string> missing;
        for (const auto& a : cmd.args)
            if (a.spec.required && !m.given(a.spec.id)) missing.push_back(arg_display(a));
        if (!missing.empty()) {
            std::string msg = "the following required arguments were not provided:";
            for (const auto& name : missing) msg += "\n  " + name;
            return fail(error(ErrorKind::MissingRequired, msg));
        }
        if (cmd.subcommand_required && !m.subcommand_name()) {
            std::string names;
            // Names are joined with commas in declaration order, e.g. [subcommands: build, run].
            for (const auto& s : cmd.subcommands) names += (names.empty() ? "" : ", ") + s.name;
            return fail(error(ErrorKind::MissingSubcommand,
                              fmt::format("'{}' requires a subcommand but one was not provided\n  [subcommands: {}]",
                                          path, names)));
        }
        for (const auto& a : cmd.args) {
            // Skips any argument already set from the command line.
            if (m.get(a.spec.id)) continue;
            // An absent flag is stored as false, marked default, so get_flag answers false rather
            // than nullopt while given stays false.
            if (a.is_flag()) {
                m.set(std::string(a.spec.id), ParsedValue{ValueType::Flag, false}, true);
            } else if (a.has_default) {
                auto v = parse_value(a.spec.type, a.default_text);
                // A default that does not read as its own type is a fault of the
                // table, which the table tests catch; such an argument stays absent.
                if (v.is_ok()) m.set(std::string(a.spec.id), v.release_value(), true);
            }
        }
        return m;
    }

private:
    // `--name`, `--name=value` or `--name value`.
    Result<Unit, Exit> read_long(const Command& cmd, const std::string& path, Matches& m) {
        // The cursor moves past the option word before its value is looked for.
        const std::string& w = words_[pos_++];
        std::string_view body = std::string_view(w).substr(2);
        std::optional<std::string_view> attached;
        // Split at the first =, e.g. --out=a=b gives name out and value a=b; --out= gives an empty
        // attached value.
        if (auto eq = body.find('='); eq != std::string_view::npos) {
            attached = body.substr(eq + 1);
            body = body.substr(0, eq);
        }
        auto fail = [&](ParseError e) -> Result<Unit, Exit> { return Err(usage_error(cmd, path, e)); };
        // Checked before the declared options, so --help wins over a declared long name of the
        // same text; help and version leave on the error side as an Exit with status 0, and with
        // =value attached they fall through to the lookup.
        if (body == "help" && !attached) return Err(Exit{render_help(cmd, path), 0});
        if (body == "version" && !attached && !cmd.version.empty()) return Err(Exit{render_version(cmd), 0});

        const ArgDef* def = cmd.find_long(body);
        if (!def) {
            // The suggestion pool is every declared long name plus help, and version when the
            // command has one.
            std::vector<std::string> names;
            for (const auto& a : cmd.args)
                if (!a.is_positional()) names.push_back(a.long_name);
            names.push_back("help");
            if (!cmd.version.empty()) names.push_back("version");
            std::vector<std::string> tips;
            if (auto near = closest_match(body, names)) tips.push_back(fmt::format("a similar argument exists: '--{}'", *near));
            return fail(error(ErrorKind::UnknownArgument, fmt::format("unexpected argument '--{}' found", body), tips));
        }
        if (def->is_flag()) {
            // A flag takes no value, so --flag=x is refused, and --flag= with an empty value is
            // refused too.
            if (attached)
                return fail(error(ErrorKind::UnexpectedValue,
                                  fmt::format("unexpected value '{}' for '{}' found; no more were expected", *attached,
                                              arg_display(*def))));
            auto r = set_flag(*def, m);
            if (r.is_err()) return fail(r.release_error());
            return Unit{};
        }
        std::string value;
        if (attached) {
            value = std::string(*attached);
        } else if (pos_ < words_.size() && !looks_like_option(words_[pos_])) {
            value = words_[pos_++];
        } else {
            return fail(missing_value(*def));
        }
        auto r = store(*def, value, m);
        if (r.is_err()) return fail(r.release_error());
        return Unit{};
    }

    // `-t`, `-tp`, `-o value`, `-ovalue`, `-o=value`.
    Result<Unit, Exit> read_short_cluster(const Command& cmd, const std::string& path, Matches& m, bool value_expected) {
        const std::string& w = words_[pos_++];
        auto fail = [&](ParseError e) -> Result<Unit, Exit> { return Err(usage_error(cmd, path, e)); };
        // Flags keep the loop going; the first value-taking option consumes the rest of the word
        // or the next word and ends the cluster, e.g. -tpo5 sets t and p and gives o the value 5.
        for (size_t j = 1; j < w.size(); ++j) {
            char c = w[j];
            const ArgDef* def = cmd.find_short(c);
            // -h means help, and -V version when the command has one, only when no declared
            // argument uses that letter.
            if (!def && c == 'h') return Err(Exit{render_help(cmd, path), 0});
            if (!def && c == 'V' && !cmd.version.empty()) return Err(Exit{render_version(cmd), 0});
            if (!def) {
                std::vector<std::string> tips;
                // The tip is offered only while a positional is still open, since only then could
                // the word be a value.
                if (value_expected)
                    tips.push_back(fmt::format("to pass '{}' as a value, use '-- {}'", w, w));
                // Short forms are single ASCII letters; any other character is
                // named whole, so that the message stays valid UTF-8.
                std::string shown;
                // Decoding at byte j yields the whole character for a multibyte form, or U+FFFD
                // for an ill-formed byte.
                utf8_append(shown, utf8_decode(w, j).code_point);
                return fail(
                    error(ErrorKind::UnknownArgument, fmt::format("unexpected argument '-{}' found", shown), tips));
            }
            std::string_view rest = std::string_view(w).substr(j + 1);
            if (def->is_flag()) {
                // -t=x is refused for a flag, but -tx goes on to read x as another short form.
                if (!rest.empty() && rest[0] == '=')
                    return fail(error(ErrorKind::UnexpectedValue,
                                      fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                                  rest.substr(1), arg_display(*def))));
                auto r = set_flag(*def, m);
                if (r.is_err()) return fail(r.release_error());
                continue;
            }
            std::string value;
            if (!rest.empty()) {
                // -o=5 and -o5 both give 5; -o= gives an empty value.
                value = std::string(rest[0] == '=' ? rest.substr(1) : rest);
            } else if (pos_ < words_.size() && !looks_like_option(words_[pos_])) {
                value = words_[pos_++];
            } else {
                return fail(missing_value(*def));
            }
            auto r = store(*def, value, m);
            if (r.is_err()) return fail(r.release_error());
            return Unit{};
        }
        return Unit{};
    }

    static ParseError missing_value(const ArgDef& def) {
        return error(ErrorKind::MissingValue,
                     fmt::format("a value is required for '{}' but none was supplied", arg_display(def)));
    }

    // A defaulted value does not count, so this refuses only a second occurrence on the command
    // line, e.g. -t -t or --out a --out b.
    static Result<Unit, ParseError> check_once(const ArgDef& def, const Matches& m) {
        if (m.given(def.spec.id))
            return Err(error(ErrorKind::ArgumentConflict,
                             fmt::format("the argument '{}' cannot be used multiple times", arg_display(def))));
        return Unit{};
    }

    static Result<Unit, ParseError> set_flag(const ArgDef& def, Matches& m) {
        TRY(check_once(def, m));
        m.set(std::string(def.spec.id), ParsedValue{ValueType::Flag, true});
        return Unit{};
    }

    static Result<Unit, ParseError> store(const ArgDef& def, const std::string& word, Matches& m) {
        TRY(check_once(def, m));
        // An empty path word counts as a missing value rather than an invalid one.
        if (def.spec.type == ValueType::Path && word.empty()) return Err(missing_value(def));
        auto v = parse_value(def.spec.type, word);
        if (v.is_err()) {
            // Every parse failure of a text value is reported as invalid UTF-8, without the word,
            // while other types name the word and the reason.
            if (def.spec.type == ValueType::Text)
                return Err(error(ErrorKind::InvalidValue, "invalid UTF-8 was detected in one or more arguments"));
            return Err(error(ErrorKind::InvalidValue, fmt::format("invalid value '{}' for '{}': {}", word,
                                                                  arg_display(def), v.error())));
        }
        m.set(std::string(def.spec.id), v.release_value());
        return Unit{};
    }

    static std::vector<std::string> similar_subcommand_tips(const Command& cmd, const std::string& w) {
        std::vector<std::string> names;
        for (const auto& s : cmd.subcommands) names.push_back(s.name);
        if (auto near = closest_match(w, names)) return {fmt::format("a similar subcommand exists: '{}'", *near)};
        return {};
    }

    // A word left over when every positional value is taken.
    static ParseError surplus_word(const Command& cmd, const std::string& w) {
        std::vector<std::string> tips = similar_subcommand_tips(cmd, w);
        // The word is called a subcommand only when the command has nested commands and takes no
        // positionals; both messages carry the similar-name tip.
        if (cmd.positionals().empty() && !cmd.subcommands.empty())
            return error(ErrorKind::InvalidSubcommand, fmt::format("unrecognized subcommand '{}'", w), tips);
        return error(ErrorKind::UnknownArgument, fmt::format("unexpected argument '{}' found", w), tips);
    }

    // `help [COMMAND]...`: the help of the command the names lead to.
    Exit help_subcommand(const Command& cmd, const std::string& path) {
        const Command* target = &cmd;
        std::string target_path = path;
        // Each remaining word descends one level, e.g. help remote add shows the help of the path
        // ending in remote add; an unknown name is a usage error at the level reached.
        while (pos_ < words_.size()) {
            const std::string& name = words_[pos_++];
            const Command* sub = target->find_subcommand(name);
            if (!sub) {
                return usage_error(*target, target_path,
                                   error(ErrorKind::InvalidSubcommand,
                                         fmt::format("unrecognized subcommand '{}'", name),
                                         similar_subcommand_tips(*target, name)));
            }
            target = sub;
            target_path += " " + name;
        }
        return Exit{render_help(*target, target_path), 0};
    }

    std::span<const std::string> words_;
    size_t pos_ = 0;
};

}  // namespace

Exit usage_error(const Command& cmd, std::string_view path, const ParseError& e) {
    // Renders the error against cmd and path and pairs it with the usage status.
    return Exit{render_error(cmd, path, e), kUsageErrorStatus};
}

Result<Matches, Exit> parse_command_line(const Command& root, std::span<const std::string> args) {
    // The first word is the program name and is dropped; the guard keeps subspan(1) off an empty
    // span, and the root's own name, not that word, begins every path.
    std::span<const std::string> words = args.empty() ? args : args.subspan(1);
    return Parser(words).parse_level(root, root.name);
}

}  // namespace tarvo::args
