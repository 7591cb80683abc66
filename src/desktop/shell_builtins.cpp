// The desktop shell as in-memory models: windows, menu bars, tray icons,
// dialogs and reactive signals.  Objects are maps tagged "_tipe" with their
// constructor's name; an operation accepts only its own kind of object and
// changes it in place.  No window opens and no dialog waits: the file and
// folder dialogs answer that nothing was chosen, and messages and
// notifications are printed.
#include <fmt/format.h>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/output_capture.hpp"
#include "runtime/value.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

// These are the values stored under "_tipe". expect_instance compares against them, so changing
// one changes which maps each operation accepts.
constexpr std::string_view kWindow = "JendelaDesktop";
constexpr std::string_view kMenu = "MenuBilah";
constexpr std::string_view kTray = "BakiSistem";
constexpr std::string_view kSignal = "SinyalReaktif";

// The builtin's registered name for error messages, or empty when the context has no callee.
std::string_view callee_name(const CallContext& cx) {
    return cx.callee() ? std::string_view(cx.callee()->name) : std::string_view();
}

// The object argument when it is a map tagged with `kind`.
Result<Value, ControlFlow> expect_instance(const CallContext& cx, const Value& v, std::string_view kind) {
    // A map passes only if its "_tipe" entry is text equal to `kind`. A user map carrying the same
    // tag is accepted like a constructed one.
    if (v.is_map()) {
        auto it = v.as_map().find("_tipe");
        if (it != v.as_map().end() && it->second.is_text() && it->second.as_text() == kind) return v;
    }
    return runtime_err(fmt::format("Fungsi '{}' memerlukan instance {}", callee_name(cx), kind), cx.span);
}

// `position` is the 1-based argument number shown in the message; jendela_set_ukuran passes 2 for
// `lebar` because argument 1 is the window.
Result<double, ControlFlow> expect_number(const CallContext& cx, const Value& v, int position, std::string_view name) {
    if (v.is_number()) return v.as_number();
    return runtime_err(fmt::format("Parameter {} {} harus angka", position, name), cx.span);
}

Result<bool, ControlFlow> expect_boolean(const CallContext& cx, const Value& v, int position, std::string_view name) {
    if (v.is_bool()) return v.as_bool();
    return runtime_err(fmt::format("Parameter {} {} harus boolean", position, name), cx.span);
}

Value tagged(std::string_view kind) {
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kind));
    return Value::map(std::move(m));
}

// A positional constructor argument: the given value, or the default when it
// is missing or nihil.
const Value* given(std::span<const Value> args, size_t i) {
    // Nihil counts as missing. For example, JendelaDesktop(nihil, 1024) keeps the default title
    // and takes width 1024.
    return i < args.size() && !args[i].is_nihil() ? &args[i] : nullptr;
}

// Any given value is turned into its display text; a failure of that conversion is returned as the
// error.
Result<std::string, ControlFlow> text_or(std::span<const Value> args, size_t i, std::string_view fallback, Span span) {
    if (const Value* v = given(args, i)) return value_to_display_checked(*v, span);
    return std::string(fallback);
}

// Unlike text_or, a value that is not a number silently falls back. For example,
// JendelaDesktop("A", "besar") gets width 800.
double number_or(std::span<const Value> args, size_t i, double fallback) {
    const Value* v = given(args, i);
    return v && v->is_number() ? v->as_number() : fallback;
}

// The list entry `key` of an object, made anew when the program replaced it.
Value list_entry(const Value& object, std::string_view key) {
    auto it = object.as_map().find(key);
    if (it != object.as_map().end() && it->second.is_list()) return it->second;
    Value list = Value::list();
    map_insert(object, std::string(key), list);
    return list;
}

// A new window starts open, not centred and not fullscreen, at 800 by 600 unless the arguments say
// otherwise.
EvalResult jendela_desktop(CallContext& cx, std::span<const Value> args) {
    Value w = tagged(kWindow);
    map_insert(w, "judul", Value::text(TRY(text_or(args, 0, "Aplikasi Tarvo", cx.span))));
    map_insert(w, "lebar", Value::number(number_or(args, 1, 800)));
    map_insert(w, "tinggi", Value::number(number_or(args, 2, 600)));
    map_insert(w, "terpusat", Value::boolean(false));
    map_insert(w, "fullscreen", Value::boolean(false));
    map_insert(w, "terbuka", Value::boolean(true));
    return w;
}

// Sets the text entry `key` of an object of `kind` to the display text of the
// second argument.
EvalResult set_text_entry(CallContext& cx, std::span<const Value> args, std::string_view kind, std::string key) {
    // Indexes args[0] and args[1] directly; both of its callers are registered with arity 2 in the
    // table below.
    const Value object = TRY(expect_instance(cx, args[0], kind));
    map_insert(object, std::move(key), Value::text(TRY(value_to_display_checked(args[1], cx.span))));
    return Value::boolean(true);
}

