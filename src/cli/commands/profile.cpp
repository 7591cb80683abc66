// The memory profiler command.  The "allocations" are a model, not the process's
// heap: one record per top-level statement result, sized by a fixed estimate,
// and every list or map result refers to itself, so the cycle detector has
// something to find in the programs that build collections.
#include "cli/commands/profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "base/colour.hpp"
#include "cli/error_report.hpp"
#include "cli/run.hpp"
#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

// Fixed estimates: text costs its size plus 24, so "halo" costs 28; a list of 3 costs 3*16+32 =
// 80; a map of 2 costs 2*32+64 = 128; any other kind costs 16.
uint64_t estimate_value_size(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Teks:
            return value.as_text().size() + 24;
        case ValueKind::Daftar:
            return value.as_list().size() * 16 + 32;
        case ValueKind::Kamus:
            return value.as_map().size() * 32 + 64;
        default:
            return 16;
    }
}

// Ids start at 1 and are never reused, so every call adds a fresh record. current_bytes_ only
// grows here, and peak_bytes_ follows it.
uint64_t MemoryProfiler::track_allocation(const Value& value, uint64_t size) {
    const uint64_t id = next_id_++;
    allocations_[id] = AllocationRecord{std::string(value_type_name(value)), size, {}};
    current_bytes_ += size;
    if (current_bytes_ > peak_bytes_) peak_bytes_ = current_bytes_;
    return id;
}

// A reference to an id that has no record is kept; the cycle search treats that id as having no
// references.
void MemoryProfiler::add_reference(uint64_t from, uint64_t to) {
    auto it = allocations_.find(from);
    if (it != allocations_.end()) it->second.references.push_back(to);
}

std::vector<std::vector<uint64_t>> MemoryProfiler::detect_cycles() const {
    // A static empty list gives a Frame for an id without a record a pointer that stays valid for
    // the whole search.
    static const std::vector<uint64_t> kNoReferences;
    std::vector<std::vector<uint64_t>> cycles;
    std::unordered_set<uint64_t> visited;
    std::vector<uint64_t> path;
    std::unordered_map<uint64_t, size_t> path_position;

    // An explicit stack: a chain of references as long as the program is
    // long must not be limited by the thread's stack.
    struct Frame {
        const std::vector<uint64_t>* references;
        size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](uint64_t id) {
        visited.insert(id);
        path_position[id] = path.size();
        path.push_back(id);
        auto it = allocations_.find(id);
        stack.push_back(Frame{it == allocations_.end() ? &kNoReferences : &it->second.references, 0});
    };

    for (const auto& [start, record] : allocations_) {
        // `visited` is shared across all starting ids, so each record is entered at most once.
        if (visited.count(start)) continue;
        enter(start);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // An exhausted frame takes its id off the path, so later edges to that id count as
            // visits to finished work, not as cycles.
            if (frame.next == frame.references->size()) {
                path_position.erase(path.back());
                path.pop_back();
                stack.pop_back();
                continue;
            }
            // The index is advanced before `enter`, because `enter` may reallocate `stack` and
            // leave `frame` dangling.
            const uint64_t target = (*frame.references)[frame.next++];
            if (!visited.count(target)) {
                enter(target);
            } else if (auto on_path = path_position.find(target); on_path != path_position.end()) {
                // The cycle is the path from the target's position to the end; with path [2,4,7]
                // and an edge 7→4 it is [4,7], and a self-reference 5→5 gives [5].
                cycles.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(on_path->second), path.end());
            }
        }
    }
    return cycles;
}

ProfileSummary MemoryProfiler::profile_summary() const {
    ProfileSummary summary;
    for (const auto& [id, record] : allocations_) {
        // The linear search keeps types in first-seen order; allocations_ is ordered by id, so
        // that is the order of recording.
        auto it = std::find_if(summary.bytes_per_type.begin(), summary.bytes_per_type.end(),
                               [&](const auto& entry) { return entry.first == record.type_name; });
        if (it == summary.bytes_per_type.end())
            summary.bytes_per_type.emplace_back(record.type_name, record.size);
        else
            it->second += record.size;
    }
    summary.current_bytes = current_bytes_;
    summary.objects = allocations_.size();
    summary.peak_bytes = peak_bytes_;
    // Only the count is kept, and every summary runs the whole search again.
    summary.cycles = detect_cycles().size();
    return summary;
}

std::string MemoryProfiler::render_profile_report() const {
    const ProfileSummary summary = profile_summary();
    std::string out = "\n🧠 Tarvo-Lang Memory & Allocation Profiler Report\n";
    // The rule is 50 copies of a multi-byte box character, so it is built by appending the string,
    // not with std::string(n, c).
    for (int i = 0; i < 50; ++i) out += "═";
    out += '\n';
    // Bytes are shown in KB with two decimals, so 2048 bytes prints as 2.00.
    out += fmt::format("  Memori Aktif           : {:.2f} KB\n", static_cast<double>(summary.current_bytes) / 1024.0);
    out += fmt::format("  Penggunaan Puncak (Peak): {:.2f} KB\n", static_cast<double>(summary.peak_bytes) / 1024.0);
    out += fmt::format("  Jumlah Objek Aktif     : {}\n", summary.objects);
    out += fmt::format("  Deteksi Siklus (Cycles): {}\n\n", summary.cycles);
    out += "Distribusi Penggunaan Tipe Data:\n";
    for (const auto& [type, bytes] : summary.bytes_per_type) out += fmt::format("  • {:<15} : {} bytes\n", type, bytes);
    if (summary.cycles > 0)
        out += "\n⚠️ Peringatan: Ditemukan siklus referensi yang berpotensi memicu kebocoran memori!\n";
    else
        out += "\n✅ Bebas kebocoran memori siklik (Zero cyclic leaks detected).\n";
    return out;
}

int run_memory_profile(const std::string& path) {
    fmt::print("{}\n", paint_for(stdout, fmt::format("🧠 Memulai Memory Profiling untuk: {}", path),
                                 TextStyle{Colour::BrightCyan, true}));
    std::string source;
    std::string error;
    if (!read_utf8_file(path, source, error)) {
        flush_stdout();
        fmt::print(stderr, "❌ Gagal membuka berkas '{}': {}\n", path, error);
        return 1;
    }

    MemoryProfiler profiler;
    // A parse error is reported against the source and ends with status 1, before anything is
    // recorded.
    ParseResult<Program> parsed = parse_source(source);
    if (!parsed.is_ok()) {
        flush_stdout();
        print_error_report(render_syntax_error(parsed.error(), source));
        return 1;
    }

    Interpreter interp = create_interpreter();
    // Each top-level statement runs in the same interpreter, and each successful result is
    // recorded in turn.
    for (const Stmt& stmt : parsed.value().statements) {
        EvalResult result = execute_statement(interp, stmt);
        if (!result.is_ok()) {
            flush_stdout();
            print_error_report(render_language_error(result.error(), source));
            // A runtime error stops the loop, but the report is still printed for the statements
            // that ran before it.
            break;
        }
        const Value& value = result.value();
        const uint64_t id = profiler.track_allocation(value, estimate_value_size(value));
        // Each list or map result refers to itself, so it shows up as one single-id cycle; a
        // program with two list statements reports 2 cycles.
        if (value.is_list() || value.is_map()) profiler.add_reference(id, id);
    }
    fmt::print("{}\n", profiler.render_profile_report());
    // The status is 0 even when a runtime error stopped the run.
    return 0;
}

}  // namespace tarvo
