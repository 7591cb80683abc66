// Entity-relationship diagrams: entities with their attribute lines and the
// relationships between them, cardinalities kept as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

struct ErAttribute {
    std::string type_name;
    std::string name;
    std::vector<std::string> keys;
};

struct ErEntity {
    std::string name;
    std::vector<ErAttribute> attributes;
};

struct ErRelationship {
    std::string from;
    std::string to;
    std::string left_cardinality;
    // Read from the end of the cardinality word, last character first, so
    // "||--o{" gives "{o".
    std::string right_cardinality;
    std::string label;
};

struct ErDiagram {
    std::vector<ErEntity> entities;
    std::vector<ErRelationship> relationships;
    std::optional<std::string> title;
};

// A model exactly when the text has an "erDiagram" header line.
std::optional<ErDiagram> diagram_parse_er(std::string_view text);

}  // namespace tarvo::office
