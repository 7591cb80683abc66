// The page's IPC calls: the manifest's permissions, the dispatcher that hands
// office methods to a fresh office bridge, and the answer the page receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/office_bridge/frame.hpp"

namespace tarvo::desktop {

struct IpcResponse {
    bool sukses = false;
    OJson data;         // sukses
    std::string galat;  // otherwise

    // {"sukses":true,"data":…} or {"sukses":false,"galat":…}, compact.
    std::string json() const;
};

// Whether one of the patterns (an exact name, "prefix.*" or "*") admits
// `method`.
bool ipc_permission_allows(const std::vector<std::string>& permissions, std::string_view method);

IpcResponse desktop_ipc_dispatch(const std::vector<std::string>& permissions, std::string_view method,
                                 const OJson& argumen);

// The body of POST /__tarvo/ipc: {"metode": text, "argumen": any JSON
// (default {})}; nothing when the body is not such an object.
struct IpcRequest {
    std::string metode;
    OJson argumen;
};
std::optional<IpcRequest> parse_ipc_request(std::string_view body);

}  // namespace tarvo::desktop
