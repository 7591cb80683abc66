// The flowchart parser.  Each line is a header, the end of a subgraph, a
// subgraph, an edge or a node, tested in that order; anything else is
// ignored.  The first definition of a node wins, so later brackets on a known
// id change nothing.
#include "office/diagram/flowchart.hpp"

#include <array>
#include <unordered_map>

#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"
#include "office/strip_markup.hpp"

namespace tarvo::office {

namespace {

struct NodeForm {
    std::string_view open;
    std::string_view close;
    NodeShape shape;
};

// Tried in order: the two-character forms come first so that "((" is not
// taken for a plain parenthesis.
constexpr std::array<NodeForm, 5> kNodeForms = {{
    {"([", "])", NodeShape::Rounded},
    {"((", "))", NodeShape::Rounded},
    {"[", "]", NodeShape::Rectangle},
    {"(", ")", NodeShape::Rounded},
    {"{", "}", NodeShape::Diamond},
}};

// The working state of one parse.  Subgraphs are found by the first one with
// a given id, as the membership rule asks; `members` runs beside `subgraphs`.
struct FlowParse {
    std::unordered_map<std::string, FlowNode> nodes;
    std::vector<std::string> order;
    std::vector<FlowSubgraph> subgraphs;
    std::vector<UniqueNames> members;
    std::unordered_map<std::string, size_t> first_subgraph;
    std::vector<FlowEdge> edges;
    bool left_to_right = false;
    std::optional<std::string> current;
};

void flow_node_add(FlowParse& state, FlowNode node) {
    if (node.subgraph) {
        const auto group = state.first_subgraph.find(*node.subgraph);
        if (group != state.first_subgraph.end()) state.members[group->second].add(node.id);
    }
    if (state.nodes.contains(node.id)) return;
    state.order.push_back(node.id);
    std::string id = node.id;
    state.nodes.emplace(std::move(id), std::move(node));
}

// subgraph ID [TITLE] | subgraph NAME
void read_subgraph(FlowParse& state, std::string_view line) {
    const std::string_view rest = trim_white_space(strip_leading_repeats(line, "subgraph"));
    std::string_view id;
    std::string_view title;
    const size_t bracket = rest.find('[');
    if (bracket != std::string_view::npos) {
        id = trim_white_space(rest.substr(0, bracket));
        std::string_view inner = rest.substr(bracket + 1);
        while (inner.ends_with(']')) inner.remove_suffix(1);
        title = strip_quote_pair(trim_white_space(inner));
    } else {
        id = title = trim_white_space(trim_quotes(rest));
    }
    state.current = std::string(id);
    state.first_subgraph.try_emplace(std::string(id), state.subgraphs.size());
    state.subgraphs.push_back({std::string(id), strip_inline_markup(title), {}});
    state.members.emplace_back();
}

// The link an edge line is split at: the dotted and thick arrows read like
// "-->", and the plain "---" only counts when no arrow is there.
std::optional<std::string_view> edge_link(std::string_view line) {
    for (std::string_view token : {"-->", "-.->", "==>", "---"})
        if (line.find(token) != std::string_view::npos) return token;
    return std::nullopt;
}

// FROM LINK [|LABEL|] TO
void read_edge(FlowParse& state, std::string_view line, std::string_view link) {
    const auto pieces = first_two_pieces(line, link);
    if (!pieces) return;
    std::string_view right = trim_white_space(pieces->second);
    std::optional<std::string> label;
    if (right.starts_with('|')) {
        const size_t close = right.find('|', 1);
        if (close != std::string_view::npos) {
            label = std::string(trim_quotes(trim_white_space(right.substr(1, close - 1))));
            right = trim_white_space(right.substr(close + 1));
        }
    }
    FlowNode source = flow_node_parse_or_bare(trim_white_space(pieces->first), state.current);
    FlowNode target = flow_node_parse_or_bare(right, state.current);
    FlowEdge edge{source.id, target.id, std::move(label), link != "---"};
    flow_node_add(state, std::move(source));
    flow_node_add(state, std::move(target));
    state.edges.push_back(std::move(edge));
}

}  // namespace

std::optional<FlowNode> flow_node_parse(std::string_view text, const std::optional<std::string>& subgraph) {
    const std::string_view t = trim_white_space(text);
    for (const NodeForm& form : kNodeForms) {
        const size_t open = t.find(form.open);
        if (open == std::string_view::npos || !t.ends_with(form.close)) continue;
        const size_t inner = open + form.open.size();
        if (inner > t.size() - form.close.size()) continue;
        const std::string_view label = t.substr(inner, t.size() - form.close.size() - inner);
        return FlowNode{std::string(trim_white_space(t.substr(0, open))),
                        strip_inline_markup(strip_quote_pair(trim_white_space(label))), subgraph, form.shape};
    }
    return std::nullopt;
}

FlowNode flow_node_parse_or_bare(std::string_view text, const std::optional<std::string>& subgraph) {
    if (auto node = flow_node_parse(text, subgraph)) return std::move(*node);
    const std::string bare(trim_white_space(text));
    return FlowNode{bare, bare, subgraph, NodeShape::Rectangle};
}

FlowchartDiagram diagram_parse_flowchart(std::string_view text) {
    FlowParse state;
    for (std::string_view line : diagram_lines(text)) {
        if (line.starts_with("flowchart") || line.starts_with("graph")) {
            state.left_to_right = line.find("LR") != std::string_view::npos;
        } else if (line == "end") {
            state.current.reset();
        } else if (line.starts_with("subgraph")) {
            read_subgraph(state, line);
        } else if (const auto link = edge_link(line)) {
            read_edge(state, line, *link);
        } else if (auto node = flow_node_parse(line, state.current)) {
            flow_node_add(state, std::move(*node));
        }
    }
    FlowchartDiagram diagram;
    diagram.nodes.reserve(state.order.size());
    for (const std::string& id : state.order) diagram.nodes.push_back(std::move(state.nodes.at(id)));
    for (size_t i = 0; i < state.subgraphs.size(); ++i) state.subgraphs[i].node_ids = state.members[i].take();
    diagram.subgraphs = std::move(state.subgraphs);
    diagram.edges = std::move(state.edges);
    diagram.left_to_right = state.left_to_right;
    return diagram;
}

}  // namespace tarvo::office
