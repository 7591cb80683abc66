/*
 * Reports which of four portable tools are present under a base folder, and starts one of them
 * with spawn_detached. kLumoraTools fixes each tool's folder, program and CLI file names.
 * lumora_base picks the base folder, and both commands build paths by joining base, folder and
 * file name. The check command only tests paths with stat. The launch command maps the requested
 * app name to a tool, requires its program to exist and passes the tool's folder to
 * spawn_detached.
 */
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "desktop/office_bridge/frame.hpp"
#include "desktop/office_bridge/spawn.hpp"

namespace tarvo::desktop {

namespace {

// Either entry of names selects the tool in the launch command; for example, "calc" and
// "lumorasel" both pick the spreadsheet tool.
struct LumoraTool {
    std::string_view id;
    std::string_view nama;
    std::string_view folder;
    std::string_view program;
    std::string_view cli;
    std::array<std::string_view, 2> names;  // what `app` may say
};

constexpr std::array<LumoraTool, 4> kLumoraTools{{
    {"lumorakata", "LumoraKata (Dokumen & Pemformat Kata)", "lumorakata-0.12.0-windows-x64-portable", "lumorakata.exe",
     "lumorakata-cli.exe", {"writer", "lumorakata"}},
    {"lumorasel", "LumoraSel (Spreadsheet & Kalkulasi Data)", "lumorasel-0.12.1-windows-x64-portable", "lumorasel.exe",
     "lumorasel-cli.exe", {"calc", "lumorasel"}},
    {"lumoradek", "LumoraDek (Presentasi & Perancang Slide)", "lumoradek-0.11.1-windows-x64-portable", "lumoradek.exe",
     "lumoradek-cli.exe", {"impress", "lumoradek"}},
    {"lumoradok", "LumoraDok (PDF Workbench & Redaksi)", "lumoradok-0.9.0-windows-x64-portable", "lumoradok.exe",
     "lumoradok-cli.exe", {"pdf", "lumoradok"}},
}};

std::string lumora_base() {
    const char* dir = std::getenv("TARVO_LUMORA_DIR");
    // An unset or empty TARVO_LUMORA_DIR falls back to /LUMORA.
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/LUMORA");
}

bool entry_exists(const std::string& path) {
    struct stat st;
    // True for any entry stat can reach, whether file or folder; a path stat fails on counts as
    // missing.
    return ::stat(path.c_str(), &st) == 0;
}

std::string joined(const std::string& a, std::string_view b) { return (std::filesystem::path(a) / b).string(); }

}  // namespace

Result<OJson, std::string> office_cmd_craft_periksa_lumora(const OJson&) {
    const std::string base = lumora_base();
    OJson tools = OJson::array();
    for (const LumoraTool& t : kLumoraTools) {
        const std::string folder = joined(base, t.folder);
        const std::string exe = joined(folder, t.program);
        OJson entry = OJson::object();
        entry["id"] = t.id;
        entry["nama"] = t.nama;
        // terpasang reflects only the main program; the CLI path is reported but never checked.
        entry["terpasang"] = entry_exists(exe);
        entry["direktori"] = folder;
        entry["exe_path"] = exe;
        entry["cli_path"] = joined(folder, t.cli);
        tools.push_back(std::move(entry));
    }
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["base_dir"] = base;
    reply["lumora_ditemukan"] = entry_exists(base);
    reply["aplikasi"] = std::move(tools);
    return reply;
}

Result<OJson, std::string> office_cmd_craft_luncurkan_lumora(const OJson& payload) {
    // The default app is lumorakata, which matches the first tool's second name.
    const std::string app = payload_text(payload, "app").value_or("lumorakata");
    const LumoraTool* tool = nullptr;
    for (const LumoraTool& t : kLumoraTools)
        if (t.names[0] == app || t.names[1] == app) tool = &t;
    if (tool == nullptr) return Err("Aplikasi Lumora '" + app + "' tidak dikenali");
    const std::string folder = joined(lumora_base(), tool->folder);
    const std::string exe = joined(folder, tool->program);
    const std::string program(tool->program);
    // Checked before spawning, so a missing install gets a message naming the folder that was
    // searched.
    if (!entry_exists(exe)) return Err("Biner eksekusi '" + program + "' tidak ditemukan di " + folder);
    std::vector<std::string> args;
    if (auto berkas = payload_text(payload, "berkas")) {
        // A leading dash would make the tool read the file name as an option.
        args.push_back(berkas->starts_with('-') ? "./" + *berkas : *berkas);
    }
    auto pid = spawn_detached(exe, args, folder, false);
    if (!pid.is_ok()) return Err("Gagal meluncurkan " + program + ": " + pid.error());
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["pesan"] = "Aplikasi " + program + " berhasil diluncurkan";
    // The pid is widened to a signed 64-bit JSON number.
    reply["pid"] = static_cast<int64_t>(pid.value());
    reply["jalur"] = exe;
    return reply;
}

}  // namespace tarvo::desktop
