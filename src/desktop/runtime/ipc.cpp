/*
 * Handles the page's IPC calls: parse_ipc_request reads the JSON body, desktop_ipc_dispatch checks
 * the method against the manifest's permission patterns and forwards allowed office methods to a
 * newly built office bridge, and IpcResponse serialises the outcome.
 */
#include "desktop/runtime/ipc.hpp"

namespace tarvo::desktop {

std::string IpcResponse::json() const {
    OJson out = OJson::object();
    out["sukses"] = sukses;
    if (sukses) out["data"] = data;
    else out["galat"] = galat;
    // Invalid UTF-8 in strings is replaced rather than throwing, so any reply can be serialised.
    return out.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

bool ipc_permission_allows(const std::vector<std::string>& permissions, std::string_view method) {
    for (const std::string& p : permissions) {
        if (p == "*" || p == method) return true;
        // For "office.*" the prefix kept is "office." with its dot, so "office.open" matches but
        // "office" and "officex" do not.
        if (p.size() >= 2 && p.ends_with(".*") && method.starts_with(std::string_view(p).substr(0, p.size() - 1)))
            return true;
    }
    return false;
}

IpcResponse desktop_ipc_dispatch(const std::vector<std::string>& permissions, std::string_view method,
                                 const OJson& argumen) {
    const std::string name(method);
    if (!ipc_permission_allows(permissions, method))
        return {false, {}, "Metode IPC '" + name + "' tidak diizinkan oleh izin manifest"};
    // Permission is checked before registration, so an unpermitted unknown method gets the
    // permission error.
    if (!office_prefix_forwarded(method)) return {false, {}, "Metode IPC '" + name + "' tidak terdaftar"};
    const auto bridge = office_bridge_build();
    auto reply = office_bridge_invoke(*bridge, method, argumen);
    if (!reply.is_ok()) return {false, {}, std::move(reply).error()};
    return {true, std::move(reply).value(), {}};
}

std::optional<IpcRequest> parse_ipc_request(std::string_view body) {
    OJson parsed = OJson::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    auto metode = parsed.find("metode");
    if (metode == parsed.end() || !metode->is_string()) return std::nullopt;
    IpcRequest request{metode->get<std::string>(), OJson::object()};
    if (auto argumen = parsed.find("argumen"); argumen != parsed.end()) request.argumen = std::move(*argumen);
    return request;
}

}  // namespace tarvo::desktop
