// Flowcharts: nodes in three shapes, edges between them and subgraphs that
// group them.  The flowchart parser has no header test and always answers:
// it is the last one the diagram page tries, and a model without nodes is
// simply not drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

enum class NodeShape { Rectangle, Rounded, Diamond };

struct FlowSubgraph {
    std::string id;
    std::string title;
    std::vector<std::string> node_ids;
};

struct FlowNode {
    std::string id;
    std::string label;
    std::optional<std::string> subgraph;
    NodeShape shape = NodeShape::Rectangle;
};

struct FlowEdge {
    std::string from;
    std::string to;
    std::optional<std::string> label;
    bool arrow = true;
};

struct FlowchartDiagram {
    std::vector<FlowSubgraph> subgraphs;
    std::vector<FlowNode> nodes;
    std::vector<FlowEdge> edges;
    bool left_to_right = false;
};

FlowchartDiagram diagram_parse_flowchart(std::string_view text);

// A node written in one of the bracket forms (`A[..]`, `A(..)`, `A([..])`,
// `A((..))`, `A{..}`); nothing for any other text.
std::optional<FlowNode> flow_node_parse(std::string_view text, const std::optional<std::string>& subgraph);
// The bracket form, or else a bare rectangle whose id and label are the text.
FlowNode flow_node_parse_or_bare(std::string_view text, const std::optional<std::string>& subgraph);

}  // namespace tarvo::office
