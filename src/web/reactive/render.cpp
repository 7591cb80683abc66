/*
 * Builds a component's HTML by substituting its state into the template's placeholders, then wraps
 * the result in a marker div whose data attributes carry the cid, name, version, mount token and
 * the Base64 of the state's compact JSON. The SSR and resumable renderers take the state lock and
 * then the version lock, and hold both for the whole render, so the markup shows one consistent
 * state and version. The resumable renderer also reads the resumable flag, the islands and the
 * devtools flag, each under its own lock. The devtools panel takes the history length and builds
 * controls that call a page-side time-travel hook with a neighbouring version.
 */
#include "web/reactive/render.hpp"

#include <mutex>

#include <fmt/format.h>

#include "base/crypto_library.hpp"
#include "base/markup_escape.hpp"

namespace tarvo {

namespace {

// Null renders as nothing and a string as its raw text without quotes; numbers, booleans, arrays
// and objects render as compact JSON, e.g. 3 gives "3" and [1,2] gives "[1,2]".
std::string placeholder_text(const JsonValue& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    return json_compact(v);
}

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not substituted again; e.g. replacing "{{a}}" with "{{a}}" in "{{a}}{{a}}" makes two
// replacements and then stops.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

size_t history_length(ReactiveComponent& c) {
    std::lock_guard guard(c.history.lock);
    return c.history.value.size();
}

// Base64 output holds only letters, digits, '+', '/' and '=', so the JSON's quotes and angle
// brackets never reach the attribute text.
std::string state_attribute(const JsonValue& state) { return base64_encode(reactive_state_json(state)); }

std::string devtools_panel(const ReactiveComponent& c, uint64_t version, size_t history_length) {
    const std::string cid = html_escape(c.cid);
    // The hook call is left open after the cid argument, so each control appends its own version
    // expression and the closing parenthesis.
    const std::string hook = "window.__tarvo_live_time_travel && window.__tarvo_live_time_travel('" + cid + "', ";
    // The page clamps the step buttons: at version 5 of 5 snapshots, back computes Math.max(1, 4)
    // = 4 and forward computes Math.min(5, 6) = 5.
    return fmt::format(
        "<div id=\"tarvo-devtools-{cid}\" class=\"tarvo-devtools-panel fixed bottom-4 right-4 bg-slate-950/90 "
        "text-cyan-400 p-3 rounded-xl border border-cyan-500/40 shadow-2xl backdrop-blur-md z-50 text-xs font-mono\" "
        "style=\"max-width: 380px;\">"
        "<div class=\"flex items-center gap-2 mb-2\"><span class=\"w-2 h-2 rounded-full bg-cyan-400 animate-pulse\">"
        "</span><span class=\"font-bold\">TarvoWeb DevTools</span><span class=\"ml-auto px-2 rounded bg-cyan-900/60\">"
        "v{version} | {count} Snapshots</span></div>"
        "<div class=\"mb-2\">Komponen: <span class=\"text-white font-semibold\">{name}</span></div>"
        "<div class=\"flex items-center gap-2\">"
        "<button onclick=\"{hook}Math.max(1, {version}-1))\">⏮ Mundur</button>"
        "<input type=\"range\" min=\"1\" max=\"{count}\" value=\"{version}\" onchange=\"{hook}parseInt(this.value))\">"
        "<button onclick=\"{hook}Math.min({count}, {version}+1))\">Maju ⏭</button>"
        "</div></div>",
        fmt::arg("cid", cid), fmt::arg("version", version), fmt::arg("count", history_length),
        fmt::arg("name", html_escape(c.name)), fmt::arg("hook", hook));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    // Four characters per started 3-byte group: e.g. 4 bytes gives (4+2)/3 = 2 groups, which is 8
    // characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const int n = crypto_library().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), in,
                                                   static_cast<int>(bytes.size()));
    // The string is cut to the length the encoder reports having written.
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string reactive_render_template(const ReactiveComponent& component, const JsonValue& state) {
    std::string html = component.template_html;
    // Keys are applied in the state's insertion order. Each key matches both "{{key}}" and "{{ key
    // }}", and placeholders for keys absent from the state stay as they are.
    for (const auto& [key, value] : state.items()) {
        const std::string text = html_escape(placeholder_text(value));
        replace_all(html, "{{" + key + "}}", text);
        replace_all(html, "{{ " + key + " }}", text);
    }
    return html;
}

RenderedComponent reactive_render_ssr(ReactiveComponent& c) {
    // The state lock is taken before the version lock, the same order that reactive_time_travel
    // uses.
    std::lock_guard state_guard(c.state.lock);
    std::lock_guard version_guard(c.version.lock);
    const std::string inner = reactive_render_template(c, c.state.value);
    std::string html = fmt::format(
        "<div id=\"{cid}\" class=\"tarvo-reactive-component\" data-tarvo-live=\"true\" data-tarvo-cid=\"{cid}\" "
        "data-tarvo-name=\"{name}\" data-tarvo-version=\"{version}\" data-tarvo-token=\"{token}\" "
        "data-tarvo-state=\"{state}\">\n{inner}\n</div>",
        fmt::arg("cid", html_escape(c.cid)), fmt::arg("name", html_escape(c.name)),
        fmt::arg("version", c.version.value), fmt::arg("token", html_escape(c.mount_token)),
        fmt::arg("state", state_attribute(c.state.value)), fmt::arg("inner", inner));
    return {std::move(html), c.cid};
}

RenderedComponent reactive_render_resumable(ReactiveComponent& c) {
    std::lock_guard state_guard(c.state.lock);
    std::lock_guard version_guard(c.version.lock);
    bool resumable;
    {
        std::lock_guard guard(c.resumable.lock);
        resumable = c.resumable.value;
    }
    const std::string inner = reactive_render_template(c, c.state.value);
    // The islands lock is held until the function returns, including the history-lock call below,
    // so the order here is state, version, islands, then history.
    std::lock_guard islands_guard(c.islands.lock);
    std::string islands;
    for (const auto& [id, island] : c.islands.value) {
        std::string exports;
        // Exports are joined with commas: ["add","mul"] becomes "add,mul", and no exports gives
        // "".
        for (const std::string& e : island.exports) exports += (exports.empty() ? "" : ",") + e;
        islands += fmt::format("<tarvo-island data-island-id=\"{}\" data-wasm-url=\"{}\" data-wasm-exports=\"{}\">"
                               "</tarvo-island>",
                               html_escape(id), html_escape(island.wasm_url), html_escape(exports));
    }
    bool devtools;
    {
        std::lock_guard guard(c.devtools_enabled.lock);
        devtools = c.devtools_enabled.value;
    }
    const std::string overlay = devtools ? devtools_panel(c, c.version.value, history_length(c)) : "";
    std::string html = fmt::format(
        "<div id=\"{cid}\" class=\"tarvo-reactive-component\" data-tarvo-live=\"true\" "
        "data-tarvo-resumable=\"{resumable}\" data-tarvo-cid=\"{cid}\" data-tarvo-name=\"{name}\" "
        "data-tarvo-version=\"{version}\" data-tarvo-token=\"{token}\" data-tarvo-qrl=\"tarvo://components/{name}\" "
        "data-tarvo-state=\"{state}\">\n{inner}\n{islands}\n{overlay}\n</div>",
        fmt::arg("cid", html_escape(c.cid)), fmt::arg("resumable", resumable ? "true" : "false"),
        fmt::arg("name", html_escape(c.name)), fmt::arg("version", c.version.value),
        fmt::arg("token", html_escape(c.mount_token)), fmt::arg("state", state_attribute(c.state.value)),
        fmt::arg("inner", inner), fmt::arg("islands", islands), fmt::arg("overlay", overlay));
    return {std::move(html), c.cid};
}

std::string reactive_devtools_overlay_html(ReactiveComponent& c) {
    // The history lock and the version lock are taken one after the other, never together, so the
    // count and the version may come from different moments.
    const size_t count = history_length(c);
    uint64_t version;
    {
        std::lock_guard guard(c.version.lock);
        version = c.version.value;
    }
    return devtools_panel(c, version, count);
}

}  // namespace tarvo
