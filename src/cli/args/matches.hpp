// The result of parsing one command level: the typed value of every argument that
// was given or defaulted, the nested command that was chosen (with its own
// matches), and, for a command whose arguments are not declared, its raw words.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/args/values.hpp"

namespace tarvo::args {

class Matches {
public:
    Matches();
    Matches(Matches&&) noexcept;
    Matches& operator=(Matches&&) noexcept;
    ~Matches();

    // `from_default` marks a value that the parser filled in because the argument
    // was not given.
    void set(std::string id, ParsedValue value, bool from_default = false);
    const ParsedValue* get(std::string_view id) const;
    bool given(std::string_view id) const;  // present on the command line itself

    std::optional<std::string> get_string(std::string_view id) const;
    std::optional<bool> get_flag(std::string_view id) const;
    std::optional<uint64_t> get_unsigned(std::string_view id) const;
    std::optional<int64_t> get_signed(std::string_view id) const;
    std::optional<double> get_float(std::string_view id) const;

    void set_subcommand(std::string name, Matches matches);
    const std::string* subcommand_name() const;
    const Matches* subcommand_matches() const;
    // Takes the chosen nested command out, leaving none behind.
    std::optional<std::pair<std::string, Matches>> take_subcommand();

    std::vector<std::string> raw_words;

private:
    struct Entry {
        std::string id;
        ParsedValue value;
        bool from_default = false;
    };
    struct Sub;
    const Entry* find(std::string_view id) const;

    std::vector<Entry> values_;
    std::unique_ptr<Sub> sub_;
};

}  // namespace tarvo::args
