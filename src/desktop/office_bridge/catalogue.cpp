/*
 * Two bridge commands. One lists the name of every row in the office command table, in table
 * order, along with their count. The other takes a named command and sends back the name, a
 * wall-clock timestamp and the caller's "payload" member, and does nothing else with it.
 */
#include "desktop/office_bridge/frame.hpp"

#include <chrono>

#include "base/unicode_case.hpp"
#include "stdlib/json_pure.hpp"

namespace tarvo::desktop {

Result<OJson, std::string> office_list_commands(const OJson&) {
    OJson names = OJson::array();
    for (const OfficeCommandRow& row : office_command_table()) names.push_back(std::string(row.name));
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["total_perintah"] = static_cast<uint64_t>(names.size());
    reply["perintah"] = std::move(names);
    return reply;
}

// The name is trimmed and lower-cased before the empty check. So "  " is rejected and " Save "
// comes back as "save".
Result<OJson, std::string> office_cmd_engine_execute_command(const OJson& payload) {
    const std::string command =
        utf8_to_lower(trim_pure_white_space(payload_text(payload, "command").value_or(std::string())));
    if (command.empty()) return Err(std::string("Nama perintah 'command' tidak boleh kosong"));
    OJson echoed = OJson::object();
    // A missing "payload" member is echoed as an empty object.
    if (auto it = payload.find("payload"); it != payload.end()) echoed = *it;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["command"] = command;
    reply["status"] = "Diterima oleh Engine Bus";
    // A clock reading before the epoch would give a negative count, so it is clamped to 0 before
    // the unsigned cast.
    reply["timestamp_ms"] = static_cast<uint64_t>(ms < 0 ? 0 : ms);
    reply["payload"] = std::move(echoed);
    return reply;
}

}  // namespace tarvo::desktop