EvalResult jendela_set_judul(CallContext& cx, std::span<const Value> args) {
    return set_text_entry(cx, args, kWindow, "judul");
}

EvalResult jendela_set_ukuran(CallContext& cx, std::span<const Value> args) {
    const Value w = TRY(expect_instance(cx, args[0], kWindow));
    // Both sizes are checked before either is stored, so a bad height leaves the width unchanged.
    // The values are not range-checked, so zero or negative sizes are stored as given.
    const double lebar = TRY(expect_number(cx, args[1], 2, "lebar"));
    const double tinggi = TRY(expect_number(cx, args[2], 3, "tinggi"));
    map_insert(w, "lebar", Value::number(lebar));
    map_insert(w, "tinggi", Value::number(tinggi));
    return Value::boolean(true);
}

EvalResult jendela_pusatkan(CallContext& cx, std::span<const Value> args) {
    const Value w = TRY(expect_instance(cx, args[0], kWindow));
    map_insert(w, "terpusat", Value::boolean(true));
    return Value::boolean(true);
}

EvalResult jendela_set_fullscreen(CallContext& cx, std::span<const Value> args) {
    const Value w = TRY(expect_instance(cx, args[0], kWindow));
    // Only a boolean is accepted; 1 or "ya" raises the parameter error.
    map_insert(w, "fullscreen", Value::boolean(TRY(expect_boolean(cx, args[1], 2, "aktif"))));
    return Value::boolean(true);
}

EvalResult jendela_apakah_terbuka(CallContext& cx, std::span<const Value> args) {
    const Value w = TRY(expect_instance(cx, args[0], kWindow));
    auto it = w.as_map().find("terbuka");
    // Uses truthiness, since the program may have replaced "terbuka" with another value. A missing
    // entry reads as closed.
    return Value::boolean(it != w.as_map().end() && value_is_truthy(it->second));
}

EvalResult jendela_tutup(CallContext& cx, std::span<const Value> args) {
    const Value w = TRY(expect_instance(cx, args[0], kWindow));
    // Only the flag changes; the other window operations still accept the object afterwards.
    map_insert(w, "terbuka", Value::boolean(false));
    return Value::boolean(true);
}

EvalResult menu_bilah(CallContext&, std::span<const Value>) {
    Value m = tagged(kMenu);
    map_insert(m, "item", Value::list());
    return m;
}

EvalResult menu_tambah_item(CallContext& cx, std::span<const Value> args) {
    // The table registers this function with any arity, so this check supplies the minimum of two.
    // The shortcut is optional and is nihil when absent; arguments past the third are ignored.
    if (args.size() < 2) return runtime_err("Fungsi 'menu_tambah_item' memerlukan (menu, label)", cx.span);
    const Value menu = TRY(expect_instance(cx, args[0], kMenu));
    ValueMap item;
    item.insert_or_assign("label", Value::text(TRY(value_to_display_checked(args[1], cx.span))));
    item.insert_or_assign("pintasan", args.size() > 2 ? Value::text(TRY(value_to_display_checked(args[2], cx.span)))
                                                      : Value::nihil());
    list_entry(menu, "item").as_list().push_back(Value::map(std::move(item)));
    return Value::boolean(true);
}

EvalResult menu_tambah_pemisah(CallContext& cx, std::span<const Value> args) {
    const Value menu = TRY(expect_instance(cx, args[0], kMenu));
    ValueMap item;
    // A separator item has only the "pemisah" key and no label, which tells it apart from ordinary
    // items in the same list.
    item.insert_or_assign("pemisah", Value::boolean(true));
    list_entry(menu, "item").as_list().push_back(Value::map(std::move(item)));
    return Value::boolean(true);
}

EvalResult baki_sistem(CallContext& cx, std::span<const Value> args) {
    Value t = tagged(kTray);
    map_insert(t, "tooltip", Value::text(TRY(text_or(args, 0, "Aplikasi Tarvo", cx.span))));
    map_insert(t, "notifikasi", Value::list());
    return t;
}

EvalResult tray_set_tooltip(CallContext& cx, std::span<const Value> args) {
    return set_text_entry(cx, args, kTray, "tooltip");
}

EvalResult tray_kirim_notifikasi(CallContext& cx, std::span<const Value> args) {
    const Value t = TRY(expect_instance(cx, args[0], kTray));
    std::string judul = TRY(value_to_display_checked(args[1], cx.span));
    std::string pesan = TRY(value_to_display_checked(args[2], cx.span));
    // Each notification is printed and also appended to "notifikasi" in the order sent.
    emit_output_line(fmt::format("🔔 {}: {}", judul, pesan));
    ValueMap note;
    note.insert_or_assign("judul", Value::text(std::move(judul)));
    note.insert_or_assign("pesan", Value::text(std::move(pesan)));
    list_entry(t, "notifikasi").as_list().push_back(Value::map(std::move(note)));
    return Value::boolean(true);
}

