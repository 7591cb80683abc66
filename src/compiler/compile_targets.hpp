// The catalogue of forms a program can be turned into: the six compiler back
// ends and the four packaging targets, published as JSON for the IDE.  The table
// only describes; the callers of the emitters do not read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarvo {

struct CompileTarget {
    std::string_view id;
    std::string_view nama;
    std::string_view deskripsi;
    std::string_view ekstensi_keluaran;  // without the dot
    std::string_view kategori;
    bool tersedia = true;
};

// The ten rows, in catalogue order.
std::vector<CompileTarget> compile_target_table();

// One JSON object per row, members in the field order above.
std::vector<nlohmann::ordered_json> compile_targets_to_json(const std::vector<CompileTarget>& rows);

// {"sukses":true,"jumlah":10,"target":[...]}, compact.
std::string compile_targets_json();

}  // namespace tarvo
