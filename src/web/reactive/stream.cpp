// Token streams and generative-UI widgets into a component's target element,
// and WebTransport session ids.  A stream raises the component's version but
// leaves its state and history alone.
#include <mutex>

#include <fmt/format.h>

#include "base/markup_escape.hpp"
#include "base/uuid.hpp"
#include "web/reactive/live.hpp"

namespace tarvo {

namespace {

// The version is incremented under its lock and the new value is returned, so concurrent callers
// each get a distinct, increasing version.
uint64_t raise_version(ReactiveComponent& c) {
    std::lock_guard guard(c.version.lock);
    return ++c.version.value;
}

// A prop's text when it is a JSON string, escaped for the markup.
std::string prop(const JsonValue& props, const char* key, const char* fallback) {
    // Props that are not an object, or a key that is missing or not a string, give the fallback:
    // e.g. {"text": 5} renders "Lanjutkan".
    if (props.is_object())
        if (auto it = props.find(key); it != props.end() && it->is_string()) return html_escape(it->get<std::string>());
    return fallback;
}

std::string widget_markup(std::string_view kind, const JsonValue& props) {
    // Only "action_button" and "stat_card" have their own markup; any other kind renders as a
    // generic box that shows the escaped kind.
    if (kind == "action_button")
        return fmt::format("<button w-click=\"{}\" class=\"px-4 py-2 bg-gradient-to-r from-blue-600 to-indigo-600 "
                           "hover:from-blue-500 hover:to-indigo-500 text-white rounded-lg shadow font-medium\">"
                           "{}</button>",
                           prop(props, "action", "konfirmasi"), prop(props, "text", "Lanjutkan"));
    if (kind == "stat_card")
        return fmt::format("<div class=\"tarvo-genui-card bg-slate-800 p-4 rounded-lg border border-cyan-500/30\">"
                           "<div class=\"text-xs text-cyan-400 font-semibold\">{}</div>"
                           "<div class=\"text-2xl font-bold text-white mt-1\">{}</div></div>",
                           prop(props, "label", "Metrik"), prop(props, "value", "0"));
    return fmt::format("<div class=\"tarvo-genui-widget p-3 bg-slate-900 rounded border border-gray-700\">"
                       "<code>GenUI: {}</code></div>",
                       html_escape(kind));
}

}  // namespace

LiveServerMessage live_stream_push_token(LiveStream& stream, ReactiveComponent& component, std::string_view token) {
    // The buffer lock is held across raise_version, so concurrent pushes to one stream append
    // their tokens in the same order in which their versions rise.
    std::lock_guard guard(stream.buffer.lock);
    stream.buffer.value += token;
    LiveServerMessage patch;
    patch.tipe = "patch";
    patch.cid = component.cid;
    patch.version = raise_version(component);
    // The diff carries only the new token, while html carries the whole buffer: tokens "Hel" and
    // then "lo" give the diff "lo" and the html "Hello".
    patch.diffs = std::vector<LiveDiff>{{stream.target_selector, "append_text", std::string(token)}};
    patch.html = stream.buffer.value;
    return patch;
}

LiveServerMessage live_genui_render_widget(LiveStream& stream, ReactiveComponent& component, std::string_view kind,
                                           const JsonValue& props) {
    // No buffer lock is taken here, and the widget leaves the stream's buffer untouched, so a
    // later token push's html still holds only the tokens.
    std::string markup = widget_markup(kind, props);
    LiveServerMessage patch;
    patch.tipe = "patch";
    patch.cid = component.cid;
    patch.version = raise_version(component);
    patch.diffs = std::vector<LiveDiff>{{stream.target_selector, "replace_html", markup}};
    patch.html = std::move(markup);
    return patch;
}

std::string live_webtransport_session_id() { return "wt-sess-" + uuid_v4_hex_prefix(12); }

}  // namespace tarvo
