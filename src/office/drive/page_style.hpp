// The style sheets of the self-contained office pages (the drive explorer,
// the workspace dashboard, the collaboration room), written from tables of
// rules.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvo::office {

struct StyleRule {
    std::string_view selector;
    std::string_view declarations;
};

// "<style>" and one "selector { declarations }" line per rule, then "</style>".
void append_style_sheet(std::string& out, std::span<const StyleRule> rules);

}  // namespace tarvo::office
