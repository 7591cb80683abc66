// The compile-target catalogue and its JSON form.
#include "compiler/compile_targets.hpp"

#include <nlohmann/json.hpp>

namespace tarvo {

namespace {

// Each field is a string_view onto a literal with static storage, so the views copied out of this
// table stay valid for the whole run; no row sets tersedia, so every row keeps its default of
// true.
constexpr CompileTarget kCompileTargetRows[] = {
    {"native", "Native Executable", "Kompilasi ke biner executable native OS target (Windows/Linux/macOS)", "exe",
     "Native/System"},
    {"rust", "Rust Source Code", "Transpile Tarvo-Lang ke source code Rust murni (kompilable dengan rustc)", "rs",
     "Source Emitter"},
    {"llvm", "LLVM IR", "Emit LLVM Intermediate Representation untuk optimasi Clang/LLVM", "ll",
     "Intermediate Representation"},
    {"wasm", "WebAssembly Binary", "Kompilasi ke bytecode WebAssembly (.wasm) + HTML runner untuk browser", "wasm",
     "Web/Browser"},
    {"wgsl", "WebGPU WGSL Compute Shader", "Transpile Tarvo-Lang ke WebGPU Shading Language (WGSL) Compute", "wgsl",
     "GPU/WebGPU"},
    {"ebpf", "Linux eBPF C Program", "Emit kode C untuk eBPF kernel tracing/networking (clang -target bpf)", "bpf.c",
     "Kernel/Observability"},
    {"android", "Android App Package (APK/AAB)",
     "Kemas proyek aplikasi native Android lengkap dengan Gradle & Native Bridge", "apk", "Mobile/Android"},
    {"ios", "iOS Application Bundle (IPA)",
     "Kemas proyek aplikasi native iOS lengkap dengan Xcode project & Swift bridge", "ipa", "Mobile/iOS"},
    {"desktop", "Universal Desktop Application Bundle",
     "Kemas proyek aplikasi desktop native mandiri lintas platform (Windows, macOS, Linux)", "bundle",
     "Desktop/CrossPlatform"},
    {"desktop-windows", "Windows Desktop Application (EXE)",
     "Kemas proyek aplikasi desktop native Windows lengkap dengan launcher dan asset bundle", "exe",
     "Desktop/Windows"},
};

}  // namespace

std::vector<CompileTarget> compile_target_table() {
    // Returns a fresh copy of all ten rows in declaration order, so a caller may filter or reorder
    // its vector without touching the table.
    return std::vector<CompileTarget>(std::begin(kCompileTargetRows), std::end(kCompileTargetRows));
}

// ordered_json keeps members in insertion order, so the keys below come out in the struct's field
// order instead of sorted; an empty input gives an empty vector.
std::vector<nlohmann::ordered_json> compile_targets_to_json(const std::vector<CompileTarget>& rows) {
    std::vector<nlohmann::ordered_json> out;
    out.reserve(rows.size());
    for (const CompileTarget& row : rows) {
        nlohmann::ordered_json object;
        object["id"] = row.id;
        object["nama"] = row.nama;
        object["deskripsi"] = row.deskripsi;
        object["ekstensi_keluaran"] = row.ekstensi_keluaran;
        object["kategori"] = row.kategori;
        object["tersedia"] = row.tersedia;
        out.push_back(std::move(object));
    }
    return out;
}

std::string compile_targets_json() {
    std::vector<nlohmann::ordered_json> rows = compile_targets_to_json(compile_target_table());
    nlohmann::ordered_json answer;
    answer["sukses"] = true;
    // The count is taken while rows still holds the objects, because the next line moves them into
    // the answer.
    answer["jumlah"] = rows.size();
    answer["target"] = std::move(rows);
    // dump() with no indent argument gives the compact single-line form.
    return answer.dump();
}

}  // namespace tarvo
