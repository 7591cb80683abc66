// Class and ER diagrams: the class diagram parser, and the box grid both are
// drawn as (two boxes a row, members or attributes listed, then arrows from
// box to box).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/diagram/er.hpp"
#include "office/pdf_model.hpp"

namespace tarvo::office {

struct ClassMember {
    std::string text;
    bool is_method = false;  // the line holds "(" and ")"
};

struct DiagramClass {
    std::string name;
    std::vector<ClassMember> members;
};

struct ClassRelation {
    std::string from;
    std::string to;
};

struct ClassDiagram {
    std::vector<DiagramClass> classes;  // in order of first appearance
    std::vector<ClassRelation> relations;
    std::optional<std::string> title;
};

// A model exactly when a line starts with "classDiagram", even without classes.
std::optional<ClassDiagram> diagram_parse_class(std::string_view text);

float pdf_draw_class_diagram(PdfDocument& doc, const ClassDiagram& diagram, float left_x, float top_y, float width,
                             float page_height);
float pdf_draw_er_diagram(PdfDocument& doc, const ErDiagram& diagram, float left_x, float top_y, float width,
                          float page_height);

}  // namespace tarvo::office
