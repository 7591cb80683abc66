// State diagrams: the named states and the transitions between them; "[*]"
// stands for the start and end pseudo-states and is never a state itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

struct StateTransition {
    std::string from;
    std::string to;
    std::optional<std::string> label;
};

struct StateDiagram {
    std::vector<std::string> states;
    std::vector<StateTransition> transitions;
    std::optional<std::string> title;
};

// A model exactly when the text has a header line starting "stateDiagram".
std::optional<StateDiagram> diagram_parse_state(std::string_view text);

}  // namespace tarvo::office