// The three file and folder dialogs share this function and return nihil whatever they are given,
// as if the user cancelled.
EvalResult nothing_chosen(CallContext&, std::span<const Value>) { return Value::nihil(); }

EvalResult dialog_pesan(CallContext& cx, std::span<const Value> args) {
    const std::string judul = TRY(value_to_display_checked(args[0], cx.span));
    const std::string pesan = TRY(value_to_display_checked(args[1], cx.span));
    // Only the title and the message are read; the call returns true as if the message were
    // acknowledged.
    emit_output_line(fmt::format("💬 {}: {}", judul, pesan));
    return Value::boolean(true);
}

// The first argument may be any value, nihil included; the signal starts with no effects.
EvalResult sinyal_reaktif(CallContext&, std::span<const Value> args) {
    Value s = tagged(kSignal);
    map_insert(s, "nilai", args[0]);
    map_insert(s, "efek", Value::list());
    return s;
}

EvalResult sinyal_ambil(CallContext& cx, std::span<const Value> args) {
    const Value s = TRY(expect_instance(cx, args[0], kSignal));
    auto it = s.as_map().find("nilai");
    // A missing "nilai" reads as nihil.
    return it == s.as_map().end() ? Value::nihil() : it->second;
}

EvalResult sinyal_perbarui(CallContext& cx, std::span<const Value> args) {
    const Value s = TRY(expect_instance(cx, args[0], kSignal));
    // The value is stored before the effects run, so an effect that calls sinyal_ambil sees the
    // new value.
    map_insert(s, "nilai", args[1]);
    // A copy: an effect may register further effects or replace the list.
    const std::vector<Value> effects = list_entry(s, "efek").as_list();
    const Value call_args[] = {args[1]};
    // Each effect gets the new value as its only argument. The first effect that fails ends the
    // loop, and its error is returned after the value has already changed.
    for (const Value& effect : effects) TRY(cx.call_detached(effect, call_args));
    return Value::boolean(true);
}

EvalResult efek_reaktif(CallContext& cx, std::span<const Value> args) {
    const Value s = TRY(expect_instance(cx, args[0], kSignal));
    // The effect is registered and then run once at once with the current value (nihil when
    // "nilai" is missing), so it sees the starting state without waiting for an update.
    list_entry(s, "efek").as_list().push_back(args[1]);
    auto it = s.as_map().find("nilai");
    const Value call_args[] = {it == s.as_map().end() ? Value::nihil() : it->second};
    TRY(cx.call_detached(args[1], call_args));
    return Value::boolean(true);
}

// The last two rows reuse the window and tray constructors under other names. The three dialog
// rows share nothing_chosen.
constexpr BuiltinRow kDesktopNativeBuiltins[] = {
    // The desktop shell family.
    {"JendelaDesktop", kAnyArity, jendela_desktop},
    {"jendela_set_judul", 2, jendela_set_judul},
    {"jendela_set_ukuran", 3, jendela_set_ukuran},
    {"jendela_pusatkan", 1, jendela_pusatkan},
    {"jendela_set_fullscreen", 2, jendela_set_fullscreen},
    {"jendela_apakah_terbuka", 1, jendela_apakah_terbuka},
    {"jendela_tutup", 1, jendela_tutup},
    {"MenuBilah", kAnyArity, menu_bilah},
    {"menu_tambah_item", kAnyArity, menu_tambah_item},
    {"menu_tambah_pemisah", 1, menu_tambah_pemisah},
    {"BakiSistem", kAnyArity, baki_sistem},
    {"tray_set_tooltip", 2, tray_set_tooltip},
    {"tray_kirim_notifikasi", 3, tray_kirim_notifikasi},
    {"dialog_buka_berkas", kAnyArity, nothing_chosen},
    {"dialog_simpan_berkas", kAnyArity, nothing_chosen},
    {"dialog_pilih_folder", kAnyArity, nothing_chosen},
    {"dialog_pesan", 3, dialog_pesan},
    {"SinyalReaktif", 1, sinyal_reaktif},
    {"sinyal_ambil", 1, sinyal_ambil},
    {"sinyal_perbarui", 2, sinyal_perbarui},
    {"efek_reaktif", 2, efek_reaktif},
    // The native names that share the window and tray constructors.
    {"desktop_jendela_buat", kAnyArity, jendela_desktop},
    {"desktop_system_tray_buat", kAnyArity, baki_sistem},
};

}  // namespace

constexpr ModuleDef kDesktopNativeModule{.name = "desktop_native", .builtins = kDesktopNativeBuiltins};

}  // namespace tarvo
