// The sequence diagram parser.  Participants come from declarations and from
// the messages that mention them; a declaration after a mention changes
// nothing, so the first appearance decides a participant's label.
#include "office/diagram/sequence.hpp"

#include <array>
#include <utility>

#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

// Longer tokens first: "-->>" also contains "->>" and "-->".
constexpr std::array<std::pair<std::string_view, MessageKind>, 4> kMessageLinks = {{
    {"-->>", MessageKind::DottedArrow},
    {"->>", MessageKind::SolidArrow},
    {"-->", MessageKind::DottedLine},
    {"->", MessageKind::SolidLine},
}};

struct SequenceParse {
    SequenceDiagram diagram;
    UniqueNames ids;

    void add_participant(std::string_view id, std::string_view label) {
        if (ids.add(id)) diagram.participants.push_back({std::string(id), strip_inline_markup(label)});
    }
};

// participant ID [as LABEL] | actor ID [as LABEL]
void read_declaration(SequenceParse& state, std::string_view rest) {
    const std::string_view name = trim_white_space(rest);
    if (const auto alias = split_first(name, " as "))
        state.add_participant(trim_white_space(alias->first), trim_quotes(trim_white_space(alias->second)));
    else
        state.add_participant(trim_quotes(name), trim_quotes(name));
}

// FROM LINK TO [: TEXT]
void read_message(SequenceParse& state, std::string_view line) {
    for (const auto& [link, kind] : kMessageLinks) {
        if (line.find(link) == std::string_view::npos) continue;
        std::string_view head = line;
        std::string_view text;
        if (const auto colon = split_first(line, ":")) {
            head = colon->first;
            text = trim_white_space(colon->second);
        }
        const auto ends = first_two_pieces(head, link);
        if (!ends) return;
        const std::string_view from = trim_white_space(ends->first);
        const std::string_view to = trim_white_space(ends->second);
        state.add_participant(from, from);
        state.add_participant(to, to);
        state.diagram.messages.push_back({std::string(from), std::string(to), strip_inline_markup(text), kind});
        return;
    }
}

}  // namespace

std::optional<SequenceDiagram> diagram_parse_sequence(std::string_view text) {
    const auto lines = diagram_body_lines(text, "sequenceDiagram");
    if (!lines) return std::nullopt;
    SequenceParse state;
    for (std::string_view line : *lines) {
        if (auto title = diagram_title(line, false)) {
            state.diagram.title = std::move(title);
        } else if (line.starts_with("autonumber")) {
            continue;  // accepted; no numbering is kept
        } else if (line.starts_with("participant")) {
            read_declaration(state, strip_leading_repeats(line, "participant"));
        } else if (line.starts_with("actor")) {
            read_declaration(state, strip_leading_repeats(line, "actor"));
        } else {
            read_message(state, line);
        }
    }
    return std::move(state.diagram);
}

}  // namespace tarvo::office
