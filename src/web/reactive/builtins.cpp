// The eighteen `web_komponen_*` builtins, in the order the language registers
// them, right after the HTTP module's.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "runtime/module_def.hpp"
#include "runtime/numeric.hpp"
#include "web/reactive/live.hpp"
#include "web/reactive/live_client.hpp"
#include "web/reactive/render.hpp"

namespace tarvo {

namespace {

// The template used when no third argument is given; its {{hitung}} placeholder matches the key of
// the default state {"hitung": 0}.
constexpr std::string_view kCounterTemplate =
    "<div class=\"card p-4\">\n"
    "    <h2 class=\"text-xl font-bold\">Counter Reaktif: <span id=\"val\">{{hitung}}</span></h2>\n"
    "    <div class=\"mt-4 flex gap-2\">\n"
    "        <button w-click=\"tambah\" class=\"btn btn-primary\">+</button>\n"
    "        <button w-click=\"kurang\" class=\"btn btn-secondary\">-</button>\n"
    "    </div>\n"
    "</div>";

// The two messages differ only in naming argument 1, which is the argument every caller checks.
constexpr std::string_view kArg1Component = "Argumen 1 harus berupa ReactiveComponent atau CID string";
constexpr std::string_view kAnyComponent = "Argumen harus berupa ReactiveComponent atau CID string";

// A Tarvo value as a state value: lists, maps and the other kinds become the
// JSON string of their display text, never JSON arrays or objects.
JsonValue to_json(const Value& v) {
    if (v.is_bool()) return v.as_bool();
    // NaN and infinities become JSON null, since JSON numbers cannot hold them.
    if (v.is_number()) return std::isfinite(v.as_number()) ? JsonValue(v.as_number()) : JsonValue(nullptr);
    if (v.is_text()) return v.as_text();
    return value_to_display_string(v);
}

// A kamus as a JSON object of converted entries; anything else is `fallback`.
JsonValue to_json_object(const Value* v, JsonValue fallback) {
    // A missing or non-map argument yields fallback, so each caller chooses its own default: an
    // object, null or the counter state.
    if (v == nullptr || !v->is_map()) return fallback;
    JsonValue out = JsonValue::object();
    // Each entry goes through to_json, so nested maps and lists become display-text strings rather
    // than nested objects.
    for (const auto& [key, value] : v->as_map()) out[key] = to_json(value);
    return out;
}

// Returns nullptr for a missing argument instead of failing, so each builtin decides between a
// default and an error.
const Value* arg(std::span<const Value> args, size_t index) { return index < args.size() ? &args[index] : nullptr; }

std::optional<std::string> text_arg(std::span<const Value> args, size_t index) {
    const Value* v = arg(args, index);
    return v && v->is_text() ? std::optional<std::string>(v->as_text()) : std::nullopt;
}

// A component argument: a teks is the id, a kamus gives its "cid" entry's
// display text (the empty text without one).
std::optional<std::string> component_ref(const Value* v) {
    if (v == nullptr) return std::nullopt;
    if (v->is_text()) return std::string(v->as_text());
    if (v->is_map()) {
        auto it = v->as_map().find(std::string_view("cid"));
        // A map without "cid" yields the empty id instead of an error.
        return it == v->as_map().end() ? std::string() : value_to_display_string(it->second);
    }
    return std::nullopt;
}

Result<std::string, ControlFlow> component_id(CallContext& cx, std::span<const Value> args, std::string_view message) {
    // Fails with message only when argument 1 is missing or is neither text nor a map.
    if (auto cid = component_ref(arg(args, 0))) return std::move(*cid);
    return runtime_err(std::string(message), cx.span);
}

Result<ComponentHandle, ControlFlow> lookup(CallContext& cx, const std::string& cid, std::string_view prefix) {
    // A handle that tests false means no component is registered under that id.
    if (ComponentHandle c = reactive_find_component(cid)) return c;
    return runtime_err(fmt::format("{}'{}' tidak ditemukan", prefix, cid), cx.span);
}

Result<ComponentHandle, ControlFlow> resolve(CallContext& cx, std::span<const Value> args, std::string_view message) {
    auto cid = TRY(component_id(cx, args, message));
    // Combines the argument check and the lookup for builtins that use the "Komponen CID " prefix.
    return lookup(cx, cid, "Komponen CID ");
}

EvalResult reaktif_buat(CallContext& cx, std::span<const Value> args) {
    // Defaults: the name "CounterComponent", the state {"hitung": 0} when argument 2 is missing or
    // not a map, and the counter template when argument 3 is missing.
    std::string name = args.empty() ? "CounterComponent" : value_to_display_string(args[0]);
    JsonValue state = to_json_object(arg(args, 1), JsonValue{{"hitung", 0}});
    std::string html = args.size() > 2 ? value_to_display_string(args[2]) : std::string(kCounterTemplate);
    ComponentHandle c = reactive_component_new(std::move(name), std::move(state), std::move(html));
    // Handlers are installed before registration, so a lookup by cid finds the component with its
    // handlers already installed.
    reactive_install_counter_handlers(*c);
    reactive_register_component(c);
    // The returned map carries "cid", so component_ref accepts this map itself as the component
    // argument of the other builtins.
    return Value::map(ValueMap{
        {"_tipe", Value::text("ReactiveComponent")},
        {"cid", Value::text(c->cid)},
        {"nama", Value::text(c->name)},
        {"mount_token", Value::text(c->mount_token)},
        {"protokol", Value::text("WebSocket RFC 6455 (LiveView)")},
    });
}

EvalResult render_ssr(CallContext& cx, std::span<const Value> args) {
    auto cid = TRY(component_id(cx, args, "Argumen harus berupa ReactiveComponent map atau CID string"));
    auto c = TRY(lookup(cx, cid, "Komponen reaktif dengan CID "));
    RenderedComponent r = reactive_render_ssr(*c);
    return Value::map(ValueMap{
        {"cid", Value::text(r.cid)},
        {"html_ssr", Value::text(std::move(r.html))},
        {"mount_token", Value::text(c->mount_token)},
        {"status_hidrasi", Value::text("Siap Hidrasi via WebSocket RFC 6455")},
        {"latensi_render", Value::text("< 0.5 ms")},
    });
}

EvalResult dispatch_event(CallContext& cx, std::span<const Value> args) {
    auto cid = TRY(component_id(cx, args, kArg1Component));
    auto event = text_arg(args, 1);
    if (!event) return runtime_err("Argumen 2 harus nama event string (e.g. 'tambah')", cx.span);
    auto c = TRY(lookup(cx, cid, "Komponen CID "));
    // A missing or non-map payload is passed as JSON null, whereas push_state passes an empty
    // object.
    auto patch = reactive_dispatch_event(*c, *event, to_json_object(arg(args, 2), JsonValue()));
    if (patch.is_err()) return runtime_err("Gagal dispatch event: " + patch.error(), cx.span);
    LiveServerMessage& m = patch.value();
    return Value::map(ValueMap{
        {"status", Value::text("sukses")},
        {"cid", Value::text(m.cid)},
        {"versi", Value::number(static_cast<double>(m.version))},
        {"html_morphed", Value::text(m.html.value_or(""))},
        {"state_terkini_json", Value::text(reactive_state_json(*m.state))},
    });
}

EvalResult dispatch_input(CallContext& cx, std::span<const Value> args) {
    auto cid = TRY(component_id(cx, args, kArg1Component));
    auto model = text_arg(args, 1);
    if (!model) return runtime_err("Argumen 2 harus nama properti/model", cx.span);
    auto c = TRY(lookup(cx, cid, "Komponen CID "));
    const Value* value = arg(args, 2);
    // A missing third argument sends the empty string; any value goes through to_json, so a list
    // arrives as its display text.
    LiveServerMessage m = reactive_dispatch_input(*c, *model, value ? to_json(*value) : JsonValue(""));
    return Value::map(ValueMap{
        {"status", Value::text("sukses")},
        {"cid", Value::text(m.cid)},
        {"versi", Value::number(static_cast<double>(m.version))},
        {"html_morphed", Value::text(m.html.value_or(""))},
    });
}

EvalResult push_state(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kArg1Component));
    // A missing or non-map second argument pushes an empty object.
    LiveServerMessage m = reactive_push_state(*c, to_json_object(arg(args, 1), JsonValue::object()));
    return Value::map(ValueMap{
        {"status", Value::text("server_pushed")},
        {"cid", Value::text(m.cid)},
        {"versi", Value::number(static_cast<double>(m.version))},
        {"html_morphed", Value::text(m.html.value_or(""))},
    });
}

