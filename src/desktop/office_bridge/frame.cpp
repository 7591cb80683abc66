/*
 * Runs every office command through one frame. office_frame_call parses the payload text by the
 * row's PayloadRule, calls the row's work and turns the JSON reply back into text.
 * office_bridge_build wraps each row that has work in a handler and registers it by name in an
 * OfficeIpcRouter, whose dispatch finds handlers under a mutex. office_bridge_invoke is the
 * JSON-in, JSON-out path: it dumps the payload, dispatches the text and parses the reply. The
 * payload_* accessors give handlers typed reads of object members, and a member of the wrong type
 * reads as absent.
 */
#include "desktop/office_bridge/frame.hpp"

#include <algorithm>
#include <array>

#include "desktop/desktop_config.hpp"

namespace tarvo::desktop {

namespace {

using enum PayloadRule;
// Shared prefix for rows whose parse error needs no command-specific wording; the parser's message
// is appended to it.
constexpr std::string_view kPlain = "Payload tidak valid: ";

// The handler of every command in registration order.
constexpr std::array<OfficeCommandRow, 42> kOfficeCommands{{
    {"dokumen.buat_baru", "office_cmd_dokumen_buat_baru", office_cmd_dokumen_buat_baru, Default, "", "judul", "Dokumen Baru.docx"},
    {"dokumen.simpan_berkas", "office_cmd_dokumen_simpan_berkas", office_cmd_dokumen_simpan_berkas, Error, kPlain, "", ""},
    {"dokumen.buka_berkas", "office_cmd_dokumen_buka_berkas", office_cmd_dokumen_buka_berkas, Error, kPlain, "", ""},
    {"dokumen.ekspor_pdf", "office_cmd_dokumen_ekspor_pdf", office_cmd_dokumen_ekspor_pdf, Default, "", "judul", "Dokumen.pdf"},
    {"equation.sisipkan", "office_cmd_equation_sisipkan", office_cmd_equation_sisipkan, Error, "Payload equation tidak valid: ", "", ""},
    {"mailmerge.muat_data", "office_cmd_mailmerge_muat_data", office_cmd_mailmerge_muat_data, Error,
     "Payload mailmerge muat data tidak valid: ", "", ""},
    {"mailmerge.ekspor_batch", "office_cmd_mailmerge_ekspor_batch", office_cmd_mailmerge_ekspor_batch, Error,
     "Payload mailmerge ekspor batch tidak valid: ", "", ""},
    {"dokumen.tanda_tangani_pqc", "office_cmd_dokumen_tanda_tangani_pqc", office_cmd_dokumen_tanda_tangani_pqc, Default, "", "payload_teks",
     "TarvoDocumentPayload"},
    {"dokumen.verifikasi_pqc", "office_cmd_dokumen_verifikasi_pqc", office_cmd_dokumen_verifikasi_pqc, Error,
     "Payload verifikasi PQC tidak valid: ", "", ""},
    {"sistem.status_hsm", "office_cmd_sistem_status_hsm", office_cmd_sistem_status_hsm, NotRead, "", "", ""},
    {"calc.evaluasi", "office_cmd_calc_evaluasi", office_cmd_calc_evaluasi, Error, "Payload evaluasi rumus tidak valid: ", "", ""},
    {"calc.simpan_xlsx", "office_cmd_calc_simpan_xlsx", office_cmd_calc_simpan_xlsx, Error, "Payload simpan xlsx tidak valid: ", "", ""},
    {"calc.ekspor_csv", "office_cmd_calc_ekspor_csv", office_cmd_calc_ekspor_csv, Error, "Payload ekspor CSV tidak valid: ", "", ""},
    {"deck.buat_presentasi", "office_cmd_deck_buat_presentasi", office_cmd_deck_buat_presentasi, Default, "", "judul", "Presentasi Eksekutif"},
    {"deck.simpan_pptx", "office_cmd_deck_simpan_pptx", office_cmd_deck_simpan_pptx, Error, "Payload simpan pptx tidak valid: ", "", ""},
    {"pdf.gabung_dokumen", "office_cmd_pdf_gabung_dokumen", office_cmd_pdf_gabung_dokumen, Error, "Payload gabung PDF tidak valid: ", "", ""},
    {"pdf.sensor_redaksi", "office_cmd_pdf_sensor_redaksi", office_cmd_pdf_sensor_redaksi, Error, "Payload sensor redaksi tidak valid: ", "",
     ""},
    {"craft.periksa_lumora", "office_cmd_craft_periksa_lumora", office_cmd_craft_periksa_lumora, NotRead, "", "", ""},
    {"craft.luncurkan_lumora", "office_cmd_craft_luncurkan_lumora", office_cmd_craft_luncurkan_lumora, Error,
     "Payload luncurkan Lumora tidak valid: ", "", ""},
    {"sistem.jelajahi_folder", "office_cmd_sistem_jelajahi_folder", office_cmd_sistem_jelajahi_folder, Default, "",
     "path", ""},
    {"sistem.buat_folder", "office_cmd_sistem_buat_folder", office_cmd_sistem_buat_folder, Error, kPlain, "", ""},
    {"sistem.pilih_folder_os", "office_cmd_sistem_pilih_folder_os", office_cmd_sistem_pilih_folder_os, Default, "",
     "initial_path", ""},
    {"sistem.simpan_berkas_fisik", "office_cmd_sistem_simpan_berkas_fisik", office_cmd_sistem_simpan_berkas_fisik, Error,
     "Payload simpan berkas fisik tidak valid: ", "", ""},
    {"engine.list_commands", "office_list_commands", office_list_commands, NotRead, "", "", ""},
    {"engine.execute_command", "office_cmd_engine_execute_command", office_cmd_engine_execute_command, Error,
     "Payload execute_command tidak valid: ", "", ""},
    {"dsl.compile_tarvo_doc", "office_cmd_dsl_compile_doc", office_cmd_dsl_compile_doc, Error, kPlain, "", ""},
    {"dsl.import_markdown", "office_cmd_dsl_import_markdown", office_cmd_dsl_import_markdown, Error, kPlain, "", ""},
    {"calc.compile_dsl", "office_cmd_calc_compile_dsl", office_cmd_calc_compile_dsl, Error, kPlain, "", ""},
    {"calc.export_dsl", "office_cmd_calc_export_dsl", office_cmd_calc_export_dsl, Error, kPlain, "", ""},
    {"calc.generate_chart", "office_cmd_calc_generate_chart", office_cmd_calc_generate_chart, Error, kPlain, "", ""},
    {"impress.compile_dsl", "office_cmd_impress_compile_dsl", office_cmd_impress_compile_dsl, Error, kPlain, "", ""},
    {"impress.import_markdown", "office_cmd_impress_import_markdown", office_cmd_impress_import_markdown, Error, kPlain, "", ""},
    {"impress.export_dsl", "office_cmd_impress_export_dsl", office_cmd_impress_export_dsl, Error, kPlain, "", ""},
    {"impress.render_slide_svg", "office_cmd_impress_render_slide_svg", office_cmd_impress_render_slide_svg, Error, kPlain, "", ""},
    {"pdf.compile_dsl", "office_cmd_pdf_compile_dsl", office_cmd_pdf_compile_dsl, Error, kPlain, "", ""},
    {"pdf.export_dsl", "office_cmd_pdf_export_dsl", office_cmd_pdf_export_dsl, Error, kPlain, "", ""},
    {"pdf.tandatangani_pqc", "office_cmd_pdf_tandatangani_pqc", office_cmd_pdf_tandatangani_pqc, Error, kPlain, "", ""},
    {"pdf.render_svg_page", "office_cmd_pdf_render_svg_page", office_cmd_pdf_render_svg_page, Error, kPlain, "", ""},
    {"dokumen.tanda_tangani_batch_pqc", "office_cmd_dokumen_tanda_tangani_batch_pqc", office_cmd_dokumen_tanda_tangani_batch_pqc, Error,
     "Payload batch PQC tidak valid: ", "", ""},
    {"dokumen.verifikasi_batch_pqc", "office_cmd_dokumen_verifikasi_batch_pqc", office_cmd_dokumen_verifikasi_batch_pqc, Error,
     "Payload verifikasi batch PQC tidak valid: ", "", ""},
    {"crdt.simulasi_konvergensi", "office_cmd_crdt_simulasi_konvergensi", office_cmd_crdt_simulasi_konvergensi, Default, "", "", ""},
    {"openxml.validasi_arsip", "office_cmd_openxml_validasi_arsip", office_cmd_openxml_validasi_arsip, Error,
     "Payload validasi OpenXML tidak valid: ", "", ""},
}};

}  // namespace

// The table has static storage duration, so the span and any reference to a row stay valid for the
// whole program. The handlers built in office_bridge_build rely on this.
std::span<const OfficeCommandRow> office_command_table() { return kOfficeCommands; }

Result<std::string, std::string> office_frame_call(const OfficeCommandRow& row, std::string_view payload_text) {
    // Stays JSON null for NotRead rows, so their work always sees null whatever text arrived.
    OJson payload;
    if (row.rule != PayloadRule::NotRead) {
        try {
            // Any text that parses, even an array or a bare number, goes to the work as is. The
            // rule only decides what happens to text that does not parse.
            payload = OJson::parse(payload_text);
        } catch (const OJson::exception& e) {
            // For an Error row the reply is the prefix plus the parser's message, and the work is
            // never called.
            if (row.rule == PayloadRule::Error) return Err(std::string(row.error_prefix) + e.what());
            // For a Default row the bad text is replaced: text "abc" for dokumen.buat_baru becomes
            // {"judul":"Dokumen Baru.docx"}, and crdt.simulasi_konvergensi, whose key is empty,
            // gets {}.
            payload = OJson::object();
            // An empty default value still sets the key, so sistem.jelajahi_folder gets
            // {"path":""}, not {}.
            if (!row.default_key.empty()) payload[std::string(row.default_key)] = std::string(row.default_value);
        }
    }
    // The row's work must be non-null; office_bridge_build registers only such rows, so every call
    // through the router meets this.
    auto reply = row.work(payload);
    // The work's error text is passed on unchanged, with no prefix.
    if (!reply.is_ok()) return Err(std::move(reply).error());
    try {
        // dump() with no indent gives compact text. nlohmann throws type_error for a string
        // holding invalid UTF-8, and the catch below turns that into an error reply instead of
        // letting it escape the frame.
        return reply.value().dump();
    } catch (const OJson::exception& e) {
        return Err(std::string(e.what()));
    }
}

// A missing key and a non-string value both read as absent, so callers can default with value_or
// without checking types.
std::optional<std::string> payload_text(const OJson& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only JSON true or false count; the string "true" or the number 1 reads as absent.
std::optional<bool> payload_flag(const OJson& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Only unsigned integers count: text 5 parses as unsigned and yields 5, while -1 or 5.0 read as
// absent. A value built in code from a signed int is number_integer and also reads as absent, but
// office_bridge_invoke dumps and reparses payloads first.
std::optional<uint64_t> payload_count(const OJson& payload, std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

namespace {

// The returned pointer points into payload and stays valid only while payload lives unmodified.
const OJson* payload_member_of_kind(const OJson& payload, std::string_view key, OJson::value_t kind) {
    if (!payload.is_object()) return nullptr;
    auto it = payload.find(key);
    return it != payload.end() && it->type() == kind ? &*it : nullptr;
}

}  // namespace

const OJson* payload_array(const OJson& payload, std::string_view key) {
    return payload_member_of_kind(payload, key, OJson::value_t::array);
}

const OJson* payload_object(const OJson& payload, std::string_view key) {
    return payload_member_of_kind(payload, key, OJson::value_t::object);
}

// A missing key, a non-array member or a non-object payload all give an empty vector; ["a", 1,
// "b"] gives {"a", "b"}.
std::vector<std::string> payload_texts(const OJson& payload, std::string_view key) {
    std::vector<std::string> out;
    if (const OJson* list = payload_array(payload, key))
        for (const OJson& item : *list)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Registering a name twice replaces the earlier handler instead of failing.
void OfficeIpcRouter::register_command(std::string name, OfficeCommandHandler handler) {
    std::lock_guard guard(lock_);
    handlers_.insert_or_assign(std::move(name), std::move(handler));
}

// The lock stays held while the handler runs, so a handler must not dispatch through the same
// router, because std::mutex is not recursive.
Result<std::string, std::string> OfficeIpcRouter::dispatch(std::string_view name, std::string_view payload) const {
    std::lock_guard guard(lock_);
    // std::less<> makes the map transparent, so the string_view name is looked up without building
    // a std::string.
    auto it = handlers_.find(name);
    // Rows without work were never registered, so they fail here like any unknown name.
    if (it == handlers_.end()) return Err("Metode IPC '" + std::string(name) + "' tidak terdaftar");
    return (*it->second)(payload);
}

std::unique_ptr<OfficeBridge> office_bridge_build() {
    auto bridge = std::make_unique<OfficeBridge>();
    // Each lambda captures its row by reference, which holds because the rows live in the static
    // table.
    for (const OfficeCommandRow& row : kOfficeCommands) {
        if (row.work == nullptr) continue;
        bridge->router.register_command(
            std::string(row.name),
            std::make_shared<const std::function<Result<std::string, std::string>(std::string_view)>>(
                [&row](std::string_view payload) { return office_frame_call(row, payload); }));
    }
    return bridge;
}

// Going through text gives each command the same parsed JSON types it would see from a text
// dispatch. For example, a count set from a signed int reaches payload_count as unsigned.
Result<OJson, std::string> office_bridge_invoke(const OfficeBridge& bridge, std::string_view name, const OJson& payload) {
    std::string text;
    try {
        text = payload.dump();
    } catch (const OJson::exception& e) {
        return Err("Gagal melakukan serialisasi argumen: " + std::string(e.what()));
    }
    // A dispatch error, such as an unknown method, ends the call here with its text unchanged.
    std::string reply = TRY(bridge.router.dispatch(name, text));
    try {
        // A reply that is not JSON ends as an error carrying the parser's message, not as an
        // exception.
        return OJson::parse(reply);
    } catch (const OJson::exception& e) {
        return Err("Gagal melakukan deserialisasi respons: " + std::string(e.what()));
    }
}

// Only the part before the first dot is compared: "calc.evaluasi" checks "calc", "a.b.c" checks
// "a", and a method with no dot, such as "calc", is never forwarded.
bool office_prefix_forwarded(std::string_view method) {
    const size_t dot = method.find('.');
    if (dot == std::string_view::npos) return false;
    return std::ranges::find(kOfficeIpcPrefixes, method.substr(0, dot)) != kOfficeIpcPrefixes.end();
}

}  // namespace tarvo::desktop
