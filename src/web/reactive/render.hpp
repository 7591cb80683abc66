// Turning a component into HTML: the template substitution that every render
// and every live patch uses, the wrapper element that marks a component on a
// page, the resumable variant with its islands, and the devtools panel.
//
// Every text that goes into the markup (substituted state values, the name and
// other attribute values) is HTML-escaped: the state comes from any page's
// input frames.
#pragma once

#include <string>

#include "web/reactive/component.hpp"

namespace tarvo {

struct RenderedComponent {
    std::string html;
    std::string cid;
};

// The inner HTML for `state`; takes no lock (the caller holds the state lock).
std::string reactive_render_template(const ReactiveComponent& component, const JsonValue& state);

RenderedComponent reactive_render_ssr(ReactiveComponent& component);
RenderedComponent reactive_render_resumable(ReactiveComponent& component);
std::string reactive_devtools_overlay_html(ReactiveComponent& component);

// The standard Base64 (with padding) of a byte text.
std::string base64_encode(std::string_view bytes);

}  // namespace tarvo
