// GET /api/modul: the catalogue of example modules by industry category, with
// the text of each module from the folder "modul" or a generated stub.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarvo {

struct StudioModuleCategory {
    std::string_view kategori;
    std::array<std::string_view, 8> modules;
};

const std::array<StudioModuleCategory, 12>& studio_modul_catalog();
std::string studio_module_stub(std::string_view name, std::string_view category);
std::string studio_api_modul();

}  // namespace tarvo