EvalResult proses_ws_frame(CallContext& cx, std::span<const Value> args) {
    auto cid = TRY(component_id(cx, args, kArg1Component));
    auto frame = text_arg(args, 1);
    if (!frame) return runtime_err("Argumen 2 harus berupa teks JSON frame WebSocket", cx.span);
    auto c = TRY(lookup(cx, cid, "Komponen CID "));
    return Value::map(ValueMap{
        {"reply_frame", Value::text(reactive_handle_client_message(*c, *frame))},
        {"protokol", Value::text("RFC 6455 Text Frame")},
    });
}

// Ignores its arguments and returns the fixed client script text.
EvalResult klien_script(CallContext&, std::span<const Value>) { return Value::text(kLiveClientScript); }

EvalResult render_resumable(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kAnyComponent));
    RenderedComponent r = reactive_render_resumable(*c);
    return Value::map(ValueMap{
        {"cid", Value::text(r.cid)},
        {"html_resumable", Value::text(std::move(r.html))},
        {"resumable", Value::boolean(true)},
        {"latensi_render", Value::text("< 0.1 ms (Zero-Hydration)")},
    });
}

EvalResult wasm_island_daftar(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kArg1Component));
    auto id = text_arg(args, 1);
    if (!id) return runtime_err("Argumen 2 harus berupa nama island ID", cx.span);
    auto url = text_arg(args, 2);
    if (!url) return runtime_err("Argumen 3 harus berupa URL biner .wasm", cx.span);
    // The island starts without exports; a list in argument 4 fills them with each element's
    // display text, and any other value is ignored.
    WasmIsland island{*id, std::move(*url), {}};
    if (const Value* exports = arg(args, 3); exports && exports->is_list())
        for (const Value& e : exports->as_list()) island.exports.push_back(value_to_display_string(e));
    reactive_register_island(*c, std::move(island));
    return Value::map(ValueMap{{"status", Value::text("terdaftar")}, {"island_id", Value::text(*id)}});
}

