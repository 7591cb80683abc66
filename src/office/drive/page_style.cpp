// The style sheets of the office pages.
#include "office/drive/page_style.hpp"

namespace tarvo::office {

void append_style_sheet(std::string& out, std::span<const StyleRule> rules) {
    out += "<style>\n";
    for (const StyleRule& rule : rules) {
        out += "    ";
        out += rule.selector;
        out += " { ";
        out += rule.declarations;
        out += " }\n";
    }
    out += "</style>";
}

}  // namespace tarvo::office
