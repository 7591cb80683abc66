// The `jit` command's screen around the pipeline of compiler/jit_pipeline.
#include "cli/commands/jit.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "base/file_io.hpp"
#include "cli/run.hpp"
#include "compiler/jit_pipeline.hpp"
#include "runtime/output_capture.hpp"

namespace tarvo {

namespace {

// A 60-character rule of `c` in bright blue, coloured only when paint_for allows colour on stdout.
std::string rule(char c) { return paint_for(stdout, std::string(60, c), TextStyle{Colour::BrightBlue}); }

}  // namespace

void run_jit_command(const std::string& path) {
    fmt::print("{}\n", rule('='));
    fmt::print("{}\n", paint_for(stdout, "  ⚡ TARVO JIT OPTIMIZING COMPILER & REGISTER-VM RUNTIME",
                                 TextStyle{Colour::BrightCyan, true}));
    fmt::print("{}\n", rule('='));
    fmt::print("📂 Berkas Target : {}\n", paint_for(stdout, path, TextStyle{Colour::BrightYellow}));
    std::string source;
    std::string error;
    // A read failure prints to stderr and ends the command without the statistics section.
    if (!read_utf8_file(path, source, error)) {
        // Flushing stdout before writing to stderr keeps the banner ahead of the error when both
        // streams share a terminal.
        flush_stdout();
        fmt::print(stderr, "❌ Gagal membaca berkas: {}\n", error);
        return;
    }
    flush_stdout();
    // Output is flushed on both sides of the run, so the program's own output sits between the
    // banner and the statistics.
    auto report = jit_compile_and_run(true, source, parent_folder(path));
    flush_stdout();
    // A failed run shows its error through control_flow_display_fmt and skips the statistics.
    if (!report.is_ok()) {
        fmt::print(stderr, "❌ Galat JIT Runtime: {}\n", control_flow_display_fmt(report.error()));
        return;
    }
    const JitRunReport& r = report.value();
    fmt::print("{}\n", rule('-'));
    fmt::print("⚙️  Mode Eksekusi : {}\n", paint_for(stdout, r.mode, TextStyle{Colour::BrightGreen, true}));
    fmt::print("🚀 Waktu Eksekusi : {:.3f} ms\n", r.elapsed_ms);
    fmt::print("⚡ JIT Tier       : {}\n", jit_tier_name(r.tier));
    // The OSR, IC and instruction lines are printed only when their counters are non-zero.
    if (r.osr_promotions != 0) fmt::print("🔥 OSR Promosi    : {} loop\n", r.osr_promotions);
    if (r.ic_hits != 0) fmt::print("🎯 IC Cache Hits  : {}\n", r.ic_hits);
    // MIPS is shown only alongside a non-zero instruction count.
    if (r.instructions != 0) {
        fmt::print("📊 Total Instruksi: {} op\n",
                   paint_for(stdout, std::to_string(r.instructions), TextStyle{Colour::BrightYellow}));
        fmt::print("⚡ Throughput      : {:.2f} MIPS\n", r.mips);
    }
    fmt::print("{}\n", rule('-'));
    fmt::print("{}\n", paint_for(stdout, "✅ Eksekusi JIT Berhasil Sempurna!", TextStyle{Colour::BrightGreen, true}));
}

}  // namespace tarvo
