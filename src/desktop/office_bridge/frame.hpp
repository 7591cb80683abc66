// The office command bridge: the handler frame every office command runs in,
// the table of the 42 office commands, the router that holds their handlers
// and the bridge the desktop runtime builds for each office call.
//
// A command's work sees the payload as a parsed JSON value and returns its
// reply object (keys in insertion order) or an error text; the frame parses
// the payload text by the command's rule for text that is not JSON and
// serialises the reply compactly.  Rows without work are commands whose
// office features this build lacks: they are listed (the catalogue names all
// 42) but not registered, so the router answers them as unknown.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tarvo::desktop {

using OJson = nlohmann::ordered_json;
using OfficeWork = Result<OJson, std::string> (*)(const OJson& payload);

// What a command does with payload text that is not JSON.
enum class PayloadRule : uint8_t {
    Default,  // goes on with {default_key: default_value} ({} when the key is empty)
    Error,    // fails with `error_prefix` and the reader's message
    NotRead,  // never parses its payload
};

struct OfficeCommandRow {
    std::string_view name;
    std::string_view handler;  // the handler's name
    OfficeWork work;           // null: not in this build
    PayloadRule rule;
    std::string_view error_prefix;
    std::string_view default_key;
    std::string_view default_value;
};

// The 42 commands in registration order.
std::span<const OfficeCommandRow> office_command_table();

// One call of a row's work through the frame: reply text or error text.
Result<std::string, std::string> office_frame_call(const OfficeCommandRow& row, std::string_view payload_text);

// Typed payload accessors: a key of another type, or a payload that is no
// object, reads as absent.
std::optional<std::string> payload_text(const OJson& payload, std::string_view key);
std::optional<bool> payload_flag(const OJson& payload, std::string_view key);
std::optional<uint64_t> payload_count(const OJson& payload, std::string_view key);
// The member when it is an array (an object), else null.
const OJson* payload_array(const OJson& payload, std::string_view key);
const OJson* payload_object(const OJson& payload, std::string_view key);
// The text elements of an array member, in order; the others are skipped.
std::vector<std::string> payload_texts(const OJson& payload, std::string_view key);

using OfficeCommandHandler = std::shared_ptr<const std::function<Result<std::string, std::string>(std::string_view)>>;

class OfficeIpcRouter {
public:
    void register_command(std::string name, OfficeCommandHandler handler);
    // Calls the handler under the router's lock, so calls through one router
    // never overlap.
    Result<std::string, std::string> dispatch(std::string_view name, std::string_view payload) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, OfficeCommandHandler, std::less<>> handlers_;
};

struct OfficeBridge {
    OfficeIpcRouter router;
};

// A bridge with every command of this build registered in table order.
std::unique_ptr<OfficeBridge> office_bridge_build();
// The payload serialised, dispatched and the reply parsed back.
Result<OJson, std::string> office_bridge_invoke(const OfficeBridge& bridge, std::string_view name, const OJson& payload);

// Whether the bridge takes `method`: its prefix (up to the first '.') is one
// of the office prefixes.
bool office_prefix_forwarded(std::string_view method);

// The handlers of this build, one file per group.
Result<OJson, std::string> office_list_commands(const OJson& payload);
Result<OJson, std::string> office_cmd_engine_execute_command(const OJson& payload);
Result<OJson, std::string> office_cmd_sistem_jelajahi_folder(const OJson& payload);
Result<OJson, std::string> office_cmd_sistem_buat_folder(const OJson& payload);
Result<OJson, std::string> office_cmd_sistem_pilih_folder_os(const OJson& payload);
Result<OJson, std::string> office_cmd_craft_periksa_lumora(const OJson& payload);
Result<OJson, std::string> office_cmd_craft_luncurkan_lumora(const OJson& payload);
Result<OJson, std::string> office_cmd_deck_buat_presentasi(const OJson& payload);
Result<OJson, std::string> office_cmd_deck_simpan_pptx(const OJson& payload);
Result<OJson, std::string> office_cmd_impress_compile_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_impress_import_markdown(const OJson& payload);
Result<OJson, std::string> office_cmd_impress_export_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_impress_render_slide_svg(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_export_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_render_svg_page(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_gabung_dokumen(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_sensor_redaksi(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_compile_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_pdf_tandatangani_pqc(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_compile_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_export_dsl(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_generate_chart(const OJson& payload);
Result<OJson, std::string> office_cmd_equation_sisipkan(const OJson& payload);
Result<OJson, std::string> office_cmd_sistem_status_hsm(const OJson& payload);
Result<OJson, std::string> office_cmd_crdt_simulasi_konvergensi(const OJson& payload);
Result<OJson, std::string> office_cmd_openxml_validasi_arsip(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_buka_berkas(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_ekspor_pdf(const OJson& payload);
Result<OJson, std::string> office_cmd_sistem_simpan_berkas_fisik(const OJson& payload);
Result<OJson, std::string> office_cmd_dsl_compile_doc(const OJson& payload);
Result<OJson, std::string> office_cmd_dsl_import_markdown(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_evaluasi(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_simpan_xlsx(const OJson& payload);
Result<OJson, std::string> office_cmd_calc_ekspor_csv(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_buat_baru(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_simpan_berkas(const OJson& payload);
Result<OJson, std::string> office_cmd_mailmerge_muat_data(const OJson& payload);
Result<OJson, std::string> office_cmd_mailmerge_ekspor_batch(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_tanda_tangani_pqc(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_verifikasi_pqc(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_tanda_tangani_batch_pqc(const OJson& payload);
Result<OJson, std::string> office_cmd_dokumen_verifikasi_batch_pqc(const OJson& payload);
// Standard alphabet, padding required, the bits after the last symbol zero.
Result<std::string, std::string> base64_decode_strict(std::string_view text);

// The browser's sort of folder names: stable, by full Unicode lower case.
void sort_folder_names(std::vector<std::string>& names);

}  // namespace tarvo::desktop
