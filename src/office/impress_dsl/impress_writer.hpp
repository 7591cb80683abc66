// A deck written back as slide language text in one canonical layout: fixed
// indentation, one entry per line, fixed entry order, so the same deck always
// gives the same text.
#pragma once

#include <string>
#include <vector>

#include "office/impress_dsl/impress_dsl.hpp"

namespace tarvo::office {

std::string deck_to_slide_dsl(const ImpressDeck& deck);

// Each text between double quotes, its double quotes preceded by a backslash
// (nothing else is escaped), in the same order.
std::vector<std::string> dsl_quote_string_list(const std::vector<std::string>& items);

}  // namespace tarvo::office