EvalResult cdc_hub_langganan(CallContext& cx, std::span<const Value> args) {
    auto table = text_arg(args, 0);
    if (!table) return runtime_err("Argumen 1 harus berupa nama tabel", cx.span);
    // The component reference is not looked up here, so subscribing works for a cid that is not
    // registered.
    auto cid = component_ref(arg(args, 1));
    if (!cid) return runtime_err("Argumen 2 harus berupa ReactiveComponent atau CID string", cx.span);
    std::optional<std::string> key, value;
    // Registered with kAnyArity: the argument count decides whether the key and value are set,
    // each as display text.
    if (args.size() > 2) key = value_to_display_string(args[2]);
    if (args.size() > 3) value = value_to_display_string(args[3]);
    live_cdc_subscribe(*table, *cid, std::move(key), std::move(value));
    return Value::map(ValueMap{
        {"status", Value::text("berlangganan_cdc")},
        {"tabel", Value::text(*table)},
        {"cid", Value::text(*cid)},
    });
}

EvalResult cdc_mutasi_dorong(CallContext& cx, std::span<const Value> args) {
    auto table = text_arg(args, 0);
    if (!table) return runtime_err("Argumen 1 harus berupa nama tabel", cx.span);
    // The operation defaults to "UPDATE" when argument 2 is missing or not text.
    const std::string operation = text_arg(args, 1).value_or("UPDATE");
    const auto patches = live_cdc_push_mutation(*table, operation, to_json_object(arg(args, 2), JsonValue::object()));
    return Value::map(ValueMap{
        {"status", Value::text("mutasi_terdistribusi")},
        {"tabel", Value::text(*table)},
        {"jumlah_patch", Value::number(static_cast<double>(patches.size()))},
    });
}

EvalResult cdc_tag_revalidate(CallContext& cx, std::span<const Value> args) {
    auto tag = text_arg(args, 0);
    if (!tag) return runtime_err("Argumen harus nama tag invalidasi string", cx.span);
    const auto purged = live_cdc_revalidate_tag(*tag);
    return Value::map(ValueMap{
        {"status", Value::text("cache_tag_purged")},
        {"tag", Value::text(*tag)},
        {"purged_count", Value::number(static_cast<double>(purged.size()))},
    });
}

EvalResult time_travel_lompat(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kArg1Component));
    const Value* target = arg(args, 1);
    if (!target || !target->is_number()) return runtime_err("Argumen 2 harus nomor versi target", cx.span);
    // The number is converted by to_address before time travel is attempted.
    auto patch = reactive_time_travel(*c, to_address(target->as_number()));
    if (patch.is_err()) return runtime_err("Gagal time travel: " + patch.error(), cx.span);
    return Value::map(ValueMap{
        {"status", Value::text("time_travel_sukses")},
        {"versi", Value::number(static_cast<double>(patch.value().version))},
        {"html_morphed", Value::text(patch.value().html.value_or(""))},
    });
}

EvalResult time_travel_histori(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kAnyComponent));
    const std::vector<LiveHistoryEntry> history = reactive_history_snapshot(*c);
    return Value::map(ValueMap{
        {"jumlah_snapshot", Value::number(static_cast<double>(history.size()))},
        {"histori_json", Value::text(live_history_json(history))},
    });
}

