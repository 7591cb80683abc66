// A collaboration room as one HTML page: its participants as coloured pills,
// the shared text in an editor whose direction follows the text (Arabic
// script switches it to right-to-left) or the toolbar.
#pragma once

#include <string>
#include <vector>

#include "office/records/collab_records.hpp"

namespace tarvo::office {

// One pill per user, in the map's order; names and colours escaped.
std::vector<std::string> collab_render_user_pills(const TextMap<CollabUser>& users);

// The fonts come from the web-font service of `web_font_settings`.
std::string collab_render_html_page(const CollabSession& session);

}  // namespace tarvo::office
