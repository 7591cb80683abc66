// The ER diagram parser.  Inside an entity block every line is an attribute
// line, including lines that look like relationships; only a line that is
// exactly "}" ends the block.
#include "office/diagram/er.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/unicode_case.hpp"
#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

// Entities are keyed by name. `order` keeps the order of first mention for the output, and
// `open_block` holds the name of the entity whose braces are open.
struct ErParse {
    std::unordered_map<std::string, ErEntity> entities;
    std::vector<std::string> order;
    std::vector<ErRelationship> relationships;
    std::optional<std::string> title;
    std::optional<std::string> open_block;

    ErEntity& entity(std::string_view name) {
        // The first mention creates an empty entity, and later mentions return the same one. The
        // returned reference stays valid when the map rehashes.
        auto [it, created] = entities.try_emplace(std::string(name));
        if (created) {
            it->second.name = name;
            order.push_back(it->first);
        }
        return it->second;
    }
};

// TYPE NAME [PK|FK|UK ...]
void read_attribute(ErParse& state, std::string_view line) {
    auto words = split_white_space(line);
    if (words.size() < 2) return;
    ErAttribute attribute{std::move(words[0]), std::move(words[1]), {}};
    for (size_t i = 2; i < words.size(); ++i) {
        // Key words are upper-cased, so "pk" is kept as "PK"; any other extra word is dropped.
        std::string key = utf8_to_upper(words[i]);
        if (key == "PK" || key == "FK" || key == "UK") attribute.keys.push_back(std::move(key));
    }
    state.entity(*state.open_block).attributes.push_back(std::move(attribute));
}

// FROM CARDINALITY TO : LABEL
void read_relationship(ErParse& state, std::string_view line) {
    const auto colon = split_first(line, ":");
    // The caller only passes lines that is_relationship accepted, so a ':' is present and `colon`
    // is never empty.
    const auto words = split_white_space(colon->first);
    if (words.size() < 3) return;
    const std::u32string cardinality = decode_chars(words[1]);
    // The cardinality is cut by characters, not bytes. For "||--o{", the left part is "||" and the
    // right part is the last two characters reversed, "{o"; a one-character word gives n = 1.
    const size_t n = std::min<size_t>(2, cardinality.size());
    // Both ends become entities even if no block declares them.
    state.entity(words[0]);
    state.entity(words[2]);
    state.relationships.push_back({words[0], words[2], encode_chars(cardinality.substr(0, n)),
                                   encode_chars(std::u32string(cardinality.rbegin(), cardinality.rbegin() + n)),
                                   std::string(trim_quotes(trim_white_space(colon->second)))});
}

bool is_relationship(std::string_view line) {
    return line.find(':') != std::string_view::npos &&
           (line.find("--") != std::string_view::npos || line.find("..") != std::string_view::npos);
}

}  // namespace

std::optional<ErDiagram> diagram_parse_er(std::string_view text) {
    const auto lines = diagram_body_lines(text, "erDiagram");
    if (!lines) return std::nullopt;
    ErParse state;
    for (std::string_view line : *lines) {
        // The title test comes first, so a title line inside a block is still a title. "}" is
        // tested before the open-block test so that it closes the block rather than being read as
        // an attribute.
        if (auto title = diagram_title(line, false)) {
            state.title = std::move(title);
        } else if (line == "}") {
            state.open_block.reset();
        } else if (state.open_block) {
            read_attribute(state, line);
        } else if (line.ends_with('{')) {
            std::string_view name = line;
            while (name.ends_with('{')) name.remove_suffix(1);
            state.open_block = state.entity(trim_white_space(name)).name;
        } else if (is_relationship(line)) {
            read_relationship(state, line);
        } else if (line.find(' ') == std::string_view::npos) {
            state.entity(line);
        }
    }
    ErDiagram diagram;
    diagram.entities.reserve(state.order.size());
    // Entities are moved out of the map by name in the order of first mention.
    for (const std::string& name : state.order) diagram.entities.push_back(std::move(state.entities.at(name)));
    diagram.relationships = std::move(state.relationships);
    diagram.title = std::move(state.title);
    return diagram;
}

}  // namespace tarvo::office
