// The state diagram parser.  Composite states are not tracked: the lines
// inside one read like any other, so their states and transitions join the
// one flat model.
#include "office/diagram/state.hpp"

#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

constexpr std::string_view kPseudoState = "[*]";

void add_state(UniqueNames& states, std::string_view name) {
    if (name != kPseudoState) states.add(name);
}

// FROM --> TO [: LABEL]
void read_transition(UniqueNames& states, StateDiagram& diagram, std::string_view line) {
    std::string_view head = line;
    std::optional<std::string> label;
    if (const auto colon = split_first(line, ":")) {
        head = colon->first;
        label = strip_inline_markup(trim_white_space(colon->second));
    }
    const auto ends = first_two_pieces(head, "-->");
    if (!ends) return;
    const std::string_view from = trim_white_space(ends->first);
    const std::string_view to = trim_white_space(ends->second);
    add_state(states, from);
    add_state(states, to);
    diagram.transitions.push_back({std::string(from), std::string(to), std::move(label)});
}

// state NAME ...: only the first word names the state.
void read_state_declaration(UniqueNames& states, std::string_view line) {
    const auto words = split_white_space(strip_leading_repeats(line, "state"));
    const std::string_view name = words.empty() ? std::string_view() : trim_quotes(words.front());
    if (!name.empty()) add_state(states, name);
}

}  // namespace

std::optional<StateDiagram> diagram_parse_state(std::string_view text) {
    const auto lines = diagram_body_lines(text, "stateDiagram");
    if (!lines) return std::nullopt;
    StateDiagram diagram;
    UniqueNames states;
    for (std::string_view line : *lines) {
        if (auto title = diagram_title(line, false)) {
            diagram.title = std::move(title);
        } else if (line.find("-->") != std::string_view::npos) {
            read_transition(states, diagram, line);
        } else if (line.starts_with("state ")) {
            read_state_declaration(states, line);
        }
    }
    diagram.states = states.take();
    return diagram;
}

}  // namespace tarvo::office
