// Front-end speed: lexing, and lexing plus parsing, of about 1 MB of ordinary
// statements (declarations, functions, loops, calls, literals, format strings,
// closures).  Every road that reads source goes through these two steps, and a
// program of this size should take well under a second.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "lang/lexer.hpp"
#include "lang/parser.hpp"

namespace {

// One block of a realistic program; the numbers keep the blocks distinct.
std::string program_block(int n) {
    return fmt::format(
        R"(// blok {0}
misal hitungan_{0} = {0}
tetap BATAS_{0} = hitungan_{0} * 2 + 1
fungsi hitung_{0}(a, b = 2, *sisa) {{
    misal total = 0
    untuk i dalam 0..a {{
        jika i % 2 == 0 dan i > b {{
            total += i * b - (a / 3)
        }} lainnya jika i dalam sisa {{
            total -= 1
        }} lainnya {{
            lanjut
        }}
    }}
    selama total > 100 {{ total = total / 2 }}
    kembalikan total
}}
misal data_{0} = [1, 2, 3, hitungan_{0}, BATAS_{0}]
misal peta_{0} = {{nama: "blok {0}", nilai: data_{0}[1:3], "kunci": benar}}
misal kuadrat_{0} = [x * x untuk x dalam data_{0} jika x > 1]
misal ganda_{0} = data_{0}.peta(|x| x * 2).saring(|x| x > 2)
cetak(f"blok {{hitungan_{0}}}: {{hitung_{0}(5, b = 3)}}", peta_{0}["nama"])
struktur Titik_{0} {{ x, y }}
misal t_{0} = Titik_{0} {{ x: 1, y: 2 }}
t_{0}.x = t_{0}.x + 1
)",
        n);
}

std::string make_program(size_t target_bytes) {
    std::string source;
    for (int n = 0; source.size() < target_bytes; ++n) source += program_block(n);
    return source;
}

const std::string& program() {
    static const std::string source = make_program(1 << 20);
    return source;
}

void BM_Lex(benchmark::State& state) {
    const std::string& source = program();
    for (auto _ : state) {
        auto tokens = tarvo::Lexer(source).tokenize();
        if (tokens.is_err()) {
            state.SkipWithError(tokens.error().pesan.c_str());
            break;
        }
        benchmark::DoNotOptimize(tokens.value().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_LexAndParse(benchmark::State& state) {
    const std::string& source = program();
    for (auto _ : state) {
        auto program = tarvo::parse_source(source);
        if (program.is_err()) {
            const auto& e = program.error();
            state.SkipWithError(fmt::format("{} ({}:{})", e.pesan, e.baris, e.kolom).c_str());
            break;
        }
        benchmark::DoNotOptimize(program.value().statements.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