EvalResult devtools_overlay(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kAnyComponent));
    reactive_set_devtools(*c, true);
    return Value::text(reactive_devtools_overlay_html(*c));
}

EvalResult ai_stream_token(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kArg1Component));
    // Each call builds a fresh LiveStream, defaulting the target selector to "#ai-output" and the
    // token to the empty text.
    LiveStream stream{text_arg(args, 1).value_or("#ai-output"), {}};
    const std::string token = text_arg(args, 2).value_or("");
    const Value* done = arg(args, 3);
    LiveServerMessage m = live_stream_push_token(stream, *c, token);
    return Value::map(ValueMap{
        {"status", Value::text("stream_chunk")},
        {"token", Value::text(token)},
        {"versi", Value::number(static_cast<double>(m.version))},
        {"is_done", Value::boolean(done && done->is_bool() && done->as_bool())},
    });
}

EvalResult ai_stream_genui(CallContext& cx, std::span<const Value> args) {
    auto c = TRY(resolve(cx, args, kArg1Component));
    // The target defaults to "#ai-widgets", and the widget kind to "stat_card".
    LiveStream stream{text_arg(args, 1).value_or("#ai-widgets"), {}};
    const std::string kind = text_arg(args, 2).value_or("stat_card");
    LiveServerMessage m = live_genui_render_widget(stream, *c, kind, to_json_object(arg(args, 3), JsonValue::object()));
    return Value::map(ValueMap{
        {"status", Value::text("genui_injected")},
        {"widget_type", Value::text(kind)},
        {"versi", Value::number(static_cast<double>(m.version))},
        {"widget_html", Value::text(m.html.value_or(""))},
    });
}

EvalResult quic_webtransport_buat(CallContext&, std::span<const Value> args) {
    const std::string client = args.empty() ? "client-quic-1" : value_to_display_string(args[0]);
    double port = 8443;
    // Example: 70000 gives 65535, -5 gives 0, 443.9 gives 443, NaN gives 0 and infinity gives
    // 65535; a missing or non-number port stays 8443.
    if (const Value* p = arg(args, 1); p && p->is_number())
        port = std::isnan(p->as_number()) ? 0 : std::trunc(std::clamp(p->as_number(), 0.0, 65535.0));
    return Value::map(ValueMap{
        {"session_id", Value::text(live_webtransport_session_id())},
        {"client_id", Value::text(client)},
        {"protokol", Value::text("HTTP/3 WebTransport (IETF QUIC)")},
        {"udp_port", Value::number(port)},
        {"zero_rtt", Value::boolean(true)},
    });
}

// Each row gives the builtin name, its arity and its handler; kAnyArity lets cdc_hub_langganan
// take its optional key and value.
constexpr BuiltinRow kReactiveBuiltins[] = {
    {"web_komponen_reaktif_buat", 3, reaktif_buat},
    {"web_komponen_render_ssr", 1, render_ssr},
    {"web_komponen_dispatch_event", 3, dispatch_event},
    {"web_komponen_dispatch_input", 3, dispatch_input},
    {"web_komponen_push_state", 2, push_state},
    {"web_komponen_proses_ws_frame", 2, proses_ws_frame},
    {"web_komponen_klien_script", 0, klien_script},
    {"web_komponen_render_resumable", 1, render_resumable},
    {"web_komponen_wasm_island_daftar", 4, wasm_island_daftar},
    {"web_komponen_cdc_hub_langganan", kAnyArity, cdc_hub_langganan},
    {"web_komponen_cdc_mutasi_dorong", 3, cdc_mutasi_dorong},
    {"web_komponen_cdc_tag_revalidate", 1, cdc_tag_revalidate},
    {"web_komponen_time_travel_lompat", 2, time_travel_lompat},
    {"web_komponen_time_travel_histori", 1, time_travel_histori},
    {"web_komponen_devtools_overlay", 1, devtools_overlay},
    {"web_komponen_ai_stream_token", 4, ai_stream_token},
    {"web_komponen_ai_stream_genui", 4, ai_stream_genui},
    {"web_komponen_quic_webtransport_buat", 2, quic_webtransport_buat},
};

}  // namespace

// The extern declaration gives the constexpr module definition external linkage, which a const
// object at namespace scope would otherwise lack.
extern const ModuleDef kReactiveModule;
constexpr ModuleDef kReactiveModule{
    .name = "reactive",
    .builtins = kReactiveBuiltins,
};

}  // namespace tarvo
