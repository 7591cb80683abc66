// The slide language's deck carried into the deck record the PPTX writer
// takes: themes and layouts matched by exact name, every slide kept.
#pragma once

#include "office/impress_dsl/impress_dsl.hpp"
#include "office/records/presentation_records.hpp"

namespace tarvo::desktop {

office::PptxPresentation impress_deck_from_dsl(const office::ImpressDeck& deck);

}  // namespace tarvo::desktop
